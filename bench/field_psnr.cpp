// SPDX-License-Identifier: MIT
// PSNR-Y of deinterlaced frames against the progressive pictures they stand for, for the
// field order measurement (field_order_psnr.sh). All files are raw packed 4:2:2
// (Y0 U Y1 V), width x height, frame after frame.
//
//   field_psnr W H progressive interlaced tff|bff run <mode> <order> <rate>
//       Runs the library on the interlaced frames (frame n made of pictures 2n and
//       2n + 1, the first field from picture 2n) in the given mode (hex value), field
//       order and output rate, each frame handed twice at field rate, and compares
//       every output with the picture at the time of the field it keeps.
//   field_psnr W H progressive interlaced tff|bff compare <output> <step>
//       Compares output j of another deinterlacer with picture j x step.
//
// Prints the PSNR of the mean squared luma error over the pictures 4 to 2N - 5 (the
// same set for every run, away from the ends of the clip), over whole frames and over the
// lines between the first two and the last two. Those four lines are where the modes
// copy lines of the other field (the last odd line, which has no even line below, the
// planar mode's line 1 and last two lines), so moving content scores there what a copy
// from another time scores.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "interface/VideoProcessor.h"

namespace {

using Frame = std::vector<uint8_t>;

[[noreturn]] void Die(const std::string& message) {
    std::fprintf(stderr, "field_psnr: %s\n", message.c_str());
    std::exit(1);
}

std::vector<Frame> ReadFrames(const char* path, size_t frameBytes) {
    std::FILE* f = std::fopen(path, "rb");
    if (f == nullptr) Die(std::string("cannot open ") + path);
    std::vector<Frame> frames;
    Frame frame(frameBytes);
    while (std::fread(frame.data(), 1, frameBytes, f) == frameBytes) frames.push_back(frame);
    std::fclose(f);
    return frames;
}

struct Score {
    double squaredError = 0;
    uint64_t samples = 0;

    double Psnr() const {
        const double mse = squaredError / static_cast<double>(samples);
        return mse == 0 ? 99.99 : 10 * std::log10(255.0 * 255.0 / mse);
    }
};

class Comparison {
public:
    Comparison(int height, std::vector<Frame> pictures) : height_(height), pictures_(std::move(pictures)) {}

    // Adds the luma error of `output` against picture `time`, when that picture is one of
    // the measured ones.
    void Add(const Frame& output, int64_t time) {
        const int64_t count = static_cast<int64_t>(pictures_.size());
        if (time < 4 || time > count - 5) return;
        const Frame& picture = pictures_[static_cast<size_t>(time)];
        const size_t lineBytes = output.size() / static_cast<size_t>(height_);
        for (int y = 0; y < height_; ++y) {
            const bool inner = y >= 2 && y < height_ - 2;
            for (size_t i = y * lineBytes; i < (y + 1) * lineBytes; i += 2) {
                const double d = static_cast<double>(output[i]) - picture[i];
                whole_.squaredError += d * d;
                if (inner) inner_.squaredError += d * d;
            }
            whole_.samples += lineBytes / 2;
            if (inner) inner_.samples += lineBytes / 2;
        }
        ++measured_;
    }

    // "whole inner pictures"
    void Print() const {
        if (measured_ == 0) Die("no output fell on a measured picture");
        std::printf("%.2f %.2f %d\n", whole_.Psnr(), inner_.Psnr(), measured_);
    }

private:
    int height_;
    std::vector<Frame> pictures_;
    Score whole_, inner_;
    int measured_ = 0;
};

int32_t Property(CPelkBaseVideoProcessor* p, int32_t id) {
    int32_t v = 0;
    if (p->GetProperty(id, &v) != DI_S_OK) Die("GetProperty refused");
    return v;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 8) {
        std::fprintf(stderr,
                     "usage: %s W H progressive interlaced tff|bff run <mode> <order> <rate>\n"
                     "       %s W H progressive interlaced tff|bff compare <output> <step>\n",
                     argv[0], argv[0]);
        return 2;
    }
    const int w = std::atoi(argv[1]), h = std::atoi(argv[2]);
    if (w <= 0 || h <= 0 || w % 2 != 0) Die("bad size");
    const size_t frameBytes = static_cast<size_t>(w) * h * 2, lineBytes = static_cast<size_t>(w) * 2;
    const bool bottomFirst = std::strcmp(argv[5], "bff") == 0;
    const std::vector<Frame> pictures = ReadFrames(argv[3], frameBytes);
    const std::vector<Frame> interlaced = ReadFrames(argv[4], frameBytes);
    if (interlaced.empty() || pictures.size() < 2 * interlaced.size()) Die("too few frames");

    // The first field of frame n must be picture 2n and the second picture 2n + 1, line for
    // line: the measurement's times rest on it.
    for (size_t n = 0; n < interlaced.size(); ++n) {
        for (int y = 0; y < h; ++y) {
            const int field = (y & 1) ^ (bottomFirst ? 1 : 0);  // 0: first field
            const Frame& picture = pictures[2 * n + static_cast<size_t>(field)];
            if (std::memcmp(&interlaced[n][y * lineBytes], &picture[y * lineBytes], lineBytes) != 0) {
                Die("interlaced frame " + std::to_string(n) + " line " + std::to_string(y) +
                    " is not from the picture of its field");
            }
        }
    }
    if (h < 8) Die("too few lines");
    Comparison comparison(h, pictures);

    if (std::strcmp(argv[6], "compare") == 0) {
        if (argc != 9) Die("compare needs <output> <step>");
        const std::vector<Frame> outputs = ReadFrames(argv[7], frameBytes);
        const int step = std::atoi(argv[8]);
        for (size_t j = 0; j < outputs.size(); ++j) comparison.Add(outputs[j], static_cast<int64_t>(j) * step);
        comparison.Print();
        return 0;
    }
    if (std::strcmp(argv[6], "run") != 0 || argc != 10) Die("run needs <mode> <order> <rate>");
    const int32_t mode = static_cast<int32_t>(std::strtoul(argv[7], nullptr, 16));
    const int32_t order = std::atoi(argv[8]), rate = std::atoi(argv[9]);

    CPelkBaseVideoProcessor* p = CreateVideoProcessor();
    if (p == nullptr) Die("no processor");
    p->SetFrameSize(w, h);
    if (p->SetProperty(DI_PROP_MODE, &mode) != DI_S_OK || p->SetProperty(DI_PROP_FIELD_ORDER, &order) != DI_S_OK ||
        p->SetProperty(DI_PROP_OUTPUT_RATE, &rate) != DI_S_OK) {
        Die("a setting was refused");
    }
    const int delay = Property(p, DI_PROP_DELAY);
    const int calls = rate == DI_OUTPUT_RATE_FIELD ? 2 : 1;
    // Which field each call keeps, 0 the first: at frame rate the first with an order set,
    // without one the mode's own (the top field, the bottom one for the pixel mode).
    const int modeField = mode == DI_MODE_PIXEL_ADAPTIVE ? 1 : 0;
    const int frameRateField = order == DI_FIELD_ORDER_AS_MODE ? modeField ^ (bottomFirst ? 1 : 0) : 0;
    Frame out(frameBytes);
    // FIELD_PSNR_OUTPUT names a file that receives every output, in time order.
    const char* dumpPath = std::getenv("FIELD_PSNR_OUTPUT");
    std::FILE* dump = dumpPath != nullptr ? std::fopen(dumpPath, "wb") : nullptr;
    // With a delay the output of a call shows the frame before, from the frame after the
    // first two on; the last frame comes once more to flush it.
    const size_t n = interlaced.size();
    for (size_t i = 0; i < n + static_cast<size_t>(delay); ++i) {
        const Frame& in = interlaced[i < n ? i : n - 1];
        for (int c = 0; c < calls; ++c) {
            if (p->ProcessFrame(in.data(), out.data(), static_cast<int>(lineBytes), static_cast<int>(lineBytes)) !=
                DI_S_OK) {
                Die("a frame was refused");
            }
            const int64_t shown = delay != 0 && i >= 2 ? static_cast<int64_t>(i) - 1 : static_cast<int64_t>(i);
            if (delay != 0 && i == 1) continue;  // frame 1 comes again, deinterlaced, with frame 2
            const int field = calls == 2 ? c : frameRateField;
            comparison.Add(out, 2 * shown + field);
            if (dump != nullptr) std::fwrite(out.data(), 1, out.size(), dump);
        }
    }
    if (dump != nullptr) std::fclose(dump);
    p->FreeBuffers();
    delete p;
    comparison.Print();
    return 0;
}
