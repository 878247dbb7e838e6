/*
 * Sets up the module a render draws through, in the order load, printIdentity, resolveSettings,
 * start. Each step reports a problem through RunFailure with kExitModule or kExitParameter and
 * returns what failure->set returns. Settings are checked against the module's parameter list
 * before any input opens, then applied again to the instance in start in the same order.
 */
#include "module_session.h"

#include "module_report.h"
#include "param_assignment.h"

#include <cmath>
#include <cstdio>

namespace qxrender {

bool ModuleSession::load(RunFailure* failure) {
    std::string error;
    if (!context_.create(&error)) return failure->set(kExitModule, "no GL context: " + error);
    module_ = qxhost::Module::load(o_.module, &error);
    if (!module_) return failure->set(kExitModule, error);
    std::vector<qxhost::ParamInfo> params;
    if (!module_->initialise(&error) || !module_->readParameters(&params, &error)) {
        return failure->set(kExitModule, o_.module + ": " + error);
    }
    return true;
}

bool ModuleSession::printIdentity(RunFailure* failure) {
    qxhost::PluginIdentity identity;
    std::string error;
    // The identity is read even when neither flag asks for printing, so a module that cannot
    // report it fails here.
    if (!module_->readIdentity(&identity, &error)) return failure->set(kExitModule, error);
    if (o_.version) {
        std::printf("panefill-render %s\n%s", PANEFILL_VERSION,
                    qxhost::identityReport(identity, qxhost::readCapabilities(*module_)).c_str());
    }
    if (o_.listParams) std::fputs(qxhost::paramTableReport(module_->params()).c_str(), stdout);
    return true;
}

bool ModuleSession::resolveSettings(RunFailure* failure) {
    // The demo shows the window numbers unless told otherwise.
    if (o_.demo()) sets_.push_back("Show Numbers=on");
    // The demo default comes first, so a --set naming the same parameter is applied after it.
    sets_.insert(sets_.end(), o_.sets.begin(), o_.sets.end());
    for (const std::string& set : sets_) {
        qxhost::Assignment assignment;
        std::string error;
        if (qxhost::resolveAssignment(module_->params(), set, &assignment, &error) !=
            qxhost::AssignmentProblem::None) {
            return failure->set(kExitParameter, "--set " + set + ": " + error);
        }
    }
    return true;
}

bool ModuleSession::start(int width, int height, bool deep, bool clipHasAlpha,
                          RunFailure* failure) {
    std::string error;
    // Deep pictures are drawn into a float target, as hosts working beyond 8 bits do.
    instance_ = qxhost::Instance::create(*module_, width, height, &error,
                                         deep ? qxhost::OutputFormat::Rgba32F
                                              : qxhost::OutputFormat::Rgba8);
    if (!instance_) return failure->set(kExitModule, o_.module + ": " + error);
    for (const std::string& set : sets_) {
        if (!instance_->assign(set, &error))
            return failure->set(kExitParameter, "--set " + set + ": " + error);
    }
    const int windowFrom = module_->paramIndex("Window From");
    // A value below 0.5 is treated as "Alpha"; the check is skipped when the module has no "Window
    // From" parameter.
    if (!clipHasAlpha && windowFrom >= 0 && instance_->param(windowFrom) < 0.5f) {
        console_.warning("the frame clip has no alpha channel, so with \"Window From\" at "
                         "\"Alpha\" none of it is see-through; for a keyed clip set "
                         "\"Window From\" to \"Black\", \"White\" or \"Green\"");
    }
    return true;
}

bool ModuleSession::windowsFromWhite() const {
    const int windowFrom = module_->paramIndex("Window From");
    // The value is rounded, so anything from 0.5 up to just under 1.5 counts as "White".
    return windowFrom >= 0 && std::lround(instance_->param(windowFrom)) == 1;
}

} // namespace qxrender
