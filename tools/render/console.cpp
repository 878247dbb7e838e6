/*
 * Serialises every line the tool prints through one mutex and keeps a single progress line on
 * stderr that is redrawn in place. Each message goes through emit, which erases the progress line
 * if it is showing, writes the message with a newline, and redraws the bar so that it stays below
 * the latest text. progress records the counts and throttles redraws, drawLine builds the bar,
 * rate and time left from the first reported count on, and endProgress erases the bar. clearLine,
 * drawLine and emit expect the caller to hold the mutex.
 */
#include "console.h"

#include <cstdio>
#include <unistd.h>

namespace qxrender {
namespace {

// Rounds to whole seconds and adds an hours field only from an hour on: 59.6 s rounds to 60 and
// prints "1:00", and 3725 s prints "1:02:05".
std::string clock(double seconds) {
    const long s = static_cast<long>(seconds + 0.5);
    char text[32];
    if (s >= 3600) {
        std::snprintf(text, sizeof text, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
    } else {
        std::snprintf(text, sizeof text, "%ld:%02ld", s / 60, s % 60);
    }
    return text;
}

} // namespace

// Whether stderr is a terminal is checked once, here; when it is redirected, progress never draws.
Console::Console(bool quiet) : quiet_(quiet), terminal_(::isatty(STDERR_FILENO) == 1) {}

void Console::note(const std::string& line) {
    if (quiet_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    emit(stdout, line);
}

void Console::warning(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    emit(stderr, "panefill-render: warning: " + line);
}

void Console::error(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    emit(stderr, "panefill-render: " + line);
}

void Console::moduleLog(const std::string& line) {
    std::lock_guard<std::mutex> lock(mutex_);
    emit(stderr, "module: " + line);
}

void Console::emit(FILE* stream, const std::string& line) {
    // Taken before clearLine resets drawn_, so that the bar is drawn again only if it was showing
    // before the message.
    const bool redraw = drawn_;
    clearLine();
    std::fputs(line.c_str(), stream);
    // Adds a newline unless the line already ends in one, so an empty line still prints as a blank
    // line.
    if (line.empty() || line.back() != '\n') std::fputc('\n', stream);
    std::fflush(stream);
    if (redraw) drawLine();
}

void Console::progress(int done, int total) {
    if (quiet_ || !terminal_) return;
    std::lock_guard<std::mutex> lock(mutex_);
    const auto now = std::chrono::steady_clock::now();
    // firstDone_ of -1 means no report yet. The first call fixes the start of the clock and the
    // count that the rate is measured from, so frames already done at that report do not inflate
    // the fps.
    if (firstDone_ < 0) {
        start_ = now;
        firstDone_ = done;
    }
    done_ = done;
    total_ = total;
    // The counts are stored even when the redraw is skipped, so the next redraw shows them. The
    // frame with done equal to total is always drawn, so the final count never waits out the 100
    // ms.
    if (drawn_ && now - lastDraw_ < std::chrono::milliseconds(100) && done != total) return;
    lastDraw_ = now;
    drawLine();
}

void Console::endProgress() {
    std::lock_guard<std::mutex> lock(mutex_);
    clearLine();
}

void Console::clearLine() {
    if (!drawn_) return;
    // A carriage return followed by erase-to-end-of-line wipes the bar without moving to a new
    // line.
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
    drawn_ = false;
}

void Console::drawLine() {
    const double elapsed =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    // Counted from the first report on, once long enough to mean something.
    const double fps = elapsed > 0.2 ? (done_ - firstDone_) / elapsed : 0;
    std::string line;
    if (total_ > 0) {
        constexpr int kBar = 28;
        // The product is taken in long before dividing. For example, 7 of 20 frames fills 28*7/20
        // = 9 cells and leaves 19 dashes.
        const int filled = static_cast<int>(static_cast<long>(kBar) * done_ / total_);
        line = "[" + std::string(filled, '#') + std::string(kBar - filled, '-') + "] ";
    }
    char text[160];
    if (total_ > 0) {
        // Time left is the frames remaining over the rate: 60 frames left at 12.0 fps gives 5 s,
        // shown as "0:05".
        const double left = fps > 0 ? (total_ - done_) / fps : 0;
        if (fps > 0) {
            std::snprintf(text, sizeof text, "%d/%d frames  %.1f fps  %s left", done_, total_, fps,
                          clock(left).c_str());
        } else {
            std::snprintf(text, sizeof text, "%d/%d frames", done_, total_);
        }
    } else {
        // With the total unknown there is no bar and no time left, only the count and the rate.
        std::snprintf(text, sizeof text, "%d frames  %.1f fps", done_, fps);
    }
    std::fputs(("\r\033[K" + line + text).c_str(), stderr);
    std::fflush(stderr);
    drawn_ = true;
}

} // namespace qxrender
