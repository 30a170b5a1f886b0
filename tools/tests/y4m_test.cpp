// The YUV4MPEG2 reader and writer: header fields, the progressive output header, frame
// markers and the errors of each.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "frame_io.h"
#include "y4m.h"

namespace dtool {
namespace {

// A stdio stream over a copy of `bytes`.
struct MemoryStream {
    // Copies the bytes first, since fmemopen reads in place: the stream works on the struct's own
    // buffer and not on the caller's string, which may be a temporary.
    explicit MemoryStream(const std::string& bytes) : data(bytes) {
        // fmemopen may refuse a size of zero, so empty input uses an empty temporary file, whose
        // first read meets end of file.
        file = data.empty() ? std::tmpfile() : fmemopen(&data[0], data.size(), "rb");
    }
    // The stream is closed in the destructor body, before the members are destroyed, so the buffer
    // outlives it. Both tmpfile and fmemopen can return null, and fclose must not be given null.
    ~MemoryStream() {
        if (file != nullptr) std::fclose(file);
    }
    // Backing store of the stream. It must not be resized or reassigned while the file is open,
    // because the stream holds a pointer into it.
    std::string data;
    FILE* file;
};

TEST(Y4mHeader, ParsesSizeInterlacingAndKeepsEveryParameter) {
    Y4mHeader header;
    std::string error;
    ASSERT_TRUE(ParseY4mHeader("YUV4MPEG2 W720 H576 F25:1 It A16:15 C422 XYSCSS=422 XCOLORRANGE=LIMITED", &header,
                               &error))
        << error;
    EXPECT_EQ(720, header.width);
    EXPECT_EQ(576, header.height);
    EXPECT_EQ('t', header.interlacing);
    // Each parameter keeps its leading letter and its place in the line; only the signature word
    // is left out. FormatProgressiveHeader depends on this to write the parameters back in their
    // input order.
    const std::vector<std::string> params = {"W720", "H576", "F25:1", "It", "A16:15", "C422", "XYSCSS=422",
                                             "XCOLORRANGE=LIMITED"};
    EXPECT_EQ(params, header.params);
}

TEST(Y4mHeader, RefusesBadHeadersWithAReason) {
    struct Case {
        const char* line;
        const char* reason;
    };
    // Each row is meant to fail for one reason. W2147483648 is one more than the largest 32-bit
    // signed int, and F4294967296 is 2 to the 32nd, which would wrap to 0 in 32 bits, so both
    // check that overflow is refused and not truncated. YUV4MPEG2X shows that the signature must
    // be a whole word, and Itb that the interlacing tag takes a single letter.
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
        {"YUV4MPEG2 W8 H8 C422p10", "unsupported chroma format 'C422p10'"},
        {"YUV4MPEG2 W8 H8 C420p10", "unsupported chroma format 'C420p10'"},
        {"YUV4MPEG2 W8 H8 C444", "unsupported chroma format 'C444'"},
        {"YUV4MPEG2 W8 H8 Cmono", "unsupported chroma format 'Cmono'"},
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
        // The reason is matched as a substring, so a row may give just the start of the message or
        // also the quoted parameter. Expected escapes such as \\x1B are four printable characters,
        // not the control byte.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.line << " -> " << error;
    }
}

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
        // This has to be an ASSERT: the checks below dereference the format, and a null one would
        // crash the test program instead of failing the test.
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
        EXPECT_EQ(c.out, FormatProgressiveHeader(header)) << c.in;
    }
}

TEST(Y4mStream, HeaderReadingStopsAtEmptyTruncatedAndOverlongInput) {
    struct Case {
        std::string bytes;
        ReadStatus status;
        const char* reason;
    };
    // No bytes at all is kEnd, while a line cut off before its newline is kError. The row of 'a'
    // is also over the limit and has no newline, yet must be reported as a wrong signature: that
    // check takes precedence over the length.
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
        // The input is cut to 40 characters so that the overlong rows don't flood the failure
        // message.
        EXPECT_EQ(c.status, ReadY4mHeader(in.file, &header, &error)) << c.bytes.substr(0, 40);
        // Searching for an empty string succeeds at position 0, so the kOk row places no demand on
        // the error text.
        EXPECT_NE(std::string::npos, error.find(c.reason)) << error;
    }
}

TEST(Y4mStream, FrameMarkersAcceptParametersAndRefuseAnythingElse) {
    struct Case {
        const char* bytes;
        ReadStatus status;
        const char* reason;
    };
    // The end of input is clean only before the first byte of a marker. FRA and FRAME without a
    // newline are truncated, whereas a complete line that isn't FRAME, alone or followed by a
    // space and parameters, is a bad marker. The match is case-sensitive.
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
        // The 3 is the frame number the caller supplies; it serves the messages, which is why the
        // rows expect "frame 3" although each stream holds at most one marker.
        EXPECT_EQ(c.status, ReadFrameMarker(in.file, 3, &error)) << c.bytes;
        EXPECT_NE(std::string::npos, error.find(c.reason)) << c.bytes << " -> " << error;
    }
    // The marker is well formed apart from its length: the parameter text alone already fills
    // kMaxFrameLine.
    MemoryStream tooLong("FRAME " + std::string(kMaxFrameLine, 'x') + "\n");
    std::string error;
    EXPECT_EQ(ReadStatus::kError, ReadFrameMarker(tooLong.file, 1, &error));
    EXPECT_NE(std::string::npos, error.find("longer than")) << error;
}

// A 4x2 stream: two frames of Y, U and V planes with distinct bytes.
std::string TwoFrameStream(const std::string& header) {
    std::string bytes = header + "\n";
    // A 4x2 frame in 4:2:2 takes 8 bytes of Y, 4 of U and 4 of V, 16 in all. Frame 0 holds 0 to 15
    // and frame 1 holds 16 to 31, so a swapped plane or frame shows up. Byte 10 equals a newline,
    // so frame data has to be read by count and not by line.
    for (int f = 0; f < 2; ++f) {
        // The second marker carries a parameter, which makes it three bytes longer than the first
        // and exercises the parameter path of the reader.
        bytes += f == 0 ? "FRAME\n" : "FRAME Ib\n";
        for (int i = 0; i < 16; ++i) bytes += static_cast<char>(16 * f + i);
    }
    return bytes;
}

// Returns the file's contents from its start, up to 4096 bytes; anything beyond that would be cut
// off silently, so larger test streams need a larger buffer.
std::string ReadBack(FILE* file) {
    std::string bytes(4096, '\0');
    std::rewind(file);
    bytes.resize(std::fread(&bytes[0], 1, bytes.size(), file));
    return bytes;
}

TEST(Y4mStream, SourceAndSinkCarryAStreamThroughByteForByte) {
    MemoryStream in(TwoFrameStream("YUV4MPEG2 W4 H2 F30000:1001 It A1:1 C422"));
    std::string error;
    std::unique_ptr<FrameSource> source = OpenY4mSource(in.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    ASSERT_NE(nullptr, source->y4mHeader());
    FILE* out = std::tmpfile();
    ASSERT_NE(nullptr, out);
    FrameSink sink("out", source->format(), 4, 2, FormatProgressiveHeader(*source->y4mHeader()), "FRAME\n");
    // The order matters to this test: Allocate, then Start with the descriptor, then one Write per
    // frame.
    ASSERT_TRUE(sink.Allocate(&error));
    // The sink writes through the raw descriptor while ReadBack later uses the FILE. The two can
    // be mixed because nothing is written through the FILE itself, and rewind moves the offset
    // they share back to the start.
    ASSERT_EQ(WriteStatus::kOk, sink.Start(fileno(out), &error));
    uint8_t packed[2][16];  // pitch 16, 8 bytes used per line
    int frames = 0;
    // Frame numbers start at 1, as in the error messages. The loop has no other bound: it ends on
    // kEnd, or on a failed ASSERT, which leaves the test.
    for (int64_t index = 1;; ++index) {
        const ReadStatus status = source->Read(index, &error);
        if (status == ReadStatus::kEnd) break;
        ASSERT_EQ(ReadStatus::kOk, status) << error;
        // Unpack converts the frame that the last Read took in, from planar to packed 4:2:2, and
        // the sink turns it back into planes. Equal output therefore covers both conversions.
        source->Unpack(&packed[0][0], 16);
        // Line 0 of frame 0: Y0 U0 Y1 V0 Y2 U1 Y3 V1 with Y 0..3, U 8..9, V 12..13.
        if (index == 1) {
            const uint8_t line0[8] = {0, 8, 1, 12, 2, 9, 3, 13};
            EXPECT_EQ(0, std::memcmp(line0, packed[0], 8));
        }
        ASSERT_EQ(WriteStatus::kOk, sink.Write(&packed[0][0], 16, &error)) << error;
        ++frames;
    }
    EXPECT_EQ(2, frames);
    EXPECT_EQ(2, sink.framesWritten());
    const std::string written = ReadBack(out);
    std::fclose(out);
    // Frame parameters are dropped: the output is progressive.
    std::string expected = TwoFrameStream("YUV4MPEG2 W4 H2 F30000:1001 Ip A1:1 C422");
    // The 9 is the length of "FRAME Ib\n", newline included. The marker occurs once, before the
    // second frame.
    expected.replace(expected.find("FRAME Ib\n"), 9, "FRAME\n");
    EXPECT_EQ(expected, written);
}

TEST(Y4mStream, TruncatedFrameIsReportedWithItsByteCount) {
    std::string bytes = TwoFrameStream("YUV4MPEG2 W4 H2 C422");
    // Removes the last 5 bytes of the second frame, which leaves 16 - 5 = 11; the first frame
    // stays whole and must still read as kOk.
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

TEST(Y4mStream, FrameCountFollowsTheInputSize) {
    MemoryStream in(TwoFrameStream("YUV4MPEG2 W4 H2 C422"));
    std::string error;
    std::unique_ptr<FrameSource> source = OpenY4mSource(in.file, "in", &error);
    ASSERT_NE(nullptr, source) << error;
    const int64_t headerBytes = 21;  // "YUV4MPEG2 W4 H2 C422\n"
    // One frame takes 22 bytes: 6 for a bare "FRAME\n" and 16 of data. So 21 bytes after the
    // header give no frame, 22 give one and 220 give ten; a partial frame isn't counted. The sizes
    // are passed in and need not match the real stream.
    EXPECT_EQ(0, source->FrameCount(headerBytes + 21));
    EXPECT_EQ(1, source->FrameCount(headerBytes + 22));
    EXPECT_EQ(10, source->FrameCount(headerBytes + 220));
}

TEST(RawStream, ReadsWholeFramesAndReportsATruncatedOne) {
    // Two 4x2 frames and 3 bytes of a third.
    std::string bytes;
    // 35 bytes with values 0 to 34, so each byte's value is also its offset in the stream.
    for (int i = 0; i < 2 * 16 + 3; ++i) bytes += static_cast<char>(i);
    MemoryStream in(bytes);
    std::string error;
    std::unique_ptr<FrameSource> source = OpenRawSource(in.file, "in", *FindRawFormat("yuyv422"), 4, 2, &error);
    ASSERT_NE(nullptr, source) << error;
    uint8_t packed[2 * 12];  // pitch 12: 8 bytes used, 4 of padding
    ASSERT_EQ(ReadStatus::kOk, source->Read(1, &error));
    ASSERT_EQ(ReadStatus::kOk, source->Read(2, &error));
    source->Unpack(packed, 12);
    EXPECT_EQ(24, packed[12]);  // line 1 of frame 2 starts at byte 16 + 8
    EXPECT_EQ(ReadStatus::kError, source->Read(3, &error));
    EXPECT_EQ("frame 3 is truncated: 3 of 16 bytes", error);
    // The failed read used up the 3 leftover bytes, so the next one finds nothing and reports the
    // end, not a second truncation.
    EXPECT_EQ(ReadStatus::kEnd, source->Read(4, &error));
}

// Frames smaller than the YUV4MPEG2 signature: the read-ahead that looks for it is handed
// out as the first frames, in order.
TEST(RawStream, FramesSmallerThanTheSignature) {
    std::string bytes;
    // A 2x1 frame takes 4 bytes, so 14 bytes make three frames and 2 bytes over. The nine
    // characters of the signature would span frames 1 and 2 and the first byte of frame 3.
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
        // For the first frame the wire bytes 100 101 102 103 must come out as 101 100 103 102:
        // each chroma byte changes places with the luma byte after it.
        const uint8_t expected[4] = {uint8_t(b + 1), uint8_t(b), uint8_t(b + 3), uint8_t(b + 2)};
        EXPECT_EQ(0, std::memcmp(expected, packed, 4)) << "frame " << frame + 1;
    }
    EXPECT_EQ(ReadStatus::kError, source->Read(4, &error));
    EXPECT_EQ("frame 4 is truncated: 2 of 4 bytes", error);

    // The header and its 4-byte frame are valid and match the size and layout asked for, so the
    // refusal can only come from the signature.
    MemoryStream y4m("YUV4MPEG2 W2 H1 C422\nFRAME\n1234");
    EXPECT_EQ(nullptr, OpenRawSource(y4m.file, "in", *FindRawFormat("yuyv422"), 2, 1, &error));
    EXPECT_EQ("the input is a YUV4MPEG2 stream: leave out --size", error);
}

}  // namespace
}  // namespace dtool
