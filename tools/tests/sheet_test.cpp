// SPDX-License-Identifier: MIT
// The contact sheet of a frame of one's own video: its size, its tiles against the
// command's own output for each mode, and its refusals.
#include <gtest/gtest.h>
#include <png.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "contact_sheet.h"
#include "demo.h"
#include "formats.h"
#include "modes.h"
#include "run.h"
#include "sheet.h"

namespace dtool {
namespace {

// Checks RunSheet end to end: a fixture writes two eight-frame YUV4MPEG2 clips to a temporary
// directory, RunSheet draws one frame of a clip as a PNG, and the PNG is read back and cut into
// tiles. The tiles are compared with frames that RunStream writes for the same input, then with
// those from a losslessly encoded copy. A last test covers bad inputs and outputs. The 96x64 size
// meets the width and height limits of every mode used here, and showing frame 5 leaves four
// frames before it for the modes that keep a history.
constexpr int kW = 96, kH = 64, kFrames = 8, kShown = 5;

class SheetTest : public ::testing::Test {
protected:
    // Both streams carry the same picture bytes and differ only in the header's interlacing tag
    // and the frame lines. The chroma is 4:2:2 in each, so converting from the packed frames loses
    // nothing.
    void SetUp() override {
        char pattern[] = "/tmp/deinterlace-sheet-XXXXXX";
        // mkdtemp fills in the X's of the writable array and returns a pointer to it, so the name
        // is copied into dir_ before the array goes out of scope.
        dir_ = mkdtemp(pattern);
        // The demo's moving clip, bottom field first, as YUV4MPEG2 4:2:2.
        // The same frames as a mixed stream whose field order turns before the frame shown.
        std::string stream = "YUV4MPEG2 W96 H64 F25:1 Ib C422\n", mixed = "YUV4MPEG2 W96 H64 F25:1 Im C422\n";
        std::vector<uint8_t> packed(2 * kW * kH), wire(static_cast<size_t>(WireFrameBytes(Planar422Format(), kW, kH)));
        for (int f = 0; f < kFrames; ++f) {
            RenderDemoFrame(f, kW, kH, packed.data(), 2 * kW);
            PackedToWire(Planar422Format(), packed.data(), 2 * kW, kW, kH, wire.data());
            stream += "FRAME\n" + std::string(wire.begin(), wire.end());
            // Here f counts from 0 while kShown counts from 1. Frames 0 and 1 are top field first,
            // 2 is progressive, and 3 onwards are bottom field first, so the frame shown (f = 4)
            // comes after the turn.
            mixed += (f < 2 ? "FRAME Itii\n" : f == 2 ? "FRAME I1pp\n" : "FRAME Ibii\n") +
                     std::string(wire.begin(), wire.end());
        }
        // The unnamed ofstream is destroyed at the end of the statement, which flushes and closes
        // the file before a test body opens it.
        std::ofstream(File("in.y4m"), std::ios::binary) << stream;
        std::ofstream(File("mixed.y4m"), std::ios::binary) << mixed;
    }
    // Runs after a failed ASSERT too, so the directory goes away whatever the outcome.
    void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
    std::string File(const std::string& name) const { return dir_ + "/" + name; }
    void ExpectCommandTiles(const std::string& input);

    std::string dir_;
};

// Rows are packed without padding: pixel (x, y) starts at byte (y * width + x) * 3.
struct Image {
    int width = 0, height = 0;
    std::vector<uint8_t> rgb;
};

bool ReadPng(const std::string& path, Image* image) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return false;
    // Set only after the header is read, since that call stores the file's own format here.
    // PNG_IMAGE_SIZE depends on it, so the buffer must be sized afterwards.
    png.format = PNG_FORMAT_RGB;
    image->width = static_cast<int>(png.width);
    image->height = static_cast<int>(png.height);
    image->rgb.resize(PNG_IMAGE_SIZE(png));
    // The row stride of 0 asks for rows with no gaps, as TileFrame's indexing expects. This call
    // also releases libpng's read state.
    return png_image_finish_read(&png, nullptr, image->rgb.data(), 0, nullptr) != 0;
}

// The frame of a tile on the sheet, as RGB rows.
std::vector<uint8_t> TileFrame(const Image& sheet, size_t headerLines, size_t tile) {
    int left = 0, top = 0;
    SheetTileOrigin(kW, kH, SheetCropSize(kW, kH), headerLines, tile, &left, &top);
    std::vector<uint8_t> frame;
    for (int y = 0; y < kH; ++y) {
        const uint8_t* row = &sheet.rgb[(static_cast<size_t>(top + y) * sheet.width + left) * 3];
        frame.insert(frame.end(), row, row + 3 * kW);
    }
    return frame;
}

// Output frame `index` (from 1) of the command run as usual, drawn as the sheet draws it.
std::vector<uint8_t> CommandFrame(const std::string& in, const std::string& out, const char* mode, bool fieldRate,
                                  int index) {
    StreamOptions options;
    options.input = in;
    options.output = out;
    options.mode = FindMode(mode);
    options.fieldRate = fieldRate;
    options.quiet = true;
    // EXPECT rather than ASSERT, because ASSERT needs a function that returns void.
    EXPECT_EQ(kExitOk, RunStream(options, stderr));
    std::ifstream file(out, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    const std::string stream = bytes.str();
    const size_t frameBytes = static_cast<size_t>(WireFrameBytes(Planar422Format(), kW, kH));
    // Skips the header line, the earlier frames and this frame's own marker. Output markers are
    // taken to be a bare "FRAME" and newline, 6 bytes; a 96x64 frame is 12288 bytes, so frame 5
    // starts 4 * 12294 + 6 = 49182 bytes after the header.
    const size_t at = stream.find('\n') + 1 + (index - 1) * (6 + frameBytes) + 6;
    EXPECT_LE(at + frameBytes, stream.size());
    std::vector<uint8_t> packed(PitchFor(kW) * kH);
    WireToPacked(Planar422Format(), reinterpret_cast<const uint8_t*>(stream.data()) + at, kW, kH, packed.data(),
                 PitchFor(kW));
    // Comparing in RGB puts both sides through the same drawing code, so a difference points to
    // the frame's content or its place on the sheet.
    Canvas canvas(kW, kH, 0);
    canvas.DrawFrame(packed.data(), PitchFor(kW), 0, 0, kW, kH, 1, 0, 0);
    return canvas.rgb;
}

// Each tile is the frame the command itself gives for that mode (both field-rate frames
// for the planar mode), the first tile the input; every mode's tile differs from the others.
// Also where the field order turns before the frame shown.
TEST_F(SheetTest, TilesAreTheCommandsOwnOutputsOfTheFrame) {
    // A failed ASSERT inside the helper returns from the helper only, so the second stream is
    // still checked.
    for (const char* input : {"in.y4m", "mixed.y4m"}) {
        ExpectCommandTiles(File(input));
    }
}

void SheetTest::ExpectCommandTiles(const std::string& input) {
    StreamOptions options;
    options.input = input;
    options.output = File("sheet.png");
    ASSERT_EQ(kExitOk, RunSheet(options, kShown, stderr));
    Image sheet;
    ASSERT_TRUE(ReadPng(File("sheet.png"), &sheet));
    struct Tile {
        const char* mode;
        bool fieldRate;
        int index;
    };
    // The order must be that of the sheet, as one index picks both the tile and the command's run.
    // At field rate each input frame gives two outputs, so input frame 5 becomes frames 9 and 10.
    const std::vector<Tile> tiles = {{"bypass", false, kShown}, {"line", false, kShown},   {"blend", false, kShown},
                                     {"block", false, kShown},  {"planar", false, kShown}, {"pixel", false, kShown},
                                     {"mc", false, kShown},     {"planar", true, 2 * kShown - 1},
                                     {"planar", true, 2 * kShown}};
    // The tiles' positions and the sheet's height depend on this count of text lines; the media
    // file test passes the same 4.
    constexpr size_t kHeaderLines = 4;
    int width = 0, height = 0;
    SheetSize(kW, kH, SheetCropSize(kW, kH), kHeaderLines, tiles.size(), &width, &height);
    EXPECT_EQ(width, sheet.width);
    EXPECT_EQ(height, sheet.height);
    std::vector<std::vector<uint8_t>> shown;
    for (size_t i = 0; i < tiles.size(); ++i) {
        shown.push_back(TileFrame(sheet, kHeaderLines, i));
        EXPECT_EQ(CommandFrame(input, File("out.y4m"), tiles[i].mode, tiles[i].fieldRate, tiles[i].index),
                  shown.back())
            << input << ", tile " << i << ": " << tiles[i].mode;
    }
    // Guards against a sheet that repeats one mode's picture under several names: of the 36 pairs,
    // 35 must differ.
    for (size_t a = 0; a < shown.size(); ++a) {
        for (size_t b = a + 1; b < shown.size(); ++b) {
            // The planar mode's first field at field rate is its frame-rate output.
            if (a == 4 && b == 7) continue;
            EXPECT_NE(shown[a], shown[b]) << tiles[a].mode << " and " << tiles[b].mode << (tiles[b].fieldRate ? " x2" : "");
        }
    }
}

// A media file's frame, decoded by FFmpeg's libraries, gives the tiles its frames give
// through YUV4MPEG2 (a lossless file of the same frames).
TEST_F(SheetTest, MediaFileGivesTheTilesOfItsFrames) {
    const std::string make = "ffmpeg -nostdin -v error -y -i '" + File("in.y4m") + "' -c:v ffv1 '" + File("in.mkv") + "'";
    if (std::system(make.c_str()) != 0) {
        // With CI set in the environment a missing or failing ffmpeg is an error, so the test
        // cannot drop out unnoticed there.
        if (std::getenv("CI") != nullptr) FAIL() << "ffmpeg could not make the media file";
        GTEST_SKIP() << "ffmpeg is not installed (scripts/setup.sh installs it)";
    }
    std::vector<std::vector<uint8_t>> tiles[2];
    const std::string inputs[2] = {File("in.y4m"), File("in.mkv")};
    for (int i = 0; i < 2; ++i) {
        StreamOptions options;
        options.input = inputs[i];
        options.output = File("sheet.png");
        // Given explicitly for both inputs, so the comparison does not rest on how each container
        // states its field order.
        options.fieldOrder = FieldOrder::kBottomFirst;
        options.quiet = true;
        ASSERT_EQ(kExitOk, RunSheet(options, kShown, stderr)) << inputs[i];
        Image sheet;
        ASSERT_TRUE(ReadPng(File("sheet.png"), &sheet));
        for (size_t tile = 0; tile < 9; ++tile) tiles[i].push_back(TileFrame(sheet, 4, tile));
    }
    for (size_t tile = 0; tile < 9; ++tile) EXPECT_EQ(tiles[0][tile], tiles[1][tile]) << "tile " << tile;
}

TEST_F(SheetTest, RefusalsAreOneLineAndWriteNothing) {
    struct Case {
        std::string input, output;
        int64_t frame;
        int status;
        std::string message;
    };
    // Neither file holds video, but they fail in different readers: the first with the YUV4MPEG2
    // parser's message, the second with the one from FFmpeg's libraries.
    std::ofstream(File("text.y4m")) << "not a stream\n";
    std::ofstream(File("clip.mkv")) << "a media file\n";
    const Case cases[] = {
        {File("in.y4m"), File("sheet.png"), kFrames + 1, kExitFailure, "the input has 8 frames: there is no frame 9"},
        {File("text.y4m"), File("sheet.png"), 1, kExitFailure, "not a YUV4MPEG2 stream"},
        {File("clip.mkv"), File("sheet.png"), 4, kExitFailure,
         "'" + File("clip.mkv") + "': cannot open the input: Invalid data found when processing input"},
        {File("none.y4m"), File("sheet.png"), 1, kExitFailure, "cannot open input"},
        {File("in.y4m"), File("no/such/dir/sheet.png"), 1, kExitFailure, "cannot write"},
        {File("in.y4m"), File("in.y4m"), 1, kExitUsage, "is the input: refusing to overwrite it"},
        {File("in.y4m"), "-", 1, kExitUsage, "--sheet writes a PNG file: name it as OUTPUT"},
    };
    for (const Case& c : cases) {
        StreamOptions options;
        options.input = c.input;
        options.output = c.output;
        FILE* log = std::tmpfile();
        EXPECT_EQ(c.status, RunSheet(options, c.frame, log)) << c.message;
        // RunSheet leaves the position at the end of what it wrote, so the log is rewound before
        // it is read back.
        std::rewind(log);
        char text[1024] = {};
        const size_t got = std::fread(text, 1, sizeof(text) - 1, log);
        std::fclose(log);
        const std::string message(text, got);
        EXPECT_NE(std::string::npos, message.find(c.message)) << message;
        EXPECT_EQ(1, std::count(message.begin(), message.end(), '\n')) << message;
        // Where the output is the input itself, the file exists from SetUp on, so its absence
        // cannot be asked for.
        if (c.output != File("in.y4m")) {
            EXPECT_NE(0, access(c.output.c_str(), F_OK)) << c.output;
        }
    }
}

}  // namespace
}  // namespace dtool
