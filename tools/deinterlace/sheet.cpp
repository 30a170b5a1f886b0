// SPDX-License-Identifier: MIT
#include "sheet.h"

#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "contact_sheet.h"
#include "frame_io.h"
#include "media.h"
#include "session.h"

namespace dtool {
namespace {

// Draws one chosen frame of an input, as it was read and as the applicable modes render it, into a
// single PNG. RunSheet opens the input and wraps its source in a StreamReader; DrawSheet reads
// frame after frame, gives each ModeRun's Deinterlacer its own copy, and keeps only the outputs
// that belong to the frame shown. That match rests on counting outputs from the first frame handed
// over, so what Process, SetFieldOrder and Finish return must all be counted, in order. Tiles are
// built last, because they only point into buffers that DrawSheet owns.
struct InputCloser {
    void operator()(FILE* f) const {
        // Standard input was not opened here, so it stays open. unique_ptr skips the deleter for a
        // null pointer, so no null check is needed.
        if (f != stdin) std::fclose(f);
    }
};

// One mode's run over the frames up to the one shown, and the outputs that stand for it.
struct ModeRun {
    ModeRun(const ModeInfo* m, bool rate) : mode(m), fieldRate(rate) {}
    const ModeInfo* mode;
    bool fieldRate;
    Deinterlacer deinterlacer;
    int64_t outputs = 0;  // outputs so far, from the first frame handed over
    // Slot 1 is filled only at field rate. These are copies because Outputs carries bare pointers
    // and more frames go through the library before the sheet is drawn.
    std::vector<uint8_t> shown[2];
};

// The crop with the most combing in the frame's luma: |2Y - above - below| summed over the
// window, at even positions.
void MostCombed(const uint8_t* packed, ptrdiff_t pitch, int width, int height, SheetCrop* crop) {
    // One extra column and row stay zero, so windows touching the left or top edge need no special
    // case in the lookup below.
    const size_t stride = static_cast<size_t>(width) + 1;
    std::vector<int64_t> sums(stride * (static_cast<size_t>(height) + 1), 0);  // summed-area table
    for (int y = 0; y < height; ++y) {
        int64_t row = 0;
        for (int x = 0; x < width; ++x) {
            // The first and last lines lack a neighbour and add nothing, but their table entries
            // must still be written below.
            if (y > 0 && y + 1 < height) {
                // Luma is every second byte of the packed line. Lines of 100, 200, 100 give |400 -
                // 200| = 200, while an even ramp of 100, 110, 120 gives 0.
                row += std::abs(2 * packed[y * pitch + 2 * x] - packed[(y - 1) * pitch + 2 * x] -
                                packed[(y + 1) * pitch + 2 * x]);
            }
            // The entry holds the sum of the rectangle from the origin to this pixel: the same
            // rectangle one line shorter, plus this line's running sum.
            sums[(y + 1) * stride + x + 1] = sums[y * stride + x + 1] + row;
        }
    }
    // Starting below zero lets the first window win even in a flat frame whose energy is 0
    // everywhere. If the crop does not fit the frame, x and y stay as they came.
    int64_t best = -1;
    for (int y = 0; y + crop->height <= height; y += 2) {
        for (int x = 0; x + crop->width <= width; x += 2) {
            const size_t top = static_cast<size_t>(y) * stride, bottom = static_cast<size_t>(y + crop->height) * stride;
            // Bottom right minus bottom left minus top right plus top left: the last corner was
            // subtracted twice. Each window costs four lookups, whatever its size.
            const int64_t energy = sums[bottom + x + crop->width] - sums[bottom + x] - sums[top + x + crop->width] +
                                   sums[top + x];
            // The strict comparison keeps the topmost, then leftmost, window among equals.
            if (energy > best) {
                best = energy;
                crop->x = x;
                crop->y = y;
            }
        }
    }
}

std::string FieldName(bool top) { return top ? "the top field" : "the bottom field"; }

// The frames of the input one after the other, as the library's packed frames of
// width() (even) x height().
class SheetReader {
public:
    virtual ~SheetReader() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    // kEnd when the input ends cleanly before the next frame.
    virtual ReadStatus Next(uint8_t* packed, ptrdiff_t pitch, FrameFields* fields, std::string* error) = 0;
};

// A YUV4MPEG2 stream or raw frames.
class StreamReader : public SheetReader {
public:
    explicit StreamReader(std::unique_ptr<FrameSource> source) : source_(std::move(source)) {}
    int width() const override { return static_cast<int>(PackedWidth(source_->format(), source_->width())); }
    int height() const override { return source_->height(); }
    ReadStatus Next(uint8_t* packed, ptrdiff_t pitch, FrameFields* fields, std::string* error) override {
        // The count starts at 1, like frameNumber in DrawSheet.
        const ReadStatus read = source_->Read(++index_, error);
        // At the end or on an error, neither the packed buffer nor *fields is written.
        if (read != ReadStatus::kOk) return read;
        source_->Unpack(packed, pitch);
        *fields = source_->fields();
        return read;
    }

private:
    std::unique_ptr<FrameSource> source_;
    int64_t index_ = 0;
};

// Frame `frameNumber` of the reader's frames through every mode, drawn; `shownWidth` is
// the frame's own width, for its label.
int DrawSheet(const StreamOptions& options, int64_t frameNumber, SheetReader& reader, int shownWidth, FILE* log) {
    const auto fail = [log](int status, const std::string& message) {
        Report(log, message);
        return status;
    };
    std::string error;
    const int width = reader.width(), height = reader.height();
    const int64_t pitch = PitchFor(width);
    // Checked before the size is computed and any frame buffer reserved.
    if (!vphost::FitsFrameLimit(pitch, height)) {
        return fail(kExitFailure, "frame size " + std::to_string(shownWidth) + "x" + std::to_string(height) +
                                      " exceeds the library's limit of 2^31-1 bytes per frame");
    }
    const size_t frameBytes = static_cast<size_t>(pitch) * static_cast<size_t>(height);

    // Every mode but the two that give the input back (the input's own tile shows them),
    // and the planar mode at field rate.
    std::vector<std::unique_ptr<ModeRun>> runs;
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    for (int m = 0; m < count; ++m) {
        if (modes[m].value == DI_MODE_BYPASS || modes[m].value == DI_MODE_WEAVE) continue;
        runs.push_back(std::make_unique<ModeRun>(&modes[m], false));
    }
    // Field rate is fixed when a Deinterlacer opens, so this run needs a stream of its own. Being
    // last in the list, it also puts its two tiles at the end of the sheet.
    runs.push_back(std::make_unique<ModeRun>(FindMode(kSheetFieldRateMode), true));

    FrameBuffer packed, shownInput;
    if (!packed.Reserve(frameBytes) || !shownInput.Reserve(frameBytes)) {
        return fail(kExitFailure, "out of memory for frames of " + std::to_string(frameBytes) + " bytes");
    }
    // Frame 200 starts the streams at frame 150; frame 10 starts them at frame 1.
    const int64_t start = std::max<int64_t>(1, frameNumber - kSheetHistory);
    int32_t order = DI_FIELD_ORDER_TOP_FIRST;  // in force
    int32_t shownOrder = order;                 // in force for the frame shown
    FrameFields shownFields;
    std::vector<std::string> notTaken;
    // Finds the input frame an output stands for from its position in the stream. With start 150
    // at field rate, output 101 belongs to frame 150 + 101 / 2 = 200 and goes to slot 101 % 2 = 1,
    // the second field time.
    const auto take = [&](ModeRun& run, const Outputs& ready) {
        const int calls = run.fieldRate ? 2 : 1;
        for (int i = 0; i < ready.count; ++i, ++run.outputs) {
            if (start + run.outputs / calls == frameNumber) {
                run.shown[run.outputs % calls].assign(ready.frames[i], ready.frames[i] + frameBytes);
            }
        }
    };
    // Frames before the history are read and dropped; the one after the frame shown brings
    // out the delayed modes' answer for it.
    for (int64_t index = 1; index <= frameNumber + 1; ++index) {
        FrameFields fields;
        const ReadStatus read = reader.Next(packed.data(), pitch, &fields, &error);
        if (read == ReadStatus::kError) return fail(kExitFailure, error);
        if (read == ReadStatus::kEnd) {
            // The frame after the one shown is optional: without it, Finish below brings out what
            // is still held back.
            if (index > frameNumber) break;
            return fail(kExitFailure, "the input has " + std::to_string(index - 1) + (index == 2 ? " frame" : " frames") +
                                          ": there is no frame " + std::to_string(frameNumber));
        }
        if (index < start) continue;
        // The streams open only now because an automatic field order may depend on the tags of the
        // first frame they see.
        if (index == start) {
            order = LibraryFieldOrder(options.fieldOrder, fields);
            for (auto& run : runs) {
                const std::string reason = CheckGeometry(*run->mode, width, height, order, run->fieldRate);
                if (!reason.empty()) {
                    // Only plain runs are named, so a mode refused at both rates is not listed
                    // twice.
                    if (!run->fieldRate) notTaken.push_back(run->mode->name);
                    // The null entry stays in place while the loop walks the vector, and is erased
                    // after it.
                    run.reset();
                    continue;
                }
                // The settings not listed keep their defaults: one thread and no separate chroma
                // planes.
                if (!run->deinterlacer.Open({run->mode, width, height, order, run->fieldRate}, &error)) {
                    return fail(kExitFailure, error);
                }
            }
            // The loops below dereference every run unchecked, so the null entries have to go
            // first.
            runs.erase(std::remove(runs.begin(), runs.end(), nullptr), runs.end());
        } else if (fields.interlaced && LibraryFieldOrder(options.fieldOrder, fields) != order) {
            // An interlaced frame in the other order: each stream goes on in it, as the
            // command's own runs do (what is still due comes out of the frame before).
            order = LibraryFieldOrder(options.fieldOrder, fields);
            for (auto& run : runs) {
                Outputs ready;
                if (!run->deinterlacer.SetFieldOrder(order, &ready, &error)) return fail(kExitFailure, error);
                // These outputs answer for frames already handed over. Left uncounted, they would
                // shift every later output to an earlier frame.
                take(*run, ready);
            }
        }
        if (index == frameNumber) {
            // The next read overwrites the packed buffer, while the first tile and the crop search
            // need this frame after the loop.
            std::memcpy(shownInput.data(), packed.data(), frameBytes);
            shownFields = fields;
            shownOrder = order;
        }
        for (auto& run : runs) {
            std::memcpy(run->deinterlacer.input(), packed.data(), frameBytes);
            Outputs ready;
            if (!run->deinterlacer.Process(&ready, &error)) return fail(kExitFailure, error);
            take(*run, ready);
        }
    }
    // If the input ended with the frame shown, a delayed mode gives its answer here. Otherwise
    // what comes out belongs to the frame after it, and take only counts it.
    for (auto& run : runs) {
        Outputs ready;
        if (!run->deinterlacer.Finish(&ready, &error)) return fail(kExitFailure, error);
        take(*run, ready);
    }

    // The field each tile keeps, by the order the library was given.
    const bool topFirst = shownOrder != DI_FIELD_ORDER_BOTTOM_FIRST;
    const std::string frameText = "frame " + std::to_string(frameNumber);
    std::vector<SheetTile> tiles = {{"input (bypass, weave)", "both fields woven", shownInput.data()}};
    for (const auto& run : runs) {
        const ModeInfo& mode = *run->mode;
        for (int field = 0; field < (run->fieldRate ? 2 : 1); ++field) {
            std::string title = mode.name, caption;
            if (run->fieldRate) {
                title += field == 0 ? " x2: 1st field time" : " x2: 2nd field time";
                // With the bottom field first, the second field time compares false with false,
                // which is true: the top field.
                caption = "keeps " + FieldName(topFirst == (field == 0));
            } else if (mode.keptField == KeptField::kBoth) {
                title += ": fields blended";
                caption = "keeps no field";
            } else {
                title += ": 1st field time";
                // Without a given order the mode's own kept field decides; otherwise the field
                // that comes first in time is kept.
                const bool top = shownOrder == DI_FIELD_ORDER_AS_MODE ? mode.keptField == KeptField::kEven : topFirst;
                caption = "keeps " + FieldName(top);
            }
            // The vector is still empty if no output was matched to this frame, and drawing would
            // read from it.
            if (run->shown[field].size() != frameBytes) {
                return fail(kExitFailure, std::string("mode ") + mode.name + " gave no output for " + frameText);
            }
            tiles.push_back({title, caption, run->shown[field].data()});
        }
    }
    std::string orderText = topFirst ? "top field first" : "bottom field first";
    if (shownOrder == DI_FIELD_ORDER_AS_MODE) orderText = "each mode's own field";
    // Marks an order that came neither from the options nor from a tag on the frame shown.
    if (options.fieldOrder == FieldOrder::kAuto && !shownFields.tagged) orderText += " (assumed)";
    std::vector<std::string> header = {
        (options.input == "-" ? std::string("standard input") : options.input) + ", " + frameText + ", " + std::to_string(shownWidth) + "x" + std::to_string(height) +
            ", " + orderText + ".",
        "No truth to measure against, so no PSNR: compare by eye.",
        "x2: one frame per field (field rate), both fields of " + frameText + ".",
        "Below each frame: its most combed part at 3x, nearest neighbour."};
    if (!shownFields.interlaced) {
        header.push_back("The input marks " + frameText + " progressive: by default it passes untouched.");
    }
    if (!notTaken.empty()) {
        std::string names;
        for (const std::string& name : notTaken) names += (names.empty() ? "" : ", ") + name;
        header.push_back("Not at this frame size: " + names + ".");
    }
    SheetCrop crop = SheetCropSize(width, height);
    // The crop is searched in the input alone and shared by all tiles, so that they show the same
    // part of the picture.
    MostCombed(shownInput.data(), pitch, width, height, &crop);
    if (!WriteContactSheet(options.output, header, tiles, width, height, pitch, crop, &error)) {
        return fail(kExitFailure, error);
    }
    if (!options.quiet) {
        // The input's own tile is not an output, hence the minus one.
        Report(log, "wrote " + options.output + ": " + frameText + " as it came and through " +
                        std::to_string(tiles.size() - 1) + " outputs");
    }
    return kExitOk;
}

}  // namespace

int RunSheet(const StreamOptions& options, int64_t frameNumber, FILE* log) {
    const auto fail = [log](int status, const std::string& message) {
        Report(log, message);
        return status;
    };
    if (options.output == "-") return fail(kExitUsage, "--sheet writes a PNG file: name it as OUTPUT");
    std::string error;
    int status = kExitOk;
    // A media file is read by FFmpeg's libraries, anything else through a stdio stream.
    const bool media = IsMediaInput(options);
    // Declared before the source and the reader, so it is destroyed after them: a stream source is
    // built on this FILE.
    std::unique_ptr<FILE, InputCloser> in;
    if (!media) {
        in.reset(OpenVideoInput(options.input, options.stdinClosed, &error, &status));
        if (!in) return fail(status, error);
    }
    // Device and inode numbers also match a file reached through a link or another spelling of its
    // path, and fstat covers standard input redirected from a file. Pipes and devices are let
    // through, as is an output that does not exist yet.
    struct stat input {}, output {};
    if ((media ? ::stat(options.input.c_str(), &input) : ::fstat(::fileno(in.get()), &input)) == 0 &&
        ::stat(options.output.c_str(), &output) == 0 && S_ISREG(input.st_mode) && input.st_dev == output.st_dev &&
        input.st_ino == output.st_ino) {
        return fail(kExitUsage, "the output '" + options.output + "' is the input: refusing to overwrite it");
    }
    std::unique_ptr<FrameSource> source =
        media         ? OpenMediaSource(options.input, options.quiet, log, &error)
        : options.raw ? OpenRawSource(in.get(), options.input, *options.format, options.width, options.height, &error)
                      : OpenY4mSource(in.get(), options.input, &error);
    if (!source) return fail(kExitFailure, error);
    // Read before the move empties the pointer; the reader reports only the packed width, which
    // can differ from this one.
    const int shownWidth = source->width();
    StreamReader reader(std::move(source));
    return DrawSheet(options, frameNumber, reader, shownWidth, log);
}

}  // namespace dtool
