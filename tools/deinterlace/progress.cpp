// SPDX-License-Identifier: MIT
#include "progress.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>

namespace dtool {

namespace {
constexpr auto kRedrawInterval = std::chrono::milliseconds(100);
constexpr int kDefaultColumns = 80;
constexpr int kMinBar = 10;  // narrower than this, the bar is left out
}  // namespace

Progress::Progress(FILE* out, int64_t total, bool enabled, bool eta)
    : out_(out),
      total_(std::max<int64_t>(total, 0)),
      enabled_(enabled),
      eta_(eta),
      start_(std::chrono::steady_clock::now()) {}

int Progress::Columns() const {
    winsize size{};
    if (::ioctl(::fileno(out_), TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return kDefaultColumns;
}

std::string Progress::Line(int64_t done, int64_t total, double seconds, int columns, bool eta) {
    // The last column stays free: a character there would wrap the line on many terminals.
    const size_t width = static_cast<size_t>(std::max(columns - 1, 1));
    char text[128];
    const long long elapsed = static_cast<long long>(seconds);
    if (total > 0) {
        // The count from the input's size is an estimate: frame lines may carry parameters.
        const int64_t shown = std::min(done, total);
        std::snprintf(text, sizeof(text), " %3d%% %lld/%lld frames", static_cast<int>(shown * 100 / total),
                      static_cast<long long>(done), static_cast<long long>(total));
        std::string line = text;
        if (eta && done > 0 && done < total) {
            const long long left = static_cast<long long>(seconds * static_cast<double>(total - done) / done + 0.5);
            std::snprintf(text, sizeof(text), ", ETA %lld:%02lld", left / 60, left % 60);
            line += text;
        }
        if (width >= line.size() + 2 + kMinBar) {
            const size_t bar = width - line.size() - 2;
            const size_t filled = static_cast<size_t>(shown * static_cast<int64_t>(bar) / total);
            std::string drawn(bar + 2, '.');
            drawn.front() = '[';
            drawn.back() = ']';
            drawn.replace(1, filled, filled, '#');
            line.insert(0, drawn);
        } else {
            line.erase(0, 1);
        }
        return line.substr(0, width);
    }
    const double fps = seconds > 0 ? done / seconds : 0;
    std::snprintf(text, sizeof(text), "%lld frame%s, %.1f fps, %lld:%02lld elapsed", static_cast<long long>(done),
                  done == 1 ? "" : "s", fps, elapsed / 60, elapsed % 60);
    return std::string(text).substr(0, width);
}

void Progress::Update(int64_t done) {
    if (!enabled_) return;
    const auto now = std::chrono::steady_clock::now();
    if (drawn_ && now - last_ < kRedrawInterval && (total_ == 0 || done < total_)) return;
    last_ = now;
    const double seconds = std::chrono::duration<double>(now - start_).count();
    // Back to the line's start, the new text, then the rest of the old line erased.
    std::fprintf(out_, "\r%s\033[K", Line(done, total_, seconds, Columns(), eta_).c_str());
    std::fflush(out_);
    drawn_ = true;
}

void Progress::Clear() {
    if (!drawn_) return;
    std::fputs("\r\033[K", out_);
    std::fflush(out_);
    drawn_ = false;
}

}  // namespace dtool
