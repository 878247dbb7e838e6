// The effect's whole process call on a 1920 × 1080 output with the 480-column grid and twelve
// tracked windows, and, on the same context, a plain full-screen copy of the same size, at two
// settings: the defaults, and the heaviest (windows in perspective, "Split Source", "Show
// Numbers"). After the runs it prints process ÷ copy for both, the median of five repetitions,
// the two passes apart, what finding the window areas costs on the CPU and how many draws they
// make, the time the effect's instantiation takes and what each analysis and compositing program
// costs to make.
//
// llvmpipe queues work and runs it later, so every timed iteration ends with glFinish here, in
// the benchmark, so that the GPU work is counted.
#include "analysis_pass.h"
#include "analysis_variants.h"
#include "compositing_pass.h"
#include "egl_context.h"
#include "gl/fullscreen_triangle.h"
#include "gl/gl_loader.h"
#include "gl/program.h"
#include "gl/shader_source.h"
#include "gl/uniform_buffer.h"
#include "input_texture.h"
#include "mix_variants.h"
#include "option_codes.h"
#include "output_target.h"
#include "pane_fill.h"
#include "panefill_effect_shaders.h"
#include "qx_framework_shaders.h"

#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

using Clock = std::chrono::steady_clock;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Twelve windows, 4 × 3, each turned a little; with perspective set, each is a trapezoid
// narrower at the top, a rectangle seen from below. shift moves every window right by that many
// pixels.
std::vector<uint8_t> framePicture(bool perspective, int shift = 0) {
    std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const int col = x / 480, row = y / 360;
            const double dx = x - (col * 480 + 240 + shift), dy = y - (row * 360 + 180);
            const double a = (col + row) * 0.08;
            const double u = std::cos(a) * dx + std::sin(a) * dy;
            const double v = -std::sin(a) * dx + std::cos(a) * dy;
            // v runs downwards in the picture's rows, which are stored bottom row first.
            const double halfWidth = perspective ? 150 + 40 * v / 110 : 170;
            const bool hole = std::abs(u) < halfWidth && std::abs(v) < 110;
            uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
            p[0] = hole ? 0 : 60;
            p[1] = hole ? 0 : 90;
            p[2] = hole ? 0 : 120;
            p[3] = hole ? 0 : 255;
        }
    }
    return pixels;
}

// One effect instance on its frame clip, with the pieces to draw its passes on their own.
struct Setting {
    const char* name;
    qxhost::InputTexture clip;
    std::unique_ptr<panefill::PaneFill> effect;
    ffgl::FFGLTextureStruct belowDesc{};
    ffgl::FFGLTextureStruct clipDesc{};
    ffgl::FFGLTextureStruct* inputs[2] = {&belowDesc, &clipDesc};
    ffgl::ProcessOpenGLStruct record{};
    panefill::CompositingParams params;
    panefill::MixVariants variants;
    qx::Texture labels;
    double instantiationMs = 0;
    double firstFramesMs = 0; // the slowest of the first five frames after instantiation
    double steadyFrameMs = 0; // the median of frames 21 to 40
    int perspectiveWindows = 0;

    // The compositing uniforms of the effect's windows and the setting's parameters.
    panefill::MixUniforms mixUniforms() const {
        panefill::MixUniforms u;
        panefill::packMixUniforms(effect->windowSlots(), effect->frameCounter(), params, kW, kH,
                                  effect->analysisGrid().gridW, double(kW) / kH, u);
        return u;
    }

    // The window numbers the effect's latest analysis left.
    panefill::LabelView labelView() const {
        const panefill::AnalysisGrid g = effect->analysisGrid();
        return {effect->windowLabels().data(), g.gridW, g.gridH};
    }
};

// Everything the benchmarks draw with, made once on the process's context.
struct Scene {
    qxhost::InputTexture below;
    qxhost::OutputTarget out;
    Setting settings[2];
    qx::Program copy;
    qx::Program analyze;
    panefill::AnalysisVariants analyzeModes;
    qx::Program mix;
    qx::RenderTarget analysisTarget;
    qx::FullscreenTriangle triangle;
    // The windows the compositing programs read, as the CPU packs them.
    qx::UniformBuffer windows;
    // The default setting's frame clip with its windows moving: a frame each.
    std::vector<qxhost::InputTexture> movingClips;
    // Two layouts of the default setting's windows, 120 pixels apart: a clip cutting between
    // them every frame makes every frame find its windows afresh.
    qxhost::InputTexture cutClips[2];
    std::string error;
    // What each program costs to make: compile and link, then the first draw.
    std::vector<std::string> programCosts;

    // The gathers that show a cell of the 480-column grid to be of one alpha.
    static panefill::GatherSpan gatherSpan() {
        return panefill::gatherSpanOfCells(double(kW) / 480, double(kH) / 270);
    }

    bool make() {
        std::string why;
        if (qxhost::processContext(&why) == nullptr) return fail("no OpenGL context: " + why);
        if (!qx::loadGLEntryPoints()) return fail("GLEW could not load the entry points");

        std::vector<uint8_t> pixels(size_t(kW) * kH * 4);
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
                p[0] = uint8_t(x * 255 / kW);
                p[1] = uint8_t(y * 255 / kH);
                p[2] = 128;
                p[3] = 255;
            }
        }
        if (!below.create(pixels.data(), kW, kH, &why)) return fail(why);
        if (!out.create(kW, kH, qxhost::OutputFormat::Rgba8, &why)) return fail(why);
        triangle.create();

        settings[0].name = "defaults";
        settings[1].name = "heaviest";
        for (int i = 0; i < 2; ++i) {
            if (!makeSetting(settings[i], i == 1)) return false;
        }

        if (!copy.build(qx::fullscreenVertexSource(),
                        qx::fragmentSource(qx::shaders::qx_copy, false), "copy")) {
            return fail("copy program: " + copy.log());
        }
        const auto t0 = Clock::now();
        if (!analyze.build(qx::fullscreenVertexSource(),
                           qx::fragmentSource(panefill::shaders::panefill_analyze, true),
                           "panefill-analyze") ||
            !mix.build(qx::fullscreenVertexSource(),
                       qx::fragmentSource(panefill::shaders::panefill_mix, true), "panefill-mix")) {
            return fail("effect programs failed to build");
        }
        generalBuildMs = msSince(t0);
        if (!analyzeModes.prepare(panefill::kWindowFromAlpha, gatherSpan(), triangle))
            return fail("analysis program failed to build");
        const panefill::AnalysisGrid g = settings[0].effect->analysisGrid();
        if (!analysisTarget.ensure(g.gridW, g.gridH, GL_RGBA8, false)) return fail("target");
        windows.create(sizeof(panefill::SlotUniforms));
        // 16 pixels a frame, turning back every four frames, and starting from and stopping
        // at rest: every change of pace the motion pass follows.
        for (const int shift : {0, 0, 16, 32, 48, 64, 48, 32, 16}) {
            const std::vector<uint8_t> moved = framePicture(false, shift);
            movingClips.emplace_back();
            if (!movingClips.back().create(moved.data(), kW, kH, &why)) return fail(why);
        }
        for (int k = 0; k < 2; ++k) {
            const std::vector<uint8_t> layout = framePicture(false, 120 * k);
            if (!cutClips[k].create(layout.data(), kW, kH, &why)) return fail(why);
        }
        measurePrograms();
        return true;
    }

    bool makeSetting(Setting& s, bool heaviest) {
        std::string why;
        const std::vector<uint8_t> pixels = framePicture(heaviest);
        if (!s.clip.create(pixels.data(), kW, kH, &why)) return fail(why);
        s.effect = std::make_unique<panefill::PaneFill>();
        s.effect->setFloatParameter(panefill::PaneFill::kHighDetail, 1); // the 480-column grid
        if (heaviest) {
            s.effect->setFloatParameter(panefill::PaneFill::kMapping,
                                        panefill::kMappingSplitSource);
            s.effect->setFloatParameter(panefill::PaneFill::kShowNumbers, 1);
        }
        const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
        const auto t0 = Clock::now();
        if (s.effect->initGL(&viewport) != ffgl::kSuccess)
            return fail("the effect failed to start");
        s.instantiationMs = msSince(t0);
        s.belowDesc = {kW, kH, kW, kH, below.handle};
        s.clipDesc = {kW, kH, kW, kH, s.clip.handle};
        s.record = {2, s.inputs, out.framebuffer};
        // Each frame with its GPU work; a frame that made or first drew a program would show
        // among the first, when the windows appear.
        std::vector<double> frameMs;
        for (int i = 0; i < 40; ++i) {
            const auto f0 = Clock::now();
            s.effect->processOpenGL(&s.record);
            glFinish();
            frameMs.push_back(msSince(f0));
        }
        s.firstFramesMs = *std::max_element(frameMs.begin(), frameMs.begin() + 5);
        std::nth_element(frameMs.begin() + 20, frameMs.begin() + 30, frameMs.end());
        s.steadyFrameMs = frameMs[30];
        int active = 0;
        for (const panefill::WindowTrack& t : s.effect->windowSlots())
            active += t.active ? 1 : 0;
        if (active != 12)
            return fail("expected 12 tracked windows, found " + std::to_string(active));
        if (s.effect->analysisGrid().gridW != 480) return fail("expected the 480-column grid");

        s.params.mapping = heaviest ? panefill::kMappingSplitSource : panefill::kMappingEachWindow;
        s.params.showNumbers = heaviest;
        const panefill::MixUniforms u = s.mixUniforms();
        for (int slot = 0; slot < panefill::kWindowSlots; ++slot)
            s.perspectiveWindows += u.slots.inPerspective(slot) ? 1 : 0;
        if (!s.variants.prepare(panefill::mixVariantKey(s.params, true), triangle))
            return fail("specialised programs failed to build");
        const panefill::AnalysisGrid g = s.effect->analysisGrid();
        s.labels.create(g.gridW, g.gridH, qx::TextureDesc{GL_R8}, s.effect->windowLabels().data());
        return true;
    }

    // Each program made afresh: compile and link until the driver reports it done, then one
    // draw of a single pixel with the effect's textures, where llvmpipe generates its code.
    void measurePrograms() {
        const auto cost = [this](const std::string& what, const char* body,
                                 const std::string& definitions, bool analysis) {
            qx::Program p;
            const auto t0 = Clock::now();
            p.start(qx::fullscreenVertexSource(), qx::fragmentSource(body, true, definitions),
                    what.c_str());
            while (p.poll() == qx::Program::State::Pending) {
            }
            const double compileMs = msSince(t0);
            const auto t1 = Clock::now();
            glEnable(GL_SCISSOR_TEST);
            glScissor(0, 0, 1, 1);
            if (analysis) {
                panefill::AnalysisInputs in;
                in.frameClip = settings[0].clip.handle;
                panefill::drawAnalysis(p, triangle, analysisTarget, in);
            } else {
                glBindFramebuffer(GL_FRAMEBUFFER, out.framebuffer);
                glViewport(0, 0, kW, kH);
                panefill::MixUniforms u;
                windows.upload(&u.slots);
                panefill::drawCompositing(
                    p, triangle,
                    {below.handle, settings[0].clip.handle, settings[0].labels.id, windows.id}, u);
            }
            glDisable(GL_SCISSOR_TEST);
            glFinish();
            char line[160];
            std::snprintf(line, sizeof line, "%-44s compile and link %6.1f ms, first draw %6.1f ms",
                          what.c_str(), compileMs, msSince(t1));
            programCosts.emplace_back(line);
            p.release();
        };
        using panefill::shaders::panefill_analyze;
        using panefill::shaders::panefill_mix;
        cost("analysis: general", panefill_analyze, "", true);
        cost("analysis: alpha", panefill_analyze,
             panefill::analysisDefinitions(panefill::kWindowFromAlpha, {}), true);
        cost("analysis: alpha, gathering", panefill_analyze,
             panefill::analysisDefinitions(panefill::kWindowFromAlpha, gatherSpan()), true);
        cost("compositing: general", panefill_mix, "", false);
        for (const Setting& s : settings) {
            const panefill::MixVariantKey key = panefill::mixVariantKey(s.params, true);
            const std::string name = std::string("compositing, ") + s.name + ": ";
            cost(name + "base", panefill_mix, mixDefinitions(key, panefill::MixPart::Base), false);
            cost(name + "window", panefill_mix, mixDefinitions(key, panefill::MixPart::Window),
                 false);
            cost(name + "one window", panefill_mix,
                 mixDefinitions(key, panefill::MixPart::OneWindow), false);
            cost(name + "claimed", panefill_mix, mixDefinitions(key, panefill::MixPart::Claimed),
                 false);
            panefill::MixVariantKey unmarked = key;
            unmarked.numbers = false;
            if (key.numbers) {
                cost(name + "claimed, no marks", panefill_mix,
                     mixDefinitions(unmarked, panefill::MixPart::Claimed), false);
            }
            cost(name + "claimed, flat, no marks", panefill_mix,
                 mixDefinitions(unmarked, panefill::MixPart::ClaimedFlat), false);
        }
    }

    bool fail(const std::string& why) {
        error = why;
        return false;
    }

    double generalBuildMs = 0;
};

Scene* scene() {
    static Scene* s = [] {
        auto* made = new Scene;
        made->make();
        return made;
    }();
    return s;
}

// The scene, or null when it could not be made, with the benchmark skipped for that reason.
Scene* readyScene(benchmark::State& state) {
    Scene* s = scene();
    if (s->error.empty()) return s;
    state.SkipWithError(s->error.c_str());
    return nullptr;
}

void drawCopy(Scene* s) {
    glBindFramebuffer(GL_FRAMEBUFFER, s->out.framebuffer);
    glViewport(0, 0, kW, kH);
    glUseProgram(s->copy.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, s->below.handle);
    glUniform1i(s->copy.uniform("uTex"), 0);
    glUniform2f(s->copy.uniform("uMaxUV"), 1, 1);
    glUniform1f(s->copy.uniform("uMode"), 0);
    s->triangle.draw();
}

void BM_FullscreenCopy(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    for (auto _ : state) {
        drawCopy(s);
        glFinish();
    }
}
BENCHMARK(BM_FullscreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// What the split draw's programs are drawn over, in the order BM_WindowAreas counts them.
struct AreaPart {
    const char* key;
    const char* label;
};
constexpr AreaPart kAreaParts[] = {{"base", "base"},
                                   {"window", "window"},
                                   {"one_window", "one window"},
                                   {"claimed", "claimed"},
                                   {"claimed_marks", "claimed with marks"}};

// Finding the window areas on the CPU, as every process call does before the compositing draws,
// and what the split draw then covers: draws and pixels of each program.
void BM_WindowAreas(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    Setting& setting = s->settings[state.range(0)];
    const panefill::MixUniforms u = setting.mixUniforms();
    const panefill::LabelView labels = setting.labelView();
    panefill::WindowAreas areas;
    const auto t0 = Clock::now();
    for (auto _ : state) {
        panefill::findWindowAreas(
            u.slots, {}, u.out, setting.params.showNumbers,
            panefill::claimsSoftEdges(setting.params.slots.fit, setting.params.mapping), labels,
            areas);
        benchmark::DoNotOptimize(areas);
    }
    state.counters["cpu_us"] = msSince(t0) * 1e3 / double(state.iterations());
    double draws[std::size(kAreaParts)] = {}, pixels[std::size(kAreaParts)] = {};
    const auto add = [&](int k, const panefill::PixelRect& r) {
        ++draws[k];
        pixels[k] += double(r.x1 - r.x0) * (r.y1 - r.y0);
    };
    for (int i = 0; i < areas.baseCount; ++i)
        add(0, areas.base[size_t(i)]);
    for (int i = 0; i < areas.count; ++i) {
        const panefill::WindowArea& a = areas.areas[i];
        for (int k = 0; k < a.rectCount; ++k)
            add(1, a.rects[size_t(k)]);
        for (int k = 0; k < a.oneWindowCount; ++k)
            add(2, a.oneWindowRects[size_t(k)]);
        for (int k = 0; k < a.claimedCount; ++k)
            add(3, a.claimed[size_t(k)]);
        for (int k = 0; k < a.markedClaimedCount; ++k)
            add(4, a.markedClaimed[size_t(k)]);
    }
    for (size_t k = 0; k < std::size(kAreaParts); ++k) {
        state.counters[std::string(kAreaParts[k].key) + "_draws"] = draws[k];
        state.counters[std::string(kAreaParts[k].key) + "_share"] = pixels[k] / (double(kW) * kH);
    }
}
BENCHMARK(BM_WindowAreas)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

// Process call and copy in turn, each timed on its own, so that a machine whose load changes
// during the run still gives a fair ratio. The time reported is that of the pair. Argument:
// 0 the defaults, 1 the heaviest settings.
// The seconds of process calls and of copies, summed over the pairs timed.
struct PairSeconds {
    double process = 0, copy = 0;
};

// One process call on record, then one copy, each timed on its own with its GPU work.
void timeProcessThenCopy(Scene* s, Setting& setting, ffgl::ProcessOpenGLStruct& record,
                         PairSeconds& seconds) {
    const auto t0 = Clock::now();
    setting.effect->processOpenGL(&record);
    glFinish();
    const auto t1 = Clock::now();
    drawCopy(s);
    glFinish();
    const auto t2 = Clock::now();
    seconds.process += std::chrono::duration<double>(t1 - t0).count();
    seconds.copy += std::chrono::duration<double>(t2 - t1).count();
}

void BM_ProcessThenCopy(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    Setting& setting = s->settings[state.range(0)];
    PairSeconds seconds;
    for (auto _ : state)
        timeProcessThenCopy(s, setting, setting.record, seconds);
    const double processSeconds = seconds.process, copySeconds = seconds.copy;
    const double n = double(state.iterations());
    state.counters["process_ms"] = processSeconds / n * 1e3;
    state.counters["copy_ms"] = copySeconds / n * 1e3;
    state.counters["ratio"] = processSeconds / copySeconds;
}
BENCHMARK(BM_ProcessThenCopy)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The passes of the process call on their own, against a copy in the same iteration: the
// analysis and the compositing, each by the general program and as the effect now draws it
// (the analysis by its alpha-mode program; the compositing as a base pass and window areas).
void BM_PassesThenCopy(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    Setting& setting = s->settings[state.range(0)];
    panefill::AnalysisInputs in;
    in.frameClip = setting.clip.handle;
    const panefill::MixUniforms u = setting.mixUniforms();
    panefill::WindowAreas areas;
    panefill::findWindowAreas(
        u.slots, {}, u.out, setting.params.showNumbers,
        panefill::claimsSoftEdges(setting.params.slots.fit, setting.params.mapping),
        setting.labelView(), areas);
    panefill::MixPrograms programs;
    setting.variants.find(panefill::mixVariantKey(setting.params, true), programs);
    s->windows.upload(&u.slots);
    const panefill::MixTextures textures{s->below.handle, setting.clip.handle, setting.labels.id,
                                         s->windows.id};

    qx::Program* analyzeMode = s->analyzeModes.find(panefill::kWindowFromAlpha, s->gatherSpan());
    double seconds[5] = {};
    const auto timed = [&seconds](int k, const auto& draw) {
        const auto t0 = Clock::now();
        draw();
        glFinish();
        seconds[k] += std::chrono::duration<double>(Clock::now() - t0).count();
    };
    for (auto _ : state) {
        timed(0, [&] { panefill::drawAnalysis(s->analyze, s->triangle, s->analysisTarget, in); });
        timed(1, [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, s->out.framebuffer);
            glViewport(0, 0, kW, kH);
            panefill::drawCompositing(s->mix, s->triangle, textures, u);
        });
        timed(2, [&] {
            glBindFramebuffer(GL_FRAMEBUFFER, s->out.framebuffer);
            glViewport(0, 0, kW, kH);
            panefill::drawCompositingSplit(programs, s->triangle, textures, u, areas, 0, 0);
        });
        timed(3, [&] { drawCopy(s); });
        timed(4, [&] { panefill::drawAnalysis(*analyzeMode, s->triangle, s->analysisTarget, in); });
    }
    state.counters["analysis_general"] = seconds[0] / seconds[3];
    state.counters["analysis_mode"] = seconds[4] / seconds[3];
    state.counters["mix_general"] = seconds[1] / seconds[3];
    state.counters["mix_split"] = seconds[2] / seconds[3];
}
BENCHMARK(BM_PassesThenCopy)
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The process call at the defaults while the windows move, against a copy, as BM_ProcessThenCopy
// times them; runs last, since it leaves the default setting's windows moved.
void BM_MovingThenCopy(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    Setting& setting = s->settings[0];
    ffgl::FFGLTextureStruct moving = setting.clipDesc;
    ffgl::FFGLTextureStruct* inputs[2] = {&setting.belowDesc, &moving};
    ffgl::ProcessOpenGLStruct record{2, inputs, setting.record.HostFBO};
    PairSeconds seconds;
    size_t frame = 0;
    for (auto _ : state) {
        moving.Handle = s->movingClips[frame++ % s->movingClips.size()].handle;
        timeProcessThenCopy(s, setting, record, seconds);
    }
    state.counters["ratio"] = seconds.process / seconds.copy;
}
BENCHMARK(BM_MovingThenCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

// The process call at the defaults on a clip that cuts to another layout every frame, against a
// copy: what a frame costs that finds its windows afresh. Runs after the moving windows, which
// leave the setting's windows moved too.
void BM_CutsThenCopy(benchmark::State& state) {
    Scene* s = readyScene(state);
    if (!s) return;
    Setting& setting = s->settings[0];
    ffgl::FFGLTextureStruct cutting = setting.clipDesc;
    ffgl::FFGLTextureStruct* inputs[2] = {&setting.belowDesc, &cutting};
    ffgl::ProcessOpenGLStruct record{2, inputs, setting.record.HostFBO};
    PairSeconds seconds;
    size_t frame = 0;
    for (auto _ : state) {
        cutting.Handle = s->cutClips[frame++ % 2].handle;
        timeProcessThenCopy(s, setting, record, seconds);
    }
    state.counters["ratio"] = seconds.process / seconds.copy;
}
BENCHMARK(BM_CutsThenCopy)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Repetitions(5)
    ->ReportAggregatesOnly(true);

} // namespace

// Prints, after the runs, process ÷ copy from the interleaved benchmarks and the breakdown.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    class RatioReporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                const bool median = r.run_type == Run::RT_Aggregate && r.aggregate_name == "median";
                if (r.run_type != Run::RT_Iteration && !median) continue;
                // Keyed without the repetitions: "BM_ProcessThenCopy/0/real_time ratio".
                std::string run = r.run_name.str();
                const size_t repeats = run.find("/repeats:");
                if (repeats != std::string::npos)
                    run.erase(repeats, run.find('/', repeats + 1) - repeats);
                for (const auto& [name, counter] : r.counters)
                    (median ? medians : values)[run + " " + name] = counter.value;
            }
            ConsoleReporter::ReportRuns(runs);
        }
        // The median of the repetitions where there were any.
        double get(const std::string& key) const {
            for (const auto* map : {&medians, &values}) {
                const auto it = map->find(key);
                if (it != map->end()) return it->second;
            }
            return 0;
        }
        std::map<std::string, double> values, medians;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);

    Scene* s = scene();
    if (s->error.empty()) {
        std::printf("renderer: %s; background compiling: %s\n",
                    reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
                    GLEW_KHR_parallel_shader_compile || GLEW_ARB_parallel_shader_compile ? "yes"
                                                                                         : "no");
        for (const Setting& setting : s->settings) {
            std::printf("%s: instantiation %.1f ms (the general programs alone: %.1f ms), "
                        "%d of 12 windows in perspective; the first five frames at most %.1f "
                        "ms, a steady frame %.1f ms\n",
                        setting.name, setting.instantiationMs, s->generalBuildMs,
                        setting.perspectiveWindows, setting.firstFramesMs, setting.steadyFrameMs);
        }
        for (const std::string& line : s->programCosts)
            std::printf("%s\n", line.c_str());
        for (const char* arg : {"0", "1"}) {
            const std::string areas = std::string("BM_WindowAreas/") + arg + " ";
            if (reporter.get(areas + "base_draws") > 0) {
                std::printf("%s areas: found in %.0f us on the CPU; draws (share of the output):",
                            s->settings[arg[0] - '0'].name, reporter.get(areas + "cpu_us"));
                for (const AreaPart& part : kAreaParts) {
                    std::printf(" %s %.0f (%.2f)", part.label,
                                reporter.get(areas + part.key + "_draws"),
                                reporter.get(areas + part.key + "_share"));
                }
                std::printf("\n");
            }
            const std::string passes = std::string("BM_PassesThenCopy/") + arg + "/real_time ";
            if (reporter.get(passes + "analysis_mode") > 0) {
                std::printf("%s passes / copy: analysis %.2f (general program %.2f), "
                            "compositing %.2f (general program %.2f)\n",
                            s->settings[arg[0] - '0'].name, reporter.get(passes + "analysis_mode"),
                            reporter.get(passes + "analysis_general"),
                            reporter.get(passes + "mix_split"),
                            reporter.get(passes + "mix_general"));
            }
        }
    }
    const double defaults = reporter.get("BM_ProcessThenCopy/0/real_time ratio");
    const double heaviest = reporter.get("BM_ProcessThenCopy/1/real_time ratio");
    if (defaults > 0 || heaviest > 0) {
        std::printf("process / copy = %.2f at the defaults (goal: at most 3), %.2f at the "
                    "heaviest settings (goal: at most 4.5)\n",
                    defaults, heaviest);
    }
    const double moving = reporter.get("BM_MovingThenCopy/real_time ratio");
    if (moving > 0)
        std::printf("process / copy = %.2f at the defaults with the windows moving\n", moving);
    const double cuts = reporter.get("BM_CutsThenCopy/real_time ratio");
    if (cuts > 0)
        std::printf("process / copy = %.2f at the defaults on a clip that cuts every frame\n",
                    cuts);
    benchmark::Shutdown();
    return 0;
}
