#include "shader_source.h"

#include "qx_framework_shaders.h"

namespace qx {

namespace {

constexpr const char* kVersionLine = "#version 410 core\n";

} // namespace

std::string fullscreenVertexSource() {
    return std::string(kVersionLine) + shaders::qx_fullscreen_vertex;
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
