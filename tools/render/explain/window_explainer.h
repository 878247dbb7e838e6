// The module's window finding redone on the CPU from the frame clip it is given, to tell which
// regions become windows and why the others do not.
#pragma once

#include "picture.h"
#include "region_verdicts.h"
#include "windows/clip_coverage.h"

#include <cstdint>
#include <vector>

namespace qxhost {
class Instance;
class Module;
} // namespace qxhost

namespace qxrender {

// The parameters window finding reads, as an instance holds them.
struct FindingSettings {
    panefill::CoverageRule rule;
    panefill::WindowSettings windows;
    bool highDetail = false;

    static FindingSettings of(const qxhost::Module& module, const qxhost::Instance& instance);
};

// Thread-safety: none; the render thread's.
class WindowExplainer {
public:
    // For frame clips of width × height pixels, the output's size.
    WindowExplainer(const FindingSettings& settings, int width, int height);

    // Measures clip (the picture the module is given, at the output's size) as the analysis does
    // and follows its windows as the module does from one analysis to the next.
    void look(const Picture& clip, uint64_t frame);

    std::vector<RegionVerdict> verdicts() const;
    const FindingSettings& settings() const { return settings_; }
    const panefill::GridGeometry& geometry() const { return geometry_; }
    // Per analysis cell its region's index into the finder's regions, -1 for none.
    const std::vector<int32_t>& cellRegion() const { return finder_.cellRegion(); }

private:
    FindingSettings settings_;
    panefill::GridGeometry geometry_;
    int width_, height_;
    panefill::WindowFinder finder_;
};

} // namespace qxrender
