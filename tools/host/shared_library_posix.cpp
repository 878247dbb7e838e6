/*
 * Thin POSIX wrappers over dlopen, dlsym and dlclose; only openLibrary adds work, turning
 * dlerror's text into the error message.
 */
#include "shared_library.h"

#include <dlfcn.h>

namespace qxhost {

void* openLibrary(const std::string& path, std::string* error) {
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error) {
        const char* why = dlerror();
        *error = "cannot load " + path + ": " + (why ? why : "unknown reason");
    }
    return library;
}

void* findSymbol(void* library, const char* name) {
    return dlsym(library, name);
}

void closeLibrary(void* library) {
    dlclose(library);
}

} // namespace qxhost
