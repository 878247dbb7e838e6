#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace qx {

struct FileStatus {
    // Last-write time in whole seconds since 1970-01-01 00:00 UTC.
    std::int64_t modified = 0;
    std::int64_t size = 0;
};

struct FolderEntry {
    std::string name;
    bool folder = false;
    std::int64_t modified = 0;
    std::int64_t size = 0;
};

// The operating-system services the slice watcher needs. Paths are UTF-8 everywhere; an
// implementation converts at its own calls. None of them reports why something failed.
// Thread-safety: every operation may run on any thread at any time; implementations keep no
// mutable state.
class OsServices {
public:
    virtual ~OsServices() = default;

    // The user's Documents folder, or empty when the system cannot say.
    virtual std::string documentsFolder() const = 0;
    // Where a user profile lives when "USERPROFILE" is unset: "C:\" on Windows; empty on
    // POSIX, where a drive path would name a file relative to the working directory.
    virtual std::string defaultProfileFolder() const = 0;
    // The variable's value, or empty when it is unset.
    virtual std::string environmentVariable(const std::string& name) const = 0;
    // The status of an existing file or folder; empty when it cannot be read.
    virtual std::optional<FileStatus> fileStatus(const std::string& path) const = 0;
    // The entries of `folder` in the order the system returns them, leaving out names that
    // begin with "."; nothing when the folder cannot be opened.
    virtual std::vector<FolderEntry> listFolder(const std::string& folder) const = 0;
    // The whole content of a file of at most `limit` bytes; empty when the file cannot be opened,
    // is larger than `limit`, or delivers fewer bytes than its size.
    virtual std::optional<std::string> readFile(const std::string& path,
                                                std::int64_t limit) const = 0;
    // `a` and `b` joined by the platform's separator, unless `a` is empty or already ends with
    // "\" or "/".
    virtual std::string joinPath(const std::string& a, const std::string& b) const = 0;
};

// The services of the system the module runs on. Process-wide and stateless.
const OsServices& systemOsServices();

// joinPath with an explicit separator, shared by the implementations.
std::string joinPathWith(const std::string& a, const std::string& b, char separator);

} // namespace qx
