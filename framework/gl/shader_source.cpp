/*
 * Builds shader text with the 4.1 core version line first, as GLSL requires. Any definitions and
 * the shared prelude come after that line, and the generated vertex or fragment body comes last.
 */
#include "shader_source.h"

#include "qx_framework_shaders.h"

namespace qx {

namespace {

constexpr const char* kVersionLine = "#version 410 core\n";

} // namespace

std::string fullscreenVertexSource() {
    return fullscreenVertexSource(1);
}

std::string fullscreenVertexSource(int boxesPerDraw) {
    std::string source(kVersionLine);
    // The define is added only above 1, so a value of 1 or less gives the same text as the
    // overload without an argument.
    if (boxesPerDraw > 1) source += "#define QX_VIEWPORT_PER_INSTANCE\n";
    return source + shaders::qx_fullscreen_vertex;
}

std::string fragmentSource(const char* body, bool withPrelude) {
    return fragmentSource(body, withPrelude, std::string());
}

std::string fragmentSource(const char* body, bool withPrelude, const std::string& definitions) {
    std::string source(kVersionLine);
    source += definitions;
    if (withPrelude) source += shaders::qx_prelude;
    source += body;
    return source;
}

} // namespace qx
