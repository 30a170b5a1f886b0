// SPDX-License-Identifier: MIT
// Fuzz target: the input is read as a sequence of host calls on one processor (sizes
// including empty, negative and huge ones, modes, field orders, output rates and packings
// including invalid values, read-only and unknown property ids, format tags, FreeBuffers and
// AllocateBuffers in any order, frames with random pitches, negative or padded, in place
// or not, null pointers, heap requests that fail, the processor destroyed and created
// again). Every frame lies against guard pages; now and then a frame of a few
// megabytes. A second processor limited to the scalar kernels takes the same calls, and
// the two must agree on every result and every byte; a processor created again gets the
// kernels of any level this machine has. The stateless modes are checked
// against their scalar kernel run from a copy of the source into a separate frame, the
// stateful ones against a model (below) fed separate frames, so that neither in place
// nor field rate is its own reference. UYVY frames are checked through the packing's
// rule: the reference runs on the frame with the two bytes of every pixel exchanged, as
// YUYV, and its output is exchanged back. Any broken rule aborts.
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "common/cpu.h"
#include "common/frame_size.h"
#include "deinterlace/mode_geometry.h"
#include "guarded_frame.h"
#include "heap_control.h"
#include "interface/VideoProcessor.h"
#include "kernels/intra/blend.h"
#include "kernels/intra/frame_copy.h"
#include "kernels/intra/line_interpolate.h"
#include "processor_access.h"

namespace {

using vptest::GuardedFrame;
using vptest::HeapControl;
using vptest::Placement;

// Frames larger than this are not built: a size over it is only used where the
// processor must refuse it without touching the frame.
constexpr int64_t kMaxFuzzFrameBytes = 2 << 20;
// Frames over kLargeFrameBytes are large. They are rare, to keep the rate up: about one
// input in kLargeEvery, chosen by a hash of its bytes (so that it is the same input on
// every run), keeps the sizes it picks up to kMaxFuzzFrameBytes and builds up to
// kLargeFramesPerInput large frames; every other input brings its sizes within
// kLargeFrameBytes.
constexpr int64_t kLargeFrameBytes = 256 * 1024;
constexpr uint64_t kLargeEvery = 256;
constexpr int kLargeFramesPerInput = 3;

// Every mode the processor takes, one row each; a new mode is one more row.
struct ModeRow {
    int32_t value;
    bool stateful;         // keeps a history: checked against the model
    bool keepsField;       // keeps one field, which the field order chooses
    bool keepsBottom;      // the field it keeps on the frame as it is: the odd lines
    vp::KernelFn kernel;   // a stateless mode's scalar kernel
    bool (*delayed)(int width, int height);  // sizes at which its output lags a frame (null: none)
    bool (*covers)(int width, int height);   // sizes it runs its own rule on (null: every one)
};

const ModeRow kModes[] = {
    {DI_MODE_BYPASS, false, false, false, vp::FrameCopyKernel_Scalar, nullptr, nullptr},
    {DI_MODE_WEAVE, false, false, false, vp::FrameCopyKernel_Scalar, nullptr, nullptr},
    {DI_MODE_LINE_INTERPOLATE, false, true, false, vp::LineInterpolateKernel_Scalar, nullptr, nullptr},
    {DI_MODE_BLEND, false, false, false, vp::BlendKernel_Scalar, nullptr, nullptr},
    {DI_MODE_BLOCK_ADAPTIVE, true, true, false, nullptr, nullptr, vp::IsBlockAdaptiveSize},
    {DI_MODE_PLANAR_ADAPTIVE, true, true, false, nullptr, vp::IsPlanarSize, vp::IsPlanarSize},
    {DI_MODE_PIXEL_ADAPTIVE, true, true, true, nullptr, nullptr, vp::IsPixelAdaptiveSize},
    {DI_MODE_MOTION_COMPENSATED, true, true, false, nullptr, vp::IsMotionCompensatedSize,
     vp::IsMotionCompensatedSize},
};
constexpr int kModeCount = static_cast<int>(sizeof kModes / sizeof kModes[0]);

// The row of a mode value; null for a value the processor refuses.
const ModeRow* FindMode(int32_t value) {
    for (const ModeRow& row : kModes) {
        if (row.value == value) return &row;
    }
    return nullptr;
}

// The same bytes with the two of every pixel exchanged (YUYV <-> UYVY), in place.
void ExchangePixelBytes(uint8_t* bytes, size_t n) {
    for (size_t i = 0; i + 1 < n; i += 2) {
        const uint8_t first = bytes[i];
        bytes[i] = bytes[i + 1];
        bytes[i + 1] = first;
    }
}

[[noreturn]] void Fail(const char* format, ...) {
    va_list args;
    va_start(args, format);
    fprintf(stderr, "processor fuzzer: ");
    vfprintf(stderr, format, args);
    fprintf(stderr, "\n");
    va_end(args);
    abort();
}

#define FUZZ_CHECK(cond, ...)          \
    do {                               \
        if (!(cond)) Fail(__VA_ARGS__); \
    } while (0)

// Reads the input front to back; past its end every value is 0.
class Reader {
public:
    Reader(const uint8_t* data, size_t size) : p_(data), end_(data + size) {}
    bool Done() const { return p_ == end_; }
    uint8_t Byte() { return p_ == end_ ? 0 : *p_++; }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }

private:
    const uint8_t* p_;
    const uint8_t* end_;
};

int32_t Dimension(Reader& in) {
    static const int32_t kSpecial[] = {0,     -1,    1,     2,     3,     4,         7,         8,
                                       9,     15,    16,    17,    31,    32,        33,        48,
                                       64,    65,    -16,   46341, 65535, 65536,     32768,     1 << 30,
                                       1920,  1080,  720,   576,   INT32_MAX, INT32_MIN, INT32_MAX - 16, -65536};
    const uint8_t kind = in.Byte();
    if (kind < 176) return kind % 72;                  // ordinary small sizes
    if (kind < 208) return 16 * (1 + in.Byte() % 12);  // multiples of 16
    if (kind < 248) return kSpecial[in.Byte() % (sizeof kSpecial / sizeof kSpecial[0])];
    return static_cast<int32_t>(in.U32());
}

bool Buildable(int w, int h, int64_t limit = kMaxFuzzFrameBytes) {
    return w > 0 && h > 0 && 2 * static_cast<int64_t>(w) * h <= limit;
}

// A size that is valid for buffers but over `limit` bytes a frame is brought back into
// range; sizes without a valid frame stay as they are.
void PickSize(Reader& in, int64_t limit, int32_t* w, int32_t* h) {
    *w = Dimension(in);
    *h = Dimension(in);
    if (vp::IsBufferableSize(*w, *h) && !Buildable(*w, *h, limit)) {
        *w = 1 + *w % 256;
        *h = 1 + *h % 128;
        if (!Buildable(*w, *h, limit)) *h = 1;
    }
}

// Whether an input is one of the few with large frames: FNV-1a of its bytes.
bool TakesLargeFrames(const uint8_t* data, size_t size) {
    uint64_t hash = 14695981039346656037ull;
    for (size_t i = 0; i < size; ++i) hash = (hash ^ data[i]) * 1099511628211ull;
    return hash % kLargeEvery == 0;
}

// True when every byte of a frame's allocation that lies between two lines is as it
// was. The allocation starts at the first byte of the line lowest in memory.
bool PaddingKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int pitch,
                 int64_t lineBytes) {
    if (before.size() != after.size()) return false;
    const int64_t absPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    if (absPitch <= lineBytes) return true;
    const int64_t size = static_cast<int64_t>(before.size());
    for (int64_t gap = lineBytes; gap < size; gap += absPitch) {
        const int64_t end = gap - lineBytes + absPitch < size ? gap - lineBytes + absPitch : size;
        if (memcmp(before.data() + gap, after.data() + gap, static_cast<size_t>(end - gap)) != 0) return false;
    }
    return true;
}

bool IsStateful(int32_t mode) { return FindMode(mode)->stateful; }

// Counted frames of both streams.
int32_t FramesCounted(CPelkBaseVideoProcessor* p) {
    CPelkDeinterlaceInspector in(p);
    return in.stream(0).frameCount + in.stream(1).frameCount;
}

// A frame's lines, one after another.
std::vector<uint8_t> LinesOf(const GuardedFrame& f) {
    const size_t n = static_cast<size_t>(f.lineBytes());
    std::vector<uint8_t> lines(n * static_cast<size_t>(f.height()));
    for (int r = 0; r < f.height(); ++r) memcpy(lines.data() + r * n, f.line(r), n);
    return lines;
}

struct ProcessorDeleter {
    void operator()(CPelkBaseVideoProcessor* p) const { delete p; }
};
using Processor = std::unique_ptr<CPelkBaseVideoProcessor, ProcessorDeleter>;

// The processor under test and its scalar twin; every call goes to both, the twin with
// the SIMD kernels masked off, each after the same heap-failure plan is armed.
class TwinProcessors {
public:
    // Heap requests numbered first..last within the next call fail (0: none).
    void PlanFailures(uint64_t first, uint64_t last) {
        failFirst_ = first;
        failLast_ = last;
    }

    template <typename Call>
    void Both(Call call) {
        Arm();
        vp::SetCpuFeatureMask(simdLevel_);
        call(simd_, 0);
        Arm();
        vp::SetCpuFeatureMask(0);
        call(scalar_, 1);
        vp::SetCpuFeatureMask(~0u);
        failFirst_ = failLast_ = 0;
        HeapControl::Reset();
    }

    // Both processors created afresh, the one under test with the kernels up to `level`
    // (a mask of vp::CpuFlags: its kernel table is filled at creation).
    void Create(unsigned level = ~0u) {
        simdLevel_ = level;
        Both([](Processor& p, int) { p.reset(CreateVideoProcessor()); });
        FUZZ_CHECK(!simd_ == !scalar_, "only one of the twins was created");
        if (!simd_) Both([](Processor& p, int) { p.reset(CreateVideoProcessor()); });
        FUZZ_CHECK(simd_ && scalar_, "creation failed with the heap available");
    }

    CPelkBaseVideoProcessor* simd() const { return simd_.get(); }
    // True when heap requests of the next call are planned to fail.
    bool FailuresPlanned() const { return failFirst_ != 0; }

private:
    void Arm() {
        HeapControl::Reset();
        if (failFirst_ != 0) HeapControl::FailRequests(failFirst_, failLast_);
    }

    Processor simd_, scalar_;
    unsigned simdLevel_ = ~0u;
    uint64_t failFirst_ = 0, failLast_ = 0;
};

// What a stateful mode must give, from processors of its own limited to the scalar
// kernels, each call on a copy of the source into a separate frame at the exact pitch.
// At frame rate one processor with the same settings. At field rate the pair is two
// frame-rate processors, each fed one field's calls: the first call's keeps the first
// field as a frame-rate processor with that order does (the top one when the order is
// left to the mode); the second call's is a processor with the order left to the mode,
// given the frames upside down when the field it keeps as they are is not the second
// field (at an odd height the line that view leaves out is the source's own). From a
// restart on the model follows every frame; a call it cannot follow (a planned heap
// failure, a frame the processor under test refused) stops it until the next restart.
class StreamModel {
public:
    void Restart(int32_t width, int32_t height, const ModeRow& mode, int32_t order, int32_t rate, int32_t packing) {
        width_ = width;
        height_ = height;
        mode_ = &mode;
        order_ = order;
        rate_ = rate;
        uyvy_ = packing == DI_PACKING_UYVY;
        inStep_ = true;
        for (Processor& p : fields_) p.reset();  // created on their first frame
    }
    void Stop() { inStep_ = false; }
    bool InStep() const { return inStep_; }

    // The processor under test's AllocateBuffers, followed here.
    void AllocateBuffers() {
        vp::SetCpuFeatureMask(0);
        for (Processor& p : fields_) {
            if (p) FUZZ_CHECK(p->AllocateBuffers() == DI_S_OK, "the model's AllocateBuffers failed");
        }
        vp::SetCpuFeatureMask(~0u);
    }

    // Call `field` of a pair (0 at frame rate) on the source's lines, into a frame that
    // holds `destination` lines before the call; the destination's lines after it. The
    // model's processors take YUYV: UYVY lines go in exchanged and come out exchanged back.
    std::vector<uint8_t> Run(int field, const std::vector<uint8_t>& source, std::vector<uint8_t> destination) {
        const bool flipped = field == 1 && Flipped();
        const size_t n = 2 * static_cast<size_t>(width_);
        const int lines = flipped ? height_ & ~1 : height_;
        std::vector<uint8_t> src(n * lines), dst(n * lines);
        for (int r = 0; r < lines; ++r) {
            const size_t from = n * (flipped ? lines - 1 - r : r);
            memcpy(&src[n * r], &source[from], n);
            memcpy(&dst[n * r], &destination[from], n);
        }
        if (uyvy_) {
            ExchangePixelBytes(src.data(), src.size());
            ExchangePixelBytes(dst.data(), dst.size());
        }
        if (lines > 0) {
            vp::SetCpuFeatureMask(0);
            Processor& p = fields_[field];
            if (!p) p = Create(field, lines);
            const int32_t result = p->ProcessFrame(src.data(), dst.data(), static_cast<int>(n), static_cast<int>(n));
            vp::SetCpuFeatureMask(~0u);
            FUZZ_CHECK(result == DI_S_OK, "the model refused a frame the processor took: 0x%x (mode 0x%x, %d x %d)",
                       result, mode_->value, width_, height_);
        }
        if (uyvy_) ExchangePixelBytes(dst.data(), dst.size());
        for (int r = 0; r < lines; ++r) memcpy(&destination[n * (flipped ? lines - 1 - r : r)], &dst[n * r], n);
        if (lines < height_) memcpy(&destination[n * lines], &source[n * lines], n);
        return destination;
    }

private:
    // Whether the second call's processor sees the frames upside down.
    bool Flipped() const {
        if (!mode_->keepsField) return false;
        const bool secondIsBottom = order_ != DI_FIELD_ORDER_BOTTOM_FIRST;
        return secondIsBottom != mode_->keepsBottom;
    }

    Processor Create(int field, int lines) const {
        Processor p(CreateVideoProcessor());
        FUZZ_CHECK(p != nullptr, "the model's processor was not created");
        int32_t mode = mode_->value, order = order_;
        if (rate_ == DI_OUTPUT_RATE_FIELD) {
            const int32_t first = order_ == DI_FIELD_ORDER_AS_MODE ? DI_FIELD_ORDER_TOP_FIRST : order_;
            order = field == 0 ? first : DI_FIELD_ORDER_AS_MODE;
        }
        p->SetFrameSize(width_, lines);
        FUZZ_CHECK(p->SetProperty(DI_PROP_MODE, &mode) == DI_S_OK &&
                       p->SetProperty(DI_PROP_FIELD_ORDER, &order) == DI_S_OK,
                   "the model's processor refused its settings");
        return p;
    }

    int32_t width_ = 0, height_ = 0;
    const ModeRow* mode_ = &kModes[0];
    int32_t order_ = DI_FIELD_ORDER_AS_MODE, rate_ = DI_OUTPUT_RATE_FRAME;
    bool uyvy_ = false;
    bool inStep_ = false;
    Processor fields_[2];
};

class Session {
public:
    Session(Reader& in, bool largeFrames)
        : in_(in),
          frameLimit_(largeFrames ? kMaxFuzzFrameBytes : kLargeFrameBytes),
          largeFrames_(largeFrames ? kLargeFramesPerInput : 0) {
        twins_.Create();
        RestartModel();
    }

    void Run() {
        while (!in_.Done()) {
            const uint8_t op = in_.Byte() % 16;
            switch (op) {
                case 0: SetFrameSize(); break;
                case 1:
                case 2: SetMode(); break;
                case 3: GetProperty(); break;
                case 4: SetFormatTag(); break;
                case 5: AllocateBuffers(); break;
                case 6: FreeBuffers(); break;
                case 7: Simple([](CPelkBaseVideoProcessor* p) { return p->ReservedOp1() | p->ReservedOp2(); }, "reserved"); break;
                case 8: PlanFailures(); break;
                case 9: Recreate(); break;
                case 15: SetFieldProperty(); break;
                default: ProcessFrame(); break;
            }
        }
    }

private:
    // The model follows a restart of the processor under test, unless the restart ran
    // with heap requests failing.
    void RestartModel(bool failuresPlanned = false) {
        if (failuresPlanned) {
            model_.Stop();
        } else {
            model_.Restart(width_, height_, *FindMode(mode_), order_, rate_, packing_);
        }
    }

    void SetFrameSize() {
        const int32_t width = width_, height = height_;
        PickSize(in_, frameLimit_, &width_, &height_);
        const bool changed = width_ != width || height_ != height;
        const bool failing = twins_.FailuresPlanned();
        twins_.Both([&](Processor& p, int) { p->SetFrameSize(width_, height_); });
        if (changed) {
            nextField_ = 0;
            RestartModel(failing);
        }
        CheckProperties();
    }

    void AllocateBuffers() {
        if (twins_.FailuresPlanned()) model_.Stop();
        Simple([](CPelkBaseVideoProcessor* p) { return p->AllocateBuffers(); }, "AllocateBuffers");
        if (model_.InStep()) model_.AllocateBuffers();
    }

    void SetMode() {
        const uint8_t kind = in_.Byte();
        int32_t value = DI_MODE_BYPASS + kind % (kModeCount + 1);  // the value after the last is refused
        if (kind >= 232) value = static_cast<int32_t>(in_.U32());
        int32_t id = DI_PROP_MODE;
        if (kind >= 224 && kind < 232) id = static_cast<int32_t>(in_.U32());
        const bool nullValue = kind >= 216 && kind < 224;
        Set(id, value, nullValue);
    }

    // Field order, output rate, packing, threads or a read-only id, with values in and out
    // of range.
    void SetFieldProperty() {
        const uint8_t kind = in_.Byte();
        static const int32_t kIds[] = {DI_PROP_FIELD_ORDER, DI_PROP_FIELD_ORDER, DI_PROP_OUTPUT_RATE,
                                       DI_PROP_OUTPUT_RATE, DI_PROP_NEXT_FIELD,  DI_PROP_DELAY,
                                       DI_PROP_PACKING,     DI_PROP_PACKING};
        int32_t id = kIds[kind % 8];
        // Every other read-only delay is the thread count instead.
        if (id == DI_PROP_DELAY && (kind & 8) != 0) id = DI_PROP_THREADS;
        int32_t value = (kind / 8) % 4;  // 3 is out of range for all but the threads
        // Thread counts: one per core, one, a few and more than the frame has slices.
        static const int32_t kThreads[] = {0, 1, 2, 3, 7};
        if (id == DI_PROP_THREADS) value = kThreads[(kind / 8) % 5];
        if (kind >= 240) value = static_cast<int32_t>(in_.U32());
        Set(id, value, kind >= 232 && kind < 240);
    }

    // The model's answer to SetProperty, checked on both twins; an accepted value restarts.
    void Set(int32_t id, int32_t value, bool nullValue) {
        bool accepted = false;
        if (id == DI_PROP_MODE) accepted = FindMode(value) != nullptr;
        if (id == DI_PROP_FIELD_ORDER)
            accepted = value >= DI_FIELD_ORDER_AS_MODE && value <= DI_FIELD_ORDER_BOTTOM_FIRST;
        if (id == DI_PROP_OUTPUT_RATE) accepted = value == DI_OUTPUT_RATE_FRAME || value == DI_OUTPUT_RATE_FIELD;
        if (id == DI_PROP_PACKING) accepted = value == DI_PACKING_YUYV || value == DI_PACKING_UYVY;
        if (id == DI_PROP_THREADS) accepted = value >= 0 && value <= DI_MAX_THREADS;
        const int32_t expected = nullValue ? DI_E_POINTER : (accepted ? DI_S_OK : DI_S_FALSE);
        const bool failing = twins_.FailuresPlanned();
        twins_.Both([&](Processor& p, int) {
            const int32_t r = p->SetProperty(id, nullValue ? nullptr : &value);
            FUZZ_CHECK(r == expected, "SetProperty(0x%x, 0x%x) gave 0x%x, expected 0x%x", id, value, r, expected);
        });
        if (expected == DI_S_OK && id == DI_PROP_THREADS) {
            // The same output at every count: the stream goes on.
            threads_ = value;
        } else if (expected == DI_S_OK) {
            if (id == DI_PROP_MODE) mode_ = value;
            if (id == DI_PROP_FIELD_ORDER) order_ = value;
            if (id == DI_PROP_OUTPUT_RATE) rate_ = value;
            if (id == DI_PROP_PACKING) packing_ = value;
            nextField_ = 0;
            FUZZ_CHECK(FramesCounted(twins_.simd()) == 0, "an accepted property did not restart the stream");
            RestartModel(failing);
        }
        CheckProperties();
    }

    // What GetProperty must give for an id: 0 and the value, or 1 for an unknown id.
    bool Expected(int32_t id, int32_t* value) const {
        switch (id) {
            case DI_PROP_MODE: *value = mode_; return true;
            case DI_PROP_FIELD_ORDER: *value = order_; return true;
            case DI_PROP_OUTPUT_RATE: *value = rate_; return true;
            case DI_PROP_NEXT_FIELD: *value = nextField_; return true;
            case DI_PROP_DELAY: {
                const ModeRow& row = *FindMode(mode_);
                *value = row.delayed != nullptr && row.delayed(width_, height_) ? 1 : 0;
                return true;
            }
            case DI_PROP_SIZE_COVERED: *value = Covered(); return true;
            case DI_PROP_PACKING: *value = packing_; return true;
            case DI_PROP_THREADS: *value = threads_; return true;
            default: return false;
        }
    }

    // Whether every call of a frame runs the mode's own rule: on the frame as it is, or on
    // the frame upside down (which leaves out the last line of an odd height).
    bool Covered() const {
        if (!vp::IsBufferableSize(width_, height_)) return false;
        const int calls = rate_ == DI_OUTPUT_RATE_FIELD ? 2 : 1;
        for (int call = 0; call < calls; ++call) {
            const int h = TurnsOver(call) ? height_ & ~1 : height_;
            const ModeRow& row = *FindMode(mode_);
            if (row.covers != nullptr && !row.covers(width_, h)) return false;
        }
        return true;
    }

    void GetProperty() {
        const uint8_t kind = in_.Byte();
        // The ids around the known ones, and any other.
        const int32_t id = kind < 128 ? DI_PROP_MODE - 1 + kind % 10 : static_cast<int32_t>(in_.U32());
        const bool nullValue = kind % 8 == 7;
        int32_t model = 0x5A5A5A5A;
        const bool known = Expected(id, &model);
        const int32_t expected = nullValue ? DI_E_POINTER : (known ? DI_S_OK : DI_S_FALSE);
        int32_t value = 0x5A5A5A5A;
        const int32_t r = twins_.simd()->GetProperty(id, nullValue ? nullptr : &value);
        FUZZ_CHECK(r == expected, "GetProperty(0x%x) gave 0x%x, expected 0x%x", id, r, expected);
        FUZZ_CHECK(value == (expected == DI_S_OK ? model : 0x5A5A5A5A), "GetProperty(0x%x) wrote 0x%x", id, value);
    }

    void CheckProperties() {
        for (int32_t id = DI_PROP_MODE - 1; id <= DI_PROP_SIZE_COVERED + 1; ++id) {
            int32_t value = 0x5A5A5A5A, model = 0x5A5A5A5A;
            if (!Expected(id, &model)) {
                FUZZ_CHECK(twins_.simd()->GetProperty(id, &value) == DI_S_FALSE && value == 0x5A5A5A5A,
                           "unknown property 0x%x was read", id);
                continue;
            }
            FUZZ_CHECK(twins_.simd()->GetProperty(id, &value) == DI_S_OK && value == model,
                       "property 0x%x is 0x%x, expected 0x%x", id, value, model);
        }
    }

    // Whether the next call hands the frame to the mode upside down: the field it keeps
    // (the first at frame rate with an order, each call its own at field rate, top first
    // without an order) is not the one the mode keeps on the frame as it is.
    bool TurnsOver() const { return TurnsOver(nextField_); }
    bool TurnsOver(int call) const {
        const ModeRow& row = *FindMode(mode_);
        if (!row.keepsField || (rate_ == DI_OUTPUT_RATE_FRAME && order_ == DI_FIELD_ORDER_AS_MODE)) return false;
        const bool second = rate_ == DI_OUTPUT_RATE_FIELD && call == 1;
        const bool keepsBottom = (order_ == DI_FIELD_ORDER_BOTTOM_FIRST) != second;
        return keepsBottom != row.keepsBottom;
    }

    void SetFormatTag() {
        const int32_t tag = static_cast<int32_t>(in_.U32());
        twins_.Both([&](Processor& p, int) { p->SetFormatTag(tag); });
    }

    template <typename Call>
    void Simple(Call call, const char* what) {
        twins_.Both([&](Processor& p, int) { FUZZ_CHECK(call(p.get()) == DI_S_OK, "%s did not return 0", what); });
    }

    void FreeBuffers() {
        Simple([](CPelkBaseVideoProcessor* p) { return p->FreeBuffers(); }, "FreeBuffers");
        CPelkDeinterlaceInspector inspector(twins_.simd());
        FUZZ_CHECK(inspector.HoldsNoBuffer() && FramesCounted(twins_.simd()) == 0, "FreeBuffers left state behind");
        nextField_ = 0;
        RestartModel();
        CheckProperties();
    }

    void PlanFailures() {
        const uint8_t kind = in_.Byte();
        const uint64_t first = 1 + kind % 16;
        twins_.PlanFailures(first, kind >= 128 ? UINT64_MAX : first);
    }

    void Recreate() {
        const uint8_t kind = in_.Byte();
        if (kind & 1) Simple([](CPelkBaseVideoProcessor* p) { return p->FreeBuffers(); }, "FreeBuffers");
        // The processor under test at every kernel level this machine has, not only its best.
        static const unsigned kLevels[] = {~0u, vp::kCpuSse2 | vp::kCpuSse3 | vp::kCpuAvx2,
                                           vp::kCpuSse2 | vp::kCpuSse3, vp::kCpuSse2};
        twins_.Create(kLevels[(kind >> 1) % 4]);
        width_ = height_ = 0;
        mode_ = DI_MODE_BYPASS;
        order_ = DI_FIELD_ORDER_AS_MODE;
        rate_ = DI_OUTPUT_RATE_FRAME;
        packing_ = DI_PACKING_YUYV;
        threads_ = 1;
        nextField_ = 0;
        RestartModel();
        CheckProperties();
    }

    // Fills a frame's lines: fresh random bytes, the previous content, the previous
    // content slightly changed (so that motion tests see still areas), or one value.
    void FillSource(GuardedFrame& f) {
        const uint8_t kind = in_.Byte();
        const size_t lineBytes = static_cast<size_t>(f.lineBytes());
        const size_t bytes = lineBytes * static_cast<size_t>(f.height());
        if (content_.size() != bytes) content_.assign(bytes, 0x80);
        std::mt19937 rng(in_.U32());
        switch (kind % 4) {
            case 0: {
                // Eight bytes per draw, so that large frames fill quickly.
                std::mt19937_64 wide(rng());
                for (size_t i = 0; i < bytes; i += 8) {
                    const uint64_t v = wide();
                    memcpy(&content_[i], &v, bytes - i < 8 ? bytes - i : 8);
                }
                break;
            }
            case 1: break;
            case 2:
                for (int i = 0; i < 1 + kind / 4 && !content_.empty(); ++i) {
                    content_[rng() % content_.size()] += static_cast<uint8_t>(rng() % 64);
                }
                break;
            default: std::fill(content_.begin(), content_.end(), static_cast<uint8_t>(rng())); break;
        }
        for (int r = 0; r < f.height(); ++r) memcpy(f.line(r), content_.data() + r * lineBytes, lineBytes);
    }

    void ProcessFrame() {
        const uint8_t flags = in_.Byte();
        const int srcPad = in_.Byte() % 80, dstPad = in_.Byte() % 80;
        const bool nullSource = (flags & 7) == 1, nullDestination = (flags & 7) == 2, inPlace = (flags & 8) != 0;
        const Placement placement = (flags & 64) ? Placement::kAgainstStart : Placement::kAgainstEnd;

        // A size without a valid frame: a stateful mode must refuse the frame without
        // touching it, so it gets a small one; a stateless mode runs its kernel on the
        // host's frame, which cannot be built here unless the size is empty.
        const bool empty = width_ <= 0 || height_ <= 0;
        int w = width_, h = height_;
        if (!empty && !Buildable(w, h)) {
            if (!IsStateful(mode_)) return;
            w = 16;
            h = 4;
        }
        if (!empty && 2 * static_cast<int64_t>(w) * h > kLargeFrameBytes) {
            if (largeFrames_ == 0) return;
            --largeFrames_;
        }
        const int64_t lineBytes = empty ? 0 : 2 * static_cast<int64_t>(w);
        const int srcPitch = static_cast<int>((lineBytes + srcPad) * ((flags & 16) ? -1 : 1));
        const int dstPitch = inPlace ? srcPitch : static_cast<int>((lineBytes + dstPad) * ((flags & 32) ? -1 : 1));
        const int fw = empty ? 0 : w, fh = empty ? 0 : h;

        GuardedFrame source(fw, fh, srcPitch, placement);
        FillSource(source);
        const std::vector<uint8_t> sourceContent = source.Snapshot();

        const bool turnsOver = TurnsOver();
        const bool failing = twins_.FailuresPlanned();
        // The model takes the frames of a stateful mode that the processor under test
        // may count; its destination starts as the one under test did.
        const bool modelled = IsStateful(mode_) && model_.InStep() && !empty && !nullSource && !nullDestination;
        struct Outcome {
            int32_t result = 0;
            int32_t frameCount = 0;
            std::vector<uint8_t> source, destination;
            std::vector<uint8_t> linesBefore, lines;  // the destination's lines, for the model
        } outcome[2];
        twins_.Both([&](Processor& p, int twin) {
            GuardedFrame src(fw, fh, srcPitch, placement), dst(fw, fh, dstPitch, placement);
            src.CopyFrom(source);
            uint8_t* destination = inPlace ? src.base() : dst.base();
            const std::vector<uint8_t> before = inPlace ? src.Snapshot() : dst.Snapshot();
            if (modelled && twin == 0) outcome[0].linesBefore = LinesOf(inPlace ? src : dst);
            const int32_t countBefore = FramesCounted(p.get());
            const int32_t r = p->ProcessFrame(nullSource ? nullptr : src.base(),
                                              nullDestination ? nullptr : destination, srcPitch, dstPitch);
            Outcome& o = outcome[twin];
            o.result = r;
            o.frameCount = FramesCounted(p.get());
            o.source = src.Snapshot();
            o.destination = inPlace ? o.source : dst.Snapshot();
            if (modelled && twin == 0) o.lines = LinesOf(inPlace ? src : dst);
            const bool nullFrame = nullSource || nullDestination;
            FUZZ_CHECK(r == DI_S_OK || r == DI_E_POINTER || (r == DI_S_FALSE && nullFrame),
                       "ProcessFrame gave 0x%x (mode 0x%x, %d x %d)", r, mode_, width_, height_);
            FUZZ_CHECK(!nullFrame || r == DI_S_FALSE, "a null frame gave 0x%x", r);
            if (r != DI_S_OK) {
                FUZZ_CHECK(o.destination == before, "ProcessFrame gave 0x%x but wrote (mode 0x%x, %d x %d)", r,
                           mode_, width_, height_);
                FUZZ_CHECK(o.frameCount == countBefore, "ProcessFrame gave 0x%x but counted the frame", r);
            }
            if (!inPlace) {
                FUZZ_CHECK(o.source == sourceContent, "ProcessFrame changed its source (mode 0x%x)", mode_);
            }
            FUZZ_CHECK(PaddingKept(before, o.destination, dstPitch, lineBytes),
                       "ProcessFrame wrote between the lines (mode 0x%x, %d x %d, pitch %d)", mode_, width_,
                       height_, dstPitch);
            if (r == DI_S_OK && !IsStateful(mode_)) {
                // The mode's scalar kernel run directly from the source into a frame of
                // its own, which starts as the destination did (the source, in place);
                // upside down on the even number of lines below an odd height, the last
                // line copied.
                // UYVY through the packing's rule: both frames exchanged first, the
                // output exchanged back.
                const vp::KernelFn kernel = FindMode(mode_)->kernel;
                GuardedFrame expected(fw, fh, dstPitch, placement);
                if (inPlace) expected.CopyFrom(source);
                const bool uyvy = packing_ == DI_PACKING_UYVY;
                if (uyvy) ExchangeLines(source, expected);
                if (turnsOver && !empty) {
                    const int view = height_ & ~1;
                    kernel(source.base() + static_cast<ptrdiff_t>(view - 1) * srcPitch,
                           expected.base() + static_cast<ptrdiff_t>(view - 1) * dstPitch, width_, view, -srcPitch,
                           -dstPitch);
                    if (view < height_) memcpy(expected.line(height_ - 1), source.line(height_ - 1), lineBytes);
                } else {
                    kernel(source.base(), expected.base(), width_, height_, srcPitch, dstPitch);
                }
                if (uyvy) ExchangeLines(source, expected);
                FUZZ_CHECK(expected.Snapshot() == o.destination,
                           "mode 0x%x differs from its kernel (%d x %d, pitches %d %d, in place %d)", mode_, w, h,
                           srcPitch, dstPitch, inPlace);
            }
            if (!empty && !Buildable(width_, height_)) {
                FUZZ_CHECK(r == DI_E_POINTER || nullFrame, "a size without buffers gave 0x%x", r);
            }
        });
        FUZZ_CHECK(outcome[0].result == outcome[1].result, "twins disagree on the result: 0x%x and 0x%x",
                   outcome[0].result, outcome[1].result);
        FUZZ_CHECK(outcome[0].frameCount == outcome[1].frameCount, "twins disagree on the frame count");
        FUZZ_CHECK(outcome[0].destination == outcome[1].destination,
                   "SIMD and scalar outputs differ (mode 0x%x, %d x %d, pitches %d %d, in place %d)", mode_, w, h,
                   srcPitch, dstPitch, inPlace);
        if (modelled) CheckModel(outcome[0].result, failing, LinesOf(source), outcome[0].linesBefore, outcome[0].lines);
        // Every call that produced a frame is one of the pair at field rate.
        const bool counts = outcome[0].result != DI_S_FALSE && outcome[0].result != DI_E_POINTER;
        if (rate_ == DI_OUTPUT_RATE_FIELD && counts) nextField_ ^= 1;
        CheckProperties();
    }

    // The lines of both frames with the two bytes of every pixel exchanged.
    static void ExchangeLines(GuardedFrame& a, GuardedFrame& b) {
        for (GuardedFrame* f : {&a, &b}) {
            for (int r = 0; r < f->height(); ++r) ExchangePixelBytes(f->line(r), static_cast<size_t>(f->lineBytes()));
        }
    }

    // A frame of a stateful mode the processor under test took must be the model's; a
    // refused frame or a planned heap failure leaves the model behind.
    void CheckModel(int32_t result, bool failing, const std::vector<uint8_t>& source,
                    const std::vector<uint8_t>& linesBefore, const std::vector<uint8_t>& lines) {
        if (result != DI_S_OK || failing) {
            model_.Stop();
            return;
        }
        const int field = rate_ == DI_OUTPUT_RATE_FIELD ? nextField_ : 0;
        FUZZ_CHECK(model_.Run(field, source, linesBefore) == lines,
                   "mode 0x%x differs from its model (%d x %d, order %d, rate %d, field %d)", mode_, width_, height_,
                   order_, rate_, field);
    }

    Reader& in_;
    TwinProcessors twins_;
    StreamModel model_;
    const int64_t frameLimit_;  // the largest frame the sizes picked may give
    int largeFrames_;           // the large frames this input may still build
    int32_t width_ = 0, height_ = 0;
    int32_t mode_ = DI_MODE_BYPASS;
    int32_t order_ = DI_FIELD_ORDER_AS_MODE;
    int32_t rate_ = DI_OUTPUT_RATE_FRAME;
    int32_t packing_ = DI_PACKING_YUYV;
    int32_t threads_ = 1;
    int32_t nextField_ = 0;  // the model's pair count
    std::vector<uint8_t> content_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HeapControl heap;
    Reader in(data, size);
    Session session(in, TakesLargeFrames(data, size));
    session.Run();
    return 0;
}
