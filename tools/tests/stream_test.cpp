// SPDX-License-Identifier: MIT
// End to end through RunStream: generated clips in YUV4MPEG2 and raw form through every
// mode, compared with the library driven directly on the same frames, and the refusals
// of bad input and of an output that is the input.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "demo.h"
#include "formats.h"
#include "modes.h"
#include "run.h"
#include "y4m.h"

namespace dtool {
namespace {

using Frame = std::vector<uint8_t>;  // packed, lines of exactly 2 x width bytes

// Owns a scratch directory for one test: the constructor makes it and the destructor removes it
// with all its content. Pass it by reference, as RunInChild does, since a copy would remove the
// directory while the first object still names it.
class TempDir {
public:
    TempDir() {
        // mkdtemp writes the chosen suffix over the six X characters, so the pattern has to be a
        // writable array and not a pointer to a literal.
        char pattern[] = "/tmp/deinterlace-test-XXXXXX";
        path_ = mkdtemp(pattern);
    }
    // The removal is recursive because the tests leave their inputs, outputs and logs behind. The
    // path comes from the fixed pattern above, so it holds no quote that could end the quoted
    // argument.
    ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
    std::string File(const std::string& name) const { return path_ + "/" + name; }
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

// Returns the bytes unchanged, newlines included. A file that cannot be opened reads as an empty
// string, just like an empty file, so a test that must know whether an output exists asks access()
// instead.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The stream is a temporary, destroyed at the end of the statement, so the bytes are flushed and
// the file closed before the caller starts a run on it. An existing file is replaced.
void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// Interlaced frames with motion, from the demo's pictures.
std::vector<Frame> MakeClip(int width, int height, int frames) {
    std::vector<Frame> clip;
    for (int f = 0; f < frames; ++f) {
        // Two bytes per pixel, and the cast makes the product size_t before the height is
        // multiplied in. The stride passed below is exactly 2 x width, so the lines follow each
        // other without padding, which RawStream and the byte comparisons rely on.
        clip.emplace_back(2 * static_cast<size_t>(width) * height);
        RenderDemoFrame(f, width, height, clip.back().data(), 2 * width);
    }
    return clip;
}

// 4:2:2 frames each after its own frame line ("FRAME Itii", say).
std::string Y4mStream(const std::string& header, const std::vector<Frame>& frames, const std::vector<std::string>& lines,
                      int width, int height) {
    // The header comes without its newline, which is added here. `lines` needs at least as many
    // entries as `frames`, because it is indexed by frame number.
    std::string bytes = header + "\n";
    // One buffer serves all frames in turn. Planar 4:2:2 takes as many bytes as the packed frame
    // for an even width: 64x48 gives 3072 of luma and two planes of 1536, 6144 in all.
    std::vector<uint8_t> planes(2 * static_cast<size_t>(width) * height);
    for (size_t f = 0; f < frames.size(); ++f) {
        PackedToWire(Planar422Format(), frames[f].data(), 2 * width, width, height, planes.data());
        bytes += lines[f] + "\n";
        bytes.append(planes.begin(), planes.end());
    }
    return bytes;
}

// The plain form, for streams whose frames carry no interlacing tag of their own and so take what
// the stream header says. Expected outputs are built with it too, since the program writes bare
// FRAME lines.
std::string Y4mStream(const std::string& header, const std::vector<Frame>& frames, int width, int height) {
    return Y4mStream(header, frames, std::vector<std::string>(frames.size(), "FRAME"), width, height);
}

// Raw video has no header and no markers, so the frames are simply joined; the reader can find
// their borders only from the size it is told.
std::string RawStream(const std::vector<Frame>& frames) {
    std::string bytes;
    for (const Frame& frame : frames) bytes.append(frame.begin(), frame.end());
    return bytes;
}

// What the stream out must hold: the library's output for each input frame (two at field
// rate, each frame handed over twice), in input order. A mode with a frame of delay
// answers frames 1 and 2 at once and frame n-1 on frame n from the third frame on, so from
// three frames on its stream is: frame 1's outputs, those of frames 3..N, and those of
// frame N fed again.
std::vector<Frame> LibraryOutput(int32_t mode, const std::vector<Frame>& clip, int width, int height,
                                 int32_t order = DI_FIELD_ORDER_TOP_FIRST, bool fieldRate = false) {
    // A fresh processor for each call, so no history leaks from one expected stream into the next.
    // Tests use this to model a restart: two calls on two halves of a clip give what a stream
    // restarted between them should give.
    CPelkBaseVideoProcessor* processor = CreateVideoProcessor();
    // EXPECT and not ASSERT, because the ASSERT macros return without a value and do not compile
    // in a function that returns one. A failure here marks the test as failed and the helper goes
    // on.
    EXPECT_NE(nullptr, processor);
    processor->SetFrameSize(width, height);
    const int32_t rate = fieldRate ? DI_OUTPUT_RATE_FIELD : DI_OUTPUT_RATE_FRAME;
    EXPECT_EQ(DI_S_OK, processor->SetProperty(DI_PROP_MODE, &mode));
    EXPECT_EQ(DI_S_OK, processor->SetProperty(DI_PROP_FIELD_ORDER, &order));
    EXPECT_EQ(DI_S_OK, processor->SetProperty(DI_PROP_OUTPUT_RATE, &rate));
    // Kept in groups, one for each call of `feed`, so that the early answer of a mode with delay
    // can be dropped as a whole, be it one output or the two of field rate.
    std::vector<std::vector<Frame>> outputs;  // per frame handed over
    auto feed = [&](const Frame& in) {
        outputs.emplace_back();
        // At field rate the same input is handed over twice in a row and the two calls yield the
        // two outputs of that frame. Each call gets a zeroed buffer of its own, so bytes the
        // library leaves unwritten would show up in the comparison.
        for (int call = 0; call < (fieldRate ? 2 : 1); ++call) {
            outputs.back().emplace_back(in.size(), 0);
            EXPECT_EQ(DI_S_OK, processor->ProcessFrame(in.data(), outputs.back().back().data(), 2 * width, 2 * width));
        }
    };
    for (const Frame& frame : clip) feed(frame);
    int32_t delay = 0;
    EXPECT_EQ(DI_S_OK, processor->GetProperty(DI_PROP_DELAY, &delay));
    // With frames 1, 2, 3 and a delay of one, the feeds answer 1, 2, 2 and, on feeding frame 3
    // again, 3. Dropping group 1, the early answer for frame 2, leaves 1, 2, 3: as many groups as
    // input frames. With one or two frames the answers came at once, so nothing is fed again or
    // dropped.
    if (delay == 1 && clip.size() >= 3) {
        feed(clip.back());
        outputs.erase(outputs.begin() + 1);
    }
    processor->FreeBuffers();
    delete processor;
    std::vector<Frame> stream;
    // Flattens the groups, so at field rate the outputs of frame f (from 0) are at 2f and 2f + 1.
    // The mixed-stream test indexes the result that way.
    for (const std::vector<Frame>& frame : outputs) stream.insert(stream.end(), frame.begin(), frame.end());
    return stream;
}

// `status` is what RunStream returned, to be compared with the kExit constants; `log` is all the
// text the run wrote to its log, statistics and error messages alike.
struct RunResult {
    int status;
    std::string log;
};

// Runs the stream inside the test process and collects its log through an unnamed temporary file,
// which disappears when it is closed. Runs that need limits or a memory measurement go through
// RunInChild instead.
RunResult RunWith(StreamOptions options) {
    FILE* log = std::tmpfile();
    RunResult run;
    run.status = RunStream(options, log);
    // The position is at the end after the run has written, so without going back to the start the
    // loop would read nothing. Lines longer than the buffer arrive in pieces and are joined again
    // by the append.
    std::rewind(log);
    char line[1024];
    while (std::fgets(line, sizeof(line), log) != nullptr) run.log += line;
    std::fclose(log);
    return run;
}

// Sets the two paths and the mode and leaves the other fields at their defaults, which tests then
// change one by one. The mode name has to be a known one: several tests also dereference what
// FindMode returns for it.
StreamOptions Options(const std::string& in, const std::string& out, const char* mode) {
    StreamOptions options;
    options.input = in;
    options.output = out;
    options.mode = FindMode(mode);
    return options;
}

// The size suits every mode: a multiple of 16 that is at least 32 wide for the planar mode, and at
// least 8 lines for the block mode. Many headers, byte counts and messages below spell out W64,
// H48 or 6144 bytes as text, so a new size means changing those as well.
constexpr int kWidth = 64, kHeight = 48;

// Every mode, field order and rate: the frames of the library driven as a host would,
// in the input's order, with the frame rate doubled at field rate.
TEST(Stream, EveryModeGivesTheLibrarysOutputFrameForFrame) {
    TempDir dir;
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    // Pairs the command's option with the library property it must turn into, so that the run and
    // the reference are set up independently of each other.
    struct Order {
        FieldOrder option;
        int32_t library;
    };
    // The header says It: auto is top first.
    const Order orders[] = {{FieldOrder::kAuto, DI_FIELD_ORDER_TOP_FIRST},
                            {FieldOrder::kBottomFirst, DI_FIELD_ORDER_BOTTOM_FIRST},
                            {FieldOrder::kAsMode, DI_FIELD_ORDER_AS_MODE}};
    // One to three frames cover the planar mode's early outputs and its flush.
    for (int frames : {1, 2, 3, 7}) {
        const std::vector<Frame> clip = MakeClip(kWidth, kHeight, frames);
        const std::string inputHeader = "YUV4MPEG2 W64 H48 F25:1 It A1:1 C422 XYSCSS=422";
        // Written once per clip length; all modes, orders and rates below read the same input and
        // replace the same output file.
        WriteFile(dir.File("in.y4m"), Y4mStream(inputHeader, clip, kWidth, kHeight));
        for (int m = 0; m < count; ++m) {
            for (const Order& order : orders) {
                for (bool fieldRate : {false, true}) {
                    StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), modes[m].name);
                    options.fieldOrder = order.option;
                    options.fieldRate = fieldRate;
                    // Names the combination in the failure messages, since one test body covers
                    // the whole product of modes, orders, rates and lengths.
                    const std::string what = std::string(modes[m].name) + ", order " +
                                             std::to_string(order.library) + (fieldRate ? ", field rate, " : ", ") +
                                             std::to_string(frames) + " frames";
                    const RunResult run = RunWith(options);
                    ASSERT_EQ(kExitOk, run.status) << what << ": " << run.log;
                    // At field rate each input frame gives two output frames, so the short clips
                    // give 2, 4 and 6 frames.
                    const int out = fieldRate ? 2 * frames : frames;
                    // Builds the wording of the statistics, plurals included. One frame at frame
                    // rate gives "1 frame 64x48 (1 deinterlaced, 0 passed untouched)"; three at
                    // field rate give "6 frames 64x48 at field rate (3 frames in: 3 deinterlaced,
                    // 0 passed untouched)".
                    const std::string counted =
                        (out == 1 ? "1 frame 64x48" : std::to_string(out) + " frames 64x48") +
                        (fieldRate ? " at field rate (" + std::to_string(frames) + (frames == 1 ? " frame" : " frames") +
                                         " in: "
                                   : std::string(" (")) +
                        std::to_string(frames) + " deinterlaced, 0 passed untouched)";
                    EXPECT_NE(std::string::npos, run.log.find(counted + ", mode ")) << run.log;
                    const std::vector<Frame> expected =
                        LibraryOutput(modes[m].value, clip, kWidth, kHeight, order.library, fieldRate);
                    // Checks the reference itself: if the delay handling in LibraryOutput lost or
                    // added a frame, this fails on the count before the long byte comparison does.
                    ASSERT_EQ(static_cast<size_t>(out), expected.size());
                    // The expected headers are written out by hand. It turns into Ip at the same
                    // place, the other tags keep their order and text, and only the rate differs
                    // between the two.
                    const std::string header = fieldRate ? "YUV4MPEG2 W64 H48 F50:1 Ip A1:1 C422 XYSCSS=422"
                                                         : "YUV4MPEG2 W64 H48 F25:1 Ip A1:1 C422 XYSCSS=422";
                    EXPECT_EQ(Y4mStream(header, expected, kWidth, kHeight), ReadFile(dir.File("out.y4m"))) << what;
                }
            }
        }
    }
}

// Automatic field order: the header's It or Ib, and top first where the input does not say,
// which the statistics tell.
TEST(Stream, AutomaticFieldOrderFollowsTheHeader) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 4);
    struct Case {
        const char* tag;
        int32_t order;
        // The text ends in a colon right after the field order, so the plain form does not match a
        // log that adds the "assumed" remark.
        const char* said;
    };
    const Case cases[] = {
        {" It", DI_FIELD_ORDER_TOP_FIRST, "mode block, top field first: "},
        {" Ib", DI_FIELD_ORDER_BOTTOM_FIRST, "mode block, bottom field first: "},
        {" Im", DI_FIELD_ORDER_TOP_FIRST, "mode block, top field first (assumed: the input does not say): "},
        {" I?", DI_FIELD_ORDER_TOP_FIRST, "mode block, top field first (assumed: the input does not say): "},
        {"", DI_FIELD_ORDER_TOP_FIRST, "mode block, top field first (assumed: the input does not say): "},
    };
    for (const Case& c : cases) {
        // The tag brings its own leading space, so the last case is a header with no interlacing
        // tag at all.
        WriteFile(dir.File("in.y4m"), Y4mStream(std::string("YUV4MPEG2 W64 H48 C422") + c.tag, clip, kWidth, kHeight));
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), "block"));
        ASSERT_EQ(kExitOk, run.status) << run.log;
        EXPECT_NE(std::string::npos, run.log.find(c.said)) << run.log;
        const std::string out = ReadFile(dir.File("out.y4m"));
        const std::vector<Frame> frames = LibraryOutput(DI_MODE_BLOCK_ADAPTIVE, clip, kWidth, kHeight, c.order);
        // Only the frames are compared here. The empty header leaves a lone newline at the start,
        // which substr(1) removes, and the output is cut after its own header line.
        const std::string expected = Y4mStream("", frames, kWidth, kHeight);
        EXPECT_EQ(expected.substr(1), out.substr(out.find('\n') + 1)) << c.tag;
    }
}

// A clip in a wire format: random bytes.
std::string RandomWireFrames(const FrameFormat& format, int width, int height, int frames, std::mt19937* rng) {
    // The size comes from the program's own WireFrameBytes, so the same helper fits 4:2:2, 4:2:0
    // and the raw layouts. Random bytes also reach values that a rendered picture may not contain.
    std::string wire(static_cast<size_t>(WireFrameBytes(format, width, height) * frames), '\0');
    // One draw per byte, of which the low eight bits are kept. The generator is passed by pointer
    // so that successive calls continue its sequence; with the fixed seeds a failing case repeats
    // exactly.
    for (char& b : wire) b = static_cast<char>((*rng)());
    return wire;
}

// A progressive stream passes whole, byte for byte (each frame twice at field rate), at
// any size, 4:2:0 included, and the statistics say so.
TEST(Stream, ProgressiveStreamPassesUntouched) {
    TempDir dir;
    std::mt19937 rng(7);
    struct Case {
        const char* chroma;
        const FrameFormat& format;
        int width, height;
    };
    // 42x30 is a size the planar mode does not take.
    const Case cases[] = {{"C422", Planar422Format(), 64, 48},
                          {"C420jpeg", Planar420Format(ChromaSiting::kCentred), 42, 30},
                          {"C420paldv", Planar420Format(ChromaSiting::kCosited), 63, 31}};
    for (const Case& c : cases) {
        // Also the step by which the input and expected streams cut frame f out of `wire`, at f x
        // frameBytes.
        const int64_t frameBytes = WireFrameBytes(c.format, c.width, c.height);
        const std::string wire = RandomWireFrames(c.format, c.width, c.height, 4, &rng);
        const std::string size = "W" + std::to_string(c.width) + " H" + std::to_string(c.height);
        std::string input = "YUV4MPEG2 " + size + " F25:1 Ip A1:1 " + c.chroma + "\n";
        for (int f = 0; f < 4; ++f) input += "FRAME\n" + wire.substr(f * frameBytes, frameBytes);
        WriteFile(dir.File("in.y4m"), input);
        for (bool fieldRate : {false, true}) {
            // The planar mode is chosen although it could not process all of these sizes: its size
            // rule must not matter for a stream in which no frame is deinterlaced.
            StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), "planar");
            options.fieldRate = fieldRate;
            const RunResult run = RunWith(options);
            ASSERT_EQ(kExitOk, run.status) << c.chroma << ": " << run.log;
            std::string expected = "YUV4MPEG2 " + size + (fieldRate ? " F50:1" : " F25:1") + " Ip A1:1 " + c.chroma + "\n";
            for (int f = 0; f < 4; ++f) {
                // The copies of a frame stand next to each other, 1 1 2 2 3 3 4 4, so the doubled
                // rate in the header keeps the playing time.
                for (int copy = 0; copy < (fieldRate ? 2 : 1); ++copy) {
                    expected += "FRAME\n" + wire.substr(f * frameBytes, frameBytes);
                }
            }
            EXPECT_EQ(expected, ReadFile(dir.File("out.y4m"))) << c.chroma << (fieldRate ? " at field rate" : "");
            // The count is of input frames, so it stays at four at field rate too, where eight are
            // written.
            EXPECT_NE(std::string::npos, run.log.find("0 deinterlaced, 4 passed untouched: the stream header says progressive (Ip); "
                                                      "--deinterlace all deinterlaces them), mode planar: "))
                << run.log;
            // A progressive stream has no field order to guess, so the remark about an assumed
            // order must not appear.
            EXPECT_EQ(std::string::npos, run.log.find("assumed")) << run.log;
        }
    }
}

// A mixed stream: the frames that say progressive pass byte for byte (twice at field
// rate); the interlaced ones come out as the library gives them when every frame, the
// passed ones included, is handed over, so the modes with history see a continuous stream.
TEST(Stream, MixedStreamDeinterlacesOnlyItsInterlacedFrames) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 7);
    // Passed frames first, between interlaced ones and last; I2pp is a progressive frame
    // shown twice, Itip interlaced with its chroma taken over the frame.
    const std::vector<std::string> lines = {"FRAME I1pp", "FRAME Itii", "FRAME Itip XA=1", "FRAME I2pp",
                                            "FRAME XA=1 Itii", "FRAME Itii", "FRAME I1p?"};
    // Runs parallel to `lines` and is kept by hand: a change to one frame line needs the matching
    // change here and in the counts of 4 and 3 expected in the log.
    const std::vector<bool> interlaced = {false, true, true, false, true, true, false};
    WriteFile(dir.File("in.y4m"), Y4mStream("YUV4MPEG2 W64 H48 F25:1 Im C422", clip, lines, kWidth, kHeight));
    int count = 0;
    const ModeInfo* modes = Modes(&count);
    for (int m = 0; m < count; ++m) {
        for (bool fieldRate : {false, true}) {
            StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), modes[m].name);
            options.fieldRate = fieldRate;
            const RunResult run = RunWith(options);
            const std::string what = std::string(modes[m].name) + (fieldRate ? " at field rate" : "");
            ASSERT_EQ(kExitOk, run.status) << what << ": " << run.log;
            // The stream header says Im and gives no order, so "top field first" without the
            // "assumed" remark shows that the order was taken from the frame lines.
            EXPECT_NE(std::string::npos, run.log.find("4 deinterlaced, 3 passed untouched), mode " +
                                                      std::string(modes[m].name) + ", top field first: "))
                << run.log;
            // The whole clip is fed, progressive frames included. Leaving them out would give the
            // modes with history other neighbours and so other pictures for the interlaced frames.
            const std::vector<Frame> library =
                LibraryOutput(modes[m].value, clip, kWidth, kHeight, DI_FIELD_ORDER_TOP_FIRST, fieldRate);
            const int calls = fieldRate ? 2 : 1;
            std::vector<Frame> expected;
            for (size_t f = 0; f < clip.size(); ++f) {
                for (int call = 0; call < calls; ++call) {
                    // The library's output for a passed frame is computed and then ignored. At
                    // field rate frame 4, second call, reads library[2 x 4 + 1] = library[9]; a
                    // passed frame is pushed unchanged once per call.
                    expected.push_back(interlaced[f] ? library[calls * f + call] : clip[f]);
                }
            }
            const std::string header = fieldRate ? "YUV4MPEG2 W64 H48 F50:1 Ip C422" : "YUV4MPEG2 W64 H48 F25:1 Ip C422";
            EXPECT_EQ(Y4mStream(header, expected, kWidth, kHeight), ReadFile(dir.File("out.y4m"))) << what;
        }
    }
}

// Each interlaced frame of a mixed stream in its own field order: at a change the stream
// starts again in the new order, as a stream of its own; --field-order overrides them all.
TEST(Stream, MixedStreamFollowsEachFramesFieldOrder) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 8);
    // The order changes once, after the fourth frame. The progressive frame before the change has
    // no order of its own and counts with the top-first part; the capital B of one later line must
    // be read as bottom first, like the small b.
    const std::vector<std::string> lines = {"FRAME Itii", "FRAME Itii", "FRAME Itii", "FRAME I1pp",
                                            "FRAME Ibii", "FRAME Ibii", "FRAME IBii", "FRAME Ibii"};
    WriteFile(dir.File("in.y4m"), Y4mStream("YUV4MPEG2 W64 H48 Im C422", clip, lines, kWidth, kHeight));
    // Two streams for the reference, split where the order changes, each later given to a
    // processor of its own.
    const std::vector<Frame> first(clip.begin(), clip.begin() + 4), second(clip.begin() + 4, clip.end());
    for (const char* mode : {"planar", "block", "mc"}) {
        const int32_t value = FindMode(mode)->value;
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), mode));
        ASSERT_EQ(kExitOk, run.status) << run.log;
        EXPECT_NE(std::string::npos, run.log.find("(7 deinterlaced, 1 passed untouched), mode " + std::string(mode) +
                                                  ", each frame's own field order: "))
            << run.log;
        std::vector<Frame> expected = LibraryOutput(value, first, kWidth, kHeight, DI_FIELD_ORDER_TOP_FIRST);
        // The progressive frame was fed to the reference as history, but the program has to pass
        // it through, so its output is replaced by the input frame.
        expected[3] = clip[3];
        for (const Frame& frame : LibraryOutput(value, second, kWidth, kHeight, DI_FIELD_ORDER_BOTTOM_FIRST)) {
            expected.push_back(frame);
        }
        EXPECT_EQ(Y4mStream("YUV4MPEG2 W64 H48 Ip C422", expected, kWidth, kHeight), ReadFile(dir.File("out.y4m")))
            << mode;

        StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), mode);
        options.fieldOrder = FieldOrder::kBottomFirst;
        ASSERT_EQ(kExitOk, RunWith(options).status);
        // With the order forced there is no change to react to, so the reference is a single
        // unbroken run over all eight frames, again with frame 4 passed through.
        expected = LibraryOutput(value, clip, kWidth, kHeight, DI_FIELD_ORDER_BOTTOM_FIRST);
        expected[3] = clip[3];
        EXPECT_EQ(Y4mStream("YUV4MPEG2 W64 H48 Ip C422", expected, kWidth, kHeight), ReadFile(dir.File("out.y4m")))
            << mode << " --field-order bff";
    }
}

// --deinterlace all: every frame as the library gives it, a progressive one too, in the
// field order in force (a frame marked progressive has none of its own, so no restart).
TEST(Stream, DeinterlaceAllTakesEveryFrame) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 8);
    struct Case {
        const char* header;
        std::vector<std::string> lines;
        // The order the reference is built with. In the first case nothing in the stream names
        // one, so it is the default; in the second it comes from the frames marked Ib.
        int32_t order;
        const char* said;
    };
    const Case cases[] = {
        {"YUV4MPEG2 W64 H48 Ip C422", std::vector<std::string>(8, "FRAME"), DI_FIELD_ORDER_TOP_FIRST,
         "(8 deinterlaced, 0 passed untouched), mode planar, top field first (assumed: the input does not say): "},
        {"YUV4MPEG2 W64 H48 Im C422",
         {"FRAME Ibii", "FRAME I1pp", "FRAME Ibii", "FRAME Ibii", "FRAME I1pp", "FRAME Ibii", "FRAME I2pp",
          "FRAME Ibii"},
         DI_FIELD_ORDER_BOTTOM_FIRST, "(8 deinterlaced, 0 passed untouched), mode planar, bottom field first: "},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.y4m"), Y4mStream(c.header, clip, c.lines, kWidth, kHeight));
        StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), "planar");
        // Without this policy the first case would pass whole and the second would pass its three
        // progressive frames.
        options.deinterlace = DeinterlacePolicy::kAll;
        const RunResult run = RunWith(options);
        ASSERT_EQ(kExitOk, run.status) << run.log;
        EXPECT_NE(std::string::npos, run.log.find(c.said)) << run.log;
        // Both headers lead to the same output header: Ip stays as it is and Im becomes Ip. The
        // reference is one continuous run, so a restart at a progressive frame in the second case
        // would show as a difference.
        EXPECT_EQ(Y4mStream("YUV4MPEG2 W64 H48 Ip C422",
                            LibraryOutput(DI_MODE_PLANAR_ADAPTIVE, clip, kWidth, kHeight, c.order), kWidth, kHeight),
                  ReadFile(dir.File("out.y4m")))
            << c.header;
    }
}

// With these two modes the expected output is the input, so what is tested is the conversion from
// each wire format to the library's frame and back, at sizes where rounding of the chroma planes
// matters.
TEST(Stream, EveryFormatGoesThroughBypassAndWeaveUnchanged) {
    TempDir dir;
    std::mt19937 rng(20261224);
    struct Format {
        const char* y4mTag;  // null: raw
        const char* raw;
    };
    const Format formats[] = {{"C422", nullptr},     {"C420jpeg", nullptr}, {"C420mpeg2", nullptr},
                              {"C420paldv", nullptr}, {"C420", nullptr},     {"", nullptr},
                              {nullptr, "yuyv422"},   {nullptr, "uyvy422"},  {nullptr, "yuv422p"},
                              {nullptr, "yuv420p"}};
    struct Size {
        int width, height;
    };
    // Odd heights, a height of 1, a width that is not a multiple of 16; odd widths for the
    // planar formats.
    const Size sizes[] = {{2, 1}, {6, 5}, {16, 2}, {34, 7}, {64, 48}, {1, 1}, {3, 2}, {35, 7}};
    for (const Format& f : formats) {
        for (const Size& size : sizes) {
            std::string error;
            // For the YUV4MPEG2 entries the planar name only lets the odd-width check below pass;
            // the format parsed from the header takes its place a few lines on.
            const FrameFormat* format = FindRawFormat(f.raw ? f.raw : "yuv420p");
            // The packed layouts store pixels in pairs that share their chroma, so an odd width
            // has no representation in them and is left out.
            if (size.width % 2 != 0 && !IsPlanar(*format)) continue;
            Y4mHeader header;
            std::string line;
            if (f.y4mTag != nullptr) {
                // An empty tag means a header without a C tag, where ParseY4mHeader picks the
                // format; the separating space is left out with it.
                line = "YUV4MPEG2 W" + std::to_string(size.width) + " H" + std::to_string(size.height) + " F25:1 It" +
                       (*f.y4mTag ? std::string(" ") + f.y4mTag : std::string());
                ASSERT_TRUE(ParseY4mHeader(line, &header, &error)) << error;
                // Points to the format the parser chose, so the frame bytes generated next have
                // the layout the program will read.
                format = header.format;
            }
            const std::string frames = RandomWireFrames(*format, size.width, size.height, 3, &rng);
            const int64_t frameBytes = WireFrameBytes(*format, size.width, size.height);
            std::string input, expected;
            if (f.y4mTag != nullptr) {
                input = line + "\n";
                // Here the expected header comes from the program's own function, header newline
                // included, so this test is about the frame bytes; other tests compare header text
                // written by hand.
                ASSERT_TRUE(FormatProgressiveHeader(header, 1, &expected, &error)) << error;
                for (int i = 0; i < 3; ++i) {
                    const std::string frame = "FRAME\n" + frames.substr(i * frameBytes, frameBytes);
                    input += frame;
                    expected += frame;
                }
            } else {
                input = expected = frames;
            }
            WriteFile(dir.File("in"), input);
            // Weave hands back the frame its two fields came from.
            for (const char* mode : {"bypass", "weave"}) {
                StreamOptions options = Options(dir.File("in"), dir.File("out"), mode);
                // Format and size are filled in for both kinds of input, but only raw input has no
                // other source for them.
                options.raw = f.y4mTag == nullptr;
                options.format = format;
                options.width = size.width;
                options.height = size.height;
                const RunResult run = RunWith(options);
                const std::string what = std::string(mode) + " " + (f.y4mTag ? f.y4mTag : f.raw) + " " +
                                         std::to_string(size.width) + "x" + std::to_string(size.height);
                ASSERT_EQ(kExitOk, run.status) << what << ": " << run.log;
                EXPECT_EQ(expected, ReadFile(dir.File("out"))) << what;
            }
        }
    }
}

// 4:2:0 goes to the library as the field-aware 4:2:2 frame (for the modes whose chroma is
// better so), and each output back to 4:2:0 with the rows of the field it kept exact: the first field in time at frame rate,
// each field in turn at field rate. The conversions themselves are held to hand-computed
// values in the host tests.
TEST(Stream, Planar420IsDeinterlacedAsItsFieldAware422Frame) {
    TempDir dir;
    struct Case {
        const char* tag;
        ChromaSiting siting;
        char order;
    };
    const Case cases[] = {{"C420paldv", ChromaSiting::kCosited, 'b'}, {"C420mpeg2", ChromaSiting::kCentred, 't'},
                          {"C420mpeg2", ChromaSiting::kCentred, 'b'}};
    struct Run {
        const char* mode;
        int height;  // the planar mode goes through the packed frame above 576 lines
    };
    const Run runs[] = {{"line", kHeight}, {"block", kHeight}, {"pixel", kHeight}, {"planar", 580}};
    for (const Run& r : runs) {
        const std::vector<Frame> clip = MakeClip(kWidth, r.height, 4);
        for (const Case& c : cases) {
            const FrameFormat& format = Planar420Format(c.siting);
            // Reused for writing the input frames and, further down, for converting each reference
            // output, so its content is not kept between the two.
            std::vector<uint8_t> wire(static_cast<size_t>(WireFrameBytes(format, kWidth, r.height)));
            const std::string tags = std::string(" ") + c.tag;
            std::string input =
                "YUV4MPEG2 W64 H" + std::to_string(r.height) + " I" + std::string(1, c.order) + tags + "\n";
            std::vector<Frame> packed;
            for (const Frame& frame : clip) {
                // The reference is fed the packed frame that comes back from the wire form and not
                // the rendered one. 4:2:0 has half the chroma lines, so the rendered frame's
                // chroma is lost on the way and the program cannot see it either.
                PackedToWire(format, frame.data(), 2 * kWidth, kWidth, r.height, wire.data());
                input += "FRAME\n" + std::string(wire.begin(), wire.end());
                packed.emplace_back(frame.size());
                WireToPacked(format, wire.data(), kWidth, r.height, packed.back().data(), 2 * kWidth);
            }
            WriteFile(dir.File("in.y4m"), input);
            const int32_t order = c.order == 'b' ? DI_FIELD_ORDER_BOTTOM_FIRST : DI_FIELD_ORDER_TOP_FIRST;
            for (const bool fieldRate : {false, true}) {
                StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), r.mode);
                options.fieldRate = fieldRate;
                const RunResult run = RunWith(options);
                const std::string what = std::string(r.mode) + " H" + std::to_string(r.height) + " " + c.tag + " I" +
                                         c.order + (fieldRate ? " field" : "");
                ASSERT_EQ(kExitOk, run.status) << what << ": " << run.log;
                const std::string got = ReadFile(dir.File("out.y4m"));
                // The header is copied from the output, so the comparison is of the frames alone.
                std::string expected = got.substr(0, got.find('\n') + 1);
                const std::vector<Frame> outputs = LibraryOutput(FindMode(r.mode)->value, packed, kWidth, r.height,
                                                                 order, fieldRate);
                for (size_t i = 0; i < outputs.size(); ++i) {
                    // At frame rate every output keeps the first field; at field rate the even
                    // outputs keep the first and the odd ones the second.
                    const bool firstField = !fieldRate || i % 2 == 0;
                    // Example: for bottom first at field rate, output 0 gives true == false, so
                    // the bottom field is kept, and output 1 gives false == false, so the top
                    // field is. Swapping this choice would take the 4:2:0 chroma from the wrong
                    // rows.
                    const bool top = firstField == (c.order == 't');
                    PackedToWire(format, outputs[i].data(), 2 * kWidth, kWidth, r.height, wire.data(),
                                 top ? vpconvert::Scan::kKeptTop : vpconvert::Scan::kKeptBottom);
                    expected += "FRAME\n" + std::string(wire.begin(), wire.end());
                }
                EXPECT_EQ(expected, got) << what;
            }
        }
    }
}

using Wire = std::vector<uint8_t>;

// What a mode that deinterlaces 4:2:0 chroma plane by plane gives for 4:2:0 wire frames:
// the luma from the frame's processor, each chroma plane from a processor of its own that
// sees every frame's plane as the luma of a frame `planeWidth` wide (the last sample
// repeated), its chroma bytes neutral. Chroma on the lines comes down from the packed frame
// where an output keeps the bottom field; the planar mode's chroma between the lines is the
// rounded mean of the packed frame's and the planes'.
std::vector<Wire> PlanesReference(int32_t mode, const FrameFormat& format, const std::vector<Wire>& frames, int width,
                                  int height, int planeWidth, int32_t order, bool fieldRate) {
    // The frame's processor works on an even width, so 69 becomes 70. The wire format keeps the
    // odd luma width and rounds the chroma planes up instead: 69x50 has planes of 35x25.
    const int packedWidth = width + width % 2;
    const int cw = (width + 1) / 2, ch = (height + 1) / 2;
    const size_t lumaBytes = static_cast<size_t>(width) * height;
    std::vector<Frame> packed, planes[2];
    for (const Wire& wire : frames) {
        packed.emplace_back(2 * static_cast<size_t>(packedWidth) * height);
        WireToPacked(format, wire.data(), width, height, packed.back().data(), 2 * packedWidth);
        for (int p = 0; p < 2; ++p) {
            // The wire frame is the luma followed by the two chroma planes without gaps, so plane
            // p starts p x cw x ch bytes after the luma.
            const uint8_t* plane = wire.data() + lumaBytes + static_cast<size_t>(p) * cw * ch;
            // Filling with 128 sets the neutral chroma in the odd bytes; the loop below then
            // writes only the even bytes, where the packed layout keeps its luma.
            Frame planeFrame(2 * static_cast<size_t>(planeWidth) * ch, 128);
            for (int row = 0; row < ch; ++row) {
                for (int x = 0; x < planeWidth; ++x) {
                    // For a luma width of 80 the plane has 40 samples and is padded to 48: columns
                    // 40 to 47 repeat column 39. The padding must match the program's, since a
                    // mode may look at neighbouring pixels near the right edge.
                    planeFrame[2 * (static_cast<size_t>(row) * planeWidth + x)] = plane[row * cw + std::min(x, cw - 1)];
                }
            }
            planes[p].push_back(planeFrame);
        }
    }
    const std::vector<Frame> luma = LibraryOutput(mode, packed, packedWidth, height, order, fieldRate);
    // Both plane processors get the same mode, order and rate as the luma's, so output i of all
    // three belongs to the same frame and field.
    const std::vector<Frame> chroma[2] = {LibraryOutput(mode, planes[0], planeWidth, ch, order, fieldRate),
                                          LibraryOutput(mode, planes[1], planeWidth, ch, order, fieldRate)};
    std::vector<Wire> out;
    for (size_t i = 0; i < luma.size(); ++i) {
        out.emplace_back(frames[0].size());
        Wire& frame = out.back();
        // True when the field kept is the bottom one. Top first at field rate, output 1: (false)
        // == (false), so bottom; at frame rate it depends on the order alone.
        const bool keepsBottom = (!fieldRate || i % 2 == 0) == (order == DI_FIELD_ORDER_BOTTOM_FIRST);
        // Writes the luma and a first version of the chroma, taken from the packed frame. What
        // follows keeps that chroma, averages it with the planes' or replaces it.
        PackedToWire(format, luma[i].data(), 2 * packedWidth, width, height, frame.data(),
                     keepsBottom ? vpconvert::Scan::kKeptBottom : vpconvert::Scan::kKeptTop);
        // The cosited case with the bottom field kept is complete with the chroma just written;
        // the planes' output is not used for it.
        if (keepsBottom && format.siting == ChromaSiting::kCosited) continue;
        const bool mean = mode == DI_MODE_PLANAR_ADAPTIVE && format.siting == ChromaSiting::kCentred;
        for (int p = 0; p < 2; ++p) {
            for (int row = 0; row < ch; ++row) {
                for (int x = 0; x < cw; ++x) {
                    uint8_t& sample = frame[lumaBytes + static_cast<size_t>(p) * cw * ch + row * cw + x];
                    // The plane went in as luma, so its result is read from the even bytes. x
                    // stops at cw, which drops the padding columns again.
                    const uint8_t planes = chroma[p][i][2 * (row * planeWidth + x)];
                    // The sum is computed as int, so it cannot wrap at 255, and the added 1 rounds
                    // halves up: 10 and 13 give 24 / 2 = 12.
                    sample = mean ? static_cast<uint8_t>((sample + planes + 1) / 2) : planes;
                }
            }
        }
    }
    return out;
}

// 4:2:0 wire frames of a clip, each with chroma of its own so that the planes' history
// counts.
std::vector<Wire> Wire420(const FrameFormat& format, int width, int height, int frames, std::mt19937* rng) {
    // The pictures are rendered at an even width, since the packed layout needs one, and
    // PackedToWire then writes the odd width: for 69 it reads a 70 pixel wide frame with a stride
    // of 140.
    const int packedWidth = width + width % 2;
    const size_t frameBytes = static_cast<size_t>(WireFrameBytes(format, width, height));
    std::vector<Wire> wires;
    for (const Frame& frame : MakeClip(packedWidth, height, frames)) {
        wires.emplace_back(frameBytes);
        PackedToWire(format, frame.data(), 2 * packedWidth, width, height, wires.back().data());
        // Starts just past the luma, so the luma stays the rendered picture and only the two
        // chroma planes are disturbed.
        for (size_t i = static_cast<size_t>(width) * height; i < frameBytes; ++i) {
            // Flips up to the five low bits, so a sample of 128 can become anything from 128 to
            // 159. The planes then differ from frame to frame, and a processor that lost its
            // history or saw the wrong plane would give other bytes.
            wires.back()[i] = static_cast<uint8_t>(wires.back()[i] ^ ((*rng)() & 0x1f));
        }
    }
    return wires;
}

std::string Y4m420(const std::string& header, const std::vector<Wire>& frames,
                   const std::vector<std::string>& lines = {}) {
    // The counterpart of Y4mStream for frames already in wire form. With no `lines` each frame
    // gets a bare FRAME; otherwise there has to be one line per frame.
    std::string bytes = header + "\n";
    for (size_t f = 0; f < frames.size(); ++f) {
        bytes += (lines.empty() ? std::string("FRAME") : lines[f]) + "\n";
        bytes.append(frames[f].begin(), frames[f].end());
    }
    return bytes;
}

// The motion-compensated mode, and the planar mode up to 576 lines, deinterlace 4:2:0
// chroma plane by plane (PlanesReference): both orders and rates, chroma on the lines
// and between them, planes of odd width and odd height, each plane's history.
TEST(Stream, Planar420ChromaPlanesGoThroughProcessorsOfTheirOwn) {
    TempDir dir;
    std::mt19937 rng(20270101);
    struct Case {
        const char* mode;
        int width, height;
        int planeWidth;  // the padded plane: planar covers widths of 16 from 32, mc even ones from 16
    };
    // planeWidth is half the width rounded up, then padded to what the mode takes: planar 80 gives
    // 40 and so 48, mc 69 gives 35 and so 36, mc 24 gives 12 and so the minimum of 16. Heights of
    // 50 give planes of 25 lines.
    const Case cases[] = {{"planar", 64, 48, 32}, {"planar", 80, 50, 48}, {"mc", 70, 52, 36}, {"mc", 69, 50, 36},
                          {"mc", 24, 36, 16}};
    struct Input {
        char order;
        ChromaSiting siting;
        const char* tag;
    };
    const Input inputs[] = {{'t', ChromaSiting::kCentred, " C420mpeg2"},
                            {'b', ChromaSiting::kCentred, " C420mpeg2"},
                            {'b', ChromaSiting::kCosited, " C420paldv"}};
    for (const Case& c : cases) {
        for (const Input& in : inputs) {
            const FrameFormat& format = Planar420Format(in.siting);
            // Five frames are enough to go past the early answers of a mode with delay, which end
            // at the third frame.
            const std::vector<Wire> frames = Wire420(format, c.width, c.height, 5, &rng);
            const std::string size = "W" + std::to_string(c.width) + " H" + std::to_string(c.height);
            WriteFile(dir.File("in.y4m"), Y4m420("YUV4MPEG2 " + size + " I" + in.order + in.tag, frames));
            const int32_t order = in.order == 'b' ? DI_FIELD_ORDER_BOTTOM_FIRST : DI_FIELD_ORDER_TOP_FIRST;
            for (const bool fieldRate : {false, true}) {
                StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), c.mode);
                options.fieldRate = fieldRate;
                const RunResult run = RunWith(options);
                const std::string what =
                    std::string(c.mode) + " " + size + " I" + in.order + in.tag + (fieldRate ? " field" : "");
                ASSERT_EQ(kExitOk, run.status) << what << ": " << run.log;
                const std::string got = ReadFile(dir.File("out.y4m"));
                const std::vector<Wire> expected = PlanesReference(FindMode(c.mode)->value, format, frames, c.width,
                                                                   c.height, c.planeWidth, order, fieldRate);
                // The header line is taken from the output, without its newline because Y4m420
                // adds one, so a difference here lies in the frames.
                EXPECT_EQ(Y4m420(got.substr(0, got.find('\n')), expected), got) << what;
            }
        }
    }
}

// A change of field order restarts the planes' processors with the frame's: the frames
// before it as a stream of their own, then the frames after it.
TEST(Stream, Planar420ChromaPlanesFollowEachFramesFieldOrder) {
    TempDir dir;
    std::mt19937 rng(20270102);
    const FrameFormat& format = Planar420Format(ChromaSiting::kCentred);
    const std::vector<Wire> frames = Wire420(format, kWidth, kHeight, 8, &rng);
    const std::vector<std::string> lines = {"FRAME Itii", "FRAME Itii", "FRAME Itii", "FRAME Itii",
                                            "FRAME Ibii", "FRAME Ibii", "FRAME Ibii", "FRAME Ibii"};
    WriteFile(dir.File("in.y4m"), Y4m420("YUV4MPEG2 W64 H48 Im C420mpeg2", frames, lines));
    // Each half is given to PlanesReference on its own, which creates new processors for the luma
    // and both planes. History carried over the change in any of the three would make the second
    // half differ.
    const std::vector<Wire> first(frames.begin(), frames.begin() + 4), second(frames.begin() + 4, frames.end());
    for (const char* mode : {"planar", "mc"}) {
        const int32_t value = FindMode(mode)->value;
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), mode));
        ASSERT_EQ(kExitOk, run.status) << run.log;
        // Half of 64 is 32, a width that both modes accept, so the planes need no padding in this
        // test.
        std::vector<Wire> expected = PlanesReference(value, format, first, kWidth, kHeight, 32,
                                                     DI_FIELD_ORDER_TOP_FIRST, false);
        for (const Wire& frame :
             PlanesReference(value, format, second, kWidth, kHeight, 32, DI_FIELD_ORDER_BOTTOM_FIRST, false)) {
            expected.push_back(frame);
        }
        const std::string got = ReadFile(dir.File("out.y4m"));
        EXPECT_EQ(Y4m420(got.substr(0, got.find('\n')), expected), got) << mode;
    }
}

TEST(Stream, RawFramesGoThroughWithTheirSize) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 5);
    WriteFile(dir.File("in.yuv"), RawStream(clip));
    for (const char* mode : {"planar", "block", "pixel"}) {
        StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), mode);
        // Raw input has to be announced together with its size. The format stays at its default,
        // which must be the packed layout the clip is in, and the order stays automatic, for which
        // the reference uses top first.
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

// Zero bytes are a whole number of frames, namely none, so unlike an empty YUV4MPEG2 input, which
// lacks its header, this is a success.
TEST(Stream, EmptyRawInputGivesAnEmptyOutput) {
    TempDir dir;
    WriteFile(dir.File("in.yuv"), "");
    StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), "planar");
    options.raw = true;
    options.width = kWidth;
    options.height = kHeight;
    // Suppresses the statistics, so that the log of a successful run can be required to be empty.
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
    // Cuts into the last frame's picture data: 6144 - 100 leaves the 6044 bytes named in the
    // message.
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
        // The reference is a clip of three frames, so a mode with delay has to be flushed with
        // frame 3 although a fourth had begun. The run fails and yet its output must be complete
        // up to there.
        const std::vector<Frame> kept(clip.begin(), clip.begin() + 3);
        // The input header has no interlacing tag, so Ip is added at the end of the output header.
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
        // A default member value, so the rows that leave it out expect the old output to survive.
        // The one row that sets it to false has a good first frame, after which the output has
        // been replaced.
        bool outputKept = true;  // refused before frame 1 was whole
    };
    const std::string good = Y4mStream("YUV4MPEG2 W64 H48 C422", clip, kWidth, kHeight);
    // The start of the second frame's marker, found from the end. It serves both to damage that
    // marker and to cut the stream inside frame 1.
    const size_t frame2 = good.rfind("FRAME");
    std::string badMarker = good;
    // The replacement has the same length, so all the other bytes keep their positions and the
    // marker is the sole defect.
    badMarker.replace(frame2, 5, "FRAMX");
    std::string badFirstMarker = good;
    badFirstMarker.replace(good.find("FRAME"), 5, "FRAMX");
    // The width arithmetic behind one message: 2147483647 is odd and goes up to 2147483648 pixels,
    // at two bytes each 4294967296, which is 2^32 and would be 0 in 32 bits. Likewise width 45 is
    // checked as 46. Messages may be given in part, since they are searched for as a beginning.
    const Case cases[] = {
        {"", "line", "the input is empty: no YUV4MPEG2 stream header"},
        {"YUV4MPEG2 W64 H48 C444\n", "line", "unsupported chroma format 'C444'"},
        {"YUV4MPEG2 W64 H48 C422", "line", "truncated stream header"},
        {"YUV4MPEG2 W64 H48 C422\r\nFRAME\r\n", "line", "the stream header ends in CR LF"},
        {"YUV4MPEG2 Wx H48 C422\n", "line", "bad width in the stream header: 'Wx'"},
        {"YUV4MPEG2 W64 H48 Fntsc C422\n", "line", "bad frame rate in the stream header: 'Fntsc'"},
        {"YUV4MPEG2 W45 H48 C422\n", "planar",
         "mode 'planar' needs a width that is a multiple of 16 pixels and at least 32, and a height of at least "
         "4 lines (got 46x48); a frame of odd width 45 is deinterlaced 46 pixels wide"},
        {"YUV4MPEG2 W24 H48 C422\n", "planar", "mode 'planar' needs a width that is a multiple of 16"},
        {"YUV4MPEG2 W64 H6 C422\n", "block", "mode 'block' needs a width that is a multiple of 8 pixels, and a "
                                           "height of at least 8 lines (got 64x6)"},
        {"YUV4MPEG2 W65536 H65536 C422\n", "bypass", "frame size 65536x65536 exceeds the library's limit"},
        // Sizes whose products do not fit 32 bits, refused before any of them is used.
        {"YUV4MPEG2 W2147483647 H2 C420jpeg\n", "bypass",
         "frame width 2147483647 is too large: its packed lines of 4294967296 bytes exceed the library's limit of "
         "2^31-1 bytes per frame"},
        {"YUV4MPEG2 W2147483646 H2147483647 C422\n", "bypass", "frame width 2147483646 is too large"},
        {"YUV4MPEG2 W2 H2147483647 C420jpeg\n", "bypass", "frame size 2x2147483647 exceeds the library's limit"},
        // Frame 1 broken: nothing is written, an existing output stays as it was.
        {good.substr(0, frame2 - 100), "line", "frame 1 is truncated: 6044 of 6144 bytes"},
        {badFirstMarker, "line", "frame 1: bad frame marker (expected \"FRAME\")"},
        {badMarker, "line", "frame 2: bad frame marker (expected \"FRAME\"); the frame before it was written", false},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.y4m"), c.bytes);
        // Known content put there before each run, so that an output opened and emptied too early
        // is noticed.
        WriteFile(dir.File("out.y4m"), "old output");
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File("out.y4m"), c.mode));
        EXPECT_EQ(kExitFailure, run.status) << c.message;
        EXPECT_NE(std::string::npos, run.log.find(std::string("deinterlace: ") + c.message)) << run.log;
        // One line: the message alone, no statistics.
        EXPECT_EQ(1, std::count(run.log.begin(), run.log.end(), '\n')) << run.log;
        if (c.outputKept) {
            EXPECT_EQ("old output", ReadFile(dir.File("out.y4m"))) << c.message;
        }
    }
}

// Raw sizes at the ends of the range: refused in one line before the input is read, in
// 64-bit arithmetic throughout.
TEST(Stream, RawSizesBeyondTheLimitAreRefused) {
    TempDir dir;
    // Far fewer bytes than any size below asks for. The refusal must name the size and not the
    // length of the input, which shows that the size is checked first.
    WriteFile(dir.File("in.yuv"), std::string(64, 'x'));
    struct Case {
        int width, height;
        const char* format;
        const char* message;
    };
    // The limit lies between two neighbouring even widths. 1073741816 x 2 = 2147483632 is a
    // multiple of 16 and fits 2^31-1; 1073741818 x 2 = 2147483636, and the expected message gives
    // 2147483648, the next multiple of 16, which is one too many.
    const Case cases[] = {
        {2147483647, 2, "yuv420p", "frame width 2147483647 is too large: its packed lines of 4294967296 bytes"},
        {2147483647, 2147483647, "yuv422p", "frame width 2147483647 is too large"},
        {2147483647, 2, "yuyv422", "width 2147483647 is odd: packed yuyv422 needs an even width"},
        {1073741818, 1, "uyvy422", "frame width 1073741818 is too large: its packed lines of 2147483648 bytes"},
        {1073741816, 1, "yuyv422", ""},
        {2, 2147483647, "yuv420p", "frame size 2x2147483647 exceeds the library's limit"},
    };
    for (const Case& c : cases) {
        StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), "bypass");
        options.raw = true;
        options.format = FindRawFormat(c.format);
        options.width = c.width;
        options.height = c.height;
        ::unlink(dir.File("out.yuv").c_str());
        const RunResult run = RunWith(options);
        const std::string where = std::to_string(c.width) + "x" + std::to_string(c.height) + " " + c.format;
        // An empty message marks the row whose size is accepted; it still fails, but later and for
        // the length of the input.
        if (*c.message == '\0') {
            // The longest line that fits: the size is taken, the 64 bytes are not a frame of it.
            EXPECT_NE(std::string::npos, run.log.find("1073741816x1 yuyv422 frames of 2147483632 bytes")) << run.log;
            continue;
        }
        EXPECT_EQ(kExitFailure, run.status) << where;
        // The 13 is the length of "deinterlace: ". The message has to stand at the very start of
        // the log, and rows may give just its beginning.
        EXPECT_EQ("deinterlace: " + std::string(c.message), run.log.substr(0, 13 + std::strlen(c.message))) << where;
        EXPECT_EQ(1, std::count(run.log.begin(), run.log.end(), '\n')) << run.log;
        // The file was unlinked before the run, so its presence now means that the run created it.
        EXPECT_NE(0, ::access(dir.File("out.yuv").c_str(), F_OK)) << "an output was created: " << where;
    }
}

// At field rate the frame rate doubles in lowest terms; a rate whose double does not fit
// the header's numbers is refused before anything is written, and every header written
// is read back.
TEST(Stream, FieldRateHeadersAreReadBack) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 2);
    struct Case {
        const char* rate;
        const char* doubled;  // null: refused
    };
    // The edges of 32 bits: 4294967295:1 doubles to 8589934590, which does not fit. With a
    // denominator of 2 the factor cancels and the numerator stays 4294967295. 2147483647 doubles
    // to 4294967294, the largest even value that fits.
    const Case cases[] = {
        {"F4294967295:1", nullptr},
        {"F4294967295:2", "F4294967295:1"},
        {"F2147483647:1", "F4294967294:1"},
        {"F30000:1001", "F60000:1001"},
    };
    for (const Case& c : cases) {
        const std::string header = "YUV4MPEG2 W64 H48 " + std::string(c.rate) + " It C422";
        WriteFile(dir.File("in.y4m"), Y4mStream(header, clip, kWidth, kHeight));
        WriteFile(dir.File("out.y4m"), "old output");
        StreamOptions options = Options(dir.File("in.y4m"), dir.File("out.y4m"), "line");
        options.fieldRate = true;
        const RunResult run = RunWith(options);
        if (c.doubled == nullptr) {
            EXPECT_EQ(kExitFailure, run.status) << c.rate;
            // The log must be exactly this line, so neither statistics nor a second message may
            // follow a refusal.
            EXPECT_EQ("deinterlace: the frame rate '" + std::string(c.rate) +
                          "' times 2 is 8589934590:1 in lowest terms, which does not fit a stream header's 32-bit "
                          "numbers\n",
                      run.log);
            EXPECT_EQ("old output", ReadFile(dir.File("out.y4m")));
            continue;
        }
        ASSERT_EQ(kExitOk, run.status) << run.log;
        const std::string out = ReadFile(dir.File("out.y4m"));
        EXPECT_EQ("YUV4MPEG2 W64 H48 " + std::string(c.doubled) + " Ip C422\n", out.substr(0, out.find('\n') + 1));
        // The output goes through again, at field rate too.
        ::rename(dir.File("out.y4m").c_str(), dir.File("again.y4m").c_str());
        // The renamed file is the input now, because a run refuses an output that is its input.
        // The first pass at frame rate shows that the header just written can be parsed.
        StreamOptions again = Options(dir.File("again.y4m"), dir.File("out.y4m"), "bypass");
        EXPECT_EQ(kExitOk, RunWith(again).status) << c.rate;
        again.fieldRate = true;
        const RunResult twice = RunWith(again);
        // A doubled rate starting with 4 is one of the two near 2^32, and doubling it again cannot
        // fit. 60000:1001 becomes 120000:1001 and goes through.
        EXPECT_EQ(c.doubled[1] == '4' ? kExitFailure : kExitOk, twice.status) << c.rate << ": " << twice.log;
    }
}

TEST(Stream, RawInputThatIsNotWholeFramesIsRefusedBeforeWriting) {
    TempDir dir;
    // Three frames of 6144 bytes, 18432 in all, the figure the messages quote.
    const std::string frames = RawStream(MakeClip(kWidth, kHeight, 3));
    struct Case {
        std::string bytes;
        int width, height;
        const char* format;
        const char* message;
    };
    // 18432 is 3.6 frames of 64x40 at 5120 bytes, and a little over 4 frames of 64x46 4:2:0 at
    // 2944 + 2 x 736 = 4416. The last input is 35 bytes, no multiple of the 4 bytes of a 2x1 frame
    // either, yet the message must name the stream and not the length.
    const Case cases[] = {
        // A wrong size that does not divide the input.
        {frames, 64, 40, "yuyv422", "the input's 18432 bytes are not a whole number of 64x40 yuyv422 frames of "
                                    "5120 bytes: check --size and --format"},
        {frames + "x", kWidth, kHeight, "uyvy422", "the input's 18433 bytes are not a whole number of 64x48 uyvy422"},
        {frames, 64, 46, "yuv420p", "18432 bytes are not a whole number of 64x46 yuv420p frames of 4416 bytes"},
        // A YUV4MPEG2 stream, however small its frames.
        {"YUV4MPEG2 W2 H2 C422\nFRAME\n12345678", 2, 1, "yuyv422", "the input is a YUV4MPEG2 stream: leave out --size"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.yuv"), c.bytes);
        ::unlink(dir.File("out.yuv").c_str());
        StreamOptions options = Options(dir.File("in.yuv"), dir.File("out.yuv"), "bypass");
        options.raw = true;
        options.format = FindRawFormat(c.format);
        options.width = c.width;
        options.height = c.height;
        const RunResult run = RunWith(options);
        EXPECT_EQ(kExitFailure, run.status) << c.message;
        EXPECT_NE(std::string::npos, run.log.find(c.message)) << run.log;
        EXPECT_NE(0, ::access(dir.File("out.yuv").c_str(), F_OK)) << "an output was created: " << c.message;
    }
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
// GCC announces its sanitizers through these macros and Clang through __has_feature. The latter is
// tested in a nested #if, since a preprocessor without it could not parse the call on the same
// line as the check for it.
constexpr bool kSanitized = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif
#else
constexpr bool kSanitized = false;
#endif

// What a run in a child process leaves behind. The status can also be 98 or 99, used by the code
// in the child when its own preparation fails, so that this is not mistaken for a result of
// RunStream.
struct ChildRun {
    int status;       // exit status, or 128 + signal
    long peakKib;     // the child's peak resident memory
    std::string log;
};

// Runs the command's stream in a child process, after `prepare` (limits, signals), so
// that its peak memory can be measured and its limits do not touch the test.
template <typename Prepare>
ChildRun RunInChild(const StreamOptions& options, const TempDir& dir, Prepare prepare) {
    const std::string logPath = dir.File("child.log");
    // Empties the stdio buffers before the fork. The child would otherwise hold a copy of pending
    // test output, and a flush there would print it a second time.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        // Runs after the fork, so limits and signal settings made here end with the child.
        prepare();
        FILE* log = std::fopen(logPath.c_str(), "w");
        const int status = log ? RunStream(options, log) : 99;
        // _exit does not flush stdio, so the log must be closed first or its text would be lost.
        // Leaving by _exit also keeps the child from returning into the test, where it would go on
        // with the checks and remove the directory.
        if (log) std::fclose(log);
        ::_exit(status);
    }
    int status = 0;
    // wait4 reports the usage of this one child. getrusage for children would give the largest
    // peak of all those waited for so far, and an earlier large run would hide a later one.
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    // The log is read after the wait, when the child has closed it. On Linux ru_maxrss is in KiB.
    return {WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status), usage.ru_maxrss, ReadFile(logPath)};
}

// A stream header claiming 2 GiB frames costs memory only for the bytes that come:
// nothing is allocated or zero-filled for frames that never arrive.
TEST(Stream, HugeHeaderCostsOnlyWhatArrives) {
    TempDir dir;
    // A run that fails on opening its input shows what a child costs by itself, including the
    // memory it shares with the test process after the fork. Subtracting it leaves what the stream
    // costs.
    const long baseline = RunInChild(Options("/nonexistent", dir.File("x"), "bypass"), dir, [] {}).peakKib;
    // 32768 x 32766 x 2 = 2147352576 bytes per frame, just below 2^31, so the size passes the
    // library's limit and is not refused for that reason.
    const std::string header = "YUV4MPEG2 W32768 H32766 C422";
    struct Case {
        std::string bytes;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {header + "\n", kExitOk, "0 frames 32768x32766"},
        {header + "\nFRAME\n" + std::string(1 << 20, 'x'), kExitFailure, "frame 1 is truncated: 1048576 of 2147352576"},
    };
    for (const Case& c : cases) {
        WriteFile(dir.File("in.y4m"), c.bytes);
        const ChildRun run = RunInChild(Options(dir.File("in.y4m"), dir.File("out.y4m"), "bypass"), dir, [] {});
        EXPECT_EQ(c.status, run.status) << run.log;
        EXPECT_NE(std::string::npos, run.log.find(c.message)) << run.log;
        // The bound is 32 MiB, in KiB: room for the 1 MiB that arrives in the second case and for
        // buffers, but a small part of one claimed frame.
        EXPECT_LT(run.peakKib - baseline, 32 * 1024) << run.log;
    }
    // Still the output of the first case, a header without frames. The second run failed inside
    // frame 1 and so left the file as it was.
    EXPECT_EQ("YUV4MPEG2 W32768 H32766 C422 Ip\n", ReadFile(dir.File("out.y4m")));
}

TEST(Stream, OutOfMemoryIsReportedAndLeavesTheOutput) {
    if (kSanitized) GTEST_SKIP() << "address space limits do not mix with sanitizer runtimes";
    TempDir dir;
    const int width = 4096, height = 2048;  // 16 MiB frames
    std::string bytes = "YUV4MPEG2 W4096 H2048 C422\nFRAME\n";
    bytes.append(2 * static_cast<size_t>(width) * height, '\x80');
    WriteFile(dir.File("in.y4m"), bytes);
    WriteFile(dir.File("out.y4m"), "old output");
    // The limit is set inside the child, since a lowered address space limit in the test process
    // would affect all the tests after it.
    const ChildRun run = RunInChild(Options(dir.File("in.y4m"), dir.File("out.y4m"), "line"), dir, [] {
        // Room for the frame as read, not for the buffers the library is handed.
        long pages = 0;
        // The first number in statm is the total size of the process in pages. It is the right
        // base for RLIMIT_AS, which limits address space and not resident memory.
        FILE* statm = std::fopen("/proc/self/statm", "r");
        if (statm == nullptr || std::fscanf(statm, "%ld", &pages) != 1) ::_exit(98);
        std::fclose(statm);
        // 40 MiB above the present size: one frame of 16 MiB fits, but together with two more
        // buffers of 16 MiB it would be 48. A change of the frame size has to keep the limit
        // between those two points.
        const rlim_t limit = static_cast<rlim_t>(pages) * ::sysconf(_SC_PAGESIZE) + (40 << 20);
        const struct rlimit space = {limit, limit};
        ::setrlimit(RLIMIT_AS, &space);
    });
    EXPECT_EQ(kExitFailure, run.status) << run.log;
    EXPECT_EQ("deinterlace: out of memory for the 2 frame buffers of 16777216 bytes (4096x2048 frames)\n", run.log);
    EXPECT_EQ("old output", ReadFile(dir.File("out.y4m")));
}

// A full disk and a file size limit read alike, with the count of frames written whole.
TEST(Stream, WriteFailuresCountTheFramesWritten) {
    TempDir dir;
    const std::vector<Frame> clip = MakeClip(kWidth, kHeight, 5);
    const std::string header = "YUV4MPEG2 W64 H48 C422";
    WriteFile(dir.File("in.y4m"), Y4mStream(header, clip, kWidth, kHeight));
    // Linux's /dev/full opens normally and fails each write with ENOSPC, so the error comes up
    // while writing and not on opening.
    RunResult run = RunWith(Options(dir.File("in.y4m"), "/dev/full", "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_EQ("deinterlace: cannot write output '/dev/full': No space left on device; no frame was written\n",
              run.log);

    const size_t headerBytes = header.size() + 4;  // " Ip\n"
    // Six bytes for "FRAME" and its newline, then the picture: 6150. The header is 22 + 4 = 26
    // bytes, so the limit below is 26 + 12300 + 100 = 12426.
    const size_t frameBytes = 6 + 2 * kWidth * kHeight;
    const ChildRun limited = RunInChild(Options(dir.File("in.y4m"), dir.File("out.y4m"), "line"), dir, [&] {
        // Crossing the file size limit raises SIGXFSZ, which ends the process by default. Ignored,
        // the write fails with EFBIG instead and the program can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Lies 100 bytes into the third frame, so two frames are whole and the message must count
        // two.
        const rlim_t limit = headerBytes + 2 * frameBytes + 100;
        const struct rlimit size = {limit, limit};
        ::setrlimit(RLIMIT_FSIZE, &size);
    });
    EXPECT_EQ(kExitFailure, limited.status) << limited.log;
    EXPECT_EQ("deinterlace: cannot write output '" + dir.File("out.y4m") +
                  "': File too large; the 2 frames before it were written\n",
              limited.log);
    struct stat out {};
    ASSERT_EQ(0, ::stat(dir.File("out.y4m").c_str(), &out));
    // The frame cut short by the limit is partly there; the two before it are whole.
    EXPECT_EQ(static_cast<off_t>(headerBytes + 2 * frameBytes + 100), out.st_size);
}

TEST(Stream, UnreadableInputAndClosedStandardStreamsAreNamed) {
    TempDir dir;
    // A directory can be opened for reading on Linux and fails at the first read, so this reaches
    // the read error and not the one for opening.
    RunResult run = RunWith(Options(dir.path(), dir.File("out.y4m"), "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_EQ("deinterlace: cannot read input '" + dir.path() + "': Is a directory\n", run.log);

    StreamOptions options = Options("-", dir.File("out.y4m"), "line");
    // The fact is handed over as an option, so the test need not close its own standard input. "-"
    // names the standard stream, and its being closed counts as a usage error and not as a failed
    // run.
    options.stdinClosed = true;
    run = RunWith(options);
    EXPECT_EQ(kExitUsage, run.status);
    EXPECT_NE(std::string::npos, run.log.find("standard input is closed")) << run.log;

    WriteFile(dir.File("in.y4m"), Y4mStream("YUV4MPEG2 W64 H48 C422", MakeClip(kWidth, kHeight, 1), kWidth, kHeight));
    options = Options(dir.File("in.y4m"), "-", "line");
    options.stdoutClosed = true;
    run = RunWith(options);
    EXPECT_EQ(kExitUsage, run.status);
    EXPECT_NE(std::string::npos, run.log.find("standard output is closed")) << run.log;
}

TEST(Stream, NeverOverwritesItsInput) {
    TempDir dir;
    const std::string bytes = Y4mStream("YUV4MPEG2 W64 H48 C422", MakeClip(kWidth, kHeight, 2), kWidth, kHeight);
    WriteFile(dir.File("in.y4m"), bytes);
    // A hard link has a different path but the same inode, and the symbolic link leads to the same
    // file. Comparing path names would miss both, and opening the output for writing would then
    // destroy the input.
    ASSERT_EQ(0, ::link(dir.File("in.y4m").c_str(), dir.File("hard.y4m").c_str()));
    ASSERT_EQ(0, ::symlink(dir.File("in.y4m").c_str(), dir.File("soft.y4m").c_str()));
    for (const char* output : {"in.y4m", "hard.y4m", "soft.y4m"}) {
        const RunResult run = RunWith(Options(dir.File("in.y4m"), dir.File(output), "line"));
        EXPECT_EQ(kExitUsage, run.status) << output;
        EXPECT_NE(std::string::npos, run.log.find("is the input: refusing to overwrite it")) << run.log;
        // Checked after each attempt, because a refusal that came after the output was opened
        // would already have emptied the file.
        EXPECT_EQ(bytes, ReadFile(dir.File("in.y4m"))) << output;
    }
}

TEST(Stream, MissingInputAndUnwritableOutputAreReported) {
    TempDir dir;
    RunResult run = RunWith(Options(dir.File("missing.y4m"), dir.File("out.y4m"), "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_NE(std::string::npos, run.log.find("cannot open input")) << run.log;
    WriteFile(dir.File("in.y4m"), Y4mStream("YUV4MPEG2 W64 H48 C422", MakeClip(kWidth, kHeight, 1), kWidth, kHeight));
    // The parent directories do not exist, so opening the output fails even for a user whom file
    // permissions do not stop. The input is valid here, so the error must be about the output.
    run = RunWith(Options(dir.File("in.y4m"), dir.File("no/such/dir/out.y4m"), "line"));
    EXPECT_EQ(kExitFailure, run.status);
    EXPECT_NE(std::string::npos, run.log.find("cannot open output")) << run.log;
}

}  // namespace
}  // namespace dtool
