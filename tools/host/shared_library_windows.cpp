/*
 * Windows versions of the library calls: paths are widened from UTF-8 for LoadLibraryW, error
 * dialogs are suppressed while loading, and the failure code becomes readable text.
 */
#include "shared_library.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace qxhost {
namespace {

std::wstring toWide(const std::string& text) {
    if (text.empty()) return std::wstring();
    // The first call only measures. Because the length is given explicitly, no terminator is
    // counted or written. A count of 0 gives an empty string.
    const int count =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    if (count <= 0) return std::wstring();
    std::wstring wide(static_cast<size_t>(count), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), count);
    return wide;
}

// The system's text for an error code, without its line end, followed by the code.
std::string systemMessage(DWORD code) {
    char* text = nullptr;
    const DWORD length = FormatMessageA(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, code, 0, reinterpret_cast<char*>(&text), 0, nullptr);
    std::string message = length > 0 && text ? std::string(text, length) : std::string();
    // The system allocated the text, so it is freed with LocalFree.
    LocalFree(text);
    // The trailing line end, spaces and full stop are trimmed so the code can follow on the same
    // line.
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' ||
                                message.back() == ' ' || message.back() == '.'))
        message.pop_back();
    if (message.empty()) message = "unknown reason";
    return message + " (error " + std::to_string(code) + ")";
}

} // namespace

void* openLibrary(const std::string& path, std::string* error) {
    // No dialog box for a library that cannot be loaded: a headless host has nobody to click it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    HMODULE library = LoadLibraryW(toWide(path).c_str());
    // Read straight after LoadLibraryW, before SetErrorMode restores the old mode.
    const DWORD code = GetLastError();
    SetErrorMode(previousMode);
    if (library == nullptr && error) *error = "cannot load " + path + ": " + systemMessage(code);
    return reinterpret_cast<void*>(library);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) {
    FreeLibrary(static_cast<HMODULE>(library));
}

} // namespace qxhost
