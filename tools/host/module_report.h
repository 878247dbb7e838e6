// Plain-text reports of what a host learned about a module, for people reading a terminal.
#pragma once

#include "module.h"

#include <string>
#include <vector>

namespace qxhost {

// The answers to the capability queries a host asks before it makes instances.
struct Capabilities {
    uint32_t setTime = 0;
    uint32_t minimumInputs = 0;
    uint32_t maximumInputs = 0;
    uint32_t topLeftTextures = 0;
};

// Asks codes 10 with 5, 10, 11 and 16.
Capabilities readCapabilities(const Module& module);

// Identity, versions, type, description, about and capabilities, one "label  value" per line.
std::string identityReport(const PluginIdentity& identity, const Capabilities& caps);

// One line per parameter: index, group, name, type, range, default and option labels with
// their values, under a header line.
std::string paramTableReport(const std::vector<ParamInfo>& params);

} // namespace qxhost
