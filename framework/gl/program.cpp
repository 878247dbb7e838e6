#include "program.h"

#include "kit/log.h"

#include <vector>

namespace qx {

namespace {

constexpr GLsizei kInfoLogCapacity = 4096;

// Shaders and programs keep their logs behind getters of the same shape.
template <typename Getter>
std::string infoLog(Getter getter, GLuint object) {
    std::vector<char> info(kInfoLogCapacity, '\0');
    getter(object, kInfoLogCapacity - 1, nullptr, info.data());
    return info.data();
}

} // namespace

GLuint Program::compileStage(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    GLint ok = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &ok);
    if (ok) return shader;
    log_ += infoLog(glGetShaderInfoLog, shader);
    glDeleteShader(shader);
    return 0;
}

bool Program::build(const std::string& vertexSource, const std::string& fragmentSource,
                    const char* name) {
    release();
    log_.clear();
    GLuint vertex = compileStage(GL_VERTEX_SHADER, vertexSource);
    if (!vertex) {
        logToHost("QovexiaKit shader '%s' failed: %s", name, log_.c_str());
        return false;
    }
    GLuint fragment = compileStage(GL_FRAGMENT_SHADER, fragmentSource);
    if (!fragment) {
        glDeleteShader(vertex);
        logToHost("QovexiaKit shader '%s' failed: %s", name, log_.c_str());
        return false;
    }
    program_ = glCreateProgram();
    glAttachShader(program_, vertex);
    glAttachShader(program_, fragment);
    glLinkProgram(program_);
    glDetachShader(program_, vertex);
    glDetachShader(program_, fragment);
    glDeleteShader(vertex);
    glDeleteShader(fragment);

    GLint linked = GL_FALSE;
    glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    if (linked) return true;
    const std::string info = infoLog(glGetProgramInfoLog, program_);
    log_ += info;
    logToHost("QovexiaKit program '%s' link failed: %s", name, info.c_str());
    glDeleteProgram(program_);
    program_ = 0;
    return false;
}

GLint Program::uniform(const char* name) {
    auto found = uniforms_.find(name);
    if (found != uniforms_.end()) return found->second;
    GLint location = program_ ? glGetUniformLocation(program_, name) : -1;
    uniforms_.emplace(name, location);
    return location;
}

void Program::release() {
    if (program_) glDeleteProgram(program_);
    program_ = 0;
    uniforms_.clear();
}

} // namespace qx
