// SPDX-License-Identifier: MIT
// Records replay scripts from the native library: every mode on a few geometries
// (padded, negative and in-place pitches) and streams (noise, motion, a still picture),
// the interface's result codes, and streams with size, mode and buffer operations in
// between. A host on another platform replays them and must answer identically.
//
// Usage: vp_replay_generator <output folder>; writes interface.vpr, modes.vpr,
// sequences.vpr and fields.vpr there, creating the folder if needed.
//        vp_replay_generator <output folder> --random <seed> <calls>; writes random.vpr
// alone: that many random host calls (for long campaigns; the host replays it when present).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

#include "interface/VideoProcessor.h"
#include "replay_format.h"

namespace {

using vpreplay::FrameCall;
using vpreplay::Writer;

constexpr int32_t kModes[] = {DI_MODE_BYPASS,         DI_MODE_WEAVE,           DI_MODE_LINE_INTERPOLATE,
                              DI_MODE_BLEND,          DI_MODE_BLOCK_ADAPTIVE,  DI_MODE_PLANAR_ADAPTIVE,
                              DI_MODE_PIXEL_ADAPTIVE, DI_MODE_MOTION_COMPENSATED};

// Drives the native processor and writes each operation with the answer it gave.
class Recorder {
public:
    explicit Recorder(Writer& out) : out_(out) {}
    ~Recorder() { Destroy(); }
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;

    void Label(const std::string& text) {
        out_.U32(vpreplay::kLabel);
        out_.Text(text);
    }
    bool Create() {
        Destroy();
        processor_ = CreateVideoProcessor();
        out_.U32(vpreplay::kCreate);
        return processor_ != nullptr;
    }
    void Destroy() {
        if (processor_ == nullptr) return;
        delete processor_;
        processor_ = nullptr;
        out_.U32(vpreplay::kDestroy);
    }
    void SetFormatTag(int32_t tag) {
        processor_->SetFormatTag(tag);
        Record(vpreplay::kSetFormatTag, {tag});
    }
    void SetFrameSize(int32_t width, int32_t height) {
        processor_->SetFrameSize(width, height);
        Record(vpreplay::kSetFrameSize, {width, height});
    }
    void AllocateBuffers() { Result(vpreplay::kAllocateBuffers, processor_->AllocateBuffers()); }
    void FreeBuffers() { Result(vpreplay::kFreeBuffers, processor_->FreeBuffers()); }
    void ReservedOps() {
        Result(vpreplay::kReservedOp1, processor_->ReservedOp1());
        Result(vpreplay::kReservedOp2, processor_->ReservedOp2());
    }
    void GetProperty(int32_t id, bool nullValue) {
        int32_t value = vpreplay::kUnwrittenValue;
        const int32_t result = processor_->GetProperty(id, nullValue ? nullptr : &value);
        Record(vpreplay::kGetProperty, {id, nullValue ? 1 : 0, result, value});
    }
    void SetProperty(int32_t id, int32_t value, bool nullValue = false) {
        const int32_t result = processor_->SetProperty(id, nullValue ? nullptr : &value);
        Record(vpreplay::kSetProperty, {id, nullValue ? 1 : 0, value, result});
    }
    void SetMode(int32_t mode) { SetProperty(DI_PROP_MODE, mode); }

    // Hands `call.source` (and `call.destinationBefore` unless in place) to ProcessFrame
    // and records the call with the result and the destination afterwards.
    void ProcessFrame(FrameCall call) {
        std::vector<uint8_t> source = call.source;
        std::vector<uint8_t> destination = call.destinationBefore;
        const bool inPlace = (call.flags & vpreplay::kInPlace) != 0;
        if (inPlace) call.destinationPitch = call.sourcePitch;
        uint8_t* src = (call.flags & vpreplay::kNullSource) ? nullptr
                                                             : vpreplay::LineZero(source, call.lines, call.sourcePitch);
        uint8_t* dst = (call.flags & vpreplay::kNullDestination) ? nullptr
                       : inPlace ? src
                                 : vpreplay::LineZero(destination, call.lines, call.destinationPitch);
        call.result = processor_->ProcessFrame(src, dst, call.sourcePitch, call.destinationPitch);
        call.after = inPlace ? source : destination;

        Record(vpreplay::kProcessFrame, {call.lines, call.sourcePitch, call.destinationPitch,
                                         static_cast<int32_t>(call.flags), call.result});
        out_.Blob(call.source);
        out_.Blob(call.destinationBefore);
        out_.Blob(call.after);
    }

private:
    void Result(vpreplay::Op op, int32_t result) { Record(op, {result}); }
    // An operation and its 32-bit fields.
    void Record(vpreplay::Op op, std::initializer_list<int32_t> fields) {
        out_.U32(op);
        for (int32_t field : fields) out_.I32(field);
    }
    Writer& out_;
    CPelkBaseVideoProcessor* processor_ = nullptr;
};

struct Geometry {
    int32_t width, height, sourcePitch, destinationPitch;
    bool inPlace;
};

enum class Stream { kNoise, kMoving, kStill };
const char* StreamName(Stream s) {
    switch (s) {
        case Stream::kNoise: return "noise";
        case Stream::kMoving: return "moving";
        case Stream::kStill: return "still";
    }
    return "?";
}

// Source buffer of frame `index`: padding and noise from a seeded generator; the
// moving stream is an interlaced picture (each field at its own time) of a textured
// background, a bright bar and a gradient in chroma, with a little noise.
std::vector<uint8_t> SourceFrame(const Geometry& g, Stream stream, int index) {
    std::mt19937 rng(0x5EED0000u + static_cast<uint32_t>(index) * 977u + static_cast<uint32_t>(g.width));
    std::vector<uint8_t> buffer(vpreplay::BufferBytes(g.height, g.sourcePitch));
    for (uint8_t& b : buffer) b = static_cast<uint8_t>(rng());
    if (stream == Stream::kNoise) return buffer;
    const int time = stream == Stream::kStill ? 0 : index;
    uint8_t* line0 = vpreplay::LineZero(buffer, g.height, g.sourcePitch);
    for (int y = 0; y < g.height; ++y) {
        uint8_t* line = line0 + static_cast<ptrdiff_t>(y) * g.sourcePitch;
        const int fieldTime = 2 * time + (y & 1);
        for (int x = 0; x < g.width; ++x) {
            int luma = 50 + ((x / 4 + y / 3) & 1) * 60 + (line[2 * x] & 7);
            const int barX = ((x - 5 * fieldTime) % g.width + g.width) % g.width;
            if (barX < g.width / 4) luma = 235 - (barX & 3);
            line[2 * x] = static_cast<uint8_t>(luma);
            line[2 * x + 1] = static_cast<uint8_t>((x & 1) ? 128 + y * 3 - fieldTime : 90 + x / 2 + fieldTime);
        }
    }
    return buffer;
}

// Destination contents before a call: a fixed pattern unlike any frame, so bytes that
// a mode leaves alone are seen as such.
std::vector<uint8_t> DestinationBefore(const Geometry& g) {
    if (g.inPlace) return {};
    std::vector<uint8_t> buffer(vpreplay::BufferBytes(g.height, g.destinationPitch));
    for (size_t i = 0; i < buffer.size(); ++i) buffer[i] = static_cast<uint8_t>(0xC3 ^ (i * 7));
    return buffer;
}

FrameCall Frame(const Geometry& g, Stream stream, int index) {
    FrameCall call;
    call.lines = g.height;
    call.sourcePitch = g.sourcePitch;
    call.destinationPitch = g.destinationPitch;
    call.flags = g.inPlace ? vpreplay::kInPlace : 0;
    call.source = SourceFrame(g, stream, index);
    call.destinationBefore = DestinationBefore(g);
    return call;
}

std::string Describe(const Geometry& g, Stream stream, int32_t mode) {
    char text[160];
    std::snprintf(text, sizeof text, "mode 0x%08X, %dx%d, pitches %d/%d%s, %s stream", static_cast<unsigned>(mode),
                  g.width, g.height, g.sourcePitch, g.destinationPitch, g.inPlace ? " in place" : "",
                  StreamName(stream));
    return text;
}

const Geometry kGeometries[] = {
    {32, 8, 64, 64, false},      {48, 9, 112, 128, false},     {64, 16, -128, -160, false},
    {96, 12, 208, 208, true},    {176, 24, 352, -368, false},  {352, 32, 720, 704, false},
};
constexpr int kFramesPerStream = 6;

// Every mode on every geometry and stream, from a new processor.
void RecordModes(Recorder& rec) {
    for (const Geometry& g : kGeometries) {
        for (Stream stream : {Stream::kNoise, Stream::kMoving, Stream::kStill}) {
            for (int32_t mode : kModes) {
                rec.Label(Describe(g, stream, mode));
                rec.Create();
                rec.SetFrameSize(g.width, g.height);
                rec.SetMode(mode);
                for (int i = 0; i < kFramesPerStream; ++i) rec.ProcessFrame(Frame(g, stream, i));
                rec.FreeBuffers();
                rec.Destroy();
            }
        }
    }
    // A frame of a common broadcast width, fewer lines to keep the script small; and
    // one large enough (512 KiB, aligned lines) for the kernels' streaming stores.
    const Geometry wide = {720, 48, 1440, 1472, false};
    const Geometry large = {1024, 256, 2048, -2048, false};
    for (const Geometry& g : {wide, large}) {
        for (int32_t mode : kModes) {
            rec.Label(Describe(g, Stream::kMoving, mode));
            rec.Create();
            rec.SetFrameSize(g.width, g.height);
            rec.SetMode(mode);
            const int frames = g.height > 64 ? 3 : 5;
            for (int i = 0; i < frames; ++i) rec.ProcessFrame(Frame(g, Stream::kMoving, i));
            rec.FreeBuffers();
            rec.Destroy();
        }
    }
    // The DLL's own worker threads: frames cut in slices, the count changed mid-stream,
    // a processor destroyed with its workers running.
    const Geometry sliced = {176, 64, 352, -368, false};
    for (int32_t threads : {3, 0}) {
        for (int32_t mode : kModes) {
            rec.Label(Describe(sliced, Stream::kMoving, mode) + ", threads " + std::to_string(threads));
            rec.Create();
            rec.SetFrameSize(sliced.width, sliced.height);
            rec.SetMode(mode);
            rec.SetProperty(DI_PROP_THREADS, threads);
            rec.GetProperty(DI_PROP_THREADS, false);
            for (int i = 0; i < 4; ++i) rec.ProcessFrame(Frame(sliced, Stream::kMoving, i));
            rec.SetProperty(DI_PROP_THREADS, 2);
            rec.ProcessFrame(Frame(sliced, Stream::kMoving, 4));
            rec.Destroy();
        }
    }
}

// Streams interrupted by the operations that keep or restart a stream's history.
void RecordSequences(Recorder& rec) {
    const Geometry geometries[] = {{64, 16, 128, 144, false}, {48, 10, -96, 96, false}};
    for (const Geometry& g : geometries) {
        for (int32_t mode : kModes) {
            rec.Label(Describe(g, Stream::kMoving, mode) + ", interrupted");
            rec.Create();
            rec.SetFrameSize(g.width, g.height);
            rec.SetMode(mode);
            int frame = 0;
            auto frames = [&](int n) {
                for (int i = 0; i < n; ++i) rec.ProcessFrame(Frame(g, Stream::kMoving, frame++));
            };
            frames(3);
            rec.SetFrameSize(g.width, g.height);  // same size: history kept
            frames(1);
            rec.SetFormatTag(0x1234);
            frames(1);
            rec.SetMode(0x20000008);  // refused: nothing changes
            rec.SetMode(0x1FFFFFFF);
            frames(1);
            rec.SetMode(mode);  // the same mode again: a reset
            frames(2);
            rec.FreeBuffers();
            frames(2);
            rec.AllocateBuffers();
            frames(2);
            rec.AllocateBuffers();  // while the buffers exist
            frames(1);
            rec.SetFrameSize(g.width - 16, g.height);  // narrower: a reset
            frames(2);
            rec.SetFrameSize(g.width, g.height - 2);  // fewer lines: a reset
            frames(2);
            rec.SetFrameSize(g.width, g.height);
            frames(2);
            rec.FreeBuffers();
            rec.FreeBuffers();
            rec.Destroy();
        }
    }
}

// Result codes of the interface, and frames at size 0 and with null pointers.
void RecordInterface(Recorder& rec) {
    rec.Label("new processor");
    rec.Create();
    rec.GetProperty(DI_PROP_MODE, false);
    const Geometry tiny = {16, 2, 48, 48, false};
    rec.ProcessFrame(Frame(tiny, Stream::kNoise, 0));  // size 0 by 0: nothing written
    rec.ReservedOps();

    rec.Label("properties");
    for (int32_t id : {DI_PROP_MODE, DI_PROP_FIELD_ORDER, DI_PROP_OUTPUT_RATE, DI_PROP_NEXT_FIELD, DI_PROP_DELAY,
                       DI_PROP_PACKING, 0, 0x20000000, DI_PROP_SIZE_COVERED + 1, -1}) {
        rec.GetProperty(id, false);
        rec.GetProperty(id, true);
        rec.SetProperty(id, DI_MODE_BLEND, true);
    }
    rec.SetProperty(DI_PROP_SIZE_COVERED + 1, DI_MODE_BLEND);
    // Field order, output rate, packing and threads: every value, values out of range,
    // the read-only ids.
    for (int32_t id : {DI_PROP_FIELD_ORDER, DI_PROP_OUTPUT_RATE, DI_PROP_PACKING, DI_PROP_NEXT_FIELD, DI_PROP_DELAY,
                       DI_PROP_THREADS}) {
        for (int32_t value : {-1, 0, 1, 2, 3, 64, 65, DI_MODE_BLEND}) {
            rec.SetProperty(id, value);
            rec.GetProperty(id, false);
        }
    }
    for (int32_t mode : {0x1FFFFFFF, 0x20000008, 0, -1, static_cast<int32_t>(0x80000000), 0x7FFFFFFF}) {
        rec.SetMode(mode);
        rec.GetProperty(DI_PROP_MODE, false);
    }
    for (int32_t mode : kModes) {
        rec.SetMode(mode);
        rec.GetProperty(DI_PROP_MODE, false);
    }

    rec.Label("null frames");
    const Geometry g = {32, 8, 64, 64, false};
    rec.SetFrameSize(g.width, g.height);
    for (int32_t mode : kModes) {
        rec.SetMode(mode);
        for (uint32_t flags : {vpreplay::kNullSource, vpreplay::kNullDestination,
                               vpreplay::kNullSource | vpreplay::kNullDestination}) {
            FrameCall call = Frame(g, Stream::kNoise, 1);
            call.flags = flags;
            rec.ProcessFrame(call);
        }
    }

    rec.Label("buffer operations");
    rec.FreeBuffers();
    rec.FreeBuffers();
    rec.AllocateBuffers();
    rec.AllocateBuffers();
    rec.ReservedOps();
    rec.SetFormatTag(-7);
    rec.GetProperty(DI_PROP_MODE, false);
    rec.FreeBuffers();
    rec.Destroy();
}

// Every mode at each field order and output rate, in both packings: frames kept right way
// up and upside down, at odd and even heights, negative pitches and in place; at field rate every
// frame twice, with the pair count and the delay read between the calls, a null frame
// and a FreeBuffers within a pair.
void RecordFields(Recorder& rec) {
    struct Setting {
        int32_t order, rate, packing;
    };
    const Setting settings[] = {{DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FRAME, DI_PACKING_YUYV},
                                {DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME, DI_PACKING_YUYV},
                                {DI_FIELD_ORDER_AS_MODE, DI_OUTPUT_RATE_FIELD, DI_PACKING_YUYV},
                                {DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FIELD, DI_PACKING_YUYV},
                                {DI_FIELD_ORDER_BOTTOM_FIRST, DI_OUTPUT_RATE_FRAME, DI_PACKING_UYVY},
                                {DI_FIELD_ORDER_TOP_FIRST, DI_OUTPUT_RATE_FIELD, DI_PACKING_UYVY}};
    const Geometry geometries[] = {{64, 16, 128, 144, false}, {48, 9, -112, 96, false}, {96, 13, 208, 208, true}};
    for (const Geometry& g : geometries) {
        for (const Setting& s : settings) {
            for (int32_t mode : kModes) {
                rec.Label(Describe(g, Stream::kMoving, mode) + ", order " + std::to_string(s.order) + ", rate " +
                          std::to_string(s.rate) + ", packing " + std::to_string(s.packing));
                rec.Create();
                rec.SetFrameSize(g.width, g.height);
                rec.SetMode(mode);
                rec.SetProperty(DI_PROP_FIELD_ORDER, s.order);
                rec.SetProperty(DI_PROP_OUTPUT_RATE, s.rate);
                rec.SetProperty(DI_PROP_PACKING, s.packing);
                rec.GetProperty(DI_PROP_DELAY, false);
                const int calls = s.rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
                for (int i = 0; i < 5; ++i) {
                    for (int c = 0; c < calls; ++c) {
                        rec.GetProperty(DI_PROP_NEXT_FIELD, false);
                        rec.ProcessFrame(Frame(g, Stream::kMoving, i));
                    }
                    if (i == 2) {
                        FrameCall null = Frame(g, Stream::kMoving, i);
                        null.flags |= vpreplay::kNullSource;
                        rec.ProcessFrame(null);
                        rec.GetProperty(DI_PROP_NEXT_FIELD, false);
                    }
                }
                rec.ProcessFrame(Frame(g, Stream::kMoving, 5));
                rec.FreeBuffers();
                rec.GetProperty(DI_PROP_NEXT_FIELD, false);
                rec.ProcessFrame(Frame(g, Stream::kMoving, 6));
                rec.FreeBuffers();
                rec.Destroy();
            }
        }
    }
}

// Random host calls from `seed`: every mode and values out of range, sizes from empty
// and tiny to ones cut in slices, field orders, rates and packings switched mid-stream,
// thread counts 0 to 7, buffer operations, processors destroyed and created, frames with
// padded, odd, negative pitches, in place and null.
void RecordRandom(Recorder& rec, uint32_t seed, int calls) {
    static const int32_t kSizes[][2] = {{0, 0},  {-4, 8},  {2, 1},   {16, 3},   {18, 7},  {32, 6},
                                        {40, 9}, {48, 12}, {64, 72}, {176, 33}, {256, 64}, {720, 20}};
    static const int32_t kThreads[] = {0, 1, 2, 3, 7};
    std::mt19937 rng(seed);
    int32_t width = 0, height = 0;
    rec.Label("random calls, seed " + std::to_string(seed));
    rec.Create();
    for (int i = 0; i < calls; ++i) {
        switch (rng() % 16) {
            case 0: {
                const auto& size = kSizes[rng() % (sizeof kSizes / sizeof kSizes[0])];
                width = size[0];
                height = size[1];
                rec.SetFrameSize(width, height);
                break;
            }
            case 1: rec.SetMode(DI_MODE_BYPASS + static_cast<int32_t>(rng() % 9)); break;
            case 2: rec.SetProperty(DI_PROP_FIELD_ORDER, static_cast<int32_t>(rng() % 4)); break;
            case 3: rec.SetProperty(DI_PROP_OUTPUT_RATE, static_cast<int32_t>(rng() % 3)); break;
            case 4: rec.SetProperty(DI_PROP_PACKING, static_cast<int32_t>(rng() % 3)); break;
            case 5: rec.SetProperty(DI_PROP_THREADS, kThreads[rng() % 5]); break;
            case 6: rec.FreeBuffers(); break;
            case 7: rec.AllocateBuffers(); break;
            case 8: rec.GetProperty(DI_PROP_MODE + static_cast<int32_t>(rng() % 9), rng() % 16 == 0); break;
            case 9:
                if (rng() % 8 == 0) {
                    rec.Create();
                    width = height = 0;
                }
                break;
            default: {
                const bool empty = width <= 0 || height <= 0;
                const int w = empty ? 8 : width, h = empty ? 2 : height;
                Geometry g = {w, h, 2 * w + static_cast<int32_t>(rng() % 40), 2 * w + static_cast<int32_t>(rng() % 40),
                              rng() % 4 == 0};
                if (rng() % 3 == 0) g.sourcePitch = -g.sourcePitch;
                if (rng() % 3 == 0) g.destinationPitch = -g.destinationPitch;
                const Stream stream = static_cast<Stream>(rng() % 3);
                FrameCall call = Frame(g, stream, static_cast<int>(rng() % 16));
                if (rng() % 32 == 0) call.flags |= rng() % 2 ? vpreplay::kNullSource : vpreplay::kNullDestination;
                rec.ProcessFrame(call);
                break;
            }
        }
    }
    rec.FreeBuffers();
    rec.Destroy();
}

template <typename Record>
bool WriteScript(const std::string& path, Record record) {
    Writer out(path);
    {
        Recorder rec(out);
        record(rec);
    }
    if (!out.Close()) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const bool random = argc == 5 && std::string(argv[2]) == "--random";
    if (argc != 2 && !random) {
        std::fprintf(stderr, "usage: %s <output folder> [--random <seed> <calls>]\n", argv[0]);
        return 2;
    }
    const std::string folder = argv[1];
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    if (random) {
        const uint32_t seed = static_cast<uint32_t>(std::strtoul(argv[3], nullptr, 0));
        const int calls = std::atoi(argv[4]);
        return WriteScript(folder + "/random.vpr", [&](Recorder& rec) { RecordRandom(rec, seed, calls); }) ? 0 : 1;
    }
    bool ok = WriteScript(folder + "/interface.vpr", RecordInterface);
    ok = WriteScript(folder + "/modes.vpr", RecordModes) && ok;
    ok = WriteScript(folder + "/sequences.vpr", RecordSequences) && ok;
    ok = WriteScript(folder + "/fields.vpr", RecordFields) && ok;
    return ok ? 0 : 1;
}
