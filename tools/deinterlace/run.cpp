// SPDX-License-Identifier: MIT
#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>
#include <thread>

#include "frame_io.h"
#include "progress.h"
#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "session.h"

namespace dtool {

int32_t DefaultThreads() {
    const unsigned cores = std::thread::hardware_concurrency();
    return cores == 0 ? 1 : static_cast<int32_t>(cores < 8 ? cores : 8);
}
namespace {

constexpr size_t kInputBuffer = 1 << 20;

struct InputCloser {
    void operator()(FILE* f) const {
        if (f != stdin) std::fclose(f);
    }
};

bool SameRegularFile(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

std::string Frames(int64_t count) { return std::to_string(count) + (count == 1 ? " frame" : " frames"); }

// "; the 3 frames before it were written", for a failure after the first frame.
std::string WrittenBefore(int64_t count) {
    if (count == 0) return "; no frame was written";
    if (count == 1) return "; the frame before it was written";
    return "; the " + std::to_string(count) + " frames before it were written";
}

// One run of the command, step by step: the input, its stream header or raw geometry, the
// first frame, then the output (created or truncated only now, so that a refused or
// broken input leaves an existing output as it was), the frame loop and the report.
class StreamRun {
public:
    StreamRun(const StreamOptions& options, FILE* log)
        : options_(options), log_(log), start_(std::chrono::steady_clock::now()) {}
    ~StreamRun() {
        if (outFd_ > STDERR_FILENO) ::close(outFd_);
    }

    int Run() {
        if (OpenInput() && CheckStandardOutput() && OpenSource() && ReadFirstFrame() && OpenOutput() &&
            (first_ == ReadStatus::kEnd || Stream())) {
            Report();
        }
        return status_;
    }

private:
    // Reports the failure of a step; false, to end the run.
    bool Fail(int status, const std::string& message) {
        progress_.reset();
        dtool::Report(log_, message);
        status_ = status;
        return false;
    }

    bool OpenInput() {
        int status = kExitOk;
        input_.reset(OpenVideoInput(options_.input, options_.stdinClosed, &error_, &status));
        if (!input_) return Fail(status, error_);
        const int fd = ::fileno(input_.get());
        if (::fstat(fd, &inputStat_) != 0) {
            return Fail(kExitFailure, "cannot read input '" + options_.input + "': " + std::strerror(errno));
        }
        const off_t offset = ::lseek(fd, 0, SEEK_CUR);
        inputStart_ = offset > 0 ? offset : 0;
        return true;
    }

    // Standard output is checked before any input is read, as nothing needs to be opened.
    bool CheckStandardOutput() {
        if (options_.output != "-") return true;
        if (options_.stdoutClosed) {
            return Fail(kExitUsage, "standard output is closed: name an OUTPUT file or redirect standard output");
        }
        return CheckOutputDescriptor(STDOUT_FILENO);
    }

    bool CheckOutputDescriptor(int fd) {
        if (::isatty(fd)) {
            return Fail(kExitUsage, options_.output == "-" ? "refusing to write video to a terminal: redirect "
                                                             "standard output or name an output file"
                                                           : "refusing to write video to the terminal '" +
                                                                 options_.output + "'");
        }
        struct stat output {};
        if (::fstat(fd, &output) != 0 || SameRegularFile(inputStat_, output)) {
            return Fail(kExitUsage, "the output '" + options_.output + "' is the input: refusing to overwrite it");
        }
        outputStat_ = output;
        return true;
    }

    // The stream header, or for raw input the size given, must suit the mode.
    bool OpenSource() {
        if (options_.raw) {
            if (!CheckGeometry(*options_.format, options_.width, options_.height)) return false;
            source_ = OpenRawSource(input_.get(), options_.input, *options_.format, options_.width, options_.height,
                                    &error_);
        } else {
            source_ = OpenY4mSource(input_.get(), options_.input, &error_);
            if (!source_ && error_.find("not a YUV4MPEG2") == 0) error_ += "; for raw input give --size WxH";
        }
        if (!source_) return Fail(kExitFailure, error_);
        // A progressive stream passes whole: no frame goes to the library, whatever its size.
        const Y4mHeader* y4m = source_->y4mHeader();
        passAll_ = y4m != nullptr && y4m->interlacing == 'p' && options_.deinterlace == DeinterlacePolicy::kInterlaced;
        if (!options_.raw && !passAll_ && !CheckGeometry(source_->format(), source_->width(), source_->height())) {
            return false;
        }

        // The output's header is one this command reads back, or the stream is refused now.
        const Y4mHeader* header = source_->y4mHeader();
        if (header != nullptr &&
            !FormatProgressiveHeader(*header, options_.fieldRate ? 2 : 1, &outputHeader_, &error_)) {
            return Fail(kExitFailure, error_);
        }
        if (S_ISREG(inputStat_.st_mode)) {
            const int64_t bytes = inputStat_.st_size > inputStart_ ? inputStat_.st_size - inputStart_ : 0;
            if (options_.raw && bytes % source_->frameBytes() != 0) {
                return Fail(kExitFailure, "the input's " + std::to_string(bytes) + " bytes are not a whole number of " +
                                              std::to_string(source_->width()) + "x" +
                                              std::to_string(source_->height()) + " " + options_.format->name +
                                              " frames of " + std::to_string(source_->frameBytes()) +
                                              " bytes: check --size and --format");
            }
            knownFrames_ = source_->FrameCount(bytes);
        }
        return true;
    }

    // A planar frame of odd width goes to the library one pixel wider.
    bool CheckGeometry(const FrameFormat& format, int width, int height) {
        if (!IsPlanar(format) && width % 2 != 0) {
            return Fail(kExitFailure, "width " + std::to_string(width) + " is odd: packed " + format.name +
                                          " needs an even width");
        }
        const int64_t packed = PackedWidth(format, width);
        if (!vphost::FitsFrameLimit(PitchFor(packed), 1)) {
            return Fail(kExitFailure, "frame width " + std::to_string(width) + " is too large: its packed lines of " +
                                          std::to_string(PitchFor(packed)) +
                                          " bytes exceed the library's limit of 2^31-1 bytes per frame");
        }
        // An Im stream may switch between the field orders frame by frame.
        const FrameFields fields = source_ ? source_->fields() : FrameFields();
        const Y4mHeader* header = source_ ? source_->y4mHeader() : nullptr;
        std::string geometry =
            dtool::CheckGeometry(*options_.mode, packed, height, LibraryFieldOrder(fields), options_.fieldRate);
        if (geometry.empty() && header != nullptr && header->interlacing == 'm') {
            FrameFields other = fields;
            other.bottomFirst = !fields.bottomFirst;
            geometry =
                dtool::CheckGeometry(*options_.mode, packed, height, LibraryFieldOrder(other), options_.fieldRate);
        }
        if (!geometry.empty() && packed != width) {
            geometry += "; a frame of odd width " + std::to_string(width) + " is deinterlaced " +
                        std::to_string(packed) + " pixels wide";
        }
        return geometry.empty() || Fail(kExitFailure, geometry);
    }

    // The buffers and the library are set up only once the first frame has arrived whole,
    // so that a stream header alone costs no frame memory.
    bool ReadFirstFrame() {
        first_ = source_->Read(1, &error_);
        if (first_ == ReadStatus::kError) return Fail(kExitFailure, error_);
        const bool y4m = source_->y4mHeader() != nullptr;
        sink_ = std::make_unique<FrameSink>(options_.output, source_->format(), source_->width(), source_->height(),
                                            outputHeader_, y4m ? "FRAME\n" : "");
        if (first_ != ReadStatus::kOk) return true;
        // CheckGeometry kept the packed width within the library's frame limit.
        const StreamSettings settings = {options_.mode,
                                         static_cast<int>(PackedWidth(source_->format(), source_->width())),
                                         source_->height(), LibraryFieldOrder(source_->fields()), options_.fieldRate,
                                         options_.threads, Is420(source_->format())};
        if ((!passAll_ && !deinterlacer_.Open(settings, &error_)) || !sink_->Allocate(&error_)) {
            return Fail(kExitFailure, error_);
        }
        return true;
    }

    int32_t LibraryFieldOrder(const FrameFields& fields) const {
        return dtool::LibraryFieldOrder(options_.fieldOrder, fields);
    }

    // The field order the deinterlaced frames had, for the statistics; empty when no frame
    // was deinterlaced.
    std::string OrderText() const {
        if (tally_.deinterlaced == 0) return "";
        switch (options_.fieldOrder) {
            case FieldOrder::kAsMode:
                // At field rate the library takes the top field first.
                return options_.fieldRate ? "top field first" : "each mode's own field";
            case FieldOrder::kBottomFirst:
                return "bottom field first";
            case FieldOrder::kTopFirst:
                return "top field first";
            default:
                break;
        }
        if (deinterlacedOrders_[0] && deinterlacedOrders_[1]) return "each frame's own field order";
        if (deinterlacedOrders_[1]) return "bottom field first";
        return assumedOrder_ ? "top field first (assumed: the input does not say)" : "top field first";
    }

    bool OpenOutput() {
        int fd = STDOUT_FILENO;
        if (options_.output != "-") {
            fd = ::open(options_.output.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
            if (fd < 0) {
                return Fail(kExitFailure, "cannot open output '" + options_.output + "': " + std::strerror(errno));
            }
            outFd_ = fd;
            if (!CheckOutputDescriptor(fd)) return false;
            // Truncated only now that it is known not to be the input.
            if (S_ISREG(outputStat_.st_mode) && ::ftruncate(fd, 0) != 0) {
                return Fail(kExitFailure, "cannot truncate output '" + options_.output + "': " + std::strerror(errno));
            }
        }
        // Said once, when the frames are about to come: raw frames carry no field order.
        if (options_.raw && options_.fieldOrder == FieldOrder::kAuto && first_ == ReadStatus::kOk && !options_.quiet) {
            dtool::Report(log_, "raw input: top field first assumed; use --field-order bff for DV");
        }
        progress_ = std::make_unique<Progress>(log_, knownFrames_, options_.progress && ::isatty(::fileno(log_)));
        return CheckWrite(sink_->Start(fd, &error_));
    }

    // False when the output is closed (status 0) or failed.
    bool CheckWrite(WriteStatus status) {
        if (status == WriteStatus::kClosed) closed_ = true;
        if (status == WriteStatus::kError) return Fail(kExitFailure, error_ + WrittenBefore(sink_->framesWritten()));
        return status == WriteStatus::kOk;
    }

    bool Emit(const Outputs& ready) {
        for (int i = 0; i < ready.count; ++i) {
            deinterlacer_.Store(ready, i, sink_->image(), source_->format().siting);
            if (!CheckWrite(sink_->WriteImage(&error_))) return false;
        }
        return true;
    }

    // The frame loop from the first frame, already read, to the end of the input; false
    // when a step failed. A closed output or bad input ends the loop without failing it.
    bool Stream() {
        Outputs ready;
        ReadStatus read = ReadStatus::kOk;
        for (int64_t index = 1; read == ReadStatus::kOk; ++index) {
            const FrameFields& fields = source_->fields();
            const bool deinterlace = Deinterlaces(options_.deinterlace, fields.interlaced);
            tally_.Count(deinterlace);
            if (!passAll_) {
                if (deinterlace) {
                    // A progressive frame deinterlaced (--deinterlace all) has no field order
                    // of its own: it keeps the one in force.
                    const int32_t order = fields.interlaced ? LibraryFieldOrder(fields) : deinterlacer_.fieldOrder();
                    deinterlacedOrders_[order == DI_FIELD_ORDER_BOTTOM_FIRST ? 1 : 0] = true;
                    assumedOrder_ = assumedOrder_ || !fields.tagged || !fields.interlaced;
                    // A frame in the other order restarts the stream (the frames still due
                    // come out first, from the last frame, still in input()).
                    if (!deinterlacer_.SetFieldOrder(order, &ready, &error_)) return Fail(kExitFailure, error_);
                    if (!Emit(ready)) return closed_;
                }
                deinterlacer_.Load(source_->image(), source_->format().siting);
                if (!deinterlacer_.Process(&ready, &error_, !deinterlace)) return Fail(kExitFailure, error_);
                if (!Emit(ready)) return closed_;
            }
            // A frame passed is written as it came, once per output it stands for.
            for (int i = 0; !deinterlace && i < (options_.fieldRate ? 2 : 1); ++i) {
                if (!CheckWrite(sink_->WriteWire(source_->wire(), &error_))) return closed_;
            }
            progress_->Update(index);
            read = source_->Read(index + 1, &inputError_);
        }
        if (!passAll_ && !deinterlacer_.Finish(&ready, &error_)) return Fail(kExitFailure, error_);
        return passAll_ || Emit(ready) || closed_;
    }

    void Report() {
        progress_.reset();
        const int64_t written = sink_->framesWritten();
        if (!options_.quiet && inputError_.empty()) PrintStatistics(written);
        if (closed_) {
            // A reader that stops early (a pipe into head, a player closed) ends the run cleanly.
            if (!options_.quiet) dtool::Report(log_, "the output was closed after " + Frames(written));
            return;
        }
        if (!inputError_.empty()) Fail(kExitFailure, inputError_ + WrittenBefore(written));
    }

    void PrintStatistics(int64_t frames) {
        std::string what = Frames(frames) + " " + std::to_string(source_->width()) + "x" +
                           std::to_string(source_->height());
        if (options_.fieldRate) what += " at field rate";
        what += " (" + (options_.fieldRate ? Frames(tally_.deinterlaced + tally_.passed) + " in: " : "") +
                tally_.Text() +
                (passAll_ ? ": the stream header says progressive (Ip); --deinterlace all deinterlaces them" : "") + ")";
        what += std::string(", mode ") + options_.mode->name;
        const std::string order = OrderText();
        if (!order.empty()) what += ", " + order;
        PrintStatisticsLine(log_, what, frames, start_, deinterlacer_.processSeconds());
    }

    const StreamOptions& options_;
    FILE* log_;
    std::chrono::steady_clock::time_point start_;
    int status_ = kExitOk;
    ReadStatus first_ = ReadStatus::kEnd;
    std::string error_;
    std::string inputError_;  // why the input ended early; the frames before it are kept
    std::unique_ptr<FILE, InputCloser> input_;
    struct stat inputStat_ {};
    int64_t inputStart_ = 0;
    int64_t knownFrames_ = 0;
    struct stat outputStat_ {};
    int outFd_ = -1;
    std::unique_ptr<FrameSource> source_;
    Deinterlacer deinterlacer_;
    std::unique_ptr<FrameSink> sink_;
    std::unique_ptr<Progress> progress_;
    bool closed_ = false;
    bool passAll_ = false;  // a progressive stream: every frame passes, the library is not used
    FrameTally tally_;
    bool deinterlacedOrders_[2] = {};  // the deinterlaced frames were top, bottom field first
    bool assumedOrder_ = false;  // a deinterlaced frame's order was not the input's to say
    std::string outputHeader_;  // the YUV4MPEG2 output's header line; empty for raw output
};

}  // namespace

FILE* OpenVideoInput(const std::string& name, bool stdinClosed, std::string* error, int* status) {
    *status = kExitFailure;
    FILE* in = stdin;
    if (name == "-") {
        if (stdinClosed) {
            *status = kExitUsage;
            *error = "standard input is closed: name an INPUT file or redirect standard input";
            return nullptr;
        }
    } else {
        in = std::fopen(name.c_str(), "rb");
        if (in == nullptr) {
            *error = "cannot open input '" + name + "': " + std::strerror(errno);
            return nullptr;
        }
    }
    if (::isatty(::fileno(in))) {
        *status = kExitUsage;
        *error = name == "-" ? "refusing to read video from a terminal: redirect standard input or name an input file"
                             : "refusing to read video from the terminal '" + name + "'";
        if (in != stdin) std::fclose(in);
        return nullptr;
    }
    std::setvbuf(in, nullptr, _IOFBF, kInputBuffer);
    return in;
}

int32_t LibraryFieldOrder(FieldOrder order, const FrameFields& fields) {
    switch (order) {
        case FieldOrder::kAuto:
            return fields.bottomFirst ? DI_FIELD_ORDER_BOTTOM_FIRST : DI_FIELD_ORDER_TOP_FIRST;
        case FieldOrder::kBottomFirst:
            return DI_FIELD_ORDER_BOTTOM_FIRST;
        case FieldOrder::kAsMode:
            return DI_FIELD_ORDER_AS_MODE;
        default:
            return DI_FIELD_ORDER_TOP_FIRST;
    }
}

void Report(FILE* log, const std::string& message) { std::fprintf(log, "deinterlace: %s\n", message.c_str()); }

void PrintStatisticsLine(FILE* log, const std::string& what, int64_t frames,
                         std::chrono::steady_clock::time_point start, double processSeconds) {
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::fprintf(log, "deinterlace: %s: %.3f s", what.c_str(), seconds);
    if (frames > 0 && seconds > 0) {
        std::fprintf(log, ", %.1f fps, %.3f ms per frame (%.3f ms in the deinterlacer)", frames / seconds,
                     1000.0 * seconds / frames, 1000.0 * processSeconds / frames);
    }
    std::fputc('\n', log);
}

int RunStream(const StreamOptions& options, FILE* log) {
    StreamRun run(options, log);
    return run.Run();
}

}  // namespace dtool
