/*
 * Holds the module's identity records and its instance factory in one object. Each constructor
 * also stores its own address in a file-local pointer that registered() returns; until a
 * constructor runs, that pointer stays null.
 */
#include "plugin_info.h"

#include <algorithm>
#include <cstring>

namespace qx {

namespace {

// Set once by the module's static identity object during load; read by every host call after.
const PluginInfo* registeredInfo = nullptr;

// The whole field is zeroed first, so a shorter text is followed by zero bytes. A text of width
// bytes or more is cut at width bytes.
void copyFixed(char* field, size_t width, const char* text) {
    std::memset(field, 0, width);
    std::memcpy(field, text, std::min(width, std::strlen(text)));
}

} // namespace

PluginInfo::PluginInfo(PluginFactory factory, const char* id, const char* name, uint32_t apiMajor,
                       uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t type,
                       const char* description, const char* about)
    : factory_(factory) {
    info_.APIMajorVersion = apiMajor;
    info_.APIMinorVersion = apiMinor;
    copyFixed(info_.PluginUniqueID, sizeof info_.PluginUniqueID, id);
    copyFixed(info_.PluginName, sizeof info_.PluginName, name);
    info_.PluginType = type;
    extended_.PluginMajorVersion = pluginMajor;
    extended_.PluginMinorVersion = pluginMinor;
    extended_.Description = description;
    extended_.About = about;
    extended_.FreeFrameExtendedDataSize = 0;
    extended_.FreeFrameExtendedDataBlock = nullptr;
    // The last object constructed wins, and registered() hands out its address from then on, so
    // the object must outlive every call that reads it.
    registeredInfo = this;
}

const PluginInfo* PluginInfo::registered() {
    return registeredInfo;
}

} // namespace qx
