/*
 * Builds the list of advanced-output files to watch, with every file-system query going through
 * `os`. documentsFolders gathers up to three Documents folders and drops any that repeat an
 * earlier one apart from letter case. candidateFiles then checks the live file in each host folder
 * under each of those folders, and lists that host folder's presets folder. Each hit becomes a
 * ScanEntry holding its path, time and size, in loop order, so two scans of unchanged files give
 * equal vectors.
 */
#include "scan_candidates.h"

#include "ascii_text.h"

#include <algorithm>

namespace qx {

namespace {

constexpr const char* kHostFolders[] = {"Resolume Arena", "Resolume Avenue"};
constexpr std::string_view kPresetExtension = ".xml";

// The name must be longer than the extension, so a file named only ".xml" is skipped; "Show.XML"
// lowers to "show.xml", whose last four bytes match.
bool isPresetName(const std::string& name) {
    const std::string lower = asciiLower(name);
    return lower.size() > kPresetExtension.size() &&
           lower.compare(lower.size() - kPresetExtension.size(), kPresetExtension.size(),
                         kPresetExtension) == 0;
}

} // namespace

std::vector<std::string> documentsFolders(const OsServices& os) {
    std::vector<std::string> candidates;
    std::string known = os.documentsFolder();
    if (!known.empty()) candidates.push_back(std::move(known));
    const std::string oneDrive = os.environmentVariable("OneDrive");
    if (!oneDrive.empty()) candidates.push_back(os.joinPath(oneDrive, "Documents"));
    std::string profile = os.environmentVariable("USERPROFILE");
    // When both the variable and the default profile are empty, no third candidate is added.
    if (profile.empty()) profile = os.defaultProfileFolder();
    if (!profile.empty()) candidates.push_back(os.joinPath(profile, "Documents"));

    std::vector<std::string> folders;
    std::vector<std::string> seen;
    for (std::string& candidate : candidates) {
        // Folders are compared by lowered text, so a second spelling that differs only in case is
        // dropped and the first one is kept.
        std::string lower = asciiLower(candidate);
        if (std::find(seen.begin(), seen.end(), lower) != seen.end()) continue;
        seen.push_back(std::move(lower));
        folders.push_back(std::move(candidate));
    }
    return folders;
}

std::vector<ScanEntry> candidateFiles(const OsServices& os) {
    std::vector<ScanEntry> files;
    for (const std::string& folder : documentsFolders(os)) {
        for (const char* hostName : kHostFolders) {
            const std::string host = os.joinPath(folder, hostName);
            const std::string live =
                os.joinPath(os.joinPath(host, "Preferences"), "AdvancedOutput.xml");
            // A missing live file gives no status and no entry, and the presets folder is still
            // listed.
            if (const std::optional<FileStatus> status = os.fileStatus(live))
                files.push_back(ScanEntry{live, status->modified, status->size});

            const std::string presets =
                os.joinPath(os.joinPath(host, "Presets"), "Advanced Output");
            for (const FolderEntry& entry : os.listFolder(presets)) {
                // Sub-folders are skipped even when their names end in ".xml".
                if (entry.folder || !isPresetName(entry.name)) continue;
                files.push_back(
                    ScanEntry{os.joinPath(presets, entry.name), entry.modified, entry.size});
            }
        }
    }
    return files;
}

} // namespace qx
