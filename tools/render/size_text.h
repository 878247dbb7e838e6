// A picture's size as the tool tells it to people: "1920x1080".
#pragma once

#include <string>

namespace qxrender {

inline std::string sizeText(int width, int height) {
    return std::to_string(width) + "x" + std::to_string(height);
}

} // namespace qxrender
