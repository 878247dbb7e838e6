/*
 * Registers a factory that makes kittest::TestPlugin, with code, name and description, in a static
 * qx::PluginInfo.
 */
#include "kit/plugin_info.h"
#include "test_plugin.h"

namespace {

const qx::PluginInfo info([]() -> CFFGLPlugin* { return new kittest::TestPlugin(); }, "QXT1",
                          "Kit Test Plugin!", 2, 1, 3, 4, ffgl::kEffect, "Kit test plug-in.",
                          "tests");

} // namespace
