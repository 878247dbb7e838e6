// How output files reach the disk: each written under a temporary name beside its final one and
// renamed when complete, so a failed or interrupted run leaves no half file.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxrender {

// Beside the final file, so the rename stays within one file system; the process id keeps two
// runs that write the same name apart.
std::string temporaryName(const std::string& path);

// The folder path is to be written in exists and is writable; false with error filled.
bool folderFor(const std::string& path, std::string* error);

// Renames the complete temporary file to path, removing it when that fails.
bool commit(const std::string& temporary, const std::string& path, std::string* error);

// Writes bytes to path whole, or leaves no file.
bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);

// Proves before any work that path can be written: its folder exists and takes a new file
// there, and the name is no folder. For a sequence, the first name. False with error filled.
bool proveWritable(const std::string& path, std::string* error);

} // namespace qxrender
