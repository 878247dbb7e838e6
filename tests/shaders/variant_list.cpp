/*
 * Builds the full list of program variants in a fixed order: the named base programs, then the
 * region programs, then the analysis specialisations by window mode and by gather span, then the
 * mix specialisations for every mix key. Each name spells out the settings it was built with, so a
 * failure in the shader build tool points at one combination. Only the mix specialisations are
 * marked per-instance; the rest use the one-box full-screen stage unless they carry their own
 * vertex stage.
 */
#include "variant_list.h"

#include "analysis_variants.h"
#include "gl/shader_source.h"
#include "mix_variants.h"
#include "option_codes.h"
#include "panefill_effect_shaders.h"
#include "qx_framework_shaders.h"
#include "region_pass.h"

#include <iterator>

namespace panefill::variants {

namespace {

// Bools go through int so that they print as 0 or 1. For example, windowFrom 1, fit 0, mapping 2,
// outside 1, numbers off, centre fetch on and opacity off give
// ".from1.fit0.mapping2.outside1.numbers0.centre1.opaque0".
std::string keyName(const MixVariantKey& key) {
    return ".from" + std::to_string(key.windowFrom) + ".fit" + std::to_string(key.fit) +
           ".mapping" + std::to_string(key.mapping) + ".outside" + std::to_string(key.outside) +
           ".numbers" + std::to_string(int(key.numbers)) + ".centre" +
           std::to_string(int(key.centreFetch)) + ".opaque" + std::to_string(int(key.fullOpacity));
}

} // namespace

std::vector<Variant> everyVariant() {
    // The third field is false for each of these, so they pair with the one-box full-screen stage.
    // "catch-up" reuses the mix fragment source and takes the catch-up source as its own vertex
    // stage.
    std::vector<Variant> list = {
        {"copy", qx::fragmentSource(qx::shaders::qx_copy, false), false},
        {"analyze", qx::fragmentSource(shaders::panefill_analyze, true), false},
        {"mix", qx::fragmentSource(shaders::panefill_mix, true), false},
        {"motion-change", qx::fragmentSource(shaders::panefill_motion_change, false), false},
        {"motion-moments", qx::fragmentSource(shaders::panefill_motion_moments, false), false},
        {"motion-windows", qx::fragmentSource(shaders::panefill_motion_windows, false), false},
        {"catch-up", qx::fragmentSource(shaders::panefill_mix, true), false,
         qx::fragmentSource(shaders::panefill_catch_up, false)},
        {"appearing-check", qx::fragmentSource(shaders::panefill_appearing_check, false), false},
        {"appearing-decide", qx::fragmentSource(shaders::panefill_appearing_decide, false), false},
        {"appearing-numbers", qx::fragmentSource(shaders::panefill_appearing_numbers, false),
         false},
        {"appearing-windows", qx::fragmentSource(shaders::panefill_appearing_windows, false),
         false},
        {"appearing-labels", qx::fragmentSource(shaders::panefill_appearing_labels, false), false},
    };
    // The region programs that draw points bring a vertex stage of their own.
    const std::string fullscreen = qx::fullscreenVertexSource();
    // A region vertex stage that equals the full-screen source is stored empty. The variant then
    // falls back to the shared stage, and no .vert file is written under its name.
    for (const RegionProgramSource& region : regionProgramSources(fullscreen)) {
        list.push_back({region.name, region.fragment, false,
                        region.vertex == fullscreen ? std::string() : region.vertex});
    }
    // Adds one analysis specialisation, built from the general analyze source plus the definitions
    // for a window mode and a gather span.
    const auto analysis = [&list](const std::string& name, int windowFrom, GatherSpan span) {
        list.push_back({name,
                        qx::fragmentSource(shaders::panefill_analyze, true,
                                           analysisDefinitions(windowFrom, span)),
                        false});
    };
    // One variant per window mode, from kWindowFromAlpha to kWindowFromGreen inclusive, each with
    // the default (empty) gather span.
    for (int mode = kWindowFromAlpha; mode <= kWindowFromGreen; ++mode)
        analysis("analyze-mode.from" + std::to_string(mode), mode, {});
    // Every columns-by-rows span from 1x1 up to kMostGathers in each direction, for example
    // "analyze-gather.2x3", which gives kMostGathers squared variants in all.
    for (int cols = 1; cols <= kMostGathers; ++cols) {
        for (int rows = 1; rows <= kMostGathers; ++rows) {
            analysis("analyze-gather." + std::to_string(cols) + "x" + std::to_string(rows),
                     kWindowFromAlpha, {cols, rows});
        }
    }

    // Mix specialisations are the only variants marked per-instance, so buildAll pairs them with
    // the vertex stage sized to the driver's scissor box count.
    const auto mix = [&list](const char* part, const MixVariantKey& key, MixPart which) {
        list.push_back({std::string("mix-") + part + keyName(key),
                        qx::fragmentSource(shaders::panefill_mix, true, mixDefinitions(key, which)),
                        true});
    };
    // Every key, the window mode changing slowest and full opacity fastest; the base programs
    // depend on the mode, outside, centre fetch and full opacity alone.
    const int fits = int(std::size(kFitLabels)), mappings = int(std::size(kMappingLabels)),
              outsides = int(std::size(kOutsideLabels));
    // The factor 8 covers the three on/off settings (numbers, centre fetch, full opacity), so i
    // counts through every key exactly once.
    const int keys = int(std::size(kWindowFromLabels)) * fits * mappings * outsides * 8;
    // i is decoded digit by digit, with full opacity as the lowest digit. For i = 13: opaque 1,
    // centre fetch 0 (13/2 = 6), numbers 1 (13/4 = 3), and the remaining digits come from 13/8 =
    // 1, which gives outside 1 when there are at least two outside modes, with mapping, fit and
    // mode all 0.
    for (int i = 0; i < keys; ++i) {
        MixVariantKey key;
        key.fullOpacity = i % 2 == 1;
        key.centreFetch = i / 2 % 2 == 1;
        key.numbers = i / 4 % 2 == 1;
        key.outside = i / 8 % outsides;
        key.mapping = i / 8 / outsides % mappings;
        key.fit = i / 8 / outsides / mappings % fits;
        key.windowFrom = i / 8 / outsides / mappings / fits;
        // Base programs ignore fit, mapping and numbers. Taking only the keys where those are 0, 0
        // and off emits each combination of mode, outside, centre fetch and opacity exactly once.
        if (key.fit == 0 && key.mapping == 0 && !key.numbers) {
            list.push_back({"mix-base.from" + std::to_string(key.windowFrom) + ".outside" +
                                std::to_string(key.outside) + ".centre" +
                                std::to_string(int(key.centreFetch)) + ".opaque" +
                                std::to_string(int(key.fullOpacity)),
                            qx::fragmentSource(shaders::panefill_mix, true,
                                               mixDefinitions(key, MixPart::Base)),
                            true});
        }
        // Every key gets the window, one-window and claimed parts; only "claimed-flat" is skipped
        // when marks are on.
        mix("window", key, MixPart::Window);
        mix("one-window", key, MixPart::OneWindow);
        mix("claimed", key, MixPart::Claimed);
        // The flat claimed program never draws marks (mix_variants.h).
        if (!key.numbers) mix("claimed-flat", key, MixPart::ClaimedFlat);
    }
    // The list order is fixed, so the written files and the FAILED lines come out in the same
    // order on every run.
    return list;
}

} // namespace panefill::variants
