// panefill-host: loads a module as an FFGL 2 host does and prints what a host learns about it.
//
//   panefill-host <module.so | module.dll> [--info] [--list-params]
//
// With neither option both reports are printed. No GL context is needed: only description
// queries are sent (0, 13, 34, 10, the parameter queries, 2).

#include "module.h"
#include "module_report.h"

#include <cstdio>
#include <cstring>
#include <string>

namespace {

int usage() {
    std::fprintf(stderr,
                 "usage: panefill-host <module.so | module.dll> [--info] [--list-params]\n");
    return 2;
}

int failWith(const std::string& message) {
    std::fprintf(stderr, "panefill-host: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) return usage();
    bool info = false;
    bool list = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--info") == 0) {
            info = true;
        } else if (std::strcmp(argv[i], "--list-params") == 0) {
            list = true;
        } else {
            return usage();
        }
    }
    if (!info && !list) info = list = true;

    std::string error;
    auto module = qxhost::Module::load(argv[1], &error);
    if (!module) return failWith(error);

    qxhost::PluginIdentity identity;
    if (!module->readIdentity(&identity, &error)) return failWith(error);
    if (!module->initialise(&error)) return failWith(error);
    if (info) {
        std::fputs(qxhost::identityReport(identity, qxhost::readCapabilities(*module)).c_str(),
                   stdout);
    }
    if (list) {
        std::vector<qxhost::ParamInfo> params;
        if (!module->readParameters(&params, &error)) return failWith(error);
        if (info) std::fputs("\n", stdout);
        std::fputs(qxhost::paramTableReport(params).c_str(), stdout);
    }
    if (module->deinitialise() != ffgl::kSuccess) return failWith("de-initialise (code 2) failed");
    return 0;
}
