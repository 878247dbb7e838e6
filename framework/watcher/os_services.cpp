/*
 * Joins a and b, adding the separator only when a is nonempty and lacks a trailing slash.
 */
#include "os_services.h"

namespace qx {

std::string joinPathWith(const std::string& a, const std::string& b, char separator) {
    if (a.empty()) return b;
    if (a.back() == '\\' || a.back() == '/') return a + b;
    return a + separator + b;
}

} // namespace qx
