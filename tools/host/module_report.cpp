/*
 * Turns what a Module reports into text. readCapabilities sends four capability queries,
 * identityReport prints the identity and those answers as labelled lines, and paramTableReport
 * prints one aligned row per parameter under a header.
 */
#include "module_report.h"

#include <cstdio>

namespace qxhost {
namespace {

// "%g" keeps 0.004 and 36 short and exact enough for reading.
std::string number(float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

std::string describeCaps(uint32_t answer) {
    // The fail code prints as "fail"; every other answer, 0 included, prints as a decimal.
    return answer == ffgl::kFail ? std::string("fail") : std::to_string(answer);
}

} // namespace

Capabilities readCapabilities(const Module& module) {
    Capabilities caps;
    caps.setTime = module.capability(ffgl::kCapSetTime);
    caps.minimumInputs = module.capability(ffgl::kCapMinimumInputFrames);
    caps.maximumInputs = module.capability(ffgl::kCapMaximumInputFrames);
    caps.topLeftTextures = module.capability(ffgl::kCapTopLeftTextureOrientation);
    return caps;
}

std::string identityReport(const PluginIdentity& identity, const Capabilities& caps) {
    std::string out;
    auto line = [&out](const char* label, const std::string& value) {
        char head[24];
        // Pads the label to 14 columns, e.g. "name" plus 10 spaces, so the values line up.
        std::snprintf(head, sizeof head, "%-14s", label);
        out += head + value + "\n";
    };
    line("name", identity.name);
    line("id", identity.uniqueId);
    line("API version",
         std::to_string(identity.apiMajor) + "." + std::to_string(identity.apiMinor));
    line("version",
         std::to_string(identity.pluginMajor) + "." + std::to_string(identity.pluginMinor));
    line("type", pluginTypeName(identity.type) + " (" + std::to_string(identity.type) + ")");
    line("description", identity.description);
    line("about", identity.about);
    line("capabilities", "set time " + describeCaps(caps.setTime) + ", minimum inputs " +
                             describeCaps(caps.minimumInputs) + ", maximum inputs " +
                             describeCaps(caps.maximumInputs) + ", top-left textures " +
                             describeCaps(caps.topLeftTextures));
    return out;
}

std::string paramTableReport(const std::vector<ParamInfo>& params) {
    std::string out;
    char row[512];
    std::snprintf(row, sizeof row, "%-5s %-9s %-18s %-9s %-12s %-8s %s\n", "index", "group", "name",
                  "type", "range", "default", "options");
    out += row;
    for (const ParamInfo& p : params) {
        const std::string range =
            p.hasRange ? number(p.minimum) + " .. " + number(p.maximum) : std::string("-");
        const std::string fallback =
            p.isText() ? "\"" + p.defaultText + "\"" : number(p.defaultValue);
        std::string options;
        for (size_t e = 0; e < p.labels.size(); ++e) {
            if (e > 0) options += ", ";
            // Indexing elementValues with e relies on readElements keeping it the same length as
            // labels.
            options += p.labels[e] + "=" + number(p.elementValues[e]);
        }
        // The marker gets a leading space only when options already has text.
        if (!p.visible) options += options.empty() ? "(hidden)" : " (hidden)";
        std::snprintf(row, sizeof row, "%-5u %-9s %-18s %-9s %-12s %-8s %s\n", p.index,
                      p.group.empty() ? "-" : p.group.c_str(), p.name.c_str(),
                      paramTypeName(p.type).c_str(), range.c_str(), fallback.c_str(),
                      options.c_str());
        std::string line = row;
        // Rows without options would end in the padding of the default column.
        const size_t end = line.find_last_not_of(' ', line.size() - 2);
        out += line.substr(0, end + 1) + "\n";
    }
    return out;
}

} // namespace qxhost
