#include "progress.h"

#include <algorithm>

namespace dtool {

namespace {
constexpr int kBarWidth = 40;
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
}  // namespace

ProgressBar::ProgressBar(FILE* out, int64_t total, bool enabled)
    : out_(out), total_(total), enabled_(enabled && total > 0) {}

void ProgressBar::Update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kRedrawInterval && done < total_) return;
    last_ = now;
    Draw(done);
}

void ProgressBar::Draw(int64_t done) {
    // The count from the input's size is an estimate: frame lines may carry parameters.
    const int64_t shown = std::min(done, total_);
    const int filled = static_cast<int>(shown * kBarWidth / total_);
    char bar[kBarWidth + 1];
    for (int i = 0; i < kBarWidth; ++i) bar[i] = i < filled ? '#' : '.';
    bar[kBarWidth] = '\0';
    std::fprintf(out_, "\r[%s] %3d%% %lld/%lld frames", bar, static_cast<int>(shown * 100 / total_),
                 static_cast<long long>(done), static_cast<long long>(total_));
    std::fflush(out_);
    drawn_ = true;
}

void ProgressBar::Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace dtool
