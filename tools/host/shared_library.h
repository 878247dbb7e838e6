// Opening a module file and finding its exports the way hosts do on each system.
#pragma once

#include <string>

namespace qxhost {

// Loads the library at `path` with every symbol resolved now and none shared with later loads
// (dlopen with RTLD_NOW | RTLD_LOCAL; LoadLibraryW on Windows, the path converted from UTF-8).
// Returns null with error filled ("cannot load <path>: <the system's reason>") on failure.
void* openLibrary(const std::string& path, std::string* error);

// The address of an exported function, or null when the library does not export it.
void* findSymbol(void* library, const char* name);

// Drops this reference to the library; the system unmaps it when no reference is left.
void closeLibrary(void* library);

} // namespace qxhost
