// End to end through RunStream: generated clips in YUV4MPEG2 and raw form through every
// mode, compared with the library driven directly on the same frames, and the refusals
// of bad input and of an output that is the input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "demo.h"
#include "modes.h"
#include "packing.h"
#include "run.h"

namespace dtool {
namespace {

using Frame = std::vector<uint8_t>;  // packed, lines of exactly 2 x width bytes

class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/deinterlace-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Interlaced frames with motion, from the demo's pictures.
std::vector<Frame> MakeClip(int width, int height, int frames) {
    std::vector<Frame> clip;
    for (int f = 0; f < frames; ++f) {
        clip.emplace_back(2 * static_cast<size_t>(width) * height);
        RenderDemoFrame(f, width, height, clip.back().data(), 2 * width);
    }
    return clip;
}

std::string Y4mStream(const std::string& header, const std::vector<Frame>& frames, int width, int height) {
    std::string bytes = header + "\n";
    std::vector<uint8_t> planes(2 * static_cast<size_t>(width) * height);
    for (const Frame& frame : frames) {
        UnpackPlanar422(frame.data(), 2 * width, width, height, planes.data());
        bytes += "FRAME\n";
        bytes.append(planes.begin(), planes.end());
    }
    return bytes;
}

std::string RawStream(const std::vector<Frame>& frames) {
    std::string bytes;
    for (const Frame& frame : frames) bytes.append(frame.begin(), frame.end());
    return bytes;
}

// What the stream out must hold: the library's output for each input frame, in input
// order. The planar mode answers frames 1 and 2 at once and frame n-1 on call n from the
// third call on, so from three frames on its stream is: call 1, calls 3..N, and a last
// call on frame N again, which gives frame N.
std::vector<Frame> LibraryOutput(int32_t mode, const std::vector<Frame>& clip, int width, int height) {
    CPelkBaseVideoProcessor* processor = CreateVideoProcessor();
    EXPECT_NE(nullptr, processor);
    processor->SetFrameSize(width, height);
    EXPECT_EQ(DI_S_OK, processor->SetProperty(DI_PROP_MODE, &mode));
    std::vector<Frame> calls;
    auto call = [&](const Frame& in) {
        calls.emplace_back(in.size(), 0);
        EXPECT_EQ(DI_S_OK, processor->ProcessFrame(in.data(), calls.back().data(), 2 * width, 2 * width));
    };
    for (const Frame& frame : clip) call(frame);
    std::vector<Frame> stream = calls;
    if (mode == DI_MODE_PLANAR_ADAPTIVE && clip.size() >= 3) {
        call(clip.back());
        stream.assign(calls.begin(), calls.begin() + 1);
        stream.insert(stream.end(), calls.begin() + 2, calls.end());
    }
    processor->FreeBuffers();
    delete processor;
    return stream;
}

struct RunResult {
    int status;
    std::string log;
};

RunResult RunWith(StreamOptions options) {
    FILE* log = std::tmpfile();
    RunResult run;
    run.status = RunStream(options, log);
    std::rewind(log);
    char line[1024];
    while (std::fgets(line, sizeof(line), log) != nullptr) run.log += line;
    std::fclose(log);
    return run;
}

StreamOptions Options(const std::string& in, const std::string& out, const char* mode) {
    StreamOptions options;
    options.input = in;
    options.output = out;
    options.mode = FindMode(mode);
    return options;
}

constexpr int kWidth = 64, kHeight = 48;

TEST(Stream, EveryModeGivesTheLibrarysOutputFrameForFrame) {
    TempDir dir;
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    // One to three frames cover the planar mode's early outputs and its flush.
    for (int frames : {1, 2, 3, 7}) {
        const std::vector<Frame> clip = MakeClip(kWidth, kHeight, frames);
        const std::string header = "YUV4MPEG2 W64 H48 F25:1 It A1:1 C422 XYSCSS=422";
        WriteFile(dir.File("in.y4m"), Y4mStream(header, clip, kWidth, kHeight));
        for (int m = 0; m < count; ++m) {
            const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), modes[m].name));
            ASSERT_EQ(kExitOk, run.status) << modes[m].name << ": " << run.log;
            EXPECT_NE(std::string::npos, run.log.find(std::to_string(frames) + " frames 64x48, mode "))
                << run.log;
            const std::vector<Frame> expected = LibraryOutput(modes[m].value, clip, kWidth, kHeight);
            ASSERT_EQ(static_cast<size_t>(frames), expected.size());
            EXPECT_EQ(Y4mStream("YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C422 XYSCSS=422", expected, kWidth, kHeight),
                      ReadFile(dir.File("out.y4m")))
                << modes[m].name << ", " << frames << " frames";
        }
    }
}

TEST(Stream, RawFramesGoThroughWithTheirSize) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 5);
    WriteFile(dir.File("in.yuv"), RawStream(clip));
    for (const char* mode : {"planar", "block", "pixel"}) {
        StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), mode);
        options.raw = true;
        options.width = kWidth;
        options.height = kHeight;
        const RunResult run = RunWith(options);
        ASSERT_EQ(kExitOk, run.status) << run.log;
        EXPECT_EQ(RawStream(LibraryOutput(FindMode(mode)->value, clip, kWidth, kHeight)),
                  ReadFile(dir.File("out.yuv")))
            << mode;
    }
}

TEST(Stream, EmptyRawInputGivesAnEmptyOutput) {
    TempDir dir;
    WriteFile(dir.File("in.yuv"), "");
    StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), "planar");
    options.raw = true;
    options.width = kWidth;
    options.height = kHeight;
    options.quiet = true;
    const RunResult run = RunWith(options);
    EXPECT_EQ(kExitOk, run.status) << run.log;
    EXPECT_EQ("", run.log);
    EXPECT_EQ("", ReadFile(dir.File("out.yuv")));
}

TEST(Stream, TruncatedLastFrameIsReportedAndTheFramesBeforeItKept) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 4);
    const std::string header = "YUV4MPEG2 W64 H48 C422";
    std::string bytes = Y4mStream(header, clip, kWidth, kHeight);
    bytes.resize(bytes.size() - 100);
    WriteFile(dir.File("in.y4m"), bytes);
    // The planar mode flushes the last complete frame, not the partial one.
    for (const char* mode : {"planar", "line"}) {
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), mode));
        EXPECT_EQ(kExitFailure, run.status);
        EXPECT_NE(std::string::npos,
                  run.log.find("deinterlace: frame 4 is truncated: 6044 of 6144 bytes; the 3 frames before it "
                               "were written\n"))
            << run.log;
        const std::vector<Frame> kept(clip.begin(), clip.begin() + 3);
        EXPECT_EQ(Y4mStream(header + " Ip", LibraryOutput(FindMode(mode)->value, kept, kWidth, kHeight), kWidth,
                            kHeight),
                  ReadFile(dir.File("out.y4m")))
            << mode;
    }
}

TEST(Stream, BadInputIsRefusedInOneLine) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 2);
    struct Case {
        std::string bytes;
        const char* mode;
        const char* message;
    };
    const std::string good = Y4mStream("YUV4MPEG2 W64 H48 C422", clip, kWidth, kHeight);
    std::string badMarker = good;
    badMarker.replace(badMarker.rfind("FRAME"), 5, "FRAMX");
    const Case cases[] = {
        {"", "line", "the input is empty: no YUV4MPEG2 stream header"},
        {"YUV4MPEG2 W64 H48\n", "line", "unsupported chroma format '420jpeg (default)'"},
        {"YUV4MPEG2 W64 H48 C420mpeg2\n", "line", "unsupported chroma format 'C420mpeg2'"},
        {"YUV4MPEG2 W64 H48 C422", "line", "truncated stream header"},
        {"YUV4MPEG2 Wx H48 C422\n", "line", "bad width in the stream header: 'Wx'"},
        {"YUV4MPEG2 W63 H48 C422\n", "line", "width 63 is odd"},
        {"YUV4MPEG2 W24 H48 C422\n", "planar", "mode 'planar' needs a width that is a multiple of 16"},
        {"YUV4MPEG2 W64 H6 C422\n", "block", "mode 'block' needs a width that is a multiple of 8 pixels, and an even "
                                           "height of at least 8 lines (got 64x6)"},
        {"YUV4MPEG2 W65536 H65536 C422\n", "bypass", "frame size 65536x65536 exceeds the library's limit"},
        {badMarker, "line", "frame 2: bad frame marker (expected \"FRAME\"); the 1 frames before it were written"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.y4m"), c.bytes);
        WriteFile(dir.File("out.y4m"), "old output");
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), c.mode));
        EXPECT_EQ(kExitFailure, run.status) << c.message;
        EXPECT_NE(std::string::npos, run.log.find(std::string("deinterlace: ") + c.message)) << run.log;
        // One line: the message alone, no statistics after a refused header.
        // A stream refused before its first frame leaves an existing output as it was.
        if (c.bytes.size() < 100) {
            EXPECT_EQ(1, std::count(run.log.begin(), run.log.end(), '\n')) << run.log;
            EXPECT_EQ("old output", ReadFile(dir.File("out.y4m"))) << c.message;
        }
    }
}

TEST(Stream, NeverOverwritesItsInput) {
    TempDir dir;
    const std::string bytes = Y4mStream("YUV4MPEG2 W64 H48 C422", MakeClip(kWidth, kHeight, 2), kWidth, kHeight);
    WriteFile(dir.File("in.y4m"), bytes);
    ASSERT_EQ(0, ::link(dir.File("in.y4m").c_str(), dir.File("hard.y4m").c_str()));
    ASSERT_EQ(0, ::symlink(dir.File("in.y4m").c_str(), dir.File("soft.y4m").c_str()));
    for (const char* output : {"in.y4m", "hard.y4m", "soft.y4m"}) {
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File(output), "line"));
        EXPECT_EQ(kExitUsage, run.status) << output;
        EXPECT_NE(std::string::npos, run.log.find("is the input: refusing to overwrite it")) << run.log;
        EXPECT_EQ(bytes, ReadFile(dir.File("in.y4m"))) << output;
    }
}

TEST(Stream, MissingInputAndUnwritableOutputAreReported) {
    TempDir dir;
    RunResult run = RunWith(Options(dir.File("missing.y4m"), dir.File("out.y4m"), "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_NE(std::string::npos, run.log.find("cannot open input")) << run.log;
    WriteFile(dir.File("in.y4m"), Y4mStream("YUV4MPEG2 W64 H48 C422", MakeClip(kWidth, kHeight, 1), kWidth, kHeight));
    run = RunWith(Options(dir.File("in.y4m"), dir.File("no/such/dir/out.y4m"), "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_NE(std::string::npos, run.log.find("cannot open output")) << run.log;
}

}  // namespace
}  // namespace dtool
