/*
 * Reruns the module's window finding on the CPU for the render tool. FindingSettings::of reads the
 * relevant parameters from an instance, and the constructor sizes the analysis grid for the
 * output. Each look measures a clip's coverage and advances the finder, whose state carries
 * windows from one look to the next. verdicts then judges the finder's latest regions.
 */
#include "window_explainer.h"

#include "instance.h"
#include "module.h"
#include "windows/analysis_grid.h"

#include <cmath>

namespace qxrender {

FindingSettings FindingSettings::of(const qxhost::Module& module,
                                    const qxhost::Instance& instance) {
    // A parameter the module does not declare takes the given fallback.
    const auto value = [&](const char* name, float fallback) {
        const int index = module.paramIndex(name);
        return index >= 0 ? instance.param(uint32_t(index)) : fallback;
    };
    const panefill::WindowSettings defaults;
    FindingSettings s;
    // "Window From" is rounded to the nearest integer and is 0 when absent.
    s.rule.windowFrom = int(std::lround(value("Window From", 0)));
    s.rule.threshold = value("Threshold", s.rule.threshold);
    s.windows.minArea = value("Min Area", defaults.minArea);
    // Switches are float parameters; anything above 0.5 counts as on.
    s.windows.edgeWindows = value("Edge Windows", 0) > 0.5f;
    s.windows.followRotation = value("Follow Rotation", 1) > 0.5f;
    s.windows.follow3D = value("3D Follow", 1) > 0.5f;
    s.windows.stability = value("Stability", defaults.stability);
    s.highDetail = value("High Detail", 0) > 0.5f;
    return s;
}

WindowExplainer::WindowExplainer(const FindingSettings& settings, int width, int height)
    : settings_(settings), width_(width), height_(height) {
    // The grid depends on High Detail, so it is fixed for the explainer's life.
    const panefill::AnalysisGrid grid =
        panefill::analysisGridFor(uint32_t(width), uint32_t(height), settings.highDetail);
    geometry_ = panefill::GridGeometry::of(grid.gridW, grid.gridH, width, height);
}

void WindowExplainer::look(const Picture& clip, uint64_t frame) {
    panefill::ClipPixels pixels{clip.width, clip.height, nullptr, nullptr};
    // Deep clips hold 16-bit channels in the same byte buffer; exactly one of the two pointers is
    // set.
    if (clip.deep)
        pixels.rgba16 = reinterpret_cast<const uint16_t*>(clip.rgba.data());
    else
        pixels.rgba8 = clip.rgba.data();
    const panefill::CoverageGrid grid =
        panefill::measureCoverage(pixels, settings_.rule, geometry_.gridW, geometry_.gridH);
    // The frame number lets the finder follow windows from one update to the next.
    finder_.update(grid, width_, height_, settings_.windows, false, frame);
}

std::vector<RegionVerdict> WindowExplainer::verdicts() const {
    return judgeRegions(finder_, geometry_, settings_.windows);
}

} // namespace qxrender
