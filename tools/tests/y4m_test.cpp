// SPDX-License-Identifier: MIT
// The YUV4MPEG2 reader and writer: header fields, the progressive output header, frame
// markers and the errors of each.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "frame_io.h"
#include "y4m.h"

namespace dtool {
namespace {

// A stdio stream over a copy of `bytes`.
struct MemoryStream {
    // The stream reads straight out of `data`, not out of the caller's string, so a temporary may
    // be passed in. The bytes have to be in `data` before the body opens the stream over them.
    explicit MemoryStream(const std::string& bytes) : data(bytes) {
        // An fmemopen buffer of size zero is refused by some C libraries, so input with no bytes
        // gets a new temporary file instead, which is at its end from the first read.
        file = data.empty() ? std::tmpfile() : fmemopen(&data[0], data.size(), "rb");
    }
    ~MemoryStream() {
        // The destructor body runs before the members are destroyed, so the stream is closed while
        // the buffer it reads from still exists.
        if (file != nullptr) std::fclose(file);
    }
    std::string data;
    FILE* file;
};

// One header with all the usual kinds of parameter. The size and interlacing are decoded into
// fields, while the parameters are also kept as text for writing the output header later.
TEST(Y4mHeader, ParsesSizeInterlacingAndKeepsEveryParameter) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(ParseY4mHeader("YUV4MPEG2 W720 H576 F25:1 It A16:15 C422 XYSCSS=422 XCOLORRANGE=LIMITED", &header,
                               &error))
        << error;
    EXPECT_EQ(720, header.width);
    EXPECT_EQ(576, header.height);
    EXPECT_EQ('t', header.interlacing);
    // The list holds the text of each parameter in input order, without the leading signature. The
    // X parameters are kept too, though no field here is decoded from them.
    const std::vector<std::string> params = {"W720", "H576", "F25:1", "It", "A16:15", "C422", "XYSCSS=422",
                                             "XCOLORRANGE=LIMITED"};
    EXPECT_EQ(params, header.params);
}

TEST(Y4mHeader, RefusesBadHeadersWithAReason) {
    struct Case {
        const char* line;
        // A part of the expected message, looked up with find, so a row can pin the whole text or
        // just its telling words.
        const char* reason;
    };
    // The rows go from signature to size to the other parameters. Sizes must be positive and fit a
    // signed 32-bit int: 2147483648 is one past the largest, and 99999999999 does not fit 32 bits
    // at all. Ratio terms are unsigned 32-bit, so 4294967296 is the first one refused. A size or
    // ratio must be digits to its end, which is why W8x and A1:1:1 fail. C410 is refused without a
    // conversion hint, unlike the other colour spaces.
    const Case cases[] = {
        {"", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG W8 H8 C422", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2X W8 H8 C422", "not a YUV4MPEG2 stream"},
        {"RIFF....", "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 H8 C422", "no width"},
        {"YUV4MPEG2 W8 C422", "no height"},
        {"YUV4MPEG2 W0 H8 C422", "bad width"},
        {"YUV4MPEG2 W-8 H8 C422", "bad width"},
        {"YUV4MPEG2 W8x H8 C422", "bad width"},
        {"YUV4MPEG2 W2147483648 H8 C422", "bad width"},
        {"YUV4MPEG2 W99999999999 H8 C422", "bad width"},
        {"YUV4MPEG2 W8 H C422", "bad height"},
        {"YUV4MPEG2 W8 H8 Ix C422", "bad interlacing"},
        {"YUV4MPEG2 W8 H8 Itb C422", "bad interlacing"},
        // Each unsupported colour space with the ffmpeg option that keeps its fields apart:
        // the same vertical chroma sampling, 4:2:0 staying 4:2:0.
        {"YUV4MPEG2 W8 H8 C422p10",
         "unsupported chroma format 'C422p10' (10-bit 4:2:2): convert it where the stream is made, with -pix_fmt "
         "yuv422p before -f yuv4mpegpipe on ffmpeg's command line (that keeps the two fields apart; it keeps 8 of the "
         "10 bits), or name the source file itself as INPUT; 8-bit 4:2:2 (C422) and 4:2:0"},
        {"YUV4MPEG2 W8 H8 C420p10", "'C420p10' (10-bit 4:2:0): convert it where the stream is made, with -pix_fmt yuv420p "},
        {"YUV4MPEG2 W8 H8 C420p16", "'C420p16' (16-bit 4:2:0): convert it where the stream is made, with -pix_fmt yuv420p "},
        {"YUV4MPEG2 W8 H8 C411", "'C411' (4:1:1, as NTSC DV has it): convert it where the stream is made, with -pix_fmt "
                                 "yuv422p before -f yuv4mpegpipe on ffmpeg's command line (that keeps the two fields "
                                 "apart; it only widens the chroma), or name the source file itself as INPUT; 8-bit"},
        {"YUV4MPEG2 W8 H8 C444", "'C444' (4:4:4): convert it where the stream is made, with -pix_fmt yuv422p "},
        {"YUV4MPEG2 W8 H8 C444p12", "'C444p12' (12-bit 4:4:4): convert it where the stream is made, with -pix_fmt yuv422p "},
        {"YUV4MPEG2 W8 H8 Cmono", "'Cmono' (grey): convert it where the stream is made, with -pix_fmt yuv420p "},
        {"YUV4MPEG2 W8 H8 C410", "unsupported chroma format 'C410'; 8-bit 4:2:2 (C422) and 4:2:0"},
        {"YUV4MPEG2 W8 H8 C422\r", "ends in CR LF"},
        {"YUV4MPEG2 W8 H8 F25 C422", "bad frame rate in the stream header: 'F25'"},
        {"YUV4MPEG2 W8 H8 F25:x C422", "bad frame rate in the stream header: 'F25:x'"},
        {"YUV4MPEG2 W8 H8 F:1 C422", "bad frame rate"},
        {"YUV4MPEG2 W8 H8 F-25:1 C422", "bad frame rate"},
        {"YUV4MPEG2 W8 H8 F4294967296:1 C422", "bad frame rate"},
        {"YUV4MPEG2 W8 H8 A1:1:1 C422", "bad pixel aspect ratio in the stream header: 'A1:1:1'"},
        {"YUV4MPEG2 W8 H8 A C422", "bad pixel aspect ratio in the stream header: 'A'"},
        // Header bytes quoted in a message cannot reach the terminal as control codes.
        {"YUV4MPEG2 W8\r H8 C422", "bad width in the stream header: 'W8\\x0D'"},
        {"YUV4MPEG2 W8 H8 C\x1b]2;x\x07", "unsupported chroma format 'C\\x1B]2;x\\x07'"},
    };
    for (const Case& c : cases) {
        Y4mHeader header;
        std::string error;
        EXPECT_FALSE(ParseY4mHeader(c.line, &header, &error)) << c.line;
        // The message is printed on failure, as a header refused for the wrong reason would
        // otherwise look the same as a correct refusal.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.line << " -> " << error;
    }
}

// The C tag picks both the memory layout and the chroma siting. C420paldv is the one row with
// cosited chroma; the other 4:2:0 tags and 4:2:2 are centred.
TEST(Y4mHeader, ColourSpaceTagsGiveTheirLayoutAndSiting) {
    struct Case {
        const char* line;
        Layout layout;
        ChromaSiting siting;
        char interlacing;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W8 H8 C422 It", Layout::kPlanar422, ChromaSiting::kCentred, 't'},
        {"YUV4MPEG2 W8 H8 C420jpeg Ib", Layout::kPlanar420, ChromaSiting::kCentred, 'b'},
        {"YUV4MPEG2 W8 H8 C420mpeg2 I?", Layout::kPlanar420, ChromaSiting::kCentred, 0},
        {"YUV4MPEG2 W8 H8 C420paldv Ib", Layout::kPlanar420, ChromaSiting::kCosited, 'b'},
        {"YUV4MPEG2 W8 H8 C420 Im", Layout::kPlanar420, ChromaSiting::kCentred, 'm'},
        // No tag: 4:2:0 with centred chroma.
        {"YUV4MPEG2 W8 H8 F30000:1001 A0:0", Layout::kPlanar420, ChromaSiting::kCentred, 0},
    };
    for (const Case& c : cases) {
        Y4mHeader header;
        std::string error;
        ASSERT_TRUE(ParseY4mHeader(c.line, &header, &error)) << c.line << ": " << error;
        // This has to be an ASSERT, because the next lines dereference the format pointer and a
        // null one would crash the test program.
        ASSERT_NE(nullptr, header.format) << c.line;
        EXPECT_EQ(c.layout, header.format->layout) << c.line;
        EXPECT_EQ(c.siting, header.format->siting) << c.line;
        EXPECT_EQ(c.interlacing, header.interlacing) << c.line;
    }
}

TEST(Y4mHeader, OutputIsTaggedProgressiveInTheInputsOrder) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W64 H48 F25:1 It A1:1 C422 XYSCSS=422", "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C422 XYSCSS=422\n"},
        {"YUV4MPEG2 W64 H48 Ib C422", "YUV4MPEG2 W64 H48 Ip C422\n"},
        {"YUV4MPEG2 W64 H48 C422 Im", "YUV4MPEG2 W64 H48 C422 Ip\n"},
        {"YUV4MPEG2 W64 H48 Ip C422", "YUV4MPEG2 W64 H48 Ip C422\n"},
        {"YUV4MPEG2 W64 H48 C422 Xfoo=bar", "YUV4MPEG2 W64 H48 C422 Xfoo=bar Ip\n"},
        {"YUV4MPEG2  W64   H48 C422", "YUV4MPEG2 W64 H48 C422 Ip\n"},
        {"YUV4MPEG2 W64 H48 I? C420paldv", "YUV4MPEG2 W64 H48 Ip C420paldv\n"},
    };
    for (const Case& c : cases) {
        Y4mHeader header;
        std::string error;
        ASSERT_TRUE(ParseY4mHeader(c.in, &header, &error)) << c.in << ": " << error;
        std::string out;
        ASSERT_TRUE(FormatProgressiveHeader(header, 1, &out, &error)) << c.in << ": " << error;
        EXPECT_EQ(c.out, out) << c.in;
    }
}

// Every header the command writes, it reads back: extreme sizes and ratios, rates
// doubled for field rate (in lowest terms, refused when a term still does not fit 32
// bits), and lines at the length limit.
TEST(Y4mHeader, EveryHeaderWrittenIsReadBack) {
    // The largest values the parser takes: 2147483647 for a size and 4294967295 for a ratio term.
    // The trailing space lets each row append its own F parameter.
    const std::string extreme = "YUV4MPEG2 W2147483647 H2147483647 A4294967295:4294967295 C422 ";
    // A header of `length` bytes: `params`, then one filling parameter.
    const auto filled = [](const std::string& params, size_t length) {
        // The closing X opens a parameter whose content is not interpreted, so it can be padded to
        // any length without changing what the header means.
        const std::string start = "YUV4MPEG2 W8 H8 " + params + " X";
        // The subtraction is unsigned, so `length` must be at least the size of `start`. With
        // F25:1 the start is 23 bytes, and a length of 4093 adds 4070 letters.
        return start + std::string(length - start.size(), 'x');
    };
    struct Case {
        std::string in;
        // What the frame rate is multiplied by; 2 is the case where every field becomes a frame.
        int factor;
        const char* rate;    // the output's F parameter; null when the header is refused
        const char* reason;  // of a refusal
    };
    // Doubling happens before the ratio is reduced, and the 32-bit limit applies to the result:
    // 4294967295:2 becomes 4294967295:1 and fits, while 4294967295:1 becomes 8589934590:1 and is
    // refused. A zero term survives: 0:9 gives 0:1, 7:0 gives 1:0 and 0:0 stays. With factor 1 the
    // text is copied untouched, leading zeros included. For length, 4094 bytes plus the 3 of " Ip"
    // is 4097, one too many, whereas F25:1 to F50:1 adds nothing and fits at the limit.
    const Case cases[] = {
        {extreme + "F4294967295:4294967295", 1, "F4294967295:4294967295", ""},
        {extreme + "F4294967295:4294967295", 2, "F2:1", ""},
        {extreme + "F4294967295:2", 2, "F4294967295:1", ""},
        {extreme + "F2147483647:1", 2, "F4294967294:1", ""},
        {extreme + "F1:4294967295", 2, "F2:4294967295", ""},
        {extreme + "F0000030000:0000001001", 2, "F60000:1001", ""},
        {extreme + "F0000030000:0000001001", 1, "F0000030000:0000001001", ""},
        {extreme + "F0:0", 2, "F0:0", ""},
        {extreme + "F0:9", 2, "F0:1", ""},
        {extreme + "F7:0", 2, "F1:0", ""},
        {extreme + "F4294967295:1", 2, nullptr,
         "the frame rate 'F4294967295:1' times 2 is 8589934590:1 in lowest terms, which does not fit"},
        {extreme + "F2147483648:4294967295", 2, nullptr, "times 2 is 4294967296:4294967295"},
        // " Ip" is added to a header without an interlacing tag; a doubled rate may take
        // one digit more.
        {filled("F25:1", kMaxHeaderLine - 3), 1, "F25:1", ""},
        {filled("F25:1", kMaxHeaderLine - 3), 2, "F50:1", ""},
        {filled("F25:1", kMaxHeaderLine - 2), 1, nullptr, "would be 4097 bytes, longer than the 4096"},
        {filled("It F999999999:1", kMaxHeaderLine), 1, "F999999999:1", ""},
        {filled("It F999999999:1", kMaxHeaderLine), 2, nullptr, "would be 4097 bytes"},
        {filled("It F25:1", kMaxHeaderLine), 2, "F50:1", ""},
    };
    for (const Case& c : cases) {
        // Only the first 80 characters go into failure messages, since some of these headers are
        // about 4096 bytes long.
        const std::string where = c.in.substr(0, 80) + " times " + std::to_string(c.factor);
        // The newline is not counted in the length limit: rows filled to exactly kMaxHeaderLine
        // must still be read.
        MemoryStream input(c.in + "\n");
        Y4mHeader in;
        std::string error;
        // Reading goes through the stream function rather than ParseY4mHeader, so the line length
        // limit is tested along with the parsing.
        ASSERT_EQ(ReadStatus::kOk, ReadY4mHeader(input.file, &in, &error)) << where << ": " << error;
        std::string line;
        const bool written = FormatProgressiveHeader(in, c.factor, &line, &error);
        if (c.rate == nullptr) {
            EXPECT_FALSE(written) << where << " -> " << line.substr(0, 80);
            EXPECT_NE(std::string::npos, error.find(c.reason)) << where << " -> " << error;
            continue;
        }
        ASSERT_TRUE(written) << where << ": " << error;
        // The formatted line already ends in a newline, so it is fed back as it is.
        MemoryStream stream(line);
        Y4mHeader out;
        ASSERT_EQ(ReadStatus::kOk, ReadY4mHeader(stream.file, &out, &error)) << where << ": " << error;
        EXPECT_EQ(in.width, out.width) << where;
        EXPECT_EQ(in.height, out.height) << where;
        // This compares the format pointers and not what they point to, so both reads have to
        // arrive at the same format object.
        EXPECT_EQ(in.format, out.format) << where;
        EXPECT_EQ('p', out.interlacing) << where;
        // The rate must be a whole parameter of the header read back, not just a piece of the
        // line, so F2:1 is not satisfied by F2:15.
        EXPECT_NE(out.params.end(), std::find(out.params.begin(), out.params.end(), c.rate)) << where << " -> " << line.substr(0, 80);
    }
}

TEST(Y4mStream, HeaderReadingStopsAtEmptyTruncatedAndOverlongInput) {
    struct Case {
        std::string bytes;
        ReadStatus status;
        const char* reason;
    };
    // Having no input at all is kEnd, while a line cut off before its newline is an error. The two
    // overlong rows show that the signature is judged before the length: only the one that starts
    // with the signature is told it is too long. The last row checks that a header followed by
    // frame data is read normally.
    const Case cases[] = {
        {"", ReadStatus::kEnd, "empty"},
        {"YUV4MPEG2 W8 H8 C422", ReadStatus::kError, "truncated stream header"},
        {"GIF89a....", ReadStatus::kError, "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 " + std::string(kMaxHeaderLine, 'X') + "\n", ReadStatus::kError, "longer than"},
        {std::string(kMaxHeaderLine + 10, 'a'), ReadStatus::kError, "not a YUV4MPEG2 stream"},
        {"YUV4MPEG2 W8 H8 C422\nFRAME\n", ReadStatus::kOk, ""},
    };
    for (const Case& c : cases) {
        MemoryStream in(c.bytes);
        Y4mHeader header;
        std::string error;
        EXPECT_EQ(c.status, ReadY4mHeader(in.file, &header, &error)) << c.bytes.substr(0, 40);
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

TEST(Y4mStream, FrameMarkersAcceptParametersAndRefuseAnythingElse) {
    struct Case {
        const char* bytes;
        ReadStatus status;
        const char* reason;
    };
    // End of input counts as a clean end only before the first byte of a marker; after FRA, or
    // FRAME without its newline, it is a truncated frame. FRAME must be followed by a space or the
    // newline, so FRAMES is refused, and the match is case-sensitive.
    const Case cases[] = {
        {"FRAME\n", ReadStatus::kOk, ""},
        {"FRAME\r\n", ReadStatus::kError, "frame 3: the FRAME line ends in CR LF"},
        {"FRAME Itbm XFOO=1\n", ReadStatus::kOk, ""},
        {"", ReadStatus::kEnd, ""},
        {"FRA", ReadStatus::kError, "frame 3 is truncated"},
        {"FRAME", ReadStatus::kError, "frame 3 is truncated"},
        {"FRAMES\n", ReadStatus::kError, "frame 3: bad frame marker"},
        {"frame\n", ReadStatus::kError, "frame 3: bad frame marker"},
        {"\n", ReadStatus::kError, "frame 3: bad frame marker"},
    };
    for (const Case& c : cases) {
        MemoryStream in(c.bytes);
        std::string error;
        EXPECT_EQ(c.status, ReadFrameMarker(in.file, 3, &error)) << c.bytes;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.bytes << " -> " << error;
    }
    // The six characters of "FRAME " come on top of kMaxFrameLine letters, so the line is over the
    // limit however the newline is counted.
    MemoryStream tooLong("FRAME " + std::string(kMaxFrameLine, 'x') + "\n");
    std::string error;
    EXPECT_EQ(ReadStatus::kError, ReadFrameMarker(tooLong.file, 1, &error));
    EXPECT_NE(std::string::npos, error.find("longer than")) << error;
}

// The I parameter of an Im stream's frame lines: its three letters, or a refusal.
TEST(Y4mStream, FrameInterlacingParameterSaysWhatTheFieldsAre) {
    struct Case {
        const char* line;
        // `ok` says whether the line is accepted; the other three are the expected FrameFields and
        // are compared only when it is.
        bool ok, tagged, interlaced, bottomFirst;
    };
    const Case cases[] = {
        {"FRAME\n", true, false, true, false},
        {"FRAME Itii\n", true, true, true, false},
        {"FRAME ITip\n", true, true, true, false},
        {"FRAME Ibi?\n", true, true, true, true},
        {"FRAME IBii XFOO=1\n", true, true, true, true},
        {"FRAME XFOO=1  I1pp\n", true, true, false, false},
        {"FRAME I2pp\n", true, true, false, false},
        {"FRAME I3p?\n", true, true, false, false},
        {"FRAME Itpp\n", true, true, false, false},  // both fields of one instant
        {"FRAME Itbm\n", false, false, false, false},
        {"FRAME It\n", false, false, false, false},
        {"FRAME Ixii\n", false, false, false, false},
        {"FRAME Itiix\n", false, false, false, false},
        {"FRAME I\n", false, false, false, false},
    };
    for (const Case& c : cases) {
        MemoryStream in(c.line);
        std::string error;
        FrameFields fields;
        // Seven of the nine accepted rows expect false, so starting from true exposes a reader
        // that leaves the field alone.
        fields.bottomFirst = true;  // overwritten by every frame line
        ASSERT_EQ(c.ok ? ReadStatus::kOk : ReadStatus::kError, ReadFrameMarker(in.file, 4, &error, &fields)) << c.line;
        if (!c.ok) {
            // Finding the text at position 0 means the message must begin with it, frame number
            // included.
            EXPECT_EQ(0u, error.find("frame 4: bad interlacing parameter 'I")) << error;
            EXPECT_NE(std::string::npos, error.find("such as Itii (interlaced, top field first) or I1pp")) << error;
            continue;
        }
        EXPECT_EQ(c.tagged, fields.tagged) << c.line;
        EXPECT_EQ(c.interlaced, fields.interlaced) << c.line;
        EXPECT_EQ(c.bottomFirst, fields.bottomFirst) << c.line;
    }
}

// A 4x2 stream: two frames of Y, U and V planes with distinct bytes.
std::string TwoFrameStream(const std::string& header) {
    // The newline is added here, so callers pass the header without one.
    std::string bytes = header + "\n";
    for (int f = 0; f < 2; ++f) {
        // The second marker carries a parameter, which lets the copying test see whether frame
        // parameters are passed on or dropped.
        bytes += f == 0 ? "FRAME\n" : "FRAME Ib\n";
        // A 4x2 frame in 4:2:2 is 8 bytes of Y, 4 of U and 4 of V, 16 in all. Frame 0 holds 0 to
        // 15 and frame 1 holds 16 to 31, so a misplaced byte shows at once.
        for (int i = 0; i < 16; ++i) bytes += static_cast<char>(16 * f + i);
    }
    return bytes;
}

// Returns the file from its start, up to 4096 bytes, which is ample for the small streams here;
// anything longer would be cut off.
std::string ReadBack(FILE* file) {
    std::string bytes(4096, '\0');
    std::rewind(file);
    // fread's count trims the string to the bytes really present, so a short output shows up as a
    // difference and not as trailing zeros.
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
    return bytes;
}

// The whole path: planar frames are read, unpacked to packed 4:2:2, and handed to the sink, which
// turns them back into planes. Equal bytes at the end show that the two conversions undo each
// other and that only the header and markers change.
TEST(Y4mStream, SourceAndSinkCarryAStreamThroughByteForByte) {
    MemoryStream in(TwoFrameStream("YUV4MPEG2 W4 H2 F30000:1001 It A1:1 C422"));
    std::string error;
    // Opening reads the stream header, so y4mHeader() and format() can be used before any frame is
    // read. Frames still come from `in`, which must outlive the reading.
    std::unique_ptr<FrameSource> source = OpenY4mSource(in.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    ASSERT_NE(nullptr, source->y4mHeader());
    FILE* out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    std::string header;
    ASSERT_TRUE(FormatProgressiveHeader(*source->y4mHeader(), 1, &header, &error)) << error;
    // The sink takes the source's own format, so it writes the layout that was read. The header
    // and the marker are passed as finished text, newlines included.
    FrameSink sink("out", source->format(), 4, 2, header, "FRAME\n");
    ASSERT_TRUE(sink.Allocate(&error));
    // Start gets the file's descriptor, so the header and frames reach the file through that and
    // not through the FILE object's own writes.
    ASSERT_EQ(WriteStatus::kOk, sink.Start(fileno(out), &error));
    uint8_t packed[2][16];  // pitch 16, 8 bytes used per line
    int frames = 0;
    // Frame numbers start at 1, as in the error messages. The loop has no bound of its own: it
    // ends at kEnd, or when an ASSERT leaves the test.
    for (int64_t index = 1;; ++index) {
        const ReadStatus status = source->Read(index, &error);
        if (status == ReadStatus::kEnd) break;
        ASSERT_EQ(ReadStatus::kOk, status) << error;
        source->Unpack(&packed[0][0], 16);
        // Line 0 of frame 0: Y0 U0 Y1 V0 Y2 U1 Y3 V1 with Y 0..3, U 8..9, V 12..13.
        if (index == 1) {
            const uint8_t line0[8] = {0, 8, 1, 12, 2, 9, 3, 13};
            // Only the 8 bytes in use are compared; the rest of the 16-byte line is padding that
            // the test never sets.
            EXPECT_EQ(0, std::memcmp(line0, packed[0], 8));
        }
        ASSERT_EQ(WriteStatus::kOk, sink.Write(&packed[0][0], 16, &error)) << error;
        ++frames;
    }
    EXPECT_EQ(2, frames);
    EXPECT_EQ(2, sink.framesWritten());
    // This must come before fclose, because a file from tmpfile is deleted when it is closed.
    const std::string written = ReadBack(out);
    std::fclose(out);
    // Frame parameters are dropped: the output is progressive.
    std::string expected = TwoFrameStream("YUV4MPEG2 W4 H2 F30000:1001 Ip A1:1 C422");
    // The 9 is the length of "FRAME Ib" with its newline. Everything else in the expected stream
    // stays equal to the input, apart from the Ip in its header.
    expected.replace(expected.find("FRAME Ib\n"), 9, "FRAME\n");
    EXPECT_EQ(expected, written);
}

TEST(Y4mStream, TruncatedFrameIsReportedWithItsByteCount) {
    std::string bytes = TwoFrameStream("YUV4MPEG2 W4 H2 C422");
    // The second frame has 16 bytes of picture data and loses its last 5, leaving the 11 that the
    // message must report.
    bytes.resize(bytes.size() - 5);
    MemoryStream in(bytes);
    std::string error;
    std::unique_ptr<FrameSource> source = OpenY4mSource(in.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    EXPECT_EQ(ReadStatus::kOk, source->Read(1, &error));
    EXPECT_EQ(ReadStatus::kError, source->Read(2, &error));
    EXPECT_EQ("frame 2 is truncated: 11 of 16 bytes", error);
    // A marker with no bytes after it is a truncated frame too, not the end.
    MemoryStream bare("YUV4MPEG2 W4 H2 C422\nFRAME\n");
    source = OpenY4mSource(bare.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    EXPECT_EQ(ReadStatus::kError, source->Read(1, &error));
    EXPECT_EQ("frame 1 is truncated: 0 of 16 bytes", error);
}

// The count is worked out from a total size in bytes, here made-up sizes, without reading the
// frames.
TEST(Y4mStream, FrameCountFollowsTheInputSize) {
    MemoryStream in(TwoFrameStream("YUV4MPEG2 W4 H2 C422"));
    std::string error;
    std::unique_ptr<FrameSource> source = OpenY4mSource(in.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    const int64_t headerBytes = 21;  // "YUV4MPEG2 W4 H2 C422\n"
    // A frame is taken as a bare 6-byte marker plus 16 bytes of data, 22 in all. The division
    // rounds down: 21 bytes after the header are no frame, 22 are one and 220 are ten.
    EXPECT_EQ(0, source->FrameCount(headerBytes + 21));
    EXPECT_EQ(1, source->FrameCount(headerBytes + 22));
    EXPECT_EQ(10, source->FrameCount(headerBytes + 220));
}

TEST(RawStream, ReadsWholeFramesAndReportsATruncatedOne) {
    // Two 4x2 frames and 3 bytes of a third.
    std::string bytes;
    // That makes 35 bytes, each holding its own position, so a value found in the output tells
    // where in the input it came from.
    for (int i = 0; i < 2 * 16 + 3; ++i) bytes += static_cast<char>(i);
    MemoryStream in(bytes);
    std::string error;
    std::unique_ptr<FrameSource> source = OpenRawSource(in.file, "in", *FindRawFormat("yuyv422"), 4, 2, &error);
    ASSERT_NE(nullptr, source) << error;
    uint8_t packed[2 * 12];  // pitch 12: 8 bytes used, 4 of padding
    ASSERT_EQ(ReadStatus::kOk, source->Read(1, &error));
    ASSERT_EQ(ReadStatus::kOk, source->Read(2, &error));
    // Unpack works on the frame read last, so this yields frame 2 although frame 1 was never
    // unpacked.
    source->Unpack(packed, 12);
    EXPECT_EQ(24, packed[12]);  // line 1 of frame 2 starts at byte 16 + 8
    EXPECT_EQ(ReadStatus::kError, source->Read(3, &error));
    EXPECT_EQ("frame 3 is truncated: 3 of 16 bytes", error);
    // The leftover bytes are reported as an error once; the next read then finds the end of the
    // input.
    EXPECT_EQ(ReadStatus::kEnd, source->Read(4, &error));
}

// Frames smaller than the YUV4MPEG2 signature: the read-ahead that looks for it is handed
// out as the first frames, in order.
TEST(RawStream, FramesSmallerThanTheSignature) {
    std::string bytes;
    // Fourteen bytes are three 2x1 frames of 4 bytes and 2 bytes over. The 9-byte signature spans
    // the first two frames and one byte of the third, so a frame can be partly read ahead and
    // partly still in the file.
    for (int i = 0; i < 14; ++i) bytes += static_cast<char>(100 + i);
    MemoryStream in(bytes);
    std::string error;
    std::unique_ptr<FrameSource> source = OpenRawSource(in.file, "in", *FindRawFormat("uyvy422"), 2, 1, &error);
    ASSERT_NE(nullptr, source) << error;
    uint8_t packed[4];
    for (int frame = 0; frame < 3; ++frame) {
        ASSERT_EQ(ReadStatus::kOk, source->Read(frame + 1, &error)) << error;
        source->Unpack(packed, 4);
        // U Y0 V Y1 on the wire, Y0 U Y1 V packed.
        const int b = 100 + 4 * frame;
        // Each pair of bytes is swapped: frame 0 is 100, 101, 102, 103 in the input and 101, 100,
        // 103, 102 once unpacked.
        const uint8_t expected[4] = {uint8_t(b + 1), uint8_t(b), uint8_t(b + 3), uint8_t(b + 2)};
        EXPECT_EQ(0, std::memcmp(expected, packed, 4)) << "frame " << frame + 1;
    }
    EXPECT_EQ(ReadStatus::kError, source->Read(4, &error));
    EXPECT_EQ("frame 4 is truncated: 2 of 4 bytes", error);

    // The data matches the size and format asked for below, so the signature is the only reason to
    // refuse it.
    MemoryStream y4m("YUV4MPEG2 W2 H1 C422\nFRAME\n1234");
    // A raw source must not take a YUV4MPEG2 stream, since its header and markers would be read as
    // picture data and shift every frame.
    EXPECT_EQ(nullptr, OpenRawSource(y4m.file, "in", *FindRawFormat("yuyv422"), 2, 1, &error));
    EXPECT_EQ("the input is a YUV4MPEG2 stream: leave out --size", error);
}

}  // namespace
}  // namespace dtool
