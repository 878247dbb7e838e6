#pragma once

#include "gl_api.h"

#include <map>
#include <string>

namespace qx {

// A linked vertex + fragment program with a uniform-location cache.
// Ownership: owns its program name; released only by release(), never by the destructor.
// Move-only: a move hands over the program, any stages still compiling and the cache, and
// leaves the source empty.
// Thread-safety: render thread with the host's context current.
class Program {
public:
    Program() = default;
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;
    Program(Program&& other) noexcept;
    // Releases what this program held, then takes other's.
    Program& operator=(Program&& other) noexcept;

    // Releases any current program, then compiles both stages and links them. On failure logs
    // "QovexiaKit shader '<name>' failed: <log>" or "QovexiaKit program '<name>' link failed:
    // <log>", leaves no shader or program object behind and returns false.
    bool build(const std::string& vertexSource, const std::string& fragmentSource,
               const char* name);

    enum class State { Empty, Pending, Ready, Failed };

    // Releases any current program and starts compiling and linking without asking for the
    // result. Where the driver compiles in the background (GL_KHR_parallel_shader_compile or
    // GL_ARB_parallel_shader_compile) this returns before the work is done.
    void start(const std::string& vertexSource, const std::string& fragmentSource,
               const char* name);

    // Pending while the driver is still compiling (asked without waiting), else the outcome of
    // the last start: Ready, or Failed, logged once as build logs it. Empty before any start.
    State poll();

    // As poll, but waits for the driver to finish compiling and linking: never Pending.
    State wait();

    // Location of a uniform of the current program; each name is asked of GL once per built
    // program, and -1 (not present) is cached like any other answer.
    GLint uniform(const char* name);

    // Points the program's uniform block `name` at buffer binding point `binding`; the block's
    // index is asked of GL once per built program. False when the program has no such block.
    bool bindUniformBlock(const char* name, GLuint binding);

    // Deletes the program (0 tolerated) and empties the cache; the log text stays.
    void release();

    GLuint id() const { return program_; }
    const std::string& log() const { return log_; }

private:
    bool finish();

    std::string log_;
    std::string name_;
    GLuint program_ = 0;
    GLuint vertex_ = 0;
    GLuint fragment_ = 0;
    State state_ = State::Empty;
    // Looked up by const char* without building a string, so steady frames allocate nothing.
    std::map<std::string, GLint, std::less<>> uniforms_;
    std::map<std::string, GLuint, std::less<>> blocks_;
};

} // namespace qx
