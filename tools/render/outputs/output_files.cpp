/*
 * Puts output files on disk so that none is left half written. Writers write under temporaryName
 * and commit renames the complete file. writeFile removes what it wrote when writing fails.
 * folderFor and proveWritable check a path before any work, proveWritable by making and removing
 * the temporary file a writer would make.
 */
#include "output_files.h"

extern "C" {
#include <libavformat/avformat.h>
}

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace qxrender {

namespace fs = std::filesystem;

std::string temporaryName(const std::string& path) {
    // For example, out.mp4 written by process 4242 becomes out.mp4.4242.part.
    return path + "." + std::to_string(::getpid()) + ".part";
}

bool folderFor(const std::string& path, std::string* error) {
    const fs::path parent = fs::path(path).parent_path();
    // A bare file name has no parent, so the current folder is checked.
    const std::string folder = parent.empty() ? "." : parent.string();
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) {
        if (error) *error = "cannot write " + path + ": no folder " + folder;
        return false;
    }
    if (::access(folder.c_str(), W_OK) != 0) {
        if (error) *error = "cannot write " + path + ": the folder " + folder + " is not writable";
        return false;
    }
    return true;
}

bool commit(const std::string& temporary, const std::string& path, std::string* error) {
    std::error_code ec;
    fs::rename(temporary, path, ec);
    if (!ec) return true;
    fs::remove(temporary, ec);
    if (error) *error = "cannot write " + path + ": " + ec.message();
    return false;
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    // Closing flushes, so out's state afterwards covers write and flush failures.
    out.close();
    if (out) return true;
    std::error_code ec;
    fs::remove(path, ec);
    if (error) *error = "cannot write " + path;
    return false;
}

bool proveWritable(const std::string& path, std::string* error) {
    char first[4096];
    std::string name = path;
    // av_get_frame_filename returns 0 only for a name holding a frame-number pattern. The first
    // file of f%04d.png is then checked, named for frame 1.
    if (av_get_frame_filename(first, sizeof first, path.c_str(), 1) == 0) name = first;
    if (!folderFor(name, error)) return false;
    std::error_code ec;
    if (fs::is_directory(name, ec)) {
        if (error) *error = "cannot write " + name + ": it is a folder";
        return false;
    }
    // Making the temporary file is what the writer does first; anything short of it (a folder
    // of another user's, a full or read-only disk) shows now rather than after the render.
    const std::string probe = temporaryName(name);
    std::ofstream out(probe, std::ios::binary | std::ios::trunc);
    const bool made = static_cast<bool>(out);
    out.close();
    // Removed whether or not it was made.
    fs::remove(probe, ec);
    if (!made) {
        if (error) *error = "cannot write " + name + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

} // namespace qxrender
