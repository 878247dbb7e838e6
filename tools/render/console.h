// What the render tool tells a person on the terminal: notes, warnings, the module's log lines
// and, for multi-frame work on a terminal, a progress line redrawn in place on stderr.
#pragma once

#include <chrono>
#include <mutex>
#include <string>

namespace qxrender {

// Thread-safety: every member may be called from any thread (the decoding threads warn, the
// module may log from its own threads); lines never interleave with the progress line.
class Console {
public:
    // quiet: notes and progress are dropped; warnings, errors and the module's lines stay.
    // The progress line is drawn only when stderr is a terminal.
    explicit Console(bool quiet);

    void note(const std::string& line);      // stdout
    void warning(const std::string& line);   // stderr, "panefill-render: warning: …"
    void error(const std::string& line);     // stderr, "panefill-render: …"
    void moduleLog(const std::string& line); // stderr, "module: …"

    // done of total frames (total 0: unknown), redrawn at most ten times a second.
    void progress(int done, int total);
    // Clears the progress line for good.
    void endProgress();

private:
    void clearLine();
    void drawLine();
    void emit(FILE* stream, const std::string& line);

    std::mutex mutex_;
    const bool quiet_;
    const bool terminal_;
    bool drawn_ = false;
    int done_ = 0;
    int firstDone_ = -1;
    int total_ = 0;
    std::chrono::steady_clock::time_point start_;
    std::chrono::steady_clock::time_point lastDraw_;
};

} // namespace qxrender
