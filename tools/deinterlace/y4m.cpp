// SPDX-License-Identifier: MIT
#include "y4m.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace dtool {
namespace {

// Handles the text lines of a YUV4MPEG2 stream: it reads and checks the stream header and each
// FRAME line, and builds the header of a progressive output. ReadY4mHeader gets a bounded line
// from ReadLine and passes it to ParseY4mHeader, which fills a Y4mHeader and also keeps the
// parameters as text; FormatProgressiveHeader rebuilds a header from that text. ReadFrameMarker
// reads only the marker, so the caller must consume the frame's samples before calling it again.
// Errors travel as a status or false plus a one-line message in *error.
constexpr char kMagic[] = "YUV4MPEG2";
constexpr char kFrameMagic[] = "FRAME";

// kEmpty and kTruncated are kept apart because an end before a FRAME line is a normal end of
// stream, while an end inside one is an error.
enum class LineStatus { kOk, kEmpty, kTruncated, kTooLong, kReadError };

// Reads up to the next newline (dropped). kEmpty when the input ends before any byte.
LineStatus ReadLine(FILE* in, size_t maxLength, std::string* line) {
    line->clear();
    for (;;) {
        const int c = std::getc(in);
        if (c == EOF) {
            // getc returns EOF for a failed read as well as for the end, and only ferror tells
            // them apart.
            if (std::ferror(in)) return LineStatus::kReadError;
            return line->empty() ? LineStatus::kEmpty : LineStatus::kTruncated;
        }
        // A bare newline therefore gives kOk with an empty line, not kEmpty.
        if (c == '\n') return LineStatus::kOk;
        // Tested after the newline, so a line of exactly maxLength bytes still passes. The bound
        // also keeps input without newlines from filling memory. The byte that went over it has
        // been consumed.
        if (line->size() == maxLength) return LineStatus::kTooLong;
        line->push_back(static_cast<char>(c));
    }
}

// A positive decimal integer no larger than INT32_MAX, nothing else.
bool ParseDimension(const std::string& text, int* value) {
    // Ten digits stay below 10^10, so the 64-bit sum cannot overflow before the range check.
    // Leading zeros count towards the ten: 0000000720 is 720, but one more zero is refused.
    if (text.empty() || text.size() > 10) return false;
    int64_t result = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        result = result * 10 + (c - '0');
    }
    if (result <= 0 || result > INT32_MAX) return false;
    *value = static_cast<int>(result);
    return true;
}

// Header bytes as a message may quote them: control and non-ASCII bytes as \xNN, so that
// a header cannot send escape sequences to the terminal.
std::string Printable(const std::string& text) {
    std::string out;
    for (const char c : text) {
        // char may be signed; without the cast, byte E9 would be negative and print as FFFFFFE9.
        const unsigned char byte = static_cast<unsigned char>(c);
        // The backslash is escaped too, so that a literal \x1B in the header cannot be mistaken
        // for an escaped byte.
        if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
            out += c;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof(escaped), "\\x%02X", byte);
            out += escaped;
        }
    }
    return out;
}

// "<num>:<den>", two decimal numbers of at most 10 digits each.
bool IsRatio(const std::string& text) {
    // Only the first colon splits the text; in 30:1:1 the second part is "1:1", which fails the
    // digit test.
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    // The length limit keeps strtoull far from its own overflow, so comparing with UINT32_MAX is
    // exact. Zero passes on either side.
    auto number = [](const std::string& part) {
        return !part.empty() && part.size() <= 10 && part.find_first_not_of("0123456789") == std::string::npos &&
               std::strtoull(part.c_str(), nullptr, 10) <= UINT32_MAX;
    };
    return number(text.substr(0, colon)) && number(text.substr(colon + 1));
}

// A ratio checked by IsRatio times `factor`, in lowest terms: reduced before and after
// the product, so that its terms grow only where the ratio needs it. False when a term
// does not fit 32 bits (*out still names the ratio).
bool MultipliedRatio(const std::string& ratio, int factor, std::string* out) {
    const size_t colon = ratio.find(':');
    // strtoull stops at the colon, so the numerator needs no substring.
    uint64_t num = std::strtoull(ratio.c_str(), nullptr, 10);
    uint64_t den = std::strtoull(ratio.c_str() + colon + 1, nullptr, 10);
    const auto reduce = [&num, &den] {
        const uint64_t common = std::gcd(num, den);
        // The gcd of 0 and 0 is 0, so this test also prevents a division by zero.
        if (common > 1) {
            num /= common;
            den /= common;
        }
    };
    reduce();
    // The numerator is at most 2^32 - 1 and the factor an int, so a positive factor cannot
    // overflow 64 bits.
    num *= static_cast<uint64_t>(factor);
    // 25:2 times 2 is 50:2 and becomes 25:1, while 30000:1001 becomes 60000:1001 and has nothing
    // to cancel.
    reduce();
    *out = std::to_string(num) + ":" + std::to_string(den);
    return num <= UINT32_MAX && den <= UINT32_MAX;
}

// What a user does with a colour space the command does not take: the ffmpeg option that
// brings it to one it takes, where the stream is made, without mixing the two fields'
// chroma. Only conversions that keep the chroma's vertical sampling do that: 4:2:0 stays
// 4:2:0 (the command brings it to 4:2:2 field by field), the others become 4:2:2.
std::string ChromaAdvice(const std::string& chroma) {
    // "422p10": the subsampling, then the bits per sample.
    const std::string subsampling = chroma.substr(0, 3);
    // "422p10" gives the bits "10". Names that merely contain a p, such as "444alpha", leave
    // letters after it and do not count as deep.
    const size_t p = chroma.find('p');
    const std::string bits = p != std::string::npos && p + 1 < chroma.size() ? chroma.substr(p + 1) : "";
    const bool deep = !bits.empty() && bits.find_first_not_of("0123456789") == std::string::npos;
    std::string what, pixelFormat, loses;
    if (subsampling == "420" && deep) {
        what = bits + "-bit 4:2:0";
        pixelFormat = "yuv420p";
    } else if (subsampling == "422" && deep) {
        what = bits + "-bit 4:2:2";
        pixelFormat = "yuv422p";
    } else if (chroma == "411") {
        what = "4:1:1, as NTSC DV has it";
        pixelFormat = "yuv422p";
        loses = "; it only widens the chroma";
    } else if (subsampling == "444") {
        what = (deep ? bits + "-bit " : std::string()) + "4:4:4";
        pixelFormat = "yuv422p";
        loses = "; it only narrows the chroma";
    } else if (chroma.compare(0, 4, "mono") == 0) {
        what = "grey";
        pixelFormat = "yuv420p";
    } else {
        // No advice for other names: the caller's message then goes straight on to the supported
        // formats.
        return "";
    }
    // The bit depth goes in front of a chroma note already set, so 444p10 reads "; it keeps 8 of
    // the 10 bits; it only narrows the chroma".
    if (deep) loses = "; it keeps 8 of the " + bits + " bits" + loses;
    return " (" + what + "): convert it where the stream is made, with -pix_fmt " + pixelFormat +
           " before -f yuv4mpegpipe on ffmpeg's command line (that keeps the two fields apart" + loses +
           "), or name the source file itself as INPUT";
}

// Uses errno, so it must be called right after the failed read, before another library call can
// change it.
std::string ReadErrorText() { return std::string("read error: ") + std::strerror(errno); }

}  // namespace

bool ParseY4mHeader(const std::string& line, Y4mHeader* header, std::string* error) {
    const size_t magicLength = sizeof(kMagic) - 1;
    // The name must be followed by a space or the end of the line, so "YUV4MPEG2X" is refused. A
    // carriage return gets through here to receive the clearer message below.
    if (line.compare(0, magicLength, kMagic) != 0 || (line.size() > magicLength && line[magicLength] != ' ' &&
                                                      line[magicLength] != '\r')) {
        *error = "not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")";
        return false;
    }
    if (!line.empty() && line.back() == '\r') {
        *error = "the stream header ends in CR LF: YUV4MPEG2 lines end in a bare LF";
        return false;
    }
    *header = Y4mHeader();
    bool haveWidth = false, haveHeight = false;
    std::string chroma = "420jpeg";  // a header without a colour space tag means 4:2:0
    size_t pos = magicLength;
    while (pos < line.size()) {
        // Skipping runs of spaces guarantees that a parameter has at least one character, which
        // substr(1) and param[0] below rely on.
        if (line[pos] == ' ') {
            ++pos;
            continue;
        }
        // find returns npos, the largest size_t, for the last parameter, and min turns that into
        // the end of the line.
        const size_t end = std::min(line.find(' ', pos), line.size());
        const std::string param = line.substr(pos, end - pos);
        pos = end;
        const std::string value = param.substr(1);
        switch (param[0]) {
            case 'W':
                if (!ParseDimension(value, &header->width)) {
                    *error = "bad width in the stream header: '" + Printable(param) + "'";
                    return false;
                }
                haveWidth = true;
                break;
            case 'H':
                if (!ParseDimension(value, &header->height)) {
                    *error = "bad height in the stream header: '" + Printable(param) + "'";
                    return false;
                }
                haveHeight = true;
                break;
            case 'I':
                // '?' is an unknown field order, as good as no tag.
                if (value.size() != 1 || std::strchr("ptbm?", value[0]) == nullptr) {
                    *error = "bad interlacing tag in the stream header: '" + Printable(param) + "'";
                    return false;
                }
                header->interlacing = value[0] == '?' ? 0 : value[0];
                break;
            case 'F':
                // This check is what lets FormatProgressiveHeader pass the stored text to
                // MultipliedRatio, which does no checking of its own.
                if (!IsRatio(value)) {
                    *error = "bad frame rate in the stream header: '" + Printable(param) +
                             "', expected F<num>:<den>";
                    return false;
                }
                break;
            case 'A':
                if (!IsRatio(value)) {
                    *error = "bad pixel aspect ratio in the stream header: '" + Printable(param) +
                             "', expected A<num>:<den>";
                    return false;
                }
                break;
            case 'C':
                // Judged only after the loop, so the tag may stand anywhere in the header, and the
                // last one counts if it is repeated.
                chroma = value;
                break;
            default:
                break;
        }
        // Every accepted parameter is kept in input order, including those the switch does not
        // know, so that FormatProgressiveHeader can copy them to the output.
        header->params.push_back(param);
    }
    if (!haveWidth || !haveHeight) {
        *error = std::string("the stream header has no ") + (haveWidth ? "height (H)" : "width (W)");
        return false;
    }
    if (chroma == "422") {
        header->format = &Planar422Format();
    } else if (chroma == "420jpeg" || chroma == "420mpeg2" || chroma == "420") {
        header->format = &Planar420Format(ChromaSiting::kCentred);
    } else if (chroma == "420paldv") {
        header->format = &Planar420Format(ChromaSiting::kCosited);
    } else {
        *error = "unsupported chroma format 'C" + Printable(chroma) + "'" + ChromaAdvice(chroma) +
                 "; 8-bit 4:2:2 (C422) and 4:2:0 (C420jpeg, C420mpeg2, C420paldv, C420) are supported";
        return false;
    }
    return true;
}

// Expects a header filled by ParseY4mHeader: its parameters are not empty and its rate is well
// formed. With factor 2, the parameters W720 H576 F25:1 It become "YUV4MPEG2 W720 H576 F50:1 Ip".
// *line is written only on success.
bool FormatProgressiveHeader(const Y4mHeader& header, int rateFactor, std::string* line, std::string* error) {
    std::string out = kMagic;
    bool tagged = false;
    for (const std::string& param : header.params) {
        out += ' ';
        if (param[0] == 'I') {
            out += "Ip";
            tagged = true;
        } else if (param[0] == 'F' && rateFactor != 1) {
            // Reached only when the rate changes; with factor 1 the text is copied as it stands,
            // even if not in lowest terms. A header without a rate gets none.
            std::string rate;
            if (!MultipliedRatio(param.substr(1), rateFactor, &rate)) {
                *error = "the frame rate '" + param + "' times " + std::to_string(rateFactor) + " is " + rate +
                         " in lowest terms, which does not fit a stream header's 32-bit numbers";
                return false;
            }
            out += 'F' + rate;
        } else {
            out += param;
        }
    }
    // An input without an interlacing tag still needs one, as the output is progressive.
    if (!tagged) out += " Ip";
    // The new tag and a longer rate can push a header that was read within the limit past it. The
    // newline is not counted, just as ReadLine does not count it.
    if (out.size() > kMaxHeaderLine) {
        *error = "the output's stream header would be " + std::to_string(out.size()) +
                 " bytes, longer than the " + std::to_string(kMaxHeaderLine) + " a stream header may have";
        return false;
    }
    *line = out + '\n';
    return true;
}

// On success the stream stands at the first byte after the header line, where ReadFrameMarker
// takes over. Unlike there, kEnd comes with a message.
ReadStatus ReadY4mHeader(FILE* in, Y4mHeader* header, std::string* error) {
    std::string line;
    switch (ReadLine(in, kMaxHeaderLine, &line)) {
        case LineStatus::kOk:
            break;
        case LineStatus::kEmpty:
            *error = "the input is empty: no YUV4MPEG2 stream header";
            return ReadStatus::kEnd;
        // A short file of another kind without a newline also ends up here, so the start of the
        // line decides which message fits; the too-long case does the same.
        case LineStatus::kTruncated:
            *error = line.compare(0, sizeof(kMagic) - 1, kMagic) == 0
                         ? "truncated stream header (the input ends before its newline)"
                         : "not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")";
            return ReadStatus::kError;
        case LineStatus::kTooLong:
            *error = line.compare(0, sizeof(kMagic) - 1, kMagic) == 0
                         ? "stream header longer than " + std::to_string(kMaxHeaderLine) + " bytes"
                         : "not a YUV4MPEG2 stream (the input does not start with \"YUV4MPEG2 \")";
            return ReadStatus::kError;
        case LineStatus::kReadError:
            *error = ReadErrorText();
            return ReadStatus::kError;
    }
    return ParseY4mHeader(line, header, error) ? ReadStatus::kOk : ReadStatus::kError;
}

// index serves only the messages. With null fields the marker is still checked, but its parameters
// are not looked at.
ReadStatus ReadFrameMarker(FILE* in, int64_t index, std::string* error, FrameFields* fields) {
    std::string line;
    // The frame's name is built only for a message, so that good frames allocate nothing.
    auto frame = [index] { return "frame " + std::to_string(index); };
    switch (ReadLine(in, kMaxFrameLine, &line)) {
        case LineStatus::kOk:
            break;
        // The input ended exactly between two frames; *error is left alone.
        case LineStatus::kEmpty:
            return ReadStatus::kEnd;
        case LineStatus::kTruncated:
            *error = frame() + " is truncated: the input ends inside its FRAME line";
            return ReadStatus::kError;
        case LineStatus::kTooLong:
            *error = frame() + ": FRAME line longer than " + std::to_string(kMaxFrameLine) + " bytes";
            return ReadStatus::kError;
        case LineStatus::kReadError:
            *error = ReadErrorText();
            return ReadStatus::kError;
    }
    const size_t magicLength = sizeof(kFrameMagic) - 1;
    if (!line.empty() && line.back() == '\r') {
        *error = frame() + ": the FRAME line ends in CR LF: YUV4MPEG2 lines end in a bare LF";
        return ReadStatus::kError;
    }
    if (line.compare(0, magicLength, kFrameMagic) != 0 || (line.size() > magicLength && line[magicLength] != ' ')) {
        *error = frame() + ": bad frame marker (expected \"FRAME\")";
        return ReadStatus::kError;
    }
    if (fields != nullptr) {
        *fields = FrameFields();
        // pos stands on the space before a parameter. For "FRAME Itii" it is 5, the parameter runs
        // from 6 to 10, and the loop ends at 10. Doubled spaces give an empty parameter, which is
        // skipped.
        for (size_t pos = magicLength; pos < line.size();) {
            const size_t end = std::min(line.find(' ', pos + 1), line.size());
            const std::string param = line.substr(pos + 1, end - pos - 1);
            pos = end;
            if (param.empty() || param[0] != 'I') continue;
            if (param.size() != 4 || std::strchr("tTbB123", param[1]) == nullptr ||
                std::strchr("pi", param[2]) == nullptr || std::strchr("pi?", param[3]) == nullptr) {
                *error = frame() + ": bad interlacing parameter '" + Printable(param) +
                         "', expected I and three letters such as Itii (interlaced, top field first) or I1pp "
                         "(progressive)";
                return ReadStatus::kError;
            }
            fields->tagged = true;
            // Itii is interlaced with the top field first, Ibii with the bottom field first; I1pp
            // is progressive. The last letter is checked but not stored.
            fields->interlaced = param[2] == 'i';
            // The digits 1, 2 and 3 leave this false, the same as top field first.
            fields->bottomFirst = param[1] == 'b' || param[1] == 'B';
        }
    }
    return ReadStatus::kOk;
}

}  // namespace dtool
