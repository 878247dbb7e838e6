// panefill-render: runs a synthetic video and frame clip through the module on a headless GL
// context and writes selected output frames as PNG files, one summary line per written frame.

#include "demo_scene.h"
#include "egl_context.h"
#include "instance.h"
#include "module.h"
#include "png_writer.h"
#include "render_options.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// The module built alongside the tool.
const char* const kDefaultModule = PANEFILL_DEFAULT_MODULE;

int failWith(const std::string& message) {
    std::fprintf(stderr, "panefill-render: %s\n", message.c_str());
    return 1;
}

// How much of the output is not the frame clip (so shows video), and its mean colour. Both
// pictures are bottom row first; a channel must differ by more than 8 to count, which ignores
// rounding in the module's blending.
void summarise(const std::vector<uint8_t>& out, const std::vector<uint8_t>& clip,
               double* videoShare, double mean[3]) {
    size_t changed = 0;
    double sum[3] = {0, 0, 0};
    const size_t pixels = out.size() / 4;
    for (size_t i = 0; i < out.size(); i += 4) {
        bool differs = false;
        for (int c = 0; c < 4; ++c)
            differs |= std::abs(out[i + c] - clip[i + c]) > 8;
        changed += differs;
        for (int c = 0; c < 3; ++c)
            sum[c] += out[i + c];
    }
    *videoShare = pixels ? 100.0 * changed / pixels : 0.0;
    for (int c = 0; c < 3; ++c)
        mean[c] = pixels ? sum[c] / pixels : 0.0;
}

} // namespace

int main(int argc, char** argv) {
    qxrender::RenderOptions options;
    std::string error;
    if (!qxrender::parseRenderOptions(argc, argv, kDefaultModule, &options, &error)) {
        std::fprintf(stderr, "panefill-render: %s\n%s", error.c_str(), qxrender::kRenderUsage);
        return 2;
    }
    qxhost::EglContext context;
    if (!context.create(&error)) return failWith(error);
    auto module = qxhost::Module::load(options.module, &error);
    if (!module) return failWith(error);
    std::vector<qxhost::ParamInfo> params;
    if (!module->initialise(&error) || !module->readParameters(&params, &error)) {
        return failWith(error);
    }
    auto instance = qxhost::Instance::create(*module, options.width, options.height, &error);
    if (!instance) return failWith(error);
    for (const std::string& set : options.sets) {
        if (!instance->assign(set, &error)) return failWith(error);
    }

    // Made only once everything else stands, so a failed start leaves nothing behind.
    std::error_code made;
    std::filesystem::create_directories(options.outDir, made);
    if (made) return failWith("cannot create " + options.outDir + ": " + made.message());

    const qxrender::DemoScene scene(options.width, options.height);
    std::vector<uint8_t> videoPixels, clipPixels;
    scene.video(0, &videoPixels);
    scene.clip(0, &clipPixels);
    qxhost::InputTexture video, clip;
    if (!video.create(videoPixels.data(), options.width, options.height, &error) ||
        !clip.create(clipPixels.data(), options.width, options.height, &error)) {
        return failWith(error);
    }

    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    int written = 0;
    // Where the time goes. GL runs asynchronously, so GPU work of a frame may be counted where
    // the next wait for it happens (the next upload or the read-back).
    double synthesisSeconds = 0, moduleSeconds = 0, writeSeconds = 0;
    auto since = [](Clock::time_point t) {
        return std::chrono::duration<double>(Clock::now() - t).count();
    };
    for (int frame = 0; frame < options.frames; ++frame) {
        Clock::time_point t = Clock::now();
        if (frame > 0) {
            scene.video(frame, &videoPixels);
            scene.clip(frame, &clipPixels);
        }
        synthesisSeconds += since(t);
        t = Clock::now();
        if (frame > 0) {
            video.update(videoPixels.data());
            clip.update(clipPixels.data());
        }
        instance->setTime(frame / 60.0);
        if (!instance->process({&video, &clip}, &error)) {
            return failWith("frame " + std::to_string(frame) + ": " + error);
        }
        moduleSeconds += since(t);
        const int number = frame + 1;
        if (number % options.every != 0 && number != options.frames) continue;
        t = Clock::now();

        const std::vector<uint8_t> out = instance->readRgba8();
        char name[32];
        std::snprintf(name, sizeof name, "frame-%04d.png", number);
        const std::string path = (std::filesystem::path(options.outDir) / name).string();
        if (!qxrender::writePng(path, out.data(), options.width, options.height, true, &error)) {
            return failWith(error);
        }
        double videoShare = 0, mean[3];
        summarise(out, clipPixels, &videoShare, mean);
        std::printf("frame %4d  %s  %dx%d  not frame clip %.1f%%  mean rgb %.0f %.0f %.0f\n",
                    number, path.c_str(), options.width, options.height, videoShare, mean[0],
                    mean[1], mean[2]);
        ++written;
        writeSeconds += since(t);
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::printf("%d frames of %dx%d in %.2f s (%.1f frames/s, synthesis included), %d written "
                "on %s\n",
                options.frames, options.width, options.height, seconds, options.frames / seconds,
                written, context.renderer().c_str());
    std::printf("time: synthesis %.2f s, upload and module calls %.2f s (%.1f ms/frame), "
                "read-back and PNG %.2f s\n",
                synthesisSeconds, moduleSeconds, 1000.0 * moduleSeconds / options.frames,
                writeSeconds);

    video.release();
    clip.release();
    instance.reset();
    return 0;
}
