// Frame clips as artwork makes them, with anti-aliased, soft and glowing window edges, through the
// real module: a window's picture shows under the frame clip's colour as premultiplied "over",
// across the whole soft edge, and an opaque picture under an opaque clip stays opaque.
#include "module_fixture.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

namespace {

using hosttest::ModuleTest;

constexpr int kWidth = 1280;
constexpr int kHeight = 720;

// Coverage is read back asynchronously; windows settle a few frames after the clip shows them.
constexpr int kFrames = 10;

// One step of the 8-bit inputs: the module blends in float from the same 8-bit values, so only
// float rounding and a window weight at the 0.002 edge of the window test may differ.
constexpr float kTolerance = 1.0f / 255.0f;

// The widest soft edge that must be filled whole, in pixels.
constexpr double kSoftWidth = 16;

using Rgba = std::array<float, 4>;

// "Window From", in the order of its options.
enum WindowFrom { kAlpha, kBlack, kWhite, kGreen };
const char* const kWindowFromLabels[] = {"Alpha", "Black", "White", "Green"};

struct Point {
    double x, y;
};

// Distance from p to the rectangle |x - cx| <= hw, |y - cy| <= hh; 0 inside.
double outsideRect(Point p, double cx, double cy, double hw, double hh) {
    const double dx = std::max(std::abs(p.x - cx) - hw, 0.0);
    const double dy = std::max(std::abs(p.y - cy) - hh, 0.0);
    return std::hypot(dx, dy);
}

// Whether p lies inside the convex polygon with corners counter-clockwise.
bool insidePolygon(Point p, const std::vector<Point>& corner) {
    for (size_t k = 0; k < corner.size(); ++k) {
        const Point a = corner[k], b = corner[(k + 1) % corner.size()];
        if ((b.x - a.x) * (p.y - a.y) - (b.y - a.y) * (p.x - a.x) < 0) return false;
    }
    return true;
}

// The share of a pixel's 4 × 4 samples inside the polygon: an anti-aliased edge.
double polygonCover(int x, int y, const std::vector<Point>& corner) {
    int in = 0;
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i)
            in += insidePolygon({x + (i + 0.5) / 4, y + (j + 0.5) / 4}, corner);
    }
    return in / 16.0;
}

std::vector<Point> turnedRect(double cx, double cy, double hw, double hh, double angle) {
    const double c = std::cos(angle), s = std::sin(angle);
    std::vector<Point> corner;
    for (const auto& [u, v] : {std::pair{-1, -1}, {1, -1}, {1, 1}, {-1, 1}}) {
        corner.push_back({cx + c * u * hw - s * v * hh, cy + s * u * hw + c * v * hh});
    }
    return corner;
}

uint8_t toByte(double v) {
    return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0, 1.0) * 255));
}

// A straight colour and an alpha, stored premultiplied as the module takes it.
std::array<uint8_t, 4> premultiplied(const std::array<double, 3>& rgb, double a) {
    return {toByte(rgb[0] * a), toByte(rgb[1] * a), toByte(rgb[2] * a), toByte(a)};
}

double mixValue(double a, double b, double t) {
    return a + (b - a) * t;
}

// The frame clip's colour of pixel (x, y), y up, and whether the pixel belongs to the window or
// its soft edge (the fill must show there) or lies far from both (no fill may show there).
struct ClipPixel {
    std::array<uint8_t, 4> rgba;
    enum Zone { Window, Between, Away } zone;
};

struct SoftEdgeCase {
    const char* name;
    int windowFrom;
    std::function<ClipPixel(int, int)> clip;
    // The clip has no see-through part but its windows: with an opaque video, every output pixel
    // is opaque.
    bool opaqueArtwork;
};

// Far from every key: mid luma, no green excess.
const std::array<double, 3> kFrameColour{0.85, 0.45, 0.3};
constexpr double kCx = 640, kCy = 360, kHw = 220, kHh = 140;

ClipPixel::Zone zoneOf(double outside, double softWidth) {
    if (outside <= softWidth) return ClipPixel::Window;
    return outside > softWidth + 24 ? ClipPixel::Away : ClipPixel::Between;
}

// A black, white or green key that fades into the frame's colour over the soft width.
ClipPixel softKey(int x, int y, const std::array<double, 3>& key) {
    const double d = outsideRect({x + 0.5, y + 0.5}, kCx, kCy, kHw, kHh);
    const double t = std::min(d / kSoftWidth, 1.0);
    const std::array<double, 3> rgb{mixValue(key[0], kFrameColour[0], t),
                                    mixValue(key[1], kFrameColour[1], t),
                                    mixValue(key[2], kFrameColour[2], t)};
    return {premultiplied(rgb, 1), zoneOf(d, kSoftWidth)};
}

const std::vector<SoftEdgeCase>& cases() {
    static const std::vector<SoftEdgeCase> all = {
        {"linear alpha ramp around a hole", kAlpha,
         [](int x, int y) {
             const double d = outsideRect({x + 0.5, y + 0.5}, kCx, kCy, kHw, kHh);
             return ClipPixel{premultiplied(kFrameColour, std::min(d / kSoftWidth, 1.0)),
                              zoneOf(d, kSoftWidth)};
         },
         true},
        // A neon tube around the hole, glowing into it over the whole soft width.
        {"wide glow", kAlpha,
         [](int x, int y) {
             const std::array<double, 3> neon{0.3, 0.95, 1.0};
             const double d = outsideRect({x + 0.5, y + 0.5}, kCx, kCy, kHw, kHh);
             const double glow = std::pow(std::min(d / kSoftWidth, 1.0), 2);
             return ClipPixel{premultiplied(d < kSoftWidth + 6 ? neon : kFrameColour, glow),
                              zoneOf(d, kSoftWidth)};
         },
         true},
        {"anti-aliased turned window", kAlpha,
         [](int x, int y) {
             static const std::vector<Point> window = turnedRect(kCx, kCy, kHw, kHh, 0.4);
             const double hole = polygonCover(x, y, window);
             const bool near = polygonCover(x, y, turnedRect(kCx, kCy, kHw + 2, kHh + 2, 0.4)) > 0;
             return ClipPixel{premultiplied(kFrameColour, 1 - hole),
                              near ? ClipPixel::Window : ClipPixel::Between};
         },
         true},
        {"anti-aliased window in perspective", kAlpha,
         [](int x, int y) {
             static const std::vector<Point> window = {
                 {430, 230}, {870, 250}, {830, 500}, {470, 480}};
             static const std::vector<Point> grown = {
                 {428, 228}, {872, 248}, {832, 502}, {468, 482}};
             const double hole = polygonCover(x, y, window);
             const bool near = polygonCover(x, y, grown) > 0;
             return ClipPixel{premultiplied(kFrameColour, 1 - hole),
                              near ? ClipPixel::Window : ClipPixel::Between};
         },
         true},
        {"soft black key", kBlack,
         [](int x, int y) {
             return softKey(x, y, {0, 0, 0});
         },
         true},
        {"soft white key", kWhite,
         [](int x, int y) {
             return softKey(x, y, {1, 1, 1});
         },
         true},
        {"soft green key", kGreen,
         [](int x, int y) {
             return softKey(x, y, {0, 1, 0});
         },
         true},
        {"hole in a half-transparent clip", kAlpha,
         [](int x, int y) {
             static const std::vector<Point> window = turnedRect(kCx, kCy, kHw, kHh, 0);
             const double hole = polygonCover(x, y, window);
             const double d = outsideRect({x + 0.5, y + 0.5}, kCx, kCy, kHw, kHh);
             return ClipPixel{premultiplied(kFrameColour, 0.6 * (1 - hole)), zoneOf(d, 1)};
         },
         false},
    };
    return all;
}

// The window weight of a clip colour as the module's window test has it.
float windowWeight(int windowFrom, const Rgba& c, float threshold) {
    const auto band = [](float e0, float e1, float x) {
        const float t = std::clamp((x - e0) / std::max(e1 - e0, 1e-30f), 0.0f, 1.0f);
        return t * t * (3 - 2 * t);
    };
    if (windowFrom == kAlpha) return 1 - c[3];
    if (c[3] < 0.02f) return 0;
    const float r = c[0] / c[3], g = c[1] / c[3], b = c[2] / c[3];
    const float luma = 0.2126f * r + 0.7152f * g + 0.0722f * b;
    if (windowFrom == kBlack) return 1 - band(0.5f * threshold, 0.7f * threshold, luma);
    if (windowFrom == kWhite) return band(1 - 0.7f * threshold, 1 - 0.5f * threshold, luma);
    return band(0.4f * threshold, 0.6f * threshold, g - std::max(r, b));
}

struct Video {
    const char* name;
    std::array<uint8_t, 4> rgba;
};

class SoftEdges : public ModuleTest, public ::testing::WithParamInterface<Video> {};

TEST_P(SoftEdges, ShowTheWindowsPictureUnderTheClipAsPremultipliedOver) {
    const Video& video = GetParam();
    ASSERT_TRUE(qxhost::glContextMade());
    std::string error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;
    const hosttest::Picture flat = hosttest::solidPicture(
        kWidth, kHeight, video.rgba[0], video.rgba[1], video.rgba[2], video.rgba[3]);
    qxhost::InputTexture below = hosttest::upload(flat);
    const Rgba fill{video.rgba[0] / 255.0f, video.rgba[1] / 255.0f, video.rgba[2] / 255.0f,
                    video.rgba[3] / 255.0f};
    const bool opaqueVideo = video.rgba[3] == 255;

    for (const SoftEdgeCase& c : cases()) {
        SCOPED_TRACE(c.name);
        hosttest::Picture clipPicture{kWidth, kHeight,
                                      std::vector<uint8_t>(size_t(kWidth) * kHeight * 4)};
        std::vector<ClipPixel::Zone> zones(size_t(kWidth) * kHeight);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                const ClipPixel p = c.clip(x, y);
                std::copy(p.rgba.begin(), p.rgba.end(), clipPicture.at(x, y));
                zones[size_t(y) * kWidth + x] = p.zone;
            }
        }
        qxhost::InputTexture clip = hosttest::upload(clipPicture);
        auto instance = qxhost::Instance::create(*module, kWidth, kHeight, &error,
                                                 qxhost::OutputFormat::Rgba32F);
        ASSERT_TRUE(instance) << error;
        ASSERT_TRUE(
            instance->assign(std::string("Window From=") + kWindowFromLabels[c.windowFrom], &error))
            << error;
        for (int i = 0; i < kFrames; ++i)
            ASSERT_TRUE(instance->process({&below, &clip}, &error)) << error;
        const std::vector<float> out = instance->readRgba32F();
        instance.reset();
        clip.release();

        int wrong = 0, notOpaque = 0, windowPixels = 0, firstWrong = -1;
        float worst = 0;
        for (int i = 0; i < kWidth * kHeight; ++i) {
            const uint8_t* in = &clipPicture.rgba[size_t(i) * 4];
            const Rgba frm{in[0] / 255.0f, in[1] / 255.0f, in[2] / 255.0f, in[3] / 255.0f};
            const float win = windowWeight(c.windowFrom, frm, 0.5f);
            const float keep = c.windowFrom == kAlpha ? 1 : 1 - win;
            const ClipPixel::Zone zone = zones[size_t(i)];
            if (zone == ClipPixel::Between) continue;
            const bool filled = zone == ClipPixel::Window && win > 0.002f;
            windowPixels += filled;
            float err = 0;
            for (int k = 0; k < 4; ++k) {
                const float frame = frm[size_t(k)] * keep;
                const float want = filled ? frame + fill[size_t(k)] * (1 - frm[3] * keep) : frame;
                err = std::max(err, std::abs(out[size_t(i) * 4 + k] - want));
            }
            if (err > kTolerance && wrong++ == 0) firstWrong = i;
            worst = std::max(worst, err);
            notOpaque += opaqueVideo && c.opaqueArtwork && out[size_t(i) * 4 + 3] < 254.5f / 255;
        }
        EXPECT_GT(windowPixels, 100000);
        EXPECT_EQ(wrong, 0) << "worst " << worst * 255 << "/255, first at pixel ("
                            << firstWrong % kWidth << ", " << firstWrong / kWidth << ")";
        EXPECT_EQ(notOpaque, 0);
    }
    below.release();
}

INSTANTIATE_TEST_SUITE_P(Videos, SoftEdges,
                         ::testing::Values(Video{"opaque", {40, 160, 90, 255}},
                                           Video{"half_transparent", {20, 80, 45, 128}}),
                         [](const ::testing::TestParamInfo<Video>& info) {
                             return std::string(info.param.name);
                         });

// Clips no artwork should hold still give a valid picture: no NaN, alpha at most 1 and colour at
// most alpha, in every window mode and whatever fills the unclaimed pixels.
TEST_F(ModuleTest, BadClipsGiveValidPremultipliedPictures) {
    constexpr int w = 320, h = 180;
    ASSERT_TRUE(qxhost::glContextMade());
    std::string error;
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;
    qxhost::InputTexture below = hosttest::upload(hosttest::solidPicture(w, h, 40, 160, 90, 255));

    const float nan = std::nanf("");
    const float inf = std::numeric_limits<float>::infinity();
    struct BadClip {
        const char* what;
        std::function<Rgba(int, int)> colour;
    };
    const BadClip clips[] = {
        {"half transparent everywhere",
         [](int, int) {
             return Rgba{0.3f, 0.2f, 0.1f, 0.5f};
         }},
        {"zero alpha everywhere",
         [](int, int) {
             return Rgba{0, 0, 0, 0};
         }},
        {"colour above alpha",
         [](int, int) {
             return Rgba{0.9f, 0.8f, 0.7f, 0.3f};
         }},
        // A hole of NaN, negative and overbright values in an opaque frame, so that windows are
        // found around them.
        {"NaN, negative and overbright values",
         [=](int x, int y) {
             if (x < 60 || x >= 260 || y < 40 || y >= 140) return Rgba{0.5f, 0.4f, 0.3f, 1};
             switch ((x + y) % 5) {
             case 0:
                 return Rgba{nan, 0.2f, 0.1f, nan};
             case 1:
                 return Rgba{-1, -2, -3, -0.5f};
             case 2:
                 return Rgba{4, 3, 2, 1.5f};
             case 3:
                 return Rgba{inf, -inf, 0.5f, 0.2f};
             default:
                 return Rgba{0, 0, 0, 0};
             }
         }},
    };
    std::vector<qxhost::InputTexture> clipTextures;
    for (const BadClip& c : clips) {
        std::vector<float> pixels(size_t(w) * h * 4);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                const Rgba v = c.colour(x, y);
                std::copy(v.begin(), v.end(), &pixels[(size_t(y) * w + x) * 4]);
            }
        }
        ASSERT_TRUE(clipTextures.emplace_back().createFloat(pixels.data(), w, h, &error)) << error;
    }
    for (const char* mode : {"Window From=Alpha", "Window From=Black"}) {
        for (const char* outside : {"Outside=Transparent", "Outside=Video Below"}) {
            auto instance =
                qxhost::Instance::create(*module, w, h, &error, qxhost::OutputFormat::Rgba32F);
            ASSERT_TRUE(instance) << error;
            ASSERT_TRUE(instance->assign(mode, &error)) << error;
            ASSERT_TRUE(instance->assign(outside, &error)) << error;
            for (size_t k = 0; k < std::size(clips); ++k) {
                SCOPED_TRACE(std::string(clips[k].what) + ", " + mode + ", " + outside);
                for (int i = 0; i < 6; ++i)
                    ASSERT_TRUE(instance->process({&below, &clipTextures[k]}, &error)) << error;
                const std::vector<float> out = instance->readRgba32F();
                int invalid = 0, first = -1;
                for (int i = 0; i < w * h; ++i) {
                    const float* p = &out[size_t(i) * 4];
                    const float slack = 1e-5f;
                    bool ok = std::isfinite(p[3]) && p[3] >= 0 && p[3] <= 1 + slack;
                    for (int ch = 0; ch < 3; ++ch)
                        ok = ok && std::isfinite(p[ch]) && p[ch] >= 0 && p[ch] <= p[3] + slack;
                    if (!ok && invalid++ == 0) first = i;
                }
                EXPECT_EQ(invalid, 0)
                    << "first at (" << first % w << ", " << first / w << "): ("
                    << out[size_t(first) * 4] << ", " << out[size_t(first) * 4 + 1] << ", "
                    << out[size_t(first) * 4 + 2] << ", " << out[size_t(first) * 4 + 3] << ")";
            }
        }
    }
    for (qxhost::InputTexture& clip : clipTextures)
        clip.release();
    below.release();
}

} // namespace
