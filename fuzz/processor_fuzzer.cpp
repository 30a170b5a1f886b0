// Fuzz target: the input is read as a sequence of host calls on one processor (sizes
// including empty, negative and huge ones, modes, field orders and output rates including
// invalid values, read-only and unknown property ids, format tags, FreeBuffers and
// AllocateBuffers in any order, frames with random pitches, negative or padded, in place
// or not, null pointers, heap requests that fail, the processor destroyed and created
// again). Every frame lies against guard
// pages. A second processor limited to the scalar kernels takes the same calls, and the
// two must agree on every result and every byte. Any broken rule aborts.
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
constexpr int64_t kMaxFuzzFrameBytes = 256 * 1024;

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

bool Buildable(int w, int h) {
    return w > 0 && h > 0 && 2 * static_cast<int64_t>(w) * h <= kMaxFuzzFrameBytes;
}

// A size that is valid for buffers but too large to build frames for here is brought
// back into range; sizes without a valid frame stay as they are.
void PickSize(Reader& in, int32_t* w, int32_t* h) {
    *w = Dimension(in);
    *h = Dimension(in);
    if (vp::IsBufferableSize(*w, *h) && !Buildable(*w, *h)) {
        *w = 1 + *w % 256;
        *h = 1 + *h % 128;
        if (!Buildable(*w, *h)) *h = 1;
    }
}

// True when every byte of a frame's allocation that lies between two lines is as it
// was. The allocation starts at the first byte of the line lowest in memory.
bool PaddingKept(const std::vector<uint8_t>& before, const std::vector<uint8_t>& after, int pitch,
                 int64_t lineBytes) {
    if (before.size() != after.size()) return false;
    const int64_t absPitch = pitch < 0 ? -static_cast<int64_t>(pitch) : pitch;
    if (absPitch <= lineBytes) return true;
    for (size_t i = 0; i < before.size(); ++i) {
        if (static_cast<int64_t>(i) % absPitch >= lineBytes && before[i] != after[i]) return false;
    }
    return true;
}

bool IsStateful(int32_t mode) {
    return mode == DI_MODE_BLOCK_ADAPTIVE || mode == DI_MODE_PLANAR_ADAPTIVE || mode == DI_MODE_PIXEL_ADAPTIVE ||
           mode == DI_MODE_MOTION_COMPENSATED;
}

bool KeepsField(int32_t mode) { return mode == DI_MODE_LINE_INTERPOLATE || IsStateful(mode); }

// Counted frames of both streams.
int32_t FramesCounted(CPelkBaseVideoProcessor* p) {
    CPelkDeinterlaceInspector in(p);
    return in.stream(0).frameCount + in.stream(1).frameCount;
}

vp::KernelFn ScalarKernelOf(int32_t mode) {
    if (mode == DI_MODE_LINE_INTERPOLATE) return vp::LineInterpolateKernel_Scalar;
    if (mode == DI_MODE_BLEND) return vp::BlendKernel_Scalar;
    return vp::FrameCopyKernel_Scalar;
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
        call(simd_, 0);
        Arm();
        vp::SetCpuFeatureMask(0);
        call(scalar_, 1);
        vp::SetCpuFeatureMask(~0u);
        failFirst_ = failLast_ = 0;
        HeapControl::Reset();
    }

    void Create() {
        Both([](Processor& p, int) { p.reset(CreateVideoProcessor()); });
        FUZZ_CHECK(!simd_ == !scalar_, "only one of the twins was created");
        if (!simd_) Both([](Processor& p, int) { p.reset(CreateVideoProcessor()); });
        FUZZ_CHECK(simd_ && scalar_, "creation failed with the heap available");
    }

    CPelkBaseVideoProcessor* simd() const { return simd_.get(); }

private:
    void Arm() {
        HeapControl::Reset();
        if (failFirst_ != 0) HeapControl::FailRequests(failFirst_, failLast_);
    }

    Processor simd_, scalar_;
    uint64_t failFirst_ = 0, failLast_ = 0;
};

class Session {
public:
    explicit Session(Reader& in) : in_(in) { twins_.Create(); }

    void Run() {
        while (!in_.Done()) {
            const uint8_t op = in_.Byte() % 16;
            switch (op) {
                case 0: SetFrameSize(); break;
                case 1:
                case 2: SetMode(); break;
                case 3: GetProperty(); break;
                case 4: SetFormatTag(); break;
                case 5: Simple([](CPelkBaseVideoProcessor* p) { return p->AllocateBuffers(); }, "AllocateBuffers"); break;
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
    void SetFrameSize() {
        const int32_t width = width_, height = height_;
        PickSize(in_, &width_, &height_);
        const bool changed = width_ != width || height_ != height;
        twins_.Both([&](Processor& p, int) { p->SetFrameSize(width_, height_); });
        if (changed) nextField_ = 0;
        CheckProperties();
    }

    void SetMode() {
        const uint8_t kind = in_.Byte();
        int32_t value = DI_MODE_BYPASS + kind % 9;  // 0x20000008 is out of range
        if (kind >= 232) value = static_cast<int32_t>(in_.U32());
        int32_t id = DI_PROP_MODE;
        if (kind >= 224 && kind < 232) id = static_cast<int32_t>(in_.U32());
        const bool nullValue = kind >= 216 && kind < 224;
        Set(id, value, nullValue);
    }

    // Field order, output rate or a read-only id, with values in and out of range.
    void SetFieldProperty() {
        const uint8_t kind = in_.Byte();
        static const int32_t kIds[] = {DI_PROP_FIELD_ORDER, DI_PROP_FIELD_ORDER, DI_PROP_OUTPUT_RATE,
                                       DI_PROP_OUTPUT_RATE, DI_PROP_NEXT_FIELD,  DI_PROP_DELAY};
        const int32_t id = kIds[kind % 6];
        int32_t value = (kind / 6) % 4;  // 3 is out of range for both
        if (kind >= 240) value = static_cast<int32_t>(in_.U32());
        Set(id, value, kind >= 232 && kind < 240);
    }

    // The model's answer to SetProperty, checked on both twins; an accepted value restarts.
    void Set(int32_t id, int32_t value, bool nullValue) {
        bool accepted = false;
        if (id == DI_PROP_MODE) accepted = static_cast<uint32_t>(value) - static_cast<uint32_t>(DI_MODE_BYPASS) <= 7u;
        if (id == DI_PROP_FIELD_ORDER)
            accepted = value >= DI_FIELD_ORDER_AS_MODE && value <= DI_FIELD_ORDER_BOTTOM_FIRST;
        if (id == DI_PROP_OUTPUT_RATE) accepted = value == DI_OUTPUT_RATE_FRAME || value == DI_OUTPUT_RATE_FIELD;
        const int32_t expected = nullValue ? DI_E_POINTER : (accepted ? DI_S_OK : DI_S_FALSE);
        twins_.Both([&](Processor& p, int) {
            const int32_t r = p->SetProperty(id, nullValue ? nullptr : &value);
            FUZZ_CHECK(r == expected, "SetProperty(0x%x, 0x%x) gave 0x%x, expected 0x%x", id, value, r, expected);
        });
        if (expected == DI_S_OK) {
            if (id == DI_PROP_MODE) mode_ = value;
            if (id == DI_PROP_FIELD_ORDER) order_ = value;
            if (id == DI_PROP_OUTPUT_RATE) rate_ = value;
            nextField_ = 0;
            FUZZ_CHECK(FramesCounted(twins_.simd()) == 0, "an accepted property did not restart the stream");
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
            case DI_PROP_DELAY:
                *value = (mode_ == DI_MODE_PLANAR_ADAPTIVE && vp::IsPlanarSize(width_, height_)) ||
                                 (mode_ == DI_MODE_MOTION_COMPENSATED && vp::IsMotionCompensatedSize(width_, height_))
                             ? 1
                             : 0;
                return true;
            case DI_PROP_SIZE_COVERED: *value = Covered(); return true;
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
            const bool runs = mode_ == DI_MODE_BLOCK_ADAPTIVE    ? vp::IsBlockAdaptiveSize(width_, h)
                              : mode_ == DI_MODE_PLANAR_ADAPTIVE ? vp::IsPlanarSize(width_, h)
                              : mode_ == DI_MODE_PIXEL_ADAPTIVE  ? vp::IsPixelAdaptiveSize(width_, h)
                              : mode_ == DI_MODE_MOTION_COMPENSATED ? vp::IsMotionCompensatedSize(width_, h)
                                                                 : true;
            if (!runs) return false;
        }
        return true;
    }

    void GetProperty() {
        const uint8_t kind = in_.Byte();
        const int32_t id = kind < 128 ? DI_PROP_MODE + kind % 7 : static_cast<int32_t>(in_.U32());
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
        for (int32_t id = DI_PROP_MODE; id <= DI_PROP_SIZE_COVERED; ++id) {
            int32_t value = 0, model = 0;
            Expected(id, &model);
            FUZZ_CHECK(twins_.simd()->GetProperty(id, &value) == DI_S_OK && value == model,
                       "property 0x%x is 0x%x, expected 0x%x", id, value, model);
        }
    }

    // Whether the next call hands the frame to the mode upside down: the field it keeps
    // (the first at frame rate with an order, each call its own at field rate, top first
    // without an order) is not the one the mode keeps on the frame as it is.
    bool TurnsOver() const { return TurnsOver(nextField_); }
    bool TurnsOver(int call) const {
        if (!KeepsField(mode_) || (rate_ == DI_OUTPUT_RATE_FRAME && order_ == DI_FIELD_ORDER_AS_MODE)) return false;
        const bool second = rate_ == DI_OUTPUT_RATE_FIELD && call == 1;
        const bool keepsBottom = (order_ == DI_FIELD_ORDER_BOTTOM_FIRST) != second;
        return keepsBottom != (mode_ == DI_MODE_PIXEL_ADAPTIVE);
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
        twins_.Create();
        width_ = height_ = 0;
        mode_ = DI_MODE_BYPASS;
        order_ = DI_FIELD_ORDER_AS_MODE;
        rate_ = DI_OUTPUT_RATE_FRAME;
        nextField_ = 0;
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
            case 0:
                for (auto& b : content_) b = static_cast<uint8_t>(rng());
                break;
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
        const int64_t lineBytes = empty ? 0 : 2 * static_cast<int64_t>(w);
        const int srcPitch = static_cast<int>((lineBytes + srcPad) * ((flags & 16) ? -1 : 1));
        const int dstPitch = inPlace ? srcPitch : static_cast<int>((lineBytes + dstPad) * ((flags & 32) ? -1 : 1));
        const int fw = empty ? 0 : w, fh = empty ? 0 : h;

        GuardedFrame source(fw, fh, srcPitch, placement);
        FillSource(source);
        const std::vector<uint8_t> sourceContent = source.Snapshot();

        const bool turnsOver = TurnsOver();
        struct Outcome {
            int32_t result = 0;
            int32_t frameCount = 0;
            std::vector<uint8_t> source, destination;
        } outcome[2];
        twins_.Both([&](Processor& p, int twin) {
            GuardedFrame src(fw, fh, srcPitch, placement), dst(fw, fh, dstPitch, placement);
            src.CopyFrom(source);
            uint8_t* destination = inPlace ? src.base() : dst.base();
            const std::vector<uint8_t> before = inPlace ? src.Snapshot() : dst.Snapshot();
            const int32_t countBefore = FramesCounted(p.get());
            const int32_t r = p->ProcessFrame(nullSource ? nullptr : src.base(),
                                              nullDestination ? nullptr : destination, srcPitch, dstPitch);
            Outcome& o = outcome[twin];
            o.result = r;
            o.frameCount = FramesCounted(p.get());
            o.source = src.Snapshot();
            o.destination = inPlace ? o.source : dst.Snapshot();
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
                // The mode's kernel run directly, in place when the call was; upside down
                // on the even number of lines below an odd height, the last line copied.
                GuardedFrame expected(fw, fh, dstPitch, placement);
                if (inPlace) expected.CopyFrom(source);
                const uint8_t* from = inPlace ? expected.base() : source.base();
                if (turnsOver && !empty) {
                    const int view = height_ & ~1;
                    ScalarKernelOf(mode_)(from + static_cast<ptrdiff_t>(view - 1) * srcPitch,
                                          expected.base() + static_cast<ptrdiff_t>(view - 1) * dstPitch, width_, view,
                                          -srcPitch, -dstPitch);
                    if (view < height_) memcpy(expected.line(height_ - 1), source.line(height_ - 1), lineBytes);
                } else {
                    ScalarKernelOf(mode_)(from, expected.base(), width_, height_, srcPitch, dstPitch);
                }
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
        // Every call that produced a frame is one of the pair at field rate.
        const bool counts = outcome[0].result != DI_S_FALSE && outcome[0].result != DI_E_POINTER;
        if (rate_ == DI_OUTPUT_RATE_FIELD && counts) nextField_ ^= 1;
        CheckProperties();
    }

    Reader& in_;
    TwinProcessors twins_;
    int32_t width_ = 0, height_ = 0;
    int32_t mode_ = DI_MODE_BYPASS;
    int32_t order_ = DI_FIELD_ORDER_AS_MODE;
    int32_t rate_ = DI_OUTPUT_RATE_FRAME;
    int32_t nextField_ = 0;  // the model's pair count
    std::vector<uint8_t> content_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    HeapControl heap;
    Reader in(data, size);
    Session session(in);
    session.Run();
    return 0;
}
