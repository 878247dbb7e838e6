// Every program the module builds: the framework's copy, the general analysis and compositing
// programs and each of their specialisations, with the name of the settings each stands for.
#pragma once

#include <string>
#include <vector>

namespace panefill::variants {

struct Variant {
    std::string name;        // the program and its settings, fit for a file name
    std::string fragment;    // the full source the driver receives
    bool perInstance;        // drawn with the vertex stage that chooses a viewport per instance
    std::string vertex = {}; // a vertex stage of its own, in place of the full-screen one
};

std::vector<Variant> everyVariant();

} // namespace panefill::variants
