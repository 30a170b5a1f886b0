#include "run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <memory>

#include "frame_io.h"
#include "progress.h"
#include "session.h"

namespace dtool {
namespace {

constexpr size_t kStreamBuffer = 1 << 20;

// Closes a stream at scope exit unless it is one of the standard streams.
struct StreamCloser {
    void operator()(FILE* f) const {
        if (f != stdin && f != stdout) std::fclose(f);
    }
};
using Stream = std::unique_ptr<FILE, StreamCloser>;

bool SameRegularFile(const struct stat& a, const struct stat& b) {
    return S_ISREG(a.st_mode) && S_ISREG(b.st_mode) && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Opens the output without truncating it first, so that an output that turns out to be
// the input (also through a link or a redirection) is refused before a byte is lost.
Stream OpenOutput(const std::string& path, const struct stat& input, std::string* error, bool* usageError) {
    *usageError = false;
    int fd = STDOUT_FILENO;
    if (path != "-") {
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = "cannot open output '" + path + "': " + std::strerror(errno);
            return nullptr;
        }
    } else if (::isatty(fd)) {
        *error = "refusing to write video to a terminal: redirect standard output or name an output file";
        *usageError = true;
        return nullptr;
    }
    struct stat output {};
    if (::fstat(fd, &output) != 0 || SameRegularFile(input, output)) {
        *error = "the output '" + path + "' is the input: refusing to overwrite it";
        *usageError = true;
        if (fd != STDOUT_FILENO) ::close(fd);
        return nullptr;
    }
    if (fd == STDOUT_FILENO) return Stream(stdout);
    if (S_ISREG(output.st_mode) && ::ftruncate(fd, 0) != 0) {
        *error = "cannot truncate output '" + path + "': " + std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    FILE* f = ::fdopen(fd, "wb");
    if (f == nullptr) {
        *error = "cannot open output '" + path + "': " + std::strerror(errno);
        ::close(fd);
    }
    return Stream(f);
}

void PrintStatistics(FILE* log, const StreamOptions& options, int width, int height, int64_t frames,
                     double seconds, double librarySeconds) {
    std::fprintf(log, "deinterlace: %lld frames %dx%d, mode %s: %.3f s", static_cast<long long>(frames), width,
                 height, options.mode->name, seconds);
    if (frames > 0 && seconds > 0) {
        std::fprintf(log, ", %.1f fps, %.3f ms per frame (%.3f ms in the deinterlacer)", frames / seconds,
                     1000.0 * seconds / frames, 1000.0 * librarySeconds / frames);
    }
    std::fputc('\n', log);
}

}  // namespace

void Report(FILE* log, const std::string& message) { std::fprintf(log, "deinterlace: %s\n", message.c_str()); }

int RunStream(const StreamOptions& options, FILE* log) {
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    Stream in(options.input == "-" ? stdin : std::fopen(options.input.c_str(), "rb"));
    if (!in) {
        Report(log, "cannot open input '" + options.input + "': " + std::strerror(errno));
        return kExitFailure;
    }
    if (in.get() == stdin && ::isatty(STDIN_FILENO)) {
        Report(log, "refusing to read video from a terminal: redirect standard input or name an input file");
        return kExitUsage;
    }
    struct stat inputStat {};
    if (::fstat(::fileno(in.get()), &inputStat) != 0) {
        Report(log, "cannot read input '" + options.input + "': " + std::strerror(errno));
        return kExitFailure;
    }
    std::setvbuf(in.get(), nullptr, _IOFBF, kStreamBuffer);

    std::unique_ptr<FrameSource> source = options.raw ? OpenRawSource(in.get(), options.width, options.height)
                                                      : OpenY4mSource(in.get(), &error);
    if (!source) {
        Report(log, error + (error.find("not a YUV4MPEG2") == 0 ? "; for raw yuyv422 input give --size WxH" : ""));
        return kExitFailure;
    }
    const std::string geometry = CheckGeometry(*options.mode, source->width(), source->height());
    if (!geometry.empty()) {
        Report(log, geometry);
        return kExitFailure;
    }
    Deinterlacer deinterlacer;
    if (!deinterlacer.Open(*options.mode, source->width(), source->height(), &error)) {
        Report(log, error);
        return kExitFailure;
    }
    // The output is opened only once the input is known to be good, so that a refused
    // input leaves an existing output as it was.
    bool usageError = false;
    Stream out = OpenOutput(options.output, inputStat, &error, &usageError);
    if (!out) {
        Report(log, error);
        return usageError ? kExitUsage : kExitFailure;
    }
    std::setvbuf(out.get(), nullptr, _IOFBF, kStreamBuffer);
    std::unique_ptr<FrameSink> sink = source->y4mHeader() != nullptr
                                          ? OpenY4mSink(out.get(), *source->y4mHeader())
                                          : OpenRawSink(out.get(), source->width(), source->height());
    const int64_t knownFrames = S_ISREG(inputStat.st_mode) ? source->FrameCount(inputStat.st_size) : 0;
    ProgressBar progress(log, knownFrames, options.progress && ::isatty(::fileno(log)));

    int64_t written = 0;
    std::string inputError;
    WriteStatus status = sink->Start(&error);
    // Writes one output frame; false when the output is closed or failed.
    auto emit = [&](const uint8_t* frame) {
        if (frame == nullptr) return true;
        status = sink->Write(frame, deinterlacer.pitch(), &error);
        if (status != WriteStatus::kOk) return false;
        progress.Update(++written);
        return true;
    };
    for (int64_t index = 1; status == WriteStatus::kOk; ++index) {
        const ReadStatus read = source->Read(deinterlacer.NextInput(), deinterlacer.pitch(), index, &inputError);
        if (read != ReadStatus::kOk) break;  // the end, or inputError says what went wrong
        const uint8_t* ready = nullptr;
        if (!deinterlacer.Process(&ready, &error)) {
            progress.Clear();
            Report(log, error);
            return kExitFailure;
        }
        if (!emit(ready)) break;
    }
    if (status == WriteStatus::kOk) {
        const uint8_t* ready = nullptr;
        if (!deinterlacer.Finish(&ready, &error)) {
            progress.Clear();
            Report(log, error);
            return kExitFailure;
        }
        emit(ready);
    }
    if (status == WriteStatus::kOk) status = sink->Finish(&error);
    progress.Clear();
    if (status == WriteStatus::kError) {
        Report(log, error);
        return kExitFailure;
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!options.quiet && inputError.empty()) {
        PrintStatistics(log, options, source->width(), source->height(), written, seconds,
                        deinterlacer.processSeconds());
    }
    if (status == WriteStatus::kClosed) {
        // A reader that stops early (a pipe into head, a player closed) ends the run cleanly.
        if (!options.quiet) Report(log, "the output was closed after " + std::to_string(written) + " frames");
        return kExitOk;
    }
    if (!inputError.empty()) {
        Report(log, inputError + "; the " + std::to_string(written) + " frames before it were written");
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace dtool
