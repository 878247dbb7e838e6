// The module's identity, filled when the module is loaded.
#include "kit/plugin_info.h"
#include "pane_fill.h"

namespace {

const qx::PluginInfo pluginInfo(
    panefill::PaneFill::create, "QXP1", "Qovexia PaneFill", 2, 1, 1, 0, ffgl::kMixer,
    "Qovexia PaneFill - blend mode: fits the video of the layers below into every see-through "
    "window of the frame clip.",
    "Qovexia PaneFill by the Qovexia team");

} // namespace
