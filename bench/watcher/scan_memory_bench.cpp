// The resident memory of a scan of one large advanced-output file, through the watcher's own scan
// on the system's services. Run it in a fresh process per measurement:
//   scan_memory_bench --make big.xml sample.xml 60   # a 60 MB file: the sample's screens repeated
//   scan_memory_bench big.xml                        # peak and kept resident memory of the scan
// It prints the figures and the published set's slice count and hash, which must not change
// when the reader's memory use does.
#include "watcher/slice_watcher.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

// A field of /proc/self/status in kB, e.g. "VmHWM" (the peak) or "VmRSS".
long statusKilobytes(const std::string& field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::atol(line.c_str() + field.size() + 1);
    }
    return -1;
}

int make(const std::string& out, const std::string& sample, double megabytes) {
    std::stringstream read;
    read << std::ifstream(sample, std::ios::binary).rdbuf();
    const std::string text = read.str();
    const std::size_t open = text.find("<screens>");
    const std::size_t close = text.rfind("</screens>");
    if (open == std::string::npos || close == std::string::npos) {
        std::fprintf(stderr, "%s has no <screens> element\n", sample.c_str());
        return 1;
    }
    const std::size_t bodyStart = open + 9;
    const std::string body = text.substr(bodyStart, close - bodyStart);
    const auto target = static_cast<std::size_t>(megabytes * 1024 * 1024);
    std::ofstream file(out, std::ios::binary | std::ios::trunc);
    file << text.substr(0, bodyStart);
    std::size_t written = bodyStart + text.size() - close;
    while (written + body.size() <= target) {
        file << body;
        written += body.size();
    }
    file << text.substr(close);
    return file ? 0 : 1;
}

int measure(const std::string& path) {
    // The services find presets under $HOME/Documents; a folder of its own holds only this file.
    const fs::path home =
        fs::temp_directory_path() / ("qx-scan-memory-" + std::to_string(getpid()));
    const fs::path presets = home / "Documents" / "Resolume Arena" / "Presets" / "Advanced Output";
    fs::create_directories(presets);
    fs::create_symlink(fs::absolute(path), presets / "big.xml");
    ::setenv("HOME", home.c_str(), 1);
    ::unsetenv("XDG_DOCUMENTS_DIR");
    ::unsetenv("OneDrive");
    ::unsetenv("USERPROFILE");

    const long before = statusKilobytes("VmRSS");
    qx::SliceWatcher watcher(
        qx::systemOsServices(), [] { return 0.0; }, [](qx::Worker::Job) {});
    watcher.scan();
    const long peak = statusKilobytes("VmHWM");
    const long after = statusKilobytes("VmRSS");
    fs::remove_all(home);

    const auto sets = watcher.sets();
    const double size = static_cast<double>(fs::file_size(path)) / (1024 * 1024);
    std::printf("file %.1f MB\n", size);
    std::printf("resident before %.1f MB, peak %.1f MB (%.2f x file), after %.1f MB\n",
                before / 1024.0, peak / 1024.0, peak / 1024.0 / size, after / 1024.0);
    if (sets.empty()) {
        std::printf("no set published\n");
        return 1;
    }
    std::printf("slices %zu, hash %016llx\n", sets[0]->slices.size(),
                static_cast<unsigned long long>(sets[0]->hash));
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 5 && std::string(argv[1]) == "--make")
        return make(argv[2], argv[3], std::atof(argv[4]));
    if (argc == 2) return measure(argv[1]);
    std::fprintf(stderr, "usage: %s --make OUT SAMPLE MEGABYTES | %s FILE\n", argv[0], argv[0]);
    return 2;
}
