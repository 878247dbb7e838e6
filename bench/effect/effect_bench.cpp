// The effect's whole process call on a 1920 × 1080 output with the 480-column grid and twelve
// tracked windows, and, on the same context, a plain full-screen copy of the same size. After
// the runs it prints process ÷ copy.
//
// llvmpipe queues work and runs it later, so every timed iteration ends with glFinish here, in
// the benchmark, so that the GPU work is counted.
#include "analysis_pass.h"
#include "compositing_pass.h"
#include "egl_context.h"
#include "gl/fullscreen_triangle.h"
#include "gl/gl_loader.h"
#include "gl/program.h"
#include "gl/shader_source.h"
#include "input_texture.h"
#include "output_target.h"
#include "pane_fill.h"
#include "panefill_effect_shaders.h"
#include "qx_framework_shaders.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>

namespace {

constexpr int kW = 1920;
constexpr int kH = 1080;

// Everything both benchmarks draw with, made once on the process's context.
struct Scene {
    qxhost::InputTexture below;
    qxhost::InputTexture clip;
    qxhost::OutputTarget out;
    std::unique_ptr<panefill::PaneFill> effect;
    ffgl::FFGLTextureStruct belowDesc{};
    ffgl::FFGLTextureStruct clipDesc{};
    ffgl::FFGLTextureStruct* inputs[2] = {&belowDesc, &clipDesc};
    ffgl::ProcessOpenGLStruct record{};
    qx::Program copy;
    qx::Program analyze;
    qx::Program mix;
    qx::RenderTarget analysisTarget;
    qx::Texture labels;
    qx::FullscreenTriangle triangle;
    std::string error;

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

        // Twelve windows, 4 × 3, each turned a little.
        for (int y = 0; y < kH; ++y) {
            for (int x = 0; x < kW; ++x) {
                const int col = x / 480, row = y / 360;
                const double dx = x - (col * 480 + 240), dy = y - (row * 360 + 180);
                const double a = (col + row) * 0.08;
                const double u = std::cos(a) * dx + std::sin(a) * dy;
                const double v = -std::sin(a) * dx + std::cos(a) * dy;
                const bool hole = std::abs(u) < 170 && std::abs(v) < 110;
                uint8_t* p = &pixels[(size_t(y) * kW + x) * 4];
                p[0] = hole ? 0 : 60;
                p[1] = hole ? 0 : 90;
                p[2] = hole ? 0 : 120;
                p[3] = hole ? 0 : 255;
            }
        }
        if (!clip.create(pixels.data(), kW, kH, &why)) return fail(why);
        if (!out.create(kW, kH, qxhost::OutputFormat::Rgba8, &why)) return fail(why);

        effect = std::make_unique<panefill::PaneFill>();
        const ffgl::FFGLViewportStruct viewport{0, 0, kW, kH};
        if (effect->initGL(&viewport) != ffgl::kSuccess) return fail("the effect failed to start");
        effect->setFloatParameter(4, 1); // "High Detail": the 480-column grid
        belowDesc = {kW, kH, kW, kH, below.handle};
        clipDesc = {kW, kH, kW, kH, clip.handle};
        record = {2, inputs, out.framebuffer};
        for (int i = 0; i < 30; ++i) {
            effect->processOpenGL(&record);
            glFinish();
        }
        const panefill::WindowSlots& slots = effect->windowSlots();
        int active = 0;
        for (const panefill::WindowTrack& t : slots)
            active += t.active ? 1 : 0;
        if (active != 12)
            return fail("expected 12 tracked windows, found " + std::to_string(active));
        if (effect->analysisGrid().gridW != 480) return fail("expected the 480-column grid");

        if (!copy.build(qx::fullscreenVertexSource(),
                        qx::fragmentSource(qx::shaders::qx_copy, false), "copy")) {
            return fail("copy program: " + copy.log());
        }
        if (!analyze.build(qx::fullscreenVertexSource(),
                           qx::fragmentSource(panefill::shaders::panefill_analyze, true),
                           "panefill-analyze") ||
            !mix.build(qx::fullscreenVertexSource(),
                       qx::fragmentSource(panefill::shaders::panefill_mix, true), "panefill-mix")) {
            return fail("effect programs failed to build");
        }
        const panefill::AnalysisGrid g = effect->analysisGrid();
        if (!analysisTarget.ensure(g.gridW, g.gridH, GL_RGBA8, false)) return fail("target");
        labels.create(g.gridW, g.gridH, GL_R8, GL_RED, GL_UNSIGNED_BYTE,
                      effect->windowLabels().data(), false, false, true);
        triangle.create();
        return true;
    }

    bool fail(const std::string& why) {
        error = why;
        return false;
    }
};

Scene* scene() {
    static Scene* s = [] {
        auto* made = new Scene;
        made->make();
        return made;
    }();
    return s;
}

void BM_ProcessCall(benchmark::State& state) {
    Scene* s = scene();
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    for (auto _ : state) {
        s->effect->processOpenGL(&s->record);
        glFinish();
    }
}
BENCHMARK(BM_ProcessCall)->Unit(benchmark::kMillisecond)->UseRealTime();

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
    Scene* s = scene();
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    for (auto _ : state) {
        drawCopy(s);
        glFinish();
    }
}
BENCHMARK(BM_FullscreenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// Process call and copy in turn, each timed on its own, so that a machine whose load changes
// during the run still gives a fair ratio. The time reported is that of the pair.
void BM_ProcessThenCopy(benchmark::State& state) {
    Scene* s = scene();
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    using Clock = std::chrono::steady_clock;
    double processSeconds = 0, copySeconds = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        s->effect->processOpenGL(&s->record);
        glFinish();
        const auto t1 = Clock::now();
        drawCopy(s);
        glFinish();
        const auto t2 = Clock::now();
        processSeconds += std::chrono::duration<double>(t1 - t0).count();
        copySeconds += std::chrono::duration<double>(t2 - t1).count();
    }
    const double n = double(state.iterations());
    state.counters["process_ms"] = processSeconds / n * 1e3;
    state.counters["copy_ms"] = copySeconds / n * 1e3;
    state.counters["ratio"] = processSeconds / copySeconds;
}
BENCHMARK(BM_ProcessThenCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two passes of the process call on their own, for the breakdown.
void BM_AnalysisPass(benchmark::State& state) {
    Scene* s = scene();
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    panefill::AnalysisInputs in;
    in.frameClip = s->clip.handle;
    for (auto _ : state) {
        panefill::drawAnalysis(s->analyze, s->triangle, s->analysisTarget, in);
        glFinish();
    }
}
BENCHMARK(BM_AnalysisPass)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_CompositingPass(benchmark::State& state) {
    Scene* s = scene();
    if (!s->error.empty()) {
        state.SkipWithError(s->error.c_str());
        return;
    }
    panefill::CompositingParams params;
    panefill::MixUniforms u;
    const panefill::AnalysisGrid g = s->effect->analysisGrid();
    panefill::packMixUniforms(s->effect->windowSlots(), s->effect->frameCounter(), params, kW, kH,
                              g.gridW, double(kW) / kH, u);
    for (auto _ : state) {
        glBindFramebuffer(GL_FRAMEBUFFER, s->out.framebuffer);
        glViewport(0, 0, kW, kH);
        panefill::drawCompositing(s->mix, s->triangle,
                                  {s->below.handle, s->clip.handle, s->labels.id}, u);
        glFinish();
    }
}
BENCHMARK(BM_CompositingPass)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

// Prints, after the runs, process ÷ copy from the interleaved benchmark.
int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    class RatioReporter : public benchmark::ConsoleReporter {
    public:
        void ReportRuns(const std::vector<Run>& runs) override {
            for (const Run& r : runs) {
                const auto it = r.counters.find("ratio");
                if (r.run_type == Run::RT_Iteration && it != r.counters.end()) {
                    ratio = it->second.value;
                    process = r.counters.at("process_ms").value;
                    copy = r.counters.at("copy_ms").value;
                }
            }
            ConsoleReporter::ReportRuns(runs);
        }
        double ratio = 0, process = 0, copy = 0;
    } reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    if (reporter.ratio > 0) {
        std::printf("process / copy = %.3f ms / %.3f ms = %.2f (goal: at most 3)\n",
                    reporter.process, reporter.copy, reporter.ratio);
    }
    benchmark::Shutdown();
    return 0;
}
