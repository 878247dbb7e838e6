/*
 * Compiles and links a vertex and fragment shader pair into one program object. build does this in
 * one blocking call; start followed later by poll or wait lets a driver that compiles in the
 * background avoid stalling the render thread. All three routes end in finish, which reads the
 * stage and link statuses, deletes the shader objects and leaves either a linked program (Ready)
 * or no program (Failed), keeping the driver's log. Uniform locations and block indices are cached
 * in maps that start and release clear.
 */
#include "program.h"

#include "kit/log.h"

#include <utility>
#include <vector>

namespace qx {

namespace {

constexpr GLsizei kInfoLogCapacity = 4096;

// Shaders and programs keep their logs behind getters of the same shape.
template <typename Getter>
std::string infoLog(Getter getter, GLuint object) {
    // The buffer is zero-filled and the getter is given one byte less than its size, so the text
    // stays terminated even when a long log is cut at 4095 characters.
    std::vector<char> info(kInfoLogCapacity, '\0');
    getter(object, kInfoLogCapacity - 1, nullptr, info.data());
    return info.data();
}

// The compile status is not read here; finish reads it later, so the driver is never made to wait
// at this point.
GLuint compiledStage(GLenum type, const std::string& source) {
    GLuint shader = glCreateShader(type);
    const char* text = source.c_str();
    glShaderSource(shader, 1, &text, nullptr);
    glCompileShader(shader);
    return shader;
}

// Either extension lets GL_COMPLETION_STATUS be asked without blocking; without one, poll goes
// straight to finish.
bool backgroundCompiling() {
    return GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile;
}

} // namespace

Program::Program(Program&& other) noexcept {
    *this = std::move(other);
}

Program& Program::operator=(Program&& other) noexcept {
    if (this != &other) {
        release();
        log_ = std::move(other.log_);
        name_ = std::move(other.name_);
        program_ = std::exchange(other.program_, 0);
        vertex_ = std::exchange(other.vertex_, 0);
        fragment_ = std::exchange(other.fragment_, 0);
        state_ = std::exchange(other.state_, State::Empty);
        uniforms_ = std::move(other.uniforms_);
        blocks_ = std::move(other.blocks_);
        // The moved-from strings and maps are cleared explicitly, because a moved-from std::string
        // or std::map is only left in a valid but unspecified state.
        other.log_.clear();
        other.name_.clear();
        other.uniforms_.clear();
        other.blocks_.clear();
    }
    return *this;
}

bool Program::build(const std::string& vertexSource, const std::string& fragmentSource,
                    const char* name) {
    start(vertexSource, fragmentSource, name);
    return finish();
}

void Program::start(const std::string& vertexSource, const std::string& fragmentSource,
                    const char* name) {
    // Releasing first deletes any previous program and stages and clears the caches, whose entries
    // belong to the old program.
    release();
    log_.clear();
    name_ = name;
    vertex_ = compiledStage(GL_VERTEX_SHADER, vertexSource);
    fragment_ = compiledStage(GL_FRAGMENT_SHADER, fragmentSource);
    program_ = glCreateProgram();
    glAttachShader(program_, vertex_);
    glAttachShader(program_, fragment_);
    glLinkProgram(program_);
    // Linking is requested before either stage is known to have compiled; finish checks the stages
    // first.
    state_ = State::Pending;
}

Program::State Program::poll() {
    if (state_ != State::Pending) return state_;
    if (backgroundCompiling()) {
        GLint done = GL_FALSE;
        glGetProgramiv(program_, GL_COMPLETION_STATUS_KHR, &done);
        // Still compiling: the state stays Pending, and the caller asks again later.
        if (!done) return state_;
    }
    finish();
    return state_;
}

Program::State Program::wait() {
    if (state_ == State::Pending) finish();
    return state_;
}

// Reads the outcome of start, waiting for the driver if it is still at work, and keeps only the
// program object.
bool Program::finish() {
    GLint vertexOk = GL_FALSE;
    GLint fragmentOk = GL_FALSE;
    glGetShaderiv(vertex_, GL_COMPILE_STATUS, &vertexOk);
    if (!vertexOk) log_ += infoLog(glGetShaderInfoLog, vertex_);
    // The fragment stage is checked only when the vertex stage compiled, so the log holds one
    // stage's errors.
    if (vertexOk) {
        glGetShaderiv(fragment_, GL_COMPILE_STATUS, &fragmentOk);
        if (!fragmentOk) log_ += infoLog(glGetShaderInfoLog, fragment_);
    }
    GLint linked = GL_FALSE;
    // The link status is read only when both stages compiled; otherwise linked stays GL_FALSE and
    // the result is Failed.
    if (vertexOk && fragmentOk) glGetProgramiv(program_, GL_LINK_STATUS, &linked);
    // The shaders are detached and deleted in every outcome; a linked program keeps working
    // without them.
    glDetachShader(program_, vertex_);
    glDetachShader(program_, fragment_);
    glDeleteShader(vertex_);
    glDeleteShader(fragment_);
    vertex_ = 0;
    fragment_ = 0;
    state_ = linked ? State::Ready : State::Failed;
    if (linked) return true;

    if (!vertexOk || !fragmentOk) {
        logToHost("QovexiaKit shader '%s' failed: %s", name_.c_str(), log_.c_str());
    } else {
        const std::string info = infoLog(glGetProgramInfoLog, program_);
        log_ += info;
        logToHost("QovexiaKit program '%s' link failed: %s", name_.c_str(), info.c_str());
    }
    // On failure the program is deleted too, so Failed holds no GL object and id() returns 0.
    glDeleteProgram(program_);
    program_ = 0;
    return false;
}

GLint Program::uniform(const char* name) {
    auto found = uniforms_.find(name);
    if (found != uniforms_.end()) return found->second;
    // With no program, -1 is cached; release and start clear the cache, so the next program asks
    // GL again.
    GLint location = program_ ? glGetUniformLocation(program_, name) : -1;
    uniforms_.emplace(name, location);
    return location;
}

bool Program::bindUniformBlock(const char* name, GLuint binding) {
    auto found = blocks_.find(name);
    if (found == blocks_.end()) {
        const GLuint index = program_ ? glGetUniformBlockIndex(program_, name) : GL_INVALID_INDEX;
        found = blocks_.emplace(name, index).first;
    }
    // A missing block is cached as GL_INVALID_INDEX; a found block is bound again on every call.
    if (found->second == GL_INVALID_INDEX) return false;
    glUniformBlockBinding(program_, found->second, binding);
    return true;
}

void Program::release() {
    if (vertex_) glDeleteShader(vertex_);
    if (fragment_) glDeleteShader(fragment_);
    if (program_) glDeleteProgram(program_);
    vertex_ = 0;
    fragment_ = 0;
    program_ = 0;
    // log_ is kept, so the text of a failed build can still be read after release.
    state_ = State::Empty;
    uniforms_.clear();
    blocks_.clear();
}

} // namespace qx
