// Drives one frame of a module through the headless host library:
//
//   panefill-example-host <module.so>
//
// makes a GL context, loads and initialises the module, creates an instance of 320 × 180,
// feeds a red video and a white frame clip with one see-through window for a few frames, and
// prints the colour that came out in the window and on the frame.

#include "gl_context.h"
#include "instance.h"
#include "module.h"

#include <cstdio>
#include <vector>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 180;

std::vector<uint8_t> fill(uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    std::vector<uint8_t> pixels(kWidth * kHeight * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = r, pixels[i + 1] = g, pixels[i + 2] = b, pixels[i + 3] = a;
    }
    return pixels;
}

int fail(const std::string& message) {
    std::fprintf(stderr, "panefill-example-host: %s\n", message.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) return fail("usage: panefill-example-host <module.so>");
    std::string error;
    qxhost::GlContext context;
    if (!context.create(&error)) return fail(error);

    auto module = qxhost::Module::load(argv[1], &error);
    std::vector<qxhost::ParamInfo> params;
    if (!module || !module->initialise(&error) || !module->readParameters(&params, &error)) {
        return fail(error);
    }
    auto instance = qxhost::Instance::create(*module, kWidth, kHeight, &error);
    if (!instance || !instance->assign("Outside=Black", &error)) return fail(error);

    // Rows are bottom first; the window is the middle third of the clip, fully transparent.
    std::vector<uint8_t> clipPixels = fill(255, 255, 255, 255);
    for (int y = kHeight / 3; y < 2 * kHeight / 3; ++y) {
        for (int x = kWidth / 3; x < 2 * kWidth / 3; ++x) {
            for (int c = 0; c < 4; ++c)
                clipPixels[(y * kWidth + x) * 4 + c] = 0;
        }
    }
    const std::vector<uint8_t> videoPixels = fill(230, 20, 20, 255);
    qxhost::InputTexture video, clip;
    if (!video.create(videoPixels.data(), kWidth, kHeight, &error) ||
        !clip.create(clipPixels.data(), kWidth, kHeight, &error)) {
        return fail(error);
    }
    // Windows are found from a read-back of earlier frames, so give it a few.
    for (int frame = 0; frame < 6; ++frame) {
        if (!instance->process({&video, &clip}, &error)) return fail(error);
    }
    const std::vector<uint8_t> out = instance->readRgba8();
    const uint8_t* window = &out[((kHeight / 2) * kWidth + kWidth / 2) * 4];
    const uint8_t* frame = &out[(4 * kWidth + 4) * 4];
    std::printf("window centre: %d %d %d %d\n", window[0], window[1], window[2], window[3]);
    std::printf("frame corner:  %d %d %d %d\n", frame[0], frame[1], frame[2], frame[3]);

    video.release();
    clip.release();
    instance.reset();
    return 0;
}
