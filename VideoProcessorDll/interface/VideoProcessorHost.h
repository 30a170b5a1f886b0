// SPDX-License-Identifier: MIT
// What every host of the library writes, once, on the interface header alone (header
// only, C++): the names of the modes, the frame size limit, the sizes a mode covers,
// setting a processor up for a stream, and the one-frame delay of the modes that answer late (holding back their early
// answer, bringing out the last frame at the end of a stream). Every library fact comes
// from the processor's own answers (its properties), so a new mode needs only its row in
// kModeNames.
#ifndef VIDEO_PROCESSOR_HOST_H
#define VIDEO_PROCESSOR_HOST_H

#include <stdint.h>

#include "VideoProcessor.h"

namespace vphost {

// The modes as hosts name them to their users, in value order.
struct ModeName {
    int32_t value;            // DI_MODE_*
    const char* name;         // short name
    const char* alias;        // long name
    const char* description;  // one line
};
constexpr ModeName kModeNames[] = {
    {DI_MODE_BYPASS, "bypass", "bypass", "copies every frame unchanged"},
    {DI_MODE_WEAVE, "weave", "weave", "keeps both fields woven, as bypass"},
    {DI_MODE_LINE_INTERPOLATE, "line", "line-interpolate",
     "keeps one field, each other line the average of the lines around it"},
    {DI_MODE_BLEND, "blend", "blend", "blends every line with its neighbours: no combing, half the vertical detail"},
    {DI_MODE_BLOCK_ADAPTIVE, "block", "block-adaptive",
     "keeps one field, rebuilds the other per 8x4 block where it moved since the last frame"},
    {DI_MODE_PLANAR_ADAPTIVE, "planar", "planar-adaptive",
     "keeps one field, rebuilds the other per sample from three frames, one frame late"},
    {DI_MODE_PIXEL_ADAPTIVE, "pixel", "pixel-adaptive",
     "keeps one field, rebuilds the other per pixel where a luma motion memory says it moved"},
    {DI_MODE_MOTION_COMPENSATED, "mc", "motion-compensated",
     "keeps one field, rebuilds the other from five fields along block vectors, one frame late"},
};
constexpr int kModeCount = static_cast<int>(sizeof(kModeNames) / sizeof(kModeNames[0]));

// True when a frame of `height` lines of `lineBytes` bytes (the line pitch a host hands
// the library, at least 2 x width) is within DI_MAX_FRAME_BYTES. False for a side <= 0.
// Computed in 64-bit: no product can wrap.
inline bool FitsFrameLimit(int64_t lineBytes, int64_t height) {
    if (lineBytes <= 0 || height <= 0) return false;
    if (static_cast<uint64_t>(lineBytes) > DI_MAX_FRAME_BYTES || static_cast<uint64_t>(height) > DI_MAX_FRAME_BYTES) {
        return false;
    }
    return static_cast<uint64_t>(lineBytes) * static_cast<uint64_t>(height) <= DI_MAX_FRAME_BYTES;
}

// One stream's settings, as SetFrameSize and SetProperty take them.
struct StreamSettings {
    int32_t width;
    int32_t height;
    int32_t mode;        // DI_MODE_*
    int32_t fieldOrder;  // DI_FIELD_ORDER_*
    int32_t outputRate;  // DI_OUTPUT_RATE_*
};

// The setting a processor refused, if any.
enum class Refused { kNothing, kMode, kFieldOrder, kOutputRate };

// Sets `processor` up for a new stream (each accepted setting restarts its stream) and
// reads the frames by which its output lags (DI_PROP_DELAY; 0 when the library does not
// say). The mode must read back as set: a library that does not know a mode refuses it.
inline Refused Configure(CPelkBaseVideoProcessor* processor, const StreamSettings& settings, int32_t* delay) {
    *delay = 0;
    processor->SetFrameSize(settings.width, settings.height);
    int32_t mode = 0;
    if (processor->SetProperty(DI_PROP_MODE, &settings.mode) != DI_S_OK ||
        processor->GetProperty(DI_PROP_MODE, &mode) != DI_S_OK || mode != settings.mode) {
        return Refused::kMode;
    }
    if (processor->SetProperty(DI_PROP_FIELD_ORDER, &settings.fieldOrder) != DI_S_OK) return Refused::kFieldOrder;
    if (processor->SetProperty(DI_PROP_OUTPUT_RATE, &settings.outputRate) != DI_S_OK) return Refused::kOutputRate;
    if (processor->GetProperty(DI_PROP_DELAY, delay) != DI_S_OK || *delay < 0) *delay = 0;
    return Refused::kNothing;
}

// True when the mode in force runs its own rule on frames of the size in force
// (DI_PROP_SIZE_COVERED), rather than the line-interpolation output; a library without
// that property answers true.
inline bool Covers(CPelkBaseVideoProcessor* processor) {
    int32_t covered = 1;
    return processor->GetProperty(DI_PROP_SIZE_COVERED, &covered) != DI_S_OK || covered != 0;
}

// Whether a stream with `settings` runs its mode's own rule on every call (the field
// order and the output rate decide which field each call keeps, and at an odd height a
// call that keeps the other field sees one line less), asked of `probe`, a processor kept
// for such questions: each one restarts its stream, and it allocates nothing. False for
// settings the library refuses.
inline bool ModeCovers(CPelkBaseVideoProcessor* probe, const StreamSettings& settings) {
    int32_t delay = 0;
    return Configure(probe, settings, &delay) == Refused::kNothing && Covers(probe);
}

// Library calls per input frame at an output rate: two at field rate, one per field.
inline int CallsPerFrame(int32_t outputRate) { return outputRate == DI_OUTPUT_RATE_FIELD ? 2 : 1; }

// The one-frame delay from the host's side, for one stream. With a delay of 1 the call
// that hands over the first frame after a restart returns that frame; the call for the
// second frame returns an early answer for it, which the third frame's call answers
// again, properly; from then on the call that hands over frame n returns frame n - 1.
// To bring out the last frame the host hands it over once more (that call returns the
// last frame itself); after exactly two frames it sends the early answer instead. With a
// delay of 0 every call returns its own frame. At field rate all of this holds for each
// frame's pair of calls. A host asks Next before it hands a frame over, calls Handed when
// every call of that frame was accepted, and asks End when the stream ends.
class FrameDelay {
public:
    // Where the outputs of the frame about to be handed over go.
    enum class Route {
        kOutput,          // they are that frame: send them
        kHold,            // an early answer for that frame: keep it until the next frame or the end
        kOutputPrevious,  // they are the frame before it: drop what is held, send them with that frame's times
    };
    // What brings out the frame still held at the end of a stream.
    enum class Ending {
        kNothing,        // nothing is held
        kSendHeld,       // send the early answer held back
        kFeedLastAgain,  // hand the last frame over once more: its outputs are that frame
    };

    // A new stream whose output lags by `delay` frames; false for a delay this helper
    // cannot take (more than 1), which it then treats as 0.
    bool Restart(int32_t delay) {
        frames_ = 0;
        delayed_ = delay == 1;
        return delay == 0 || delay == 1;
    }
    Route Next() const {
        if (!delayed_ || frames_ == 0) return Route::kOutput;
        return frames_ == 1 ? Route::kHold : Route::kOutputPrevious;
    }
    void Handed() { ++frames_; }
    // The stream ends here; the count starts again.
    Ending End() {
        const Ending ending = !delayed_ || frames_ < 2 ? Ending::kNothing
                              : frames_ == 2          ? Ending::kSendHeld
                                                      : Ending::kFeedLastAgain;
        frames_ = 0;
        return ending;
    }
    // True while the outputs of the last frame handed over are still to come.
    bool Holding() const { return delayed_ && frames_ >= 2; }
    // The output lags: the host keeps the last frame it handed over (to hand it over again
    // at the end) and room for the early answer.
    bool delayed() const { return delayed_; }
    int64_t frames() const { return frames_; }

private:
    int64_t frames_ = 0;
    bool delayed_ = false;
};

}  // namespace vphost

#endif  // VIDEO_PROCESSOR_HOST_H
