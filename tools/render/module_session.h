// The module a run renders through: its GL context, the module loaded with its parameters, the
// settings the command line gives, and the instance that draws the output.
#pragma once

#include "console.h"
#include "egl_context.h"
#include "instance.h"
#include "module.h"
#include "render_options.h"
#include "run_failure.h"

#include <memory>
#include <string>
#include <vector>

namespace qxrender {

// Thread-safety: none; the render thread's, on which the GL context is current.
class ModuleSession {
public:
    ModuleSession(const RenderOptions& options, Console& console)
        : o_(options), console_(console) {}

    // Makes the GL context and loads the module and its parameters.
    bool load(RunFailure* failure);
    // Prints what --version and --list-params ask for.
    bool printIdentity(RunFailure* failure);
    // Checks every --set against the module's parameters before any input is opened.
    bool resolveSettings(RunFailure* failure);
    // Makes the instance for width × height (drawing into a float target when deep) and applies
    // the settings; clipHasAlpha decides a warning about "Window From".
    bool start(int width, int height, bool deep, bool clipHasAlpha, RunFailure* failure);

    const qxhost::Module& module() const { return *module_; }
    qxhost::Instance& instance() { return *instance_; }
    const std::string& renderer() const { return context_.renderer(); }
    // "Window From" is "White", where black bars would read as windows.
    bool windowsFromWhite() const;

private:
    const RenderOptions& o_;
    Console& console_;
    qxhost::EglContext context_;
    std::unique_ptr<qxhost::Module> module_;
    std::vector<std::string> sets_;
    std::unique_ptr<qxhost::Instance> instance_;
};

} // namespace qxrender
