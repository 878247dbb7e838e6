// Two see-through windows move across the frame clip while the module runs in a host: each is
// filled with its part of the video, keeps its number while it moves, and "Reset IDs" numbers
// them afresh in reading order.
//
// The window numbers are read from the picture: with "Split Source" on a 4 × 3 grid, window N
// shows cell N of the video, and the video's red channel encodes x, so the red value at a
// window's centre tells which cell, and so which number, fills it.
#include "module_fixture.h"

#include <cmath>
#include <string>

namespace {

// Named apart from the fixture's own size constants, which would hide them in its members.
constexpr int kOutW = 320;
constexpr int kOutH = 180;

struct Rect {
    int x0, y0, x1, y1; // pixels from the top-left, [x0, x1) × [y0, y1)
    int cx() const { return (x0 + x1) / 2; }
    int cy() const { return (y0 + y1) / 2; }
};

// Red grows left to right, green top to bottom; opaque.
hosttest::Picture positionVideo() {
    hosttest::Picture p{kOutW, kOutH, std::vector<uint8_t>(kOutW * kOutH * 4)};
    for (int yTop = 0; yTop < kOutH; ++yTop) {
        for (int x = 0; x < kOutW; ++x) {
            uint8_t* px = p.at(x, kOutH - 1 - yTop);
            px[0] = static_cast<uint8_t>(std::lround(255.0 * (x + 0.5) / kOutW));
            px[1] = static_cast<uint8_t>(std::lround(255.0 * (yTop + 0.5) / kOutH));
            px[2] = 0;
            px[3] = 255;
        }
    }
    return p;
}

// An opaque grey frame with transparent windows.
hosttest::Picture frameClip(const Rect& a, const Rect& b) {
    hosttest::Picture p = hosttest::solidPicture(kOutW, kOutH, 60, 60, 60, 255);
    for (const Rect& r : {a, b})
        for (int yTop = r.y0; yTop < r.y1; ++yTop)
            for (int x = r.x0; x < r.x1; ++x) {
                uint8_t* px = p.at(x, kOutH - 1 - yTop);
                px[0] = px[1] = px[2] = px[3] = 0;
            }
    return p;
}

class WindowFollowing : public hosttest::ModuleInstance {
protected:
    void SetUp() override {
        hosttest::ModuleInstance::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        instance.reset();
        instance = qxhost::Instance::create(*module, kOutW, kOutH, &error);
        ASSERT_TRUE(instance) << error;
        ASSERT_TRUE(video.create(positionVideo().rgba.data(), kOutW, kOutH, &error)) << error;
        ASSERT_TRUE(clip.create(nullptr, kOutW, kOutH, &error)) << error;
    }
    void TearDown() override {
        instance.reset();
        video.release();
        clip.release();
    }

    void run(const Rect& a, const Rect& b) {
        const hosttest::Picture frame = frameClip(a, b);
        ASSERT_TRUE(clip.update(frame.rgba.data()));
        std::string error;
        ASSERT_TRUE(instance->process({&video, &clip}, &error)) << error;
    }

    // The output pixel at (x, y) from the top-left.
    std::array<int, 4> outputAt(int x, int yTop) const {
        const std::vector<uint8_t> out = instance->readRgba8();
        const uint8_t* px = &out[(static_cast<size_t>(kOutH - 1 - yTop) * kOutW + x) * 4];
        return {px[0], px[1], px[2], px[3]};
    }

    // The number of the window whose centre is at (x, y): the split-source cell it shows, read
    // from the red channel (cells 1..4 of the top row sit at red 32, 96, 159, 223).
    int numberAt(int x, int yTop) const {
        const auto px = outputAt(x, yTop);
        if (px[3] < 250) return 0;
        const int column = static_cast<int>(px[0] / 64.0);
        const int row = static_cast<int>(px[1] / 85.0);
        return row * 4 + column + 1;
    }

    void set(const char* name, float value) {
        std::string error;
        ASSERT_TRUE(instance->setParam(name, value, &error)) << error;
    }

    qxhost::InputTexture video, clip;
};

TEST_F(WindowFollowing, EachWindowShowsTheWholeVideoFittedToItsBox) {
    const Rect left{40, 60, 120, 140}, right{200, 20, 280, 80};
    for (int frame = 0; frame < 6; ++frame)
        run(left, right);

    // Cover on a window narrower than the 16:9 video crops the video at the sides: the window's
    // centre shows the video's centre, and a point a quarter into the window shows
    // x = 0.5 - 0.25 × (window aspect ÷ video aspect). The tolerance allows for the measured box
    // being up to a cell larger than the drawn one.
    for (const Rect& r : {left, right}) {
        SCOPED_TRACE(r.x0);
        const auto centre = outputAt(r.cx(), r.cy());
        EXPECT_NEAR(centre[0], 128, 6);
        EXPECT_NEAR(centre[1], 128, 6);
        EXPECT_EQ(centre[3], 255);
        const double windowAspect = double(r.x1 - r.x0) / (r.y1 - r.y0);
        const double videoAspect = double(kOutW) / kOutH;
        const int quarterX = r.x0 + (r.x1 - r.x0) / 4;
        EXPECT_NEAR(outputAt(quarterX, r.cy())[0], 255 * (0.5 - 0.25 * windowAspect / videoAspect),
                    8);
        const int quarterY = r.y0 + (r.y1 - r.y0) / 4;
        EXPECT_NEAR(outputAt(r.cx(), quarterY)[1], 255 * 0.25, 8)
            << "top of the window is the top of the video";
    }
    EXPECT_EQ(outputAt(5, 5), (std::array<int, 4>{60, 60, 60, 255})) << "the frame stays on top";

    set("Mapping", 1.0f);
    run(left, right);
    const auto across = outputAt(left.cx(), left.cy());
    EXPECT_NEAR(across[0], 255.0 * (left.cx() + 0.5) / kOutW, 6) << "across frame: video in place";
    EXPECT_NEAR(across[1], 255.0 * (left.cy() + 0.5) / kOutH, 6);
}

TEST_F(WindowFollowing, NumbersStayWhileWindowsMoveAndResetRenumbersInReadingOrder) {
    set("Mapping", 2.0f); // Split Source: window N shows cell N
    Rect low{40, 90, 120, 160}, high{200, 10, 280, 70};
    for (int frame = 0; frame < 6; ++frame)
        run(low, high);
    ASSERT_EQ(numberAt(high.cx(), high.cy()), 1) << "the higher window is read first";
    ASSERT_EQ(numberAt(low.cx(), low.cy()), 2);

    // The low window rises and the high one sinks, 2 pixels a frame, until their order in the
    // picture has swapped (without reaching the border); both keep their numbers all the way.
    for (int step = 0; step < 30; ++step) {
        low.y0 -= 2, low.y1 -= 2;
        high.y0 += 2, high.y1 += 2;
        run(low, high);
        if (step >= 2) {
            ASSERT_EQ(numberAt(low.cx(), low.cy()), 2) << "step " << step;
            ASSERT_EQ(numberAt(high.cx(), high.cy()), 1) << "step " << step;
        }
    }
    ASSERT_LT(low.cy(), high.cy());

    set("Reset IDs", 1.0f);
    for (int frame = 0; frame < 4; ++frame)
        run(low, high);
    EXPECT_EQ(numberAt(low.cx(), low.cy()), 1) << "now the higher window";
    EXPECT_EQ(numberAt(high.cx(), high.cy()), 2);
}

} // namespace
