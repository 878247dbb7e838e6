// Windows that change pace, drawn from known geometry frame by frame and run through the module
// in a host: in every frame, also the frames right after a start, a turn-back or a stop, each
// window's video must sit where the window is in that very frame.
//
// The video's red and green give the video coordinate a pixel shows, and with "Fit" at "Stretch"
// a window shows the whole video across itself, so each sample inside a window tells where the
// module put that point of the window. Its distance from where the window really has it is the
// error, in output pixels.
//
// PANEFILL_MODULE names another build of the module to measure in place of this one, and with
// PANEFILL_MOTION_FIGURES naming a folder each scene writes its figures per frame there
// (scripts/motion-plot.sh plots them).
#include "window_scene.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace {

using windowscene::box;
using windowscene::kPi;
using windowscene::Point;
using windowscene::Window;

constexpr int kVideo = 256;

// Error goals in every measured frame.
constexpr double kMostMeanError = 1.5;  // pixels
constexpr double kMostError = 3.0;      // pixels
constexpr double kMostAngleError = 1.5; // degrees

// Red = column, green = row from the bottom, blue 128: linear filtering at (u, v) gives red
// 256u - 0.5.
hosttest::Picture positionVideo() {
    hosttest::Picture p{kVideo, kVideo, std::vector<uint8_t>(size_t(kVideo) * kVideo * 4)};
    for (int y = 0; y < kVideo; ++y) {
        for (int x = 0; x < kVideo; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(x), px[1] = uint8_t(y), px[2] = 128, px[3] = 255;
        }
    }
    return p;
}

// A scene: the windows of frame f (0 onwards) on an output w × h. The first kSettle frames keep
// the first frame's windows so that the module follows them before anything moves.
struct Scene {
    const char* name;
    int frames;
    std::function<std::vector<Window>(int f)> windows;
    bool followPerspective = false;
    int w = 640, h = 360;
};
constexpr int kSettle = 8;

// Figures of one frame over all of its windows' samples.
struct FrameFigures {
    double meanError = 0, maxError = 0, angleError = 0;
    int samples = 0, unfilled = 0;
};

// A position that bounces between lo and hi at speed pixels a frame, starting at lo.
double bounce(int f, double lo, double hi, double speed) {
    const double span = hi - lo;
    const double d = std::fmod(f * speed, 2 * span);
    return lo + (d <= span ? d : 2 * span - d);
}

std::vector<Scene> scenes() {
    const auto moving = [](int f) { return std::max(0, f - kSettle); };
    return {
        {"eased", 90,
         [=](int f) {
             return std::vector<Window>{
                 box(320 + 150 * std::sin(2 * kPi * moving(f) / 60.0), 180, 60, 45)};
         }},
        {"bounce_5", 70,
         [=](int f) {
             return std::vector<Window>{box(bounce(moving(f), 200, 300, 5), 180, 60, 45)};
         }},
        {"bounce_10", 70,
         [=](int f) {
             return std::vector<Window>{box(bounce(moving(f), 200, 400, 10), 180, 60, 45)};
         }},
        {"zoom_reversal", 70,
         [=](int f) {
             // 2 % a frame, turning back every 15 frames.
             const double k = std::pow(1.02, bounce(moving(f), 0, 15, 1));
             return std::vector<Window>{box(320, 180, 70 * k, 45 * k)};
         }},
        {"turn_reversal", 70,
         [=](int f) {
             // 2° a frame, turning back every 15 frames.
             const double a = bounce(moving(f), -15, 15, 1) * 2 * kPi / 180;
             return std::vector<Window>{box(320, 180, 80, 40, a)};
         }},
        {"perspective_moving", 70,
         [=](int f) {
             Window w;
             w.perspective = true;
             const double x = bounce(moving(f), 0, 120, 6);
             w.corner = {Point{200 + x, 110}, Point{330 + x, 130}, Point{330 + x, 230},
                         Point{200 + x, 250}};
             return std::vector<Window>{w};
         },
         true},
        {"two_passing_close", 70,
         [=](int f) {
             // One slides right above the other sliding left, 8 pixels between their edges.
             const double x = bounce(moving(f), 0, 200, 8);
             return std::vector<Window>{box(170 + x, 130, 50, 40), box(470 - x, 228, 50, 40)};
         }},
        {"bounce_32_at_1080p", 50,
         [=](int f) {
             // The most a window may move a frame, starting from rest and turning back at speed.
             return std::vector<Window>{box(bounce(moving(f), 500, 1200, 32), 540, 200, 150)};
         },
         false, 1920, 1080},
    };
}

// Names the scene in test lists and failures, in place of its bytes.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

class Motion : public ::testing::TestWithParam<Scene> {
protected:
    void SetUp() override {
        outW = GetParam().w;
        outH = GetParam().h;
        std::string error;
        ASSERT_TRUE(host.open(outW, outH, positionVideo(), &error)) << error;
    }

    // Renders the windows and measures where the module put them.
    FrameFigures measure(const std::vector<Window>& windows) {
        std::vector<uint8_t> out;
        std::string error;
        FrameFigures fig;
        if (!host.draw(windowscene::frameClip(windows, outW, outH), &out, &error)) {
            ADD_FAILURE() << error;
            return fig;
        }
        double sum = 0;
        for (const Window& w : windows) {
            // A least-squares plane through the u each sample shows gives the drawn x axis.
            double sxx = 0, sxy = 0, syy = 0, sxu = 0, syu = 0, sx = 0, sy = 0, su = 0, n = 0;
            for (const windowscene::Sample& s : windowscene::samples(w, outW, outH)) {
                const uint8_t* px = &out[(size_t(outH - 1 - s.y) * outW + s.x) * 4];
                ++fig.samples;
                if (px[3] < 250 || std::abs(px[2] - 128) > 2) {
                    ++fig.unfilled;
                    continue;
                }
                const double su_ = (px[0] + 0.5) / kVideo, sv = (px[1] + 0.5) / kVideo;
                const double err = windowscene::placementError(w, s, su_, sv);
                sum += err;
                fig.maxError = std::max(fig.maxError, err);
                const Point here = {s.x + 0.5, s.y + 0.5};
                sxx += here.x * here.x, sxy += here.x * here.y, syy += here.y * here.y;
                sxu += here.x * su_, syu += here.y * su_;
                sx += here.x, sy += here.y, su += su_, n += 1;
            }
            if (w.perspective || n < 10) continue;
            // u = α·x + β·y + γ: (α, β) runs along the drawn x axis.
            const double cxx = sxx - sx * sx / n, cxy = sxy - sx * sy / n, cyy = syy - sy * sy / n;
            const double cxu = sxu - sx * su / n, cyu = syu - sy * su / n;
            const double det = cxx * cyy - cxy * cxy;
            const double alpha = (cyy * cxu - cxy * cyu) / det;
            const double beta = (cxx * cyu - cxy * cxu) / det;
            const double drawn = std::atan2(beta, alpha);
            double diff = drawn - w.angle;
            diff -= 2 * kPi * std::round(diff / (2 * kPi));
            fig.angleError = std::max(fig.angleError, std::abs(diff) * 180 / kPi);
        }
        const int filled = fig.samples - fig.unfilled;
        fig.meanError = filled > 0 ? sum / filled : 0;
        return fig;
    }

    windowscene::SceneHost host;
    int outW = 0, outH = 0;
};

TEST_P(Motion, EveryFrameIsRightInTheFrameItIsDrawn) {
    const Scene& scene = GetParam();
    std::string error;
    ASSERT_TRUE(
        host.instance().setParam("3D Follow", scene.followPerspective ? 1.0f : 0.0f, &error))
        << error;
    std::ofstream figures;
    if (const char* folder = std::getenv("PANEFILL_MOTION_FIGURES")) {
        figures.open(std::string(folder) + "/" + scene.name + ".tsv");
        figures << "frame\tmean\tmax\tunfilled\tangle\n";
    }
    double worstMean = 0, worstMax = 0, worstAngle = 0;
    int unfilled = 0, worstFrame = -1;
    for (int f = 0; f < kSettle + scene.frames; ++f) {
        const FrameFigures fig = measure(scene.windows(f));
        if (f < kSettle) continue;
        if (figures.is_open()) {
            figures << f - kSettle << '\t' << fig.meanError << '\t' << fig.maxError << '\t'
                    << fig.unfilled << '\t' << fig.angleError << '\n';
        }
        if (fig.maxError > worstMax) worstFrame = f - kSettle;
        worstMean = std::max(worstMean, fig.meanError);
        worstMax = std::max(worstMax, fig.maxError);
        worstAngle = std::max(worstAngle, fig.angleError);
        unfilled += fig.unfilled;
    }
    EXPECT_EQ(unfilled, 0) << "samples inside a window left unfilled";
    EXPECT_LE(worstMean, kMostMeanError) << "the worst frame's mean error, pixels";
    EXPECT_LE(worstMax, kMostError) << "the largest error, pixels, in frame " << worstFrame;
    EXPECT_LE(worstAngle, kMostAngleError) << "the largest turn of the video, degrees";
}

INSTANTIATE_TEST_SUITE_P(Scenes, Motion, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
