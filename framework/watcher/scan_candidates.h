#pragma once

#include "os_services.h"

#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// One advanced-output file as a scan found it.
struct ScanEntry {
    std::string path;
    // Last-write time in whole seconds since 1970-01-01 UTC.
    std::int64_t modified = 0;
    std::int64_t size = 0;
};

inline bool operator==(const ScanEntry& a, const ScanEntry& b) {
    return a.path == b.path && a.modified == b.modified && a.size == b.size;
}

// The folders searched for host folders, in order: the system's Documents folder, "Documents"
// under %OneDrive%, and "Documents" under %USERPROFILE% (or under the system's default profile
// folder when that is unset: "C:\" on Windows, none on POSIX). A folder equal to an earlier one
// but for the case of A-Z is left out.
std::vector<std::string> documentsFolders(const OsServices& os);

// The advanced-output files of both host editions in every documents folder, in scan order:
// per folder and edition ("Resolume Arena", then "Resolume Avenue"), the live file in
// "Preferences" when it exists, then every file ending in ".xml" (any case) listed in
// "Presets/Advanced Output", without descending into sub-folders.
// Thread-safety: any thread; it only queries `os`.
std::vector<ScanEntry> candidateFiles(const OsServices& os);

} // namespace qx
