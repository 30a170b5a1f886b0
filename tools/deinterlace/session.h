// One stream through the library: a processor for one mode and frame size, the frames it
// reads and writes, and the planar mode's one-frame delay. Frames out equal frames in,
// in input order, for every mode.
#ifndef DEINTERLACE_TOOL_SESSION_H
#define DEINTERLACE_TOOL_SESSION_H

#include <cstddef>
#include <cstdint>
#include <string>

#include "frame_io.h"
#include "modes.h"

class CPelkBaseVideoProcessor;

namespace dtool {

class Deinterlacer {
public:
    Deinterlacer() = default;
    ~Deinterlacer();
    Deinterlacer(const Deinterlacer&) = delete;
    Deinterlacer& operator=(const Deinterlacer&) = delete;

    // Creates the processor and every buffer of the stream; the geometry must have passed
    // CheckGeometry for the mode.
    bool Open(const ModeInfo& mode, int width, int height, std::string* error);

    ptrdiff_t pitch() const { return pitch_; }
    // The buffer the next input frame goes into; it keeps the last frame given to
    // Process, which Finish feeds again.
    uint8_t* input() { return input_.data(); }

    // Deinterlaces the frame in input(). *ready is the output frame now due, or null
    // while a frame is held back. False, with *error, when the library refused the frame.
    bool Process(const uint8_t** ready, std::string* error);
    // At the end of the stream: *ready is the last frame still due, or null.
    bool Finish(const uint8_t** ready, std::string* error);

    int64_t framesIn() const { return framesIn_; }
    double processSeconds() const { return processSeconds_; }

private:
    bool Run(uint8_t* destination, std::string* error);

    CPelkBaseVideoProcessor* processor_ = nullptr;
    const ModeInfo* mode_ = nullptr;
    ptrdiff_t pitch_ = 0;
    FrameBuffer input_;
    FrameBuffer output_;
    FrameBuffer held_;  // the planar mode's early output of the second frame
    int64_t framesIn_ = 0;
    double processSeconds_ = 0;
};

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_SESSION_H
