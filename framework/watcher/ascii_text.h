#pragma once

#include <string>
#include <string_view>

namespace qx {

// Lower-cases A-Z only; every other byte, UTF-8 included, stays as it is.
inline std::string asciiLower(std::string_view text) {
    std::string out(text);
    for (char& c : out) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return out;
}

// Removes leading and trailing bytes of code 32 or below: spaces and control characters.
inline std::string_view trimControls(std::string_view text) {
    const auto isControl = [](char c) { return static_cast<unsigned char>(c) <= 32; };
    while (!text.empty() && isControl(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isControl(text.back()))
        text.remove_suffix(1);
    return text;
}

// How a user's selector or selection text is compared: lower-cased, then trimmed.
inline std::string normalizeSelector(std::string_view text) {
    return std::string(trimControls(asciiLower(text)));
}

} // namespace qx
