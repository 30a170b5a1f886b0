// SPDX-License-Identifier: MIT
// The vpdeinterlace element driven at random against a model of what it documents: caps
// changes (size, frame rate, interlace mode (one field per buffer too), field order, packed and planar formats,
// a format it refuses), every property changed at any
// step, flushes, EOS and restart, gaps, discontinuities, buffers without timestamps, and
// buffers shorter or longer than a frame. After every step the outputs must be exactly
// those the model expects (one per deinterlaced frame, two at field rate, in time order,
// with the frame's timestamps; the planar method's frame held back until the stream ends
// and dropped on a flush), a buffer too short for its caps must be refused with one error,
// and nothing may warn but a method that does not cover the size, once for
// each caps and method. A second test changes properties from another thread while
// buffers flow: no frame may be lost or reordered.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <deque>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "VideoProcessor.h"
#include "VideoProcessorHost.h"
#include "element_harness.h"
#include "test_seed.h"

namespace {

using namespace vpgst;

// The element's methods are the host helper's modes, by index.
const char* Method(int index) { return vphost::kModeNames[index].name; }
int PlanarIndex() {
    for (int i = 0; i < vphost::kModeCount; ++i) {
        if (vphost::kModeNames[i].value == DI_MODE_PLANAR_ADAPTIVE) return i;
    }
    return -1;
}
const char* const kFields[] = {"all", "first", "as-method"};
const char* const kOrders[] = {"auto", "tff", "bff"};
const char* const kModes[] = {"auto", "interlaced", "disabled"};
const char* const kInterlace[] = {"progressive", "interleaved", "mixed", "alternate"};
constexpr int kAlternate = 3;  // one field per buffer
const char* const kFieldOrders[] = {"", "top-field-first", "bottom-field-first"};

// The library's delay for a method at a size, asked of the library as the element does.
int32_t LibraryDelay(int method, int width, int height) {
    static std::map<std::tuple<int, int, int>, int32_t> known;
    const auto key = std::make_tuple(method, width, height);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    CPelkBaseVideoProcessor* p = CreateVideoProcessor();
    int32_t delay = 0;
    p->SetFrameSize(width, height);
    p->SetProperty(DI_PROP_MODE, &vphost::kModeNames[method].value);
    p->GetProperty(DI_PROP_DELAY, &delay);
    p->FreeBuffers();
    delete p;
    return known[key] = delay;
}

// Whether a method runs its own rule on a stream, asked of the library as the element does.
bool LibraryCovers(int method, int width, int height, int32_t order, int32_t rate) {
    static std::map<std::tuple<int, int, int, int32_t, int32_t>, bool> known;
    const auto key = std::make_tuple(method, width, height, order, rate);
    auto it = known.find(key);
    if (it != known.end()) return it->second;
    static CPelkBaseVideoProcessor* probe = CreateVideoProcessor();
    return known[key] = vphost::ModeCovers(probe, {width, height, vphost::kModeNames[method].value, order, rate});
}

struct Output {
    GstClockTime pts;
    GstClockTime duration;
    gsize size;
    bool operator==(const Output& o) const { return pts == o.pts && duration == o.duration && size == o.size; }
};

std::string Describe(const std::vector<Output>& outputs) {
    std::ostringstream text;
    for (const Output& o : outputs) {
        text << " [";
        if (GST_CLOCK_TIME_IS_VALID(o.pts)) text << o.pts / GST_MSECOND << "." << o.pts % GST_MSECOND;
        else text << "none";
        text << " +";
        if (GST_CLOCK_TIME_IS_VALID(o.duration)) text << o.duration;
        else text << "none";
        text << " " << o.size << "B]";
    }
    return text.str();
}

// The caps the scenario sends.
struct Format {
    int width = 64;
    int height = 32;
    int fpsN = 25;
    int fpsD = 1;
    int interlace = 1;   // index into kInterlace
    int fieldOrder = 1;  // index into kFieldOrders; interleaved caps only
    const char* name = "YUY2";  // or UYVY, which the library takes in its own packing, or a planar format
    bool operator==(const Format& o) const {
        return width == o.width && height == o.height && fpsN == o.fpsN && fpsD == o.fpsD &&
               interlace == o.interlace && (interlace != 1 || fieldOrder == o.fieldOrder) &&
               std::string(name) == o.name;
    }
    std::string Caps(const char* format = nullptr) const {
        std::string caps = std::string(interlace == kAlternate ? "video/x-raw(format:Interlaced)" : "video/x-raw") +
                           ",format=" + (format ? format : name) + ",width=" + std::to_string(width) + ",height=" +
                           std::to_string(height) + ",framerate=" + std::to_string(fpsN) + "/" + std::to_string(fpsD) +
                           ",interlace-mode=" + kInterlace[interlace];
        if (interlace == 1 && fieldOrder != 0) caps += std::string(",field-order=") + kFieldOrders[fieldOrder];
        return caps;
    }
    // The bytes of a buffer of the caps' format and size in interlace mode `mode`, as
    // GStreamer lays it out (interlaced 4:2:0 planes take a height rounded up to 4).
    gsize Bytes(GstVideoInterlaceMode mode) const {
        GstVideoInfo info;
        gst_video_info_set_interlaced_format(&info, gst_video_format_from_string(name), mode, width, height);
        return GST_VIDEO_INFO_SIZE(&info);
    }
    // A frame the element takes (for alternate caps, two fields woven) and one it gives.
    gsize FrameBytes() const {
        return Bytes(interlace == 0 ? GST_VIDEO_INTERLACE_MODE_PROGRESSIVE : GST_VIDEO_INTERLACE_MODE_INTERLEAVED);
    }
    gsize OutputBytes() const { return Bytes(GST_VIDEO_INTERLACE_MODE_PROGRESSIVE); }
    // What one buffer holds: a frame, or for alternate caps one field.
    gsize BufferBytes() const { return interlace == kAlternate ? Bytes(GST_VIDEO_INTERLACE_MODE_ALTERNATE) : FrameBytes(); }
};

// What the element documents, step by step: the outputs due after each step.
class Model {
public:
    int method = PlanarIndex(), fields = 0, order = 0, mode = 0;  // the element's defaults
    Format format;
    int warnings = 0;  // the warning messages due since the last step checked

    // A property set to `value`; a different value ends the stream at the next buffer
    // (where a renegotiation, when the change needs one, ends it as well).
    void SetProperty(int* property, int value) {
        if (*property != value) changed_ = true;
        *property = value;
    }
    // The stream ends: the held frame comes out, then a field waiting for its other one,
    // alone, for its own duration (else half a frame of the caps' rate).
    void Drain() {
        Emit(held_);
        held_.clear();
        fed_ = 0;
        if (waiting_) {
            waiting_ = false;
            GstClockTime duration = waitingField_.duration;
            if (!GST_CLOCK_TIME_IS_VALID(duration) && format.fpsN > 0) {
                duration = gst_util_uint64_scale_int(GST_SECOND, format.fpsD, 2 * format.fpsN);
            }
            due_.push_back({waitingField_.pts, duration, format.OutputBytes()});
            configured_ = false;  // the line interpolation of the lone field set the processor up anew
        }
    }
    void Flush() {
        held_.clear();
        fed_ = 0;
        waiting_ = false;
    }
    // A buffer with `flags`, `size` bytes, at `pts` for `duration`; false when the element
    // must refuse it.
    bool Push(guint flags, gsize size, GstClockTime pts, GstClockTime duration) {
        negotiated_ = OutputCaps();  // a change that needs it renegotiates before this buffer
        if (PassesThrough(flags)) {
            Drain();
            changed_ = false;
            // A frame of mixed caps leaves in progressive caps: where the two lay 4:2:0 out
            // otherwise, it is copied into the output's layout (and must hold a whole frame).
            const bool copied = mode == 0 && format.interlace == 2 && format.FrameBytes() != format.OutputBytes();
            if (copied && size < format.FrameBytes()) return false;
            due_.push_back({pts, duration, copied ? format.OutputBytes() : size});
            return true;
        }
        if (format.interlace == kAlternate) return PushField(flags, size, pts, duration);
        return PushFrame(flags, size, pts, duration);
    }
    // One field of alternate caps: woven with the one waiting into a frame of the pair's
    // order (the first field's time, both fields' duration), or waiting for its other.
    bool PushField(guint flags, gsize size, GstClockTime pts, GstClockTime duration) {
        if (changed_) {
            // The stream ends; a field waiting still waits.
            const bool waiting = waiting_;
            waiting_ = false;
            Drain();
            waiting_ = waiting;
            changed_ = false;
        }
        if (size < format.BufferBytes()) return false;
        const bool top = (flags & GST_VIDEO_BUFFER_FLAG_ONEFIELD) != 0 ? (flags & GST_VIDEO_BUFFER_FLAG_TFF) != 0
                                                                        : !lastTop_;
        lastTop_ = top;
        const int starting = fields == 2 ? 0 : order == 1 ? 1 : order == 2 ? -1 : 0;
        if (waiting_ && (waitingField_.top == top || (flags & GST_BUFFER_FLAG_DISCONT) != 0)) Drain();
        if (!waiting_) {
            waiting_ = true;
            waitingField_ = {pts, duration, flags, top};
            if (starting != 0 && (starting > 0) != top) Drain();
            return true;
        }
        waiting_ = false;
        const Field& first = waitingField_;
        GstClockTime both = GST_CLOCK_TIME_NONE;
        if (GST_CLOCK_TIME_IS_VALID(first.duration) && GST_CLOCK_TIME_IS_VALID(duration)) {
            both = first.duration + duration;
        } else if (GST_CLOCK_TIME_IS_VALID(first.pts) && GST_CLOCK_TIME_IS_VALID(pts) && pts > first.pts) {
            both = 2 * (pts - first.pts);
        }
        guint woven = (first.flags & ~(GST_VIDEO_BUFFER_FLAG_ONEFIELD | GST_VIDEO_BUFFER_FLAG_TFF)) |
                      GST_VIDEO_BUFFER_FLAG_INTERLACED | (first.top ? GST_VIDEO_BUFFER_FLAG_TFF : 0);
        return PushFrame(woven, format.FrameBytes(), first.pts, both);
    }
    bool PushFrame(guint flags, gsize size, GstClockTime pts, GstClockTime duration) {
        const int32_t rate = fields == 0 ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME;
        const std::tuple<int, int32_t, int32_t> settings(method, FirstField(flags), rate);
        if ((flags & GST_BUFFER_FLAG_DISCONT) != 0 || changed_ || !configured_ || settings != applied_) Drain();
        changed_ = false;
        if (size < format.FrameBytes()) return false;
        if (fed_ == 0) {
            applied_ = settings;
            configured_ = true;
            delay_ = LibraryDelay(method, format.width, format.height);
            // A method that does not cover the size warns once for each caps and method.
            if (!LibraryCovers(method, format.width, format.height, std::get<1>(settings), rate)) {
                if (!warnedAny_ || !(warnedFormat_ == format)) warnedMethods_ = 0;
                warnedAny_ = true;
                warnedFormat_ = format;
                if ((warnedMethods_ & (1u << method)) == 0) ++warnings;
                warnedMethods_ |= 1u << method;
            }
        }
        std::vector<Output> outputs = Outputs(rate == DI_OUTPUT_RATE_FIELD ? 2 : 1, pts, duration);
        if (delay_ > 0 && fed_ > 0) {
            Emit(held_);
            held_ = outputs;
        } else {
            Emit(outputs);
        }
        ++fed_;
        return true;
    }
    // A new format: the stream ends.
    void Renegotiate() {
        Drain();
        configured_ = false;
        lastTop_ = false;
        negotiated_ = OutputCaps();
    }
    // The same caps sent again: where the properties now give other output caps (whether
    // buffers pass as they are, whether the rate doubles), the element renegotiates here,
    // and what the stream held goes out now, in the caps it was made for; a field waiting
    // for its other one keeps waiting unless the fields pass through from now on.
    void Resend() {
        if (OutputCaps() == negotiated_) return;
        negotiated_ = OutputCaps();
        const bool keep = waiting_ && !negotiated_.first;
        waiting_ = waiting_ && !keep;
        Drain();
        waiting_ = waiting_ || keep;
        configured_ = false;
    }
    std::vector<Output> TakeDue() {
        std::vector<Output> due;
        due.swap(due_);
        return due;
    }

private:
    // What the output caps depend on besides the input caps: whether buffers pass as they
    // are (the input caps given back), and whether the rate doubles.
    std::pair<bool, bool> OutputCaps() const {
        const bool pass = mode == 2 || (mode == 0 && format.interlace == 0);
        return {pass, !pass && fields == 0};
    }
    bool PassesThrough(guint flags) const {
        if (mode == 2) return true;
        if (mode == 1) return false;
        return format.interlace == 0 || (format.interlace == 2 && (flags & GST_VIDEO_BUFFER_FLAG_INTERLACED) == 0);
    }
    int32_t FirstField(guint flags) const {
        if (fields == 2) return DI_FIELD_ORDER_AS_MODE;
        if (order == 1) return DI_FIELD_ORDER_TOP_FIRST;
        if (order == 2) return DI_FIELD_ORDER_BOTTOM_FIRST;
        if (format.interlace == 1 && format.fieldOrder == 1) return DI_FIELD_ORDER_TOP_FIRST;
        if (format.interlace == 1 && format.fieldOrder == 2) return DI_FIELD_ORDER_BOTTOM_FIRST;
        return (flags & GST_VIDEO_BUFFER_FLAG_TFF) != 0 ? DI_FIELD_ORDER_TOP_FIRST : DI_FIELD_ORDER_BOTTOM_FIRST;
    }
    std::vector<Output> Outputs(int count, GstClockTime pts, GstClockTime duration) const {
        if (!GST_CLOCK_TIME_IS_VALID(duration) && format.fpsN > 0) {
            duration = gst_util_uint64_scale_int(GST_SECOND, format.fpsD, format.fpsN);
        }
        const gsize size = format.OutputBytes();
        if (count == 1) return {{pts, duration, size}};
        if (!GST_CLOCK_TIME_IS_VALID(duration)) return {{pts, GST_CLOCK_TIME_NONE, size}, {GST_CLOCK_TIME_NONE, GST_CLOCK_TIME_NONE, size}};
        const GstClockTime half = duration / 2;
        return {{pts, half, size},
                {GST_CLOCK_TIME_IS_VALID(pts) ? pts + half : GST_CLOCK_TIME_NONE, duration - half, size}};
    }
    void Emit(const std::vector<Output>& outputs) { due_.insert(due_.end(), outputs.begin(), outputs.end()); }

    struct Field {
        GstClockTime pts;
        GstClockTime duration;
        guint flags;
        bool top;
    };
    bool waiting_ = false;  // a field waits for its other one
    Field waitingField_{};
    bool lastTop_ = false;
    bool warnedAny_ = false;
    Format warnedFormat_;
    uint32_t warnedMethods_ = 0;
    std::tuple<int, int32_t, int32_t> applied_;
    bool configured_ = false;
    bool changed_ = false;
    std::pair<bool, bool> negotiated_{OutputCaps()};  // OutputCaps() of the caps in force
    int32_t delay_ = 0;
    int fed_ = 0;
    std::vector<Output> held_;
    std::vector<Output> due_;
};

std::vector<Output> Outputs(std::vector<GstBuffer*> buffers) {
    std::vector<Output> outputs;
    for (GstBuffer* b : buffers) outputs.push_back({GST_BUFFER_PTS(b), GST_BUFFER_DURATION(b), gst_buffer_get_size(b)});
    Unref(buffers);
    return outputs;
}

GstBuffer* Frame(gsize size, uint32_t seed) {
    GstBuffer* b = gst_buffer_new_allocate(nullptr, size, nullptr);
    GstMapInfo map;
    gst_buffer_map(b, &map, GST_MAP_WRITE);
    std::mt19937 random(seed);
    for (gsize i = 0; i < size; ++i) map.data[i] = static_cast<uint8_t>(random());
    gst_buffer_unmap(b, &map);
    return b;
}

Format RandomFormat(std::mt19937& random) {
    static const int kWidths[] = {2, 16, 32, 34, 48, 64};
    static const int kHeights[] = {1, 2, 3, 4, 7, 8, 16, 24};
    static const int kRates[][2] = {{25, 1}, {30000, 1001}, {0, 1}};
    Format f;
    f.width = kWidths[random() % 6];
    f.height = kHeights[random() % 8];
    const int rate = random() % 6 == 0 ? 2 : static_cast<int>(random() % 2);
    f.fpsN = kRates[rate][0];
    f.fpsD = kRates[rate][1];
    f.interlace = static_cast<int>(random() % 4);
    f.fieldOrder = static_cast<int>(random() % 3);
    static const char* const kFormatNames[] = {"YUY2", "YUY2", "YUY2", "UYVY", "I420", "YV12", "NV12", "Y42B"};
    f.name = kFormatNames[random() % 8];
    return f;
}

// One scenario of `steps` random steps; empty when the element did as documented, else
// what went wrong first.
std::string RunScenario(uint32_t seed, int steps) {
    std::mt19937 random(seed);
    Model model;
    model.format = RandomFormat(random);
    model.Renegotiate();  // the first caps
    Element e({}, model.format.Caps());
    const int problemsBefore = gLogProblems.load();
    GstClockTime clock = 0;
    bool fieldTop = false;  // the parity of the last field sent, for alternate caps
    int refused = 0;
    std::ostringstream trace;
    for (int step = 0; step < steps; ++step) {
        const unsigned what = random() % 100;
        if (what < 60) {
            // A buffer: mostly a whole frame (for alternate caps a field, mostly of the
            // other parity than the one before, sometimes of none), sometimes short or long,
            // with random flags and, now and then, a jump in time, no duration or no timestamp.
            const bool alternate = model.format.interlace == kAlternate;
            const GstClockTime step = alternate ? 20 * GST_MSECOND : 40 * GST_MSECOND;
            const gsize frame = model.format.BufferBytes();
            const unsigned kind = random() % 20;
            const gsize size = kind == 0 ? frame / 2 : kind == 1 ? frame - 1 : kind < 4 ? frame + 1 + random() % 64 : frame;
            guint flags = 0;
            if (random() % 2) flags |= GST_VIDEO_BUFFER_FLAG_INTERLACED;
            if (alternate) {
                if (random() % 8 != 0) fieldTop = !fieldTop;
                if (random() % 10 != 0) {
                    flags |= fieldTop ? GST_VIDEO_BUFFER_FLAG_TOP_FIELD : GST_VIDEO_BUFFER_FLAG_BOTTOM_FIELD;
                }
            } else if (random() % 2) {
                flags |= GST_VIDEO_BUFFER_FLAG_TFF;
            }
            if (random() % 12 == 0) flags |= GST_BUFFER_FLAG_DISCONT;
            if (random() % 10 == 0) clock += (1 + random() % 5) * 40 * GST_MSECOND;  // a gap in time
            const GstClockTime duration = random() % 8 == 0 ? GST_CLOCK_TIME_NONE : step;
            const GstClockTime pts = random() % 16 == 0 ? GST_CLOCK_TIME_NONE : clock;
            clock += step;
            GstBuffer* b = Frame(size, seed + step);
            GST_BUFFER_PTS(b) = pts;
            GST_BUFFER_DURATION(b) = duration;
            GST_BUFFER_FLAGS(b) |= flags;
            const bool accepted = model.Push(flags, size, pts, duration);
            trace << " push(" << size << "B,flags " << flags << ")";
            const GstFlowReturn ret = gst_harness_push(e.harness(), b);
            if (ret != (accepted ? GST_FLOW_OK : GST_FLOW_ERROR)) {
                return "step " + std::to_string(step) + ": push returned " + gst_flow_get_name(ret) + " (" + e.Error() +
                       ");" + trace.str();
            }
            if (!accepted) ++refused;
        } else if (what < 80) {
            // A property, any value (the current one too).
            const unsigned which = random() % 4;
            const int value = static_cast<int>(random() % (which == 0 ? vphost::kModeCount : 3));
            const char* name = which == 0 ? "method" : which == 1 ? "fields" : which == 2 ? "tff" : "mode";
            const char* text = which == 0 ? Method(value) : which == 1 ? kFields[value]
                               : which == 2                ? kOrders[value]
                                                           : kModes[value];
            e.Set(name, text);
            model.SetProperty(which == 0 ? &model.method : which == 1 ? &model.fields : which == 2 ? &model.order : &model.mode,
                              value);
            trace << " " << name << "=" << text;
        } else if (what < 84) {
            const Format next = RandomFormat(random);
            if (next == model.format) continue;
            model.Renegotiate();  // in the old caps
            model.format = next;
            gst_harness_set_src_caps_str(e.harness(), next.Caps().c_str());
            trace << " caps(" << next.Caps() << ")";
        } else if (what < 87) {
            // A format the element does not take: the caps stay as they were, a buffer
            // meanwhile is not negotiated and never reaches the element; then the old caps
            // again (the stream goes on) or new ones (it ends).
            const std::string refusedCaps = model.format.Caps("RGBx");
            gst_harness_push_event(e.harness(), gst_event_new_caps(gst_caps_from_string(refusedCaps.c_str())));
            GstBuffer* b = Frame(model.format.BufferBytes(), seed + step);
            GST_BUFFER_PTS(b) = clock;
            clock += 40 * GST_MSECOND;
            const GstFlowReturn ret = gst_harness_push(e.harness(), b);
            trace << " caps(RGBx) push";
            if (ret != GST_FLOW_NOT_NEGOTIATED) {
                return "step " + std::to_string(step) + ": a buffer after refused caps gave " + gst_flow_get_name(ret) +
                       ";" + trace.str();
            }
            const Format next = random() % 2 ? model.format : RandomFormat(random);
            if (!(next == model.format)) {
                model.Renegotiate();
            } else {
                model.Resend();
            }
            model.format = next;
            gst_harness_set_src_caps_str(e.harness(), next.Caps().c_str());
            trace << " caps(" << next.Caps() << ")";
        } else if (what < 92) {
            e.Flush();
            model.Flush();
            trace << " flush";
        } else if (what < 96) {
            gst_harness_push_event(e.harness(), gst_event_new_gap(clock, 40 * GST_MSECOND));
            clock += 40 * GST_MSECOND;
            model.Drain();
            trace << " gap";
        } else {
            // EOS, then a flush starts the next stream.
            e.Eos();
            model.Drain();
            trace << " eos";
            const std::vector<Output> due = model.TakeDue();
            const std::vector<Output> got = Outputs(e.Pull());
            if (!(got == due)) {
                return "step " + std::to_string(step) + ": got" + Describe(got) + ", expected" + Describe(due) + ";" +
                       trace.str();
            }
            e.Flush();
            model.Flush();
            trace << " flush";
        }
        const std::vector<Output> due = model.TakeDue();
        const std::vector<Output> got = Outputs(e.Pull());
        if (!(got == due)) {
            return "step " + std::to_string(step) + ": got" + Describe(got) + ", expected" + Describe(due) + ";" +
                   trace.str();
        }
        if (const int warnings = e.CountMessages(GST_MESSAGE_WARNING); warnings != model.warnings) {
            return "step " + std::to_string(step) + ": " + std::to_string(warnings) + " warning messages, " +
                   std::to_string(model.warnings) + " due;" + trace.str();
        }
        model.warnings = 0;
    }
    e.Eos();
    model.Drain();
    const std::vector<Output> due = model.TakeDue();
    const std::vector<Output> got = Outputs(e.Pull());
    if (!(got == due)) return "at the end: got" + Describe(got) + ", expected" + Describe(due) + ";" + trace.str();
    const int errors = e.CountMessages(GST_MESSAGE_ERROR);
    if (errors != refused) {
        return std::to_string(errors) + " error messages for " + std::to_string(refused) + " refused buffers;" +
               trace.str();
    }
    if (const int warnings = e.CountMessages(GST_MESSAGE_WARNING); warnings != model.warnings) {
        return std::to_string(warnings) + " warning messages, " + std::to_string(model.warnings) + " due;" + trace.str();
    }
    if (gLogProblems.load() != problemsBefore) return "GLib warnings or criticals;" + trace.str();
    return "";
}

// A few hundred scenarios of random steps, each checked step by step against the model.
TEST(VpDeinterlaceRandom, EveryStepAsDocumented) {
    constexpr int kScenarios = 400, kSteps = 150;
    const uint32_t seed = vptest::TestSeed();
    int failed = 0;
    for (int n = 0; n < kScenarios; ++n) {
        const std::string failure = RunScenario(seed + static_cast<uint32_t>(n), kSteps);
        if (failure.empty()) continue;
        if (++failed <= 3) ADD_FAILURE() << "scenario " << n << " (seed " << seed + n << "): " << failure;
    }
    EXPECT_EQ(failed, 0) << "of " << kScenarios << " scenarios";
}

// Properties changed from another thread while buffers flow: every frame still comes
// out, once or twice, in order, and nothing warns.
TEST(VpDeinterlaceRandom, PropertiesFromAnotherThread) {
    const uint32_t seed = vptest::TestSeed();
    Element e({}, Caps("mixed"));
    std::atomic<bool> done{false};
    std::thread changer([&] {
        std::mt19937 random(seed);
        while (!done.load()) {
            switch (random() % 4) {
                case 0: e.Set("method", Method(static_cast<int>(random() % vphost::kModeCount))); break;
                case 1: e.Set("fields", kFields[random() % 3]); break;
                case 2: e.Set("tff", kOrders[random() % 3]); break;
                default: e.Set("mode", kModes[random() % 3]); break;
            }
            std::this_thread::yield();
        }
    });
    constexpr int kFrames = 400;
    std::mt19937 random(seed + 1);
    const int problemsBefore = gLogProblems.load();
    std::vector<GstBuffer*> out;
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_EQ(e.Push(i, random() % 2 ? GST_VIDEO_BUFFER_FLAG_INTERLACED : 0), GST_FLOW_OK) << "frame " << i;
        std::vector<GstBuffer*> some = e.Pull();
        out.insert(out.end(), some.begin(), some.end());
    }
    done = true;
    changer.join();
    e.Eos();
    std::vector<GstBuffer*> rest = e.Pull();
    out.insert(out.end(), rest.begin(), rest.end());
    // Each frame's outputs start at its own time; a field-rate pair adds half a frame.
    int frame = 0;
    for (GstBuffer* b : out) {
        const GstClockTime pts = GST_BUFFER_PTS(b);
        if (pts == static_cast<GstClockTime>(frame) * kFrame) {
            ++frame;
        } else {
            ASSERT_EQ(pts, (static_cast<GstClockTime>(frame) - 1) * kFrame + kFrame / 2) << "after frame " << frame - 1;
        }
    }
    EXPECT_EQ(frame, kFrames);
    Unref(out);
    EXPECT_EQ(gLogProblems.load(), problemsBefore);
    EXPECT_EQ(e.CountMessages(GST_MESSAGE_ERROR), 0);
}

}  // namespace
