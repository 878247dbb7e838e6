/*
 * Implements OsServices with wide-character Win32 calls. UTF-8 paths are converted to UTF-16 on
 * the way in, and names are converted back to UTF-8 on the way out. File times go from 100-ns
 * units since 1601 to whole seconds since 1970, and 32-bit size halves are joined into 64 bits.
 * One WindowsServices object is created on first use and never freed, and no method keeps state
 * between calls.
 */
#include "os_services.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
// windows.h must come before the shell headers, which rely on its definitions.
// clang-format off
#include <windows.h>
#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>
// clang-format on

#include <algorithm>

namespace qx {

namespace {

// Reads go in pieces of at most 1 GiB, so each count fits in the DWORD that ReadFile takes.
constexpr std::int64_t kReadPiece = 1'073'741'824;
// 100-ns units per second, and seconds from 1601-01-01 to 1970-01-01.
constexpr std::uint64_t kFileTimeUnitsPerSecond = 10'000'000;
constexpr std::int64_t kEpochDifference = 11'644'473'600;
// The same bit as FILE_ATTRIBUTE_DIRECTORY.
constexpr DWORD kDirectoryAttribute = 0x10;

std::wstring toWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call, with no buffer, returns the length needed and the second fills it. A
    // conversion that reports zero or less gives an empty string, which later calls then use as an
    // empty path.
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<std::size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// length is in wide characters with no terminator counted, and the same two-call pattern sizes the
// result.
std::string toUtf8(const wchar_t* text, std::size_t length) {
    if (length == 0) return std::string();
    const int count = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0,
                                          nullptr, nullptr);
    if (count <= 0) return std::string();
    std::string utf8(static_cast<std::size_t>(count), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), utf8.data(), count, nullptr,
                        nullptr);
    return utf8;
}

std::int64_t secondsSince1970(const FILETIME& time) {
    const std::uint64_t units =
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
    // For example, 116444736000000000 units divide to 11644473600 seconds and give 0 at the Unix
    // epoch. Any fraction of a second is dropped by the division.
    return static_cast<std::int64_t>(units / kFileTimeUnitsPerSecond) - kEpochDifference;
}

std::int64_t joinSize(DWORD high, DWORD low) {
    return static_cast<std::int64_t>((static_cast<std::uint64_t>(high) << 32) | low);
}

class WindowsServices final : public OsServices {
public:
    std::string defaultProfileFolder() const override { return "C:\\"; }

    std::string documentsFolder() const override {
        PWSTR path = nullptr;
        std::string folder;
        if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &path)) && path)
            folder = toUtf8(path, wcslen(path));
        // The path must be freed whether or not the call succeeded, and freeing null does nothing.
        CoTaskMemFree(path);
        return folder;
    }

    std::string environmentVariable(const std::string& name) const override {
        const std::wstring wideName = toWide(name);
        // Starts with room for 256 wide characters. An unset variable and an empty one both report
        // length 0, so both return empty.
        std::wstring value(256, L'\0');
        for (;;) {
            const DWORD length = GetEnvironmentVariableW(wideName.c_str(), value.data(),
                                                         static_cast<DWORD>(value.size()));
            if (length == 0) return std::string();
            // A value that did not fit reports the room it needs, terminator included.
            if (length < value.size()) return toUtf8(value.data(), length);
            // Sized to the reported need, so the next pass fits unless the value grew meanwhile,
            // in which case the loop runs again.
            value.assign(length, L'\0');
        }
    }

    std::optional<FileStatus> fileStatus(const std::string& path) const override {
        WIN32_FILE_ATTRIBUTE_DATA data{};
        // A missing path, or one whose name does not convert, gives empty.
        if (!GetFileAttributesExW(toWide(path).c_str(), GetFileExInfoStandard, &data))
            return std::nullopt;
        return FileStatus{secondsSince1970(data.ftLastWriteTime),
                          joinSize(data.nFileSizeHigh, data.nFileSizeLow)};
    }

    std::vector<FolderEntry> listFolder(const std::string& folder) const override {
        std::vector<FolderEntry> entries;
        WIN32_FIND_DATAW data{};
        // The "*" pattern matches every entry. FindFirstFileW already fills data with the first
        // one, so the do-while handles it before asking for the next.
        const HANDLE find = FindFirstFileW(toWide(joinPath(folder, "*")).c_str(), &data);
        if (find == INVALID_HANDLE_VALUE) return entries;
        do {
            // Skips ".", ".." and every other name beginning with a dot. In a do-while, continue
            // still runs FindNextFileW, so the loop goes on.
            if (data.cFileName[0] == L'.') continue;
            entries.push_back(FolderEntry{toUtf8(data.cFileName, wcslen(data.cFileName)),
                                          (data.dwFileAttributes & kDirectoryAttribute) != 0,
                                          secondsSince1970(data.ftLastWriteTime),
                                          joinSize(data.nFileSizeHigh, data.nFileSizeLow)});
        } while (FindNextFileW(find, &data));
        FindClose(find);
        return entries;
    }

    // Shares read, write and delete so that the host can go on saving while the file is read.
    std::optional<std::string> readFile(const std::string& path,
                                        std::int64_t limit) const override {
        // OPEN_EXISTING never creates a file, so a missing path fails here and gives empty.
        const HANDLE file = CreateFileW(toWide(path).c_str(), GENERIC_READ,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) return std::nullopt;
        std::optional<std::string> bytes = readOpen(file, limit);
        CloseHandle(file);
        return bytes;
    }

    std::string joinPath(const std::string& a, const std::string& b) const override {
        return joinPathWith(a, b, '\\');
    }

private:
    static std::optional<std::string> readOpen(HANDLE file, std::int64_t limit) {
        LARGE_INTEGER fileSize{};
        if (!GetFileSizeEx(file, &fileSize)) return std::nullopt;
        const std::int64_t size = fileSize.QuadPart;
        // A file larger than limit is refused before any memory is allocated for it.
        if (size < 0 || size > limit) return std::nullopt;
        std::string bytes(static_cast<std::size_t>(size), '\0');
        std::int64_t got = 0;
        while (got < size) {
            const auto piece = static_cast<DWORD>(std::min(size - got, kReadPiece));
            DWORD n = 0;
            // A failed read, or one that returns no bytes because the file ended early, stops the
            // loop. The check below then rejects the partial content.
            if (!ReadFile(file, bytes.data() + got, piece, &n, nullptr) || n == 0) break;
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
    static const WindowsServices* const services = new WindowsServices();
    return *services;
}

} // namespace qx
