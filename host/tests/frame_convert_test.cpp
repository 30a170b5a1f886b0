// SPDX-License-Identifier: MIT
// The host-side conversions: byte layouts, exact round trips at every size and stride,
// and 4:2:0 fields kept apart.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "VideoProcessor.h"
#include "frame_convert.h"

namespace vpconvert {
namespace {

const char* Name(Format f) {
    static const char* const kNames[] = {"YUYV", "UYVY", "I420", "YV12", "NV12", "Y42B"};
    return kNames[static_cast<int>(f)];
}

// An image with its own storage: each plane's rows `padding` bytes longer than needed,
// and, with `flipped`, stored bottom up behind a negative stride. Padding holds 0xAA.
struct OwnedImage {
    std::vector<uint8_t> bytes[3];
    std::vector<bool> used[3];  // the bytes that are samples
    Image image;

    OwnedImage(Format format, int width, int height, int padding, bool flipped) {
        image = {format, width, height, {nullptr, nullptr, nullptr}, {0, 0, 0}};
        const int cw = (width + 1) / 2;
        const int chromaRows = Is420(format) ? (height + 1) / 2 : height;
        int rowBytes[3] = {IsPacked(format) ? 2 * width : width, cw, cw};
        int rows[3] = {height, chromaRows, chromaRows};
        int planes = IsPacked(format) ? 1 : format == Format::kNv12 ? 2 : 3;
        if (format == Format::kNv12) rowBytes[1] = 2 * cw;
        for (int p = 0; p < planes; ++p) {
            const int stride = rowBytes[p] + padding + (p == 2 ? 3 : 0);  // U and V strides differ
            bytes[p].assign(static_cast<size_t>(stride) * rows[p], 0xAA);
            used[p].assign(bytes[p].size(), false);
            for (int r = 0; r < rows[p]; ++r) {
                for (int i = 0; i < rowBytes[p]; ++i) used[p][static_cast<size_t>(r) * stride + i] = true;
            }
            image.plane[p] = bytes[p].data() + (flipped ? static_cast<ptrdiff_t>(rows[p] - 1) * stride : 0);
            image.stride[p] = flipped ? -stride : stride;
        }
    }
    void Fill(std::mt19937& rng) {
        for (int p = 0; p < 3; ++p) {
            for (size_t i = 0; i < bytes[p].size(); ++i) {
                if (used[p][i]) bytes[p][i] = static_cast<uint8_t>(rng());
            }
        }
    }
    void ExpectPaddingUntouched(const std::string& where) const {
        for (int p = 0; p < 3; ++p) {
            for (size_t i = 0; i < bytes[p].size(); ++i) {
                if (!used[p][i]) {
                    ASSERT_EQ(0xAA, bytes[p][i]) << where << " plane " << p << " byte " << i;
                }
            }
        }
    }
};

bool SameSamples(const OwnedImage& a, const OwnedImage& b) {
    for (int p = 0; p < 3; ++p) {
        if (a.bytes[p] != b.bytes[p]) return false;
    }
    return true;
}

TEST(FrameConvert, PlacesEverySampleOfAPixelPairInEachLayout) {
    // 4x2: Y 1..8; U 11..14 and V 21..24 (4:2:2: two per row; 4:2:0: two, on one row).
    const std::vector<uint8_t> yuyv = {1, 11, 2, 21, 3, 12, 4, 22, 5, 13, 6, 23, 7, 14, 8, 24};
    const std::vector<uint8_t> uyvy = {11, 1, 21, 2, 12, 3, 22, 4, 13, 5, 23, 6, 14, 7, 24, 8};
    struct Case {
        Format format;
        std::vector<uint8_t> bytes;
        std::vector<uint8_t> packed;  // YUYV
    };
    const Case cases[] = {
        {Format::kYuyv, yuyv, yuyv},
        {Format::kUyvy, uyvy, yuyv},
        {Format::kY42b, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 13, 14, 21, 22, 23, 24}, yuyv},
        // A 4:2:0 frame of two lines: one chroma row, the top field's, for both lines.
        {Format::kI420, {1, 2, 3, 4, 5, 6, 7, 8, 11, 12, 21, 22},
         {1, 11, 2, 21, 3, 12, 4, 22, 5, 11, 6, 21, 7, 12, 8, 22}},
        {Format::kYv12, {1, 2, 3, 4, 5, 6, 7, 8, 21, 22, 11, 12},
         {1, 11, 2, 21, 3, 12, 4, 22, 5, 11, 6, 21, 7, 12, 8, 22}},
        {Format::kNv12, {1, 2, 3, 4, 5, 6, 7, 8, 11, 21, 12, 22},
         {1, 11, 2, 21, 3, 12, 4, 22, 5, 11, 6, 21, 7, 12, 8, 22}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = c.bytes;
        ASSERT_EQ(static_cast<int64_t>(bytes.size()), ContiguousBytes(c.format, 4, 2)) << Name(c.format);
        const Image image = ContiguousImage(c.format, 4, 2, bytes.data());
        std::vector<uint8_t> packed(16, 0);
        ASSERT_TRUE(ToPacked(image, ChromaSiting::kCentred, Scan::kFields, packed.data(), 8));
        EXPECT_EQ(c.packed, packed) << Name(c.format);
        std::vector<uint8_t> asUyvy(16, 0);
        ASSERT_TRUE(ToPacked(image, ChromaSiting::kCentred, Scan::kFields, asUyvy.data(), 8, Packing::kUyvy));
        for (size_t i = 0; i < 16; i += 2) {
            EXPECT_EQ(packed[i], asUyvy[i + 1]) << Name(c.format) << " byte " << i;
            EXPECT_EQ(packed[i + 1], asUyvy[i]) << Name(c.format) << " byte " << i;
        }
    }
}

// Every layout, both packings, odd and even sizes, padded and bottom-up strides: the
// 4:2:2 layouts come back exactly from the packed frame, and so does 4:2:0 read and
// written field by field. Padding is never written.
TEST(FrameConvert, RoundTripsExactlyAtEverySizeAndStride) {
    std::mt19937 rng(20270101);
    const Format formats[] = {Format::kYuyv, Format::kUyvy, Format::kI420, Format::kYv12, Format::kNv12, Format::kY42b};
    const int widths[] = {1, 2, 3, 6, 17, 34, 720};
    const int heights[] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 11, 576};
    for (const Format format : formats) {
        for (const int width : widths) {
            if (IsPacked(format) && width % 2 != 0) continue;
            for (const int height : heights) {
                if (width == 720 && height == 576 && format != Format::kI420) continue;
                for (const ChromaSiting siting : {ChromaSiting::kCentred, ChromaSiting::kCosited}) {
                    for (const Packing packing : {Packing::kYuyv, Packing::kUyvy}) {
                        const int padding = (width + height) % 3 * 5;
                        const bool flipped = (width + height) % 2 != 0;
                        const std::string where = std::string(Name(format)) + " " + std::to_string(width) + "x" +
                                                  std::to_string(height) + " siting " +
                                                  std::to_string(static_cast<int>(siting)) + " packing " +
                                                  std::to_string(static_cast<int>(packing));
                        OwnedImage in(format, width, height, padding, flipped);
                        in.Fill(rng);
                        const ptrdiff_t pitch = 2 * PackedWidth(width) + 8;
                        std::vector<uint8_t> packed(static_cast<size_t>(pitch) * height, 0xAA);
                        ASSERT_TRUE(ToPacked(in.image, siting, Scan::kFields, packed.data(), pitch, packing)) << where;
                        for (int y = 0; y < height; ++y) {
                            for (ptrdiff_t i = 2 * PackedWidth(width); i < pitch; ++i) {
                                ASSERT_EQ(0xAA, packed[y * pitch + i]) << where;
                            }
                        }
                        OwnedImage back(format, width, height, padding, flipped);
                        ASSERT_TRUE(FromPacked(packed.data(), pitch, packing, back.image, siting, Scan::kFields))
                            << where;
                        back.ExpectPaddingUntouched(where);
                        EXPECT_TRUE(SameSamples(in, back)) << where;
                    }
                }
            }
        }
    }
}

// The chroma of column 0 of a packed YUYV frame, U then V, line by line.
std::vector<int> ChromaColumn(const std::vector<uint8_t>& packed, ptrdiff_t pitch, int height, int k) {
    std::vector<int> column;
    for (int y = 0; y < height; ++y) column.push_back(packed[y * pitch + k]);
    return column;
}

// A 2x8 I420 frame: four chroma rows, 0 and 2 the top field's, 1 and 3 the bottom's.
TEST(FrameConvert, Interlaced420GoesUpFromEachFieldsOwnRows) {
    std::vector<uint8_t> bytes(16 + 4 + 4, 0);
    const uint8_t u[4] = {10, 91, 170, 250}, v[4] = {200, 100, 50, 0};
    std::copy(u, u + 4, bytes.begin() + 16);
    std::copy(v, v + 4, bytes.begin() + 20);
    struct Case {
        ChromaSiting siting;
        std::vector<int> u, v;
    };
    const Case cases[] = {
        // Each row on its home line (top: field line 2k, bottom: 2k+1); between them the
        // field's rows at 3/8 and 5/8 of the way, through the four taps over rows clamped
        // to the field's two: top line 1 (frame line 2) = (-9 x 10 + 49 x 10 + 30 x 170 -
        // 6 x 170 + 32) / 64 = 70; bottom line 0 (frame line 1) lies before the field's
        // first row and copies it; bottom line 2 (frame line 5) = (-6 x 91 + 30 x 91 + 49 x
        // 250 - 9 x 250 + 32) / 64 = 190; top line 3 (frame line 6) copies the last row.
        {ChromaSiting::kCentred, {10, 91, 70, 91, 170, 190, 170, 250}, {200, 100, 144, 100, 50, 38, 50, 0}},
        // On the field's own lines, and their rounded average between them.
        {ChromaSiting::kCosited, {10, 91, 90, 171, 170, 250, 170, 250}, {200, 100, 125, 50, 50, 0, 50, 0}},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> packed(8 * 4, 0xAA);
        ASSERT_TRUE(
            ToPacked(ContiguousImage(Format::kI420, 2, 8, bytes.data()), c.siting, Scan::kFields, packed.data(), 4));
        EXPECT_EQ(c.u, ChromaColumn(packed, 4, 8, 1));
        EXPECT_EQ(c.v, ChromaColumn(packed, 4, 8, 3));
    }
    // Inside a field all four taps count: 2x16, the top field's U rows 0, 64, 128, 192.
    // Top line 3 (frame line 6) = (-9 x 0 + 49 x 64 + 30 x 128 - 6 x 192 + 32) / 64 = 91;
    // between the last two rows, line 5 (frame line 10) = (-9 x 64 + 49 x 128 + 30 x 192
    // - 6 x 192 + 32) / 64 = 161.
    std::vector<uint8_t> tall(32 + 8 + 8, 128);
    const Image image = ContiguousImage(Format::kI420, 2, 16, tall.data());
    for (int k = 0; k < 4; ++k) image.plane[1][2 * k * image.stride[1]] = static_cast<uint8_t>(64 * k);
    std::vector<uint8_t> packed(16 * 4);
    ASSERT_TRUE(ToPacked(image, ChromaSiting::kCentred, Scan::kFields, packed.data(), 4));
    const std::vector<int> top = {0, 18, 64, 91, 128, 161, 192, 192};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(top[i], packed[2 * i * 4 + 1]) << "top field line " << i;
}

// Fields of different colours stay apart both ways; a frame woven from the fields of two
// frames that went up comes down to the first frame's top rows and the second's bottom
// rows, a deinterlaced frame to the rows of the field it kept; a progressive frame comes
// down through the average of each row's two lines.
TEST(FrameConvert, KeepsTheFieldsChromaApart) {
    std::mt19937 rng(7);
    for (const Format format : {Format::kI420, Format::kNv12}) {
        const int width = 18, height = 12;
        const int64_t size = ContiguousBytes(format, width, height);
        std::vector<uint8_t> a(size), b(size);
        for (uint8_t& x : a) x = static_cast<uint8_t>(rng());
        for (uint8_t& x : b) x = static_cast<uint8_t>(rng());
        const ptrdiff_t pitch = 2 * width;
        std::vector<uint8_t> pa(pitch * height), pb(pitch * height), woven(pitch * height);
        for (const ChromaSiting siting : {ChromaSiting::kCentred, ChromaSiting::kCosited}) {
            ASSERT_TRUE(ToPacked(ContiguousImage(format, width, height, a.data()), siting, Scan::kFields, pa.data(), pitch));
            ASSERT_TRUE(ToPacked(ContiguousImage(format, width, height, b.data()), siting, Scan::kFields, pb.data(), pitch));
            for (int y = 0; y < height; ++y) {
                std::copy_n((y % 2 == 0 ? pa : pb).begin() + y * pitch, pitch, woven.begin() + y * pitch);
            }
            std::vector<uint8_t> out(size);
            const Image image = ContiguousImage(format, width, height, out.data());
            const Image ia = ContiguousImage(format, width, height, a.data());
            const Image ib = ContiguousImage(format, width, height, b.data());
            const int chromaBytes = format == Format::kNv12 ? 2 * (width / 2) : width / 2;
            // Rows of parity `parity` of `image` are those of `from`.
            auto expectRows = [&](const Image& from, int parity, const char* what) {
                for (int j = parity; j < height / 2; j += 2) {
                    for (int p = 1; p <= (format == Format::kNv12 ? 1 : 2); ++p) {
                        for (int c = 0; c < chromaBytes; ++c) {
                            ASSERT_EQ(from.plane[p][j * from.stride[p] + c], image.plane[p][j * image.stride[p] + c])
                                << Name(format) << " " << what << " row " << j << " plane " << p;
                        }
                    }
                }
            };
            ASSERT_TRUE(FromPacked(woven.data(), pitch, Packing::kYuyv, image, siting, Scan::kFields));
            expectRows(ia, 0, "woven");
            expectRows(ib, 1, "woven");
            // A deinterlaced frame that kept a's top (b's bottom) field, the other field's
            // lines made up: the kept field's rows come back exactly.
            for (int y = 0; y < height; ++y) {
                for (int i = 0; i < pitch; ++i) woven[y * pitch + i] = static_cast<uint8_t>(rng());
                if (y % 2 == 0) std::copy_n(pa.begin() + y * pitch, pitch, woven.begin() + y * pitch);
            }
            ASSERT_TRUE(FromPacked(woven.data(), pitch, Packing::kYuyv, image, siting, Scan::kKeptTop));
            expectRows(ia, 0, "kept top");
            for (int y = 0; y < height; ++y) {
                if (y % 2 == 1) std::copy_n(pb.begin() + y * pitch, pitch, woven.begin() + y * pitch);
            }
            ASSERT_TRUE(FromPacked(woven.data(), pitch, Packing::kYuyv, image, siting, Scan::kKeptBottom));
            expectRows(ib, 1, "kept bottom");
        }
    }
    // Top field chroma 50 / 60, bottom 200 / 210: every line keeps its field's colour.
    std::vector<uint8_t> frame(4 * 8 + 2 * 2 * 4);
    const Image image = ContiguousImage(Format::kI420, 4, 8, frame.data());
    for (int j = 0; j < 4; ++j) {
        for (int c = 0; c < 2; ++c) {
            image.plane[1][j * image.stride[1] + c] = j % 2 == 0 ? 50 : 200;
            image.plane[2][j * image.stride[2] + c] = j % 2 == 0 ? 60 : 210;
        }
    }
    std::vector<uint8_t> packed(8 * 8);
    ASSERT_TRUE(ToPacked(image, ChromaSiting::kCentred, Scan::kFields, packed.data(), 8));
    for (int y = 0; y < 8; ++y) {
        for (int c = 0; c < 2; ++c) {
            EXPECT_EQ(y % 2 == 0 ? 50 : 200, packed[y * 8 + 4 * c + 1]) << "line " << y;
            EXPECT_EQ(y % 2 == 0 ? 60 : 210, packed[y * 8 + 4 * c + 3]) << "line " << y;
        }
    }
    // As a progressive frame, rows are the rounded averages of lines 2j and 2j+1.
    ASSERT_TRUE(FromPacked(packed.data(), 8, Packing::kYuyv, image, ChromaSiting::kCentred, Scan::kFrame));
    for (int j = 0; j < 4; ++j) {
        EXPECT_EQ(125, image.plane[1][j * image.stride[1]]);
        EXPECT_EQ(135, image.plane[2][j * image.stride[2]]);
    }
}

TEST(FrameConvert, EachOutputComesDownByTheFieldItKept) {
    const int32_t tff = DI_FIELD_ORDER_TOP_FIRST, bff = DI_FIELD_ORDER_BOTTOM_FIRST, own = DI_FIELD_ORDER_AS_MODE;
    const int32_t frame = DI_OUTPUT_RATE_FRAME, field = DI_OUTPUT_RATE_FIELD;
    struct Case {
        int32_t mode, order, rate;
        int call;
        Scan scan;
    };
    const Case cases[] = {
        {DI_MODE_BYPASS, bff, field, 1, Scan::kFields},
        {DI_MODE_WEAVE, tff, frame, 0, Scan::kFields},
        {DI_MODE_BLEND, tff, frame, 0, Scan::kFrame},
        {DI_MODE_PLANAR_ADAPTIVE, tff, frame, 0, Scan::kKeptTop},
        {DI_MODE_PLANAR_ADAPTIVE, bff, frame, 0, Scan::kKeptBottom},
        {DI_MODE_MOTION_COMPENSATED, tff, field, 1, Scan::kKeptBottom},
        {DI_MODE_MOTION_COMPENSATED, bff, field, 0, Scan::kKeptBottom},
        {DI_MODE_LINE_INTERPOLATE, bff, field, 1, Scan::kKeptTop},
        {DI_MODE_PIXEL_ADAPTIVE, own, frame, 0, Scan::kKeptBottom},  // its own field: the odd lines
        {DI_MODE_BLOCK_ADAPTIVE, own, frame, 0, Scan::kKeptTop},
        {DI_MODE_PIXEL_ADAPTIVE, own, field, 0, Scan::kKeptTop},  // at field rate the top field first
        {DI_MODE_PIXEL_ADAPTIVE, own, field, 1, Scan::kKeptBottom},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.scan, OutputScan(c.mode, c.order, c.rate, c.call))
            << std::hex << c.mode << " order " << c.order << " rate " << c.rate << " call " << c.call;
    }
}

TEST(FrameConvert, RefusesWhatItCannotHold) {
    std::vector<uint8_t> bytes(64, 7), packed(64, 0xAA);
    struct Case {
        Image image;
        const char* what;
    };
    const Case cases[] = {
        {{Format::kYuyv, 3, 2, {bytes.data()}, {8}}, "odd packed width"},
        {{Format::kUyvy, 0, 2, {bytes.data()}, {8}}, "no width"},
        {{Format::kI420, 4, 0, {bytes.data(), bytes.data(), bytes.data()}, {4, 2, 2}}, "no height"},
        {{Format::kI420, 4, 2, {bytes.data(), bytes.data(), nullptr}, {4, 2, 2}}, "missing plane"},
        {{Format::kNv12, 4, 2, {nullptr, bytes.data(), nullptr}, {4, 4, 0}}, "missing luma"},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(ToPacked(c.image, ChromaSiting::kCentred, Scan::kFields, packed.data(), 16)) << c.what;
        EXPECT_FALSE(FromPacked(packed.data(), 16, Packing::kYuyv, c.image, ChromaSiting::kCentred, Scan::kFrame))
            << c.what;
    }
    EXPECT_EQ(std::vector<uint8_t>(64, 0xAA), packed);
    EXPECT_EQ(std::vector<uint8_t>(64, 7), bytes);
    EXPECT_EQ(-1, ContiguousBytes(Format::kYuyv, 3, 2));
    EXPECT_EQ(-1, ContiguousBytes(Format::kI420, 2, -2));
    // 64-bit sizes for frames past 4 GB.
    EXPECT_EQ(int64_t{65536} * 65536 * 3 / 2, ContiguousBytes(Format::kNv12, 65536, 65536));
}

}  // namespace
}  // namespace vpconvert
