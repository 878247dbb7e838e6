#pragma once

#include "ffgl_abi.h"

class CFFGLPlugin;

namespace qx {

// Makes one new instance; returns null on failure.
using PluginFactory = CFFGLPlugin* (*)();

// The module's identity. Define exactly one as a static object in the module: its constructor
// fills the records the host reads (codes 0 and 13) and registers the factory. Nothing else
// happens at load.
class PluginInfo {
public:
    PluginInfo(PluginFactory factory, const char* id, const char* name, uint32_t apiMajor,
               uint32_t apiMinor, uint32_t pluginMajor, uint32_t pluginMinor, uint32_t type,
               const char* description, const char* about);

    const ffgl::PluginInfoStruct* info() const { return &info_; }
    const ffgl::PluginExtendedInfoStruct* extendedInfo() const { return &extended_; }
    PluginFactory factory() const { return factory_; }

    // The registered identity, or null when the module defines none.
    static const PluginInfo* registered();

private:
    ffgl::PluginInfoStruct info_{};
    ffgl::PluginExtendedInfoStruct extended_{};
    PluginFactory factory_;
};

} // namespace qx
