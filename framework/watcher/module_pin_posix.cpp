#include "module_pin.h"

namespace qx {

// The module is linked with -z nodelete (panefill/CMakeLists.txt): dlclose never unmaps it.
bool pinModule() noexcept {
    return true;
}

} // namespace qx
