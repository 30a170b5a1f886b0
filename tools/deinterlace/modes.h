// The deinterlacing modes as the command names them, with the frame geometry
// each one covers completely (every output line written, every pixel processed).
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
    int widthMultiple;        // width must be a multiple of this (pixels)
    int minWidth;
    int minHeight;
    bool evenHeight;          // odd heights leave the last line unwritten
};

// Every mode, in the order of their values.
const ModeInfo* Modes(int* count);

// The mode named by `text`: a short or long name, a value 0x20000000..0x20000007 (decimal
// or hex) or an index 0..7. Null when nothing matches.
const ModeInfo* FindMode(const std::string& text);

// The short names, comma-separated, for messages.
std::string ModeNames();

// The sizes a mode takes, as --list-modes shows them.
std::string GeometryText(const ModeInfo& mode);

// Empty when the mode covers a width x height frame, else the reason in one sentence.
std::string CheckGeometry(const ModeInfo& mode, int64_t width, int64_t height);

// Largest frame the library accepts, in bytes.
constexpr uint64_t kMaxFrameBytes = 0x7FFFFFFFull;

// Line pitch the command gives the library: 2 x width rounded up to 16 bytes, which also
// covers the whole 16-byte units the copy kernels touch at widths not a multiple of 8.
inline int64_t PitchFor(int64_t width) { return (2 * width + 15) / 16 * 16; }

}  // namespace dtool

#endif  // DEINTERLACE_TOOL_MODES_H
