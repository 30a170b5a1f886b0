// SPDX-License-Identifier: MIT
// The deinterlacing modes as the command names them (the host helper's list), and the
// frame sizes each one covers, as the library answers: a mode covers a size when it runs
// its own rule there rather than the line-interpolation output.
#ifndef DEINTERLACE_TOOL_MODES_H
#define DEINTERLACE_TOOL_MODES_H

#include <cstdint>
#include <string>

namespace dtool {

enum class KeptField { kBoth, kEven, kOdd };

struct ModeInfo {
    const char* name;         // short name taken by --mode
    const char* alias;        // long name, also accepted
    const char* description;  // one line for --list-modes
    int32_t value;            // the library's DI_MODE_* value
    KeptField keptField;      // the field passed through unchanged (kBoth: woven or blended, none kept)
};

// Every mode, in the order of their values.
const ModeInfo* Modes(int* count);

// The mode named by `text`: a short or long name, a mode value (decimal or hex) or its
// index from 0. Null when nothing matches.
const ModeInfo* FindMode(const std::string& text);

// The short names, comma-separated, for messages.
std::string ModeNames();

// The sizes a mode covers, as --list-modes shows them: the library's answers summed up
// as a width step, the smallest width and the smallest height.
std::string GeometryText(const ModeInfo& mode);

// Empty when the mode covers a width x height frame, as the command hands it to the
// library with `fieldOrder` (DI_FIELD_ORDER_*) at frame or field rate, else the reason
// in one sentence.
std::string CheckGeometry(const ModeInfo& mode, int64_t width, int64_t height, int32_t fieldOrder = 0,
                          bool fieldRate = false);

// Whether the mode runs its own rule on a width x height frame (CheckGeometry's answer
// without the reason, at the cost of one question to the library).
bool CoversFrame(const ModeInfo& mode, int64_t width, int64_t height, int32_t fieldOrder, bool fieldRate);

// Whether the mode's 4:2:0 chroma comes out better with each chroma plane deinterlaced by
// itself, as the luma of a frame of its own, than through the packed frame's 4:2:2 chroma,
// for frames `height` lines high (as measured beside the peers: the motion-compensated mode
// at every size, the planar mode on standard-definition frames).
bool ChromaPlanesGain(const ModeInfo& mode, int64_t height);
// Whether, with chroma planes, each chroma sample is the rounded mean of the planes' and the
// packed frame's, which beats both for the planar mode on chroma between the lines.
bool ChromaPlanesMean(const ModeInfo& mode, bool cosited);

// Line pitch the command gives the library: 2 x width rounded up to 16 bytes, which also
// covers the whole 16-byte units the copy kernels touch at widths not a multiple of 8.
inline int64_t PitchFor(int64_t width) { return (2 * width + 15) / 16 * 16; }

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_MODES_H
