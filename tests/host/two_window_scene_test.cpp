// A scene with two see-through windows, a few frames through the module, the picture checked and
// kept. Every build writes its read-back to PANEFILL_SCENE_PICTURE; a build given the picture of
// another build of the same test (PANEFILL_SCENE_REFERENCE: the Windows DLL under wine is compared
// with the Linux module) must match it within one step of an 8-bit channel.
#include "module_fixture.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using hosttest::Picture;

constexpr int kWidth = 320;
constexpr int kHeight = 180;

// Coverage is read back asynchronously; windows appear a few frames after the clip shows them.
constexpr int kFrames = 12;

// The same shaders on the same rasteriser may still round a channel differently when the two
// builds' compilers order a float operation differently; one step is that, more is a fault.
constexpr int kCrossBuildSlack = 1;

// The video below: red grows to the right, green upwards, blue is a coarse checker, so that a
// misplaced or mis-scaled fit shows in every channel.
Picture videoBelow() {
    Picture p{kWidth, kHeight, std::vector<uint8_t>(static_cast<size_t>(kWidth) * kHeight * 4)};
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = static_cast<uint8_t>(x * 255 / (kWidth - 1));
            px[1] = static_cast<uint8_t>(y * 255 / (kHeight - 1));
            px[2] = ((x / 40 + y / 30) % 2) ? 200 : 40;
            px[3] = 255;
        }
    }
    return p;
}

// Rows bottom first: window A is on the left, low; window B on the right, high.
struct Window {
    int x0, y0, x1, y1;
};
constexpr Window kWindowA{30, 20, 130, 100};
constexpr Window kWindowB{180, 70, 290, 160};

Picture frameClip() {
    Picture p = hosttest::solidPicture(kWidth, kHeight, 255, 255, 255, 255);
    for (const Window& w : {kWindowA, kWindowB}) {
        for (int y = w.y0; y < w.y1; ++y) {
            for (int x = w.x0; x < w.x1; ++x) {
                uint8_t* px = p.at(x, y);
                px[0] = px[1] = px[2] = px[3] = 0;
            }
        }
    }
    return p;
}

bool isWhite(const uint8_t* px) {
    return px[0] > 250 && px[1] > 250 && px[2] > 250 && px[3] == 255;
}

std::string describe(const uint8_t* px) {
    return "(" + std::to_string(px[0]) + "," + std::to_string(px[1]) + "," + std::to_string(px[2]) +
           "," + std::to_string(px[3]) + ")";
}

bool writeFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()),
              static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

class TwoWindowScene : public hosttest::ModuleTest {};

TEST_F(TwoWindowScene, BothWindowsShowTheVideoAndThePictureIsKept) {
    ASSERT_TRUE(qxhost::glContextMade());
    std::string error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;
    auto instance = qxhost::Instance::create(*module, kWidth, kHeight, &error);
    ASSERT_TRUE(instance) << error;

    qxhost::InputTexture video = hosttest::upload(videoBelow());
    qxhost::InputTexture clip = hosttest::upload(frameClip());
    for (int i = 0; i < kFrames; ++i) {
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << "frame " << i << ": " << error;
    }
    Picture out{kWidth, kHeight, instance->readRgba8()};
    video.release();
    clip.release();
    instance.reset();
    EXPECT_EQ(module->deinitialise(), ffgl::kSuccess);
    module.reset();

    ASSERT_EQ(out.rgba.size(), static_cast<size_t>(kWidth) * kHeight * 4);
    // The frame stays on top, away from both windows.
    for (const auto& [x, y] : {std::pair{5, 5}, {160, 40}, {314, 174}, {80, 150}, {240, 30}}) {
        EXPECT_TRUE(isWhite(out.at(x, y)))
            << "frame at " << x << "," << y << ": " << describe(out.at(x, y));
    }
    // Each window shows the whole video fitted into it ("Each Window", "Cover", upright): its
    // centre shows the middle of the video, red grows to its right and green to its top.
    for (const Window& w : {kWindowA, kWindowB}) {
        SCOPED_TRACE("window " + std::to_string(w.x0) + "," + std::to_string(w.y0));
        const int cx = (w.x0 + w.x1) / 2, cy = (w.y0 + w.y1) / 2;
        const uint8_t* centre = out.at(cx, cy);
        EXPECT_NEAR(centre[0], 128, 12) << describe(centre);
        EXPECT_NEAR(centre[1], 128, 12) << describe(centre);
        EXPECT_EQ(centre[3], 255) << describe(centre);
        const uint8_t* left = out.at(w.x0 + 4, cy);
        const uint8_t* right = out.at(w.x1 - 5, cy);
        const uint8_t* bottom = out.at(cx, w.y0 + 4);
        const uint8_t* top = out.at(cx, w.y1 - 5);
        EXPECT_LT(left[0] + 100, right[0]) << describe(left) << " " << describe(right);
        EXPECT_LT(bottom[1] + 60, top[1]) << describe(bottom) << " " << describe(top);
    }

    EXPECT_TRUE(writeFile(PANEFILL_SCENE_PICTURE, out.rgba))
        << "cannot write " << PANEFILL_SCENE_PICTURE;

#ifdef PANEFILL_SCENE_REFERENCE
    const std::string referencePath = PANEFILL_SCENE_REFERENCE;
    std::ifstream in(referencePath, std::ios::binary);
    ASSERT_TRUE(in) << "no reference picture at \"" << referencePath
                    << "\": the other build's host_module_tests write it";
    const std::vector<uint8_t> reference{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
    ASSERT_EQ(reference.size(), out.rgba.size()) << referencePath;
    int worst = 0;
    size_t worstAt = 0;
    for (size_t i = 0; i < reference.size(); ++i) {
        const int d = std::abs(int(reference[i]) - int(out.rgba[i]));
        if (d > worst) worst = d, worstAt = i;
    }
    const int x = static_cast<int>(worstAt / 4 % kWidth),
              y = static_cast<int>(worstAt / 4 / kWidth);
    std::printf("largest channel difference to the reference: %d (pixel %d,%d)\n", worst, x, y);
    RecordProperty("largest_channel_difference", worst);
    EXPECT_LE(worst, kCrossBuildSlack)
        << "pixel " << x << "," << y << ": " << describe(out.at(x, y)) << " here, "
        << describe(&reference[worstAt / 4 * 4]) << " in " << referencePath;
#endif
}

} // namespace
