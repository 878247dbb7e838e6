#include "module_pin.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace qx {

bool pinModule() noexcept {
    // The address of this function names the module that holds it: the DLL when linked into one,
    // the program otherwise. A pinned module stays loaded whatever FreeLibrary calls follow.
    static const bool pinned = [] {
        HMODULE self = nullptr;
        return GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_PIN |
                                      GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                                  reinterpret_cast<LPCWSTR>(&pinModule), &self) != FALSE;
    }();
    return pinned;
}

} // namespace qx
