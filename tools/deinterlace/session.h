// SPDX-License-Identifier: MIT
// One stream through the library: a processor for one mode, frame size, field order and
// output rate, the frames it reads and writes, and the planar mode's one-frame delay.
// One frame out per frame in (two at field rate, in time order), in input order, for
// every mode.
#ifndef DEINTERLACE_TOOL_SESSION_H
#define DEINTERLACE_TOOL_SESSION_H

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "VideoProcessorHost.h"
#include "frame_convert.h"
#include "frame_io.h"
#include "modes.h"

class CPelkBaseVideoProcessor;

namespace dtool {

struct StreamSettings {
    const ModeInfo* mode = nullptr;
    int width = 0;
    int height = 0;
    int32_t fieldOrder = 0;  // DI_FIELD_ORDER_*
    bool fieldRate = false;  // two outputs per frame, one per field
    int32_t threads = 1;     // DI_PROP_THREADS
    // 4:2:0 frames: each chroma plane also goes through a processor of its own, as the
    // luma of a frame of its own, where the mode gains by it (ChromaPlanesGain).
    bool planes420 = false;
};

// The frames due after one step, in time order.
struct Outputs {
    const uint8_t* frames[2] = {nullptr, nullptr};
    // How each frame comes down to 4:2:0: by the input field it kept, if any.
    vpconvert::Scan scans[2] = {vpconvert::Scan::kFrame, vpconvert::Scan::kFrame};
    // With chroma planes: each frame's deinterlaced U and V planes, the luma bytes of
    // frames of `planePitch` bytes a line; null without.
    const uint8_t* planes[2][2] = {{nullptr, nullptr}, {nullptr, nullptr}};
    ptrdiff_t planePitch = 0;
    int count = 0;
};

class Deinterlacer {
public:
    Deinterlacer() = default;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Creates the processor and every buffer of the stream; the geometry must have passed
    // CheckGeometry for the mode.
    bool Open(const StreamSettings& settings, std::string* error);

    ptrdiff_t pitch() const { return pitch_; }
    // The buffer the next input frame goes into; it keeps the last frame given to
    // Process, which Finish feeds again.
    uint8_t* input() { return input_.data(); }
    // Fills input() from a frame of the stream's size, its 4:2:0 chroma field by field,
    // and the chroma planes' inputs if the stream has them.
    void Load(const vpconvert::Image& image, vpconvert::ChromaSiting siting);
    // Whether the outputs carry chroma planes of their own.
    bool chromaPlanes() const { return planes_[0] != nullptr; }
    // Output `i` of `ready` into `image` (the stream's size): from the packed frame with
    // its 4:2:0 chroma brought down by the output's scan, or, with chroma planes, the luma
    // from the packed frame and the chroma from the planes (or the mean of both chromas,
    // where ChromaPlanesMean says so).
    void Store(const Outputs& ready, int i, const vpconvert::Image& image, vpconvert::ChromaSiting siting) const;

    // Deinterlaces the frame in input(): the outputs now due, none while a frame is held
    // back. False, with *error, when the library refused the frame. A frame that `passes`
    // goes to the library all the same, so that the modes with history see every frame,
    // but the outputs that stand for it are dropped: the host writes the frame itself,
    // right after this call (every output of the frames before it is out by then).
    bool Process(Outputs* ready, std::string* error, bool passes = false);
    // At the end of the stream: the outputs still due.
    bool Finish(Outputs* ready, std::string* error);
    // Goes on with another field order (DI_FIELD_ORDER_*): the outputs still due come out
    // as at the end of a stream, and the stream starts again with the next frame.
    bool SetFieldOrder(int32_t fieldOrder, Outputs* ready, std::string* error);
    int32_t fieldOrder() const { return fieldOrder_; }

    int64_t framesIn() const { return framesIn_; }
    // Time in the library, the chroma planes' processors included.
    double processSeconds() const;

private:
    bool Run(uint8_t* destination, std::string* error);
    // Process and Finish for the frame's own processor.
    bool ProcessFrame(Outputs* ready, std::string* error, bool passes);
    bool FinishFrame(Outputs* ready, std::string* error);
    // Takes another field order, the outputs still due already out.
    bool Reorder(int32_t fieldOrder, std::string* error);
    // Adds `frame`, the output of library call `call` of its input frame, to `ready`.
    void Add(Outputs* ready, const uint8_t* frame, int call) const;

    // Opens the chroma planes' processors for a frame of `width` x `height`; none when
    // no padded width up to a few pixels more is covered by the mode.
    bool OpenPlanes(const StreamSettings& settings, std::string* error);
    // The same step for the chroma planes; their outputs must match the frame's.
    bool Mirror(Outputs* ready, const Outputs* planes, std::string* error) const;

    const ModeInfo* mode_ = nullptr;
    std::unique_ptr<Deinterlacer> planes_[2];  // U, V
    int planeWidth_ = 0;  // the chroma planes' width, before the padding

    CPelkBaseVideoProcessor* processor_ = nullptr;
    ptrdiff_t pitch_ = 0;
    int calls_ = 1;   // library calls per frame: 2 at field rate
    vphost::FrameDelay delay_;  // the library's one-frame delay, if the mode has it
    FrameBuffer input_;
    FrameBuffer output_[2];
    FrameBuffer held_[2];  // the planar mode's early outputs of the second frame
    int64_t framesIn_ = 0;
    double processSeconds_ = 0;
    int32_t fieldOrder_ = 0;
    bool lastPasses_ = false;  // the frame last handed over passes: its outputs are dropped
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_SESSION_H
