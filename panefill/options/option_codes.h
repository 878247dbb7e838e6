// The codes of the effect's option parameters and the number of window slots, named once for C++
// and for GLSL. Each list below makes a C++ enum, the option labels the effect registers, and the
// `const int` lines of PANEFILL_SHADER_CODES, which the build puts in front of the effect's
// shaders (panefill/CMakeLists.txt), so both languages read the same names. A code is the
// option's index in its parameter's list, as the host numbers it.
// Plain C++ with no GL: the window finder takes the slot count from here.
#pragma once

#include <initializer_list>

// X(name, code, label), in the order the parameter lists its options.
#define PANEFILL_WINDOW_FROM_OPTIONS(X)                                                            \
    X(kWindowFromAlpha, 0, "Alpha")                                                                \
    X(kWindowFromBlack, 1, "Black")                                                                \
    X(kWindowFromWhite, 2, "White")                                                                \
    X(kWindowFromGreen, 3, "Green")
#define PANEFILL_FIT_OPTIONS(X)                                                                    \
    X(kFitCover, 0, "Cover")                                                                       \
    X(kFitContain, 1, "Contain")                                                                   \
    X(kFitStretch, 2, "Stretch")
#define PANEFILL_MAPPING_OPTIONS(X)                                                                \
    X(kMappingEachWindow, 0, "Each Window")                                                        \
    X(kMappingAcrossFrame, 1, "Across Frame")                                                      \
    X(kMappingSplitSource, 2, "Split Source")
#define PANEFILL_OUTSIDE_OPTIONS(X)                                                                \
    X(kOutsideTransparent, 0, "Transparent")                                                       \
    X(kOutsideVideoBelow, 1, "Video Below")                                                        \
    X(kOutsideBlack, 2, "Black")

// A literal, so that it can be written into the shader text.
#define PANEFILL_WINDOW_SLOTS 12

#define PANEFILL_GLSL_CODE(name, code, label) "const int " #name " = " #code ";\n"
#define PANEFILL_GLSL_LITERAL(value) #value
#define PANEFILL_GLSL_NUMBER(value) PANEFILL_GLSL_LITERAL(value)

// GLSL declarations of every name here, one a line; the text begins with a newline, so that it
// can follow the version line or the prelude directly.
// clang-format off
#define PANEFILL_SHADER_CODES                                                                      \
    "\n"                                                                                           \
    PANEFILL_WINDOW_FROM_OPTIONS(PANEFILL_GLSL_CODE)                                               \
    PANEFILL_FIT_OPTIONS(PANEFILL_GLSL_CODE)                                                       \
    PANEFILL_MAPPING_OPTIONS(PANEFILL_GLSL_CODE)                                                   \
    PANEFILL_OUTSIDE_OPTIONS(PANEFILL_GLSL_CODE)                                                   \
    "const int kWindowSlots = " PANEFILL_GLSL_NUMBER(PANEFILL_WINDOW_SLOTS) ";\n"
// clang-format on

namespace panefill {

#define PANEFILL_ENUMERATOR(name, code, label) name = code,
enum WindowFrom : int { PANEFILL_WINDOW_FROM_OPTIONS(PANEFILL_ENUMERATOR) };
enum Fit : int { PANEFILL_FIT_OPTIONS(PANEFILL_ENUMERATOR) };
enum Mapping : int { PANEFILL_MAPPING_OPTIONS(PANEFILL_ENUMERATOR) };
enum Outside : int { PANEFILL_OUTSIDE_OPTIONS(PANEFILL_ENUMERATOR) };
#undef PANEFILL_ENUMERATOR

#define PANEFILL_LABEL(name, code, label) label,
constexpr const char* kWindowFromLabels[] = {PANEFILL_WINDOW_FROM_OPTIONS(PANEFILL_LABEL)};
constexpr const char* kFitLabels[] = {PANEFILL_FIT_OPTIONS(PANEFILL_LABEL)};
constexpr const char* kMappingLabels[] = {PANEFILL_MAPPING_OPTIONS(PANEFILL_LABEL)};
constexpr const char* kOutsideLabels[] = {PANEFILL_OUTSIDE_OPTIONS(PANEFILL_LABEL)};
#undef PANEFILL_LABEL

constexpr int kWindowSlots = PANEFILL_WINDOW_SLOTS;

// Each list's codes count 0, 1, 2 ... in its order, so a code is its label's index.
constexpr bool countsFromZero(std::initializer_list<int> codes) {
    int expected = 0;
    for (int code : codes) {
        if (code != expected++) return false;
    }
    return true;
}
#define PANEFILL_CODE(name, code, label) code,
static_assert(countsFromZero({PANEFILL_WINDOW_FROM_OPTIONS(PANEFILL_CODE)}));
static_assert(countsFromZero({PANEFILL_FIT_OPTIONS(PANEFILL_CODE)}));
static_assert(countsFromZero({PANEFILL_MAPPING_OPTIONS(PANEFILL_CODE)}));
static_assert(countsFromZero({PANEFILL_OUTSIDE_OPTIONS(PANEFILL_CODE)}));
#undef PANEFILL_CODE

} // namespace panefill
