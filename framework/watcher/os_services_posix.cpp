#include "os_services.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qx {

namespace {

constexpr std::int64_t kReadPiece = 1'073'741'824;

std::string variable(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string(value) : std::string();
}

class PosixServices final : public OsServices {
public:
    // $XDG_DOCUMENTS_DIR when set, else $HOME/Documents.
    std::string defaultProfileFolder() const override { return std::string(); }

    std::string documentsFolder() const override {
        std::string folder = variable("XDG_DOCUMENTS_DIR");
        if (!folder.empty()) return folder;
        const std::string home = variable("HOME");
        return home.empty() ? std::string() : joinPath(home, "Documents");
    }

    std::string environmentVariable(const std::string& name) const override {
        return variable(name.c_str());
    }

    std::optional<FileStatus> fileStatus(const std::string& path) const override {
        struct stat info {};
        if (::stat(path.c_str(), &info) != 0) return std::nullopt;
        return FileStatus{static_cast<std::int64_t>(info.st_mtime),
                          static_cast<std::int64_t>(info.st_size)};
    }

    std::vector<FolderEntry> listFolder(const std::string& folder) const override {
        std::vector<FolderEntry> entries;
        DIR* dir = ::opendir(folder.c_str());
        if (!dir) return entries;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.empty() || name[0] == '.') continue;
            // A link is described by its target; a dangling one by the link itself.
            const std::string path = joinPath(folder, name);
            struct stat info {};
            if (::stat(path.c_str(), &info) != 0 && ::lstat(path.c_str(), &info) != 0) continue;
            entries.push_back(FolderEntry{name, S_ISDIR(info.st_mode),
                                          static_cast<std::int64_t>(info.st_mtime),
                                          static_cast<std::int64_t>(info.st_size)});
        }
        ::closedir(dir);
        return entries;
    }

    // Only regular files are read, and a FIFO is opened without waiting for a writer, so a
    // strange entry in a presets folder cannot stall the scanning thread.
    std::optional<std::string> readFile(const std::string& path,
                                        std::int64_t limit) const override {
        const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) return std::nullopt;
        std::optional<std::string> bytes = readOpen(fd, limit);
        ::close(fd);
        return bytes;
    }

    std::string joinPath(const std::string& a, const std::string& b) const override {
        return joinPathWith(a, b, '/');
    }

private:
    static std::optional<std::string> readOpen(int fd, std::int64_t limit) {
        struct stat info {};
        if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
        const auto size = static_cast<std::int64_t>(info.st_size);
        if (size < 0 || size > limit) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::int64_t got = 0;
        while (got < size) {
            const auto piece = static_cast<std::size_t>(std::min(size - got, kReadPiece));
            const ssize_t n = ::read(fd, bytes.data() + got, piece);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += n;
        }
        if (got < size) return std::nullopt;
        return bytes;
    }
};

} // namespace

const OsServices& systemOsServices() {
    // Never destroyed: the worker's detached threads may still be scanning when static
    // destructors run at exit, and stopping them there would mean waiting for a file read
    // (or, in a DLL, joining under the loader lock).
    static const PosixServices* const services = new PosixServices();
    return *services;
}

} // namespace qx
