// Windows that appear, when a frame clip starts or cuts to another layout, run through the module
// in a host: from the very frame in which a window first shows, it must be filled with its video
// where it is, and carry the number it keeps once the module's tracking has caught up.
//
// The video is cut into the grid of "Split Source", and window N shows cell N ("Frame N Source"
// at 0). Blue tells the cell, and so the number a window shows; red and green the point within
// the cell, which with "Fit" at "Stretch" tells where the module put that point of the window.
// Its distance from where the window really has it is the error, in output pixels.
//
// PANEFILL_MODULE names another build of the module to measure in place of this one, and with
// PANEFILL_CUT_FIGURES naming a folder each scene writes its figures per frame there;
// PANEFILL_CUT_FRAMES names a folder for the first three frames after each event
// (scripts/cut-strip.sh makes a picture of them).
#include "window_scene.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <ostream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

namespace {

using windowscene::box;
using windowscene::kPi;
using windowscene::Window;

constexpr int kOutW = 640;
constexpr int kOutH = 360;

// Goals in every frame from the frame in which a window appears.
constexpr double kMostError = 1.5;     // pixels, at every sample
constexpr double kLeastAgreement = 99; // percent of windows numbered in their first frame as later

// When a clip holds still this long after a cut, the tracker that numbers the windows has long
// caught up (its analysis lands about two frames late), so the number shown then is the kept one.
constexpr int kSettled = 10;

// "Split Source" on a grid of 4 × 3 cells, each kCell texels square.
constexpr int kColumns = 4;
constexpr int kRows = 3;
constexpr int kCell = 128;

// Blue of cell id (0-based, row by row from the top); codes 16 apart, none near the clip's grey
// of 60, so that neither filtering nor the clip's edge passes for another cell.
int cellBlue(int id) {
    return 36 + 16 * id;
}

// The number (1-based) a pixel's video shows, or 0 when it shows none.
int shownNumber(const uint8_t* px) {
    if (px[3] < 250) return 0;
    const int id = int(std::lround((px[2] - 36) / 16.0));
    if (id < 0 || id >= kColumns * kRows || std::abs(px[2] - cellBlue(id)) > 3) return 0;
    return id + 1;
}

// Red = column within the cell, green = row from the cell's bottom, both twice over so that the
// readback resolves half a texel: linear filtering at u across the cell gives red 256u - 1.
hosttest::Picture cellVideo() {
    const int w = kColumns * kCell, h = kRows * kCell;
    hosttest::Picture p{w, h, std::vector<uint8_t>(size_t(w) * h * 4)};
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const int id = (kRows - 1 - y / kCell) * kColumns + x / kCell;
            uint8_t* px = p.at(x, y);
            px[0] = uint8_t(2 * (x % kCell)), px[1] = uint8_t(2 * (y % kCell));
            px[2] = uint8_t(cellBlue(id)), px[3] = 255;
        }
    }
    return p;
}

// A window and the number the tracker gives it.
struct Pane {
    Window shape;
    int number;
};
using Layout = std::vector<Pane>;

std::vector<Window> shapes(const Layout& layout) {
    std::vector<Window> out;
    for (const Pane& p : layout)
        out.push_back(p.shape);
    return out;
}

// What one window shows in one frame.
struct WindowReading {
    int samples = 0, unfilled = 0;
    int shown = 0;        // the number most of its filled samples show, 0 when none is filled
    int otherNumbers = 0; // filled samples that show another number than shown
    double sumError = 0, maxError = 0;
};

WindowReading readWindow(const std::vector<uint8_t>& out, const Window& w) {
    WindowReading r;
    std::map<int, int> votes;
    for (const windowscene::Sample& s : windowscene::samples(w, kOutW, kOutH)) {
        const uint8_t* px = &out[(size_t(kOutH - 1 - s.y) * kOutW + s.x) * 4];
        ++r.samples;
        const int n = shownNumber(px);
        if (n == 0) {
            ++r.unfilled;
            continue;
        }
        ++votes[n];
        const double u = (px[0] / 2.0 + 0.5) / kCell, v = (px[1] / 2.0 + 0.5) / kCell;
        const double err = windowscene::placementError(w, s, u, v);
        r.sumError += err;
        r.maxError = std::max(r.maxError, err);
    }
    int most = 0;
    for (const auto& [n, count] : votes)
        if (count > most) most = count, r.shown = n;
    r.otherNumbers = r.samples - r.unfilled - most;
    return r;
}

// Pixels that show the video although the clip has no window there.
int videoPixels(const std::vector<uint8_t>& out) {
    int count = 0;
    for (size_t i = 0; i < out.size(); i += 4)
        count += shownNumber(&out[i]) != 0;
    return count;
}

// A frame clip's layout from frame `from` on; a measured layout is an event whose every frame is
// held to the goals, the others lead up to one.
struct Segment {
    int from;
    Layout layout;
    bool measured;
};

struct Scene {
    const char* name;
    int frames;
    std::vector<Segment> segments;
};

// Names the scene in test lists and failures, in place of its bytes.
void PrintTo(const Scene& scene, std::ostream* out) {
    *out << scene.name;
}

// Four windows of different sizes in two rows; reading order numbers them as given.
Layout four() {
    return {{box(120, 90, 80, 50), 1},
            {box(420, 80, 60, 40), 2},
            {box(200, 260, 90, 60), 3},
            {box(520, 250, 50, 70), 4}};
}

// Three windows on a diagonal.
Layout three() {
    return {{box(110, 80, 60, 45), 1}, {box(320, 180, 70, 50), 2}, {box(530, 280, 55, 45), 3}};
}

// The scenes' numbers follow the tracker's rules: a cut that changes more than a fifth of the
// picture, or leaves no window where one was, starts over in reading order (rows from the top,
// each begun by a centre below the row's first window's half height, then left to right).
std::vector<Scene> scenes() {
    // Every window at least 100 pixels from each of three()'s and of another size.
    const Layout moved = {
        {box(310, 60, 60, 30), 1}, {box(520, 110, 80, 45), 2}, {box(130, 270, 55, 65), 3}};
    const Layout six = {{box(100, 90, 60, 40), 1},  {box(300, 85, 70, 35), 2},
                        {box(510, 95, 80, 45), 3},  {box(130, 270, 70, 45), 4},
                        {box(340, 265, 55, 55), 5}, {box(540, 275, 60, 40), 6}};
    // The top row's one window is on the right.
    const Layout two = {{box(470, 110, 80, 60), 1}, {box(200, 250, 100, 55), 2}};

    // One window of four changes: jumped too far to be matched, it takes the lowest free number,
    // and the lost window keeps its own for as long as the tracker waits for it to come back;
    // shifted less than its size, or grown where it is, it is matched and keeps its own.
    Layout jumped = four();
    jumped[1] = {box(380, 200, 45, 35), 5};
    Layout shifted = four();
    shifted[1] = {box(470, 95, 55, 40), 2};
    Layout grown = four();
    grown[3] = {box(520, 250, 62, 85), 4};

    return {
        {"start_after_opaque", 18, {{0, {}, false}, {6, four(), true}}},
        {"start_fresh", 12, {{0, four(), true}}},
        {"cut_moved_resized", 20, {{0, three(), false}, {8, moved, true}}},
        {"cut_more_then_fewer", 32, {{0, three(), false}, {8, six, true}, {20, two, true}}},
        {"cut_one_jumps", 20, {{0, four(), false}, {8, jumped, true}}},
        {"cut_one_shifts", 20, {{0, four(), false}, {8, shifted, true}}},
        {"cut_one_grows", 20, {{0, four(), false}, {8, grown, true}}},
    };
}

// The module with "Mapping" at "Split Source" on the cell video.
class Cuts : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(host.open(kOutW, kOutH, cellVideo(), &error)) << error;
        ASSERT_TRUE(host.instance().setParam("Mapping", 2.0f, &error)) << error;
        ASSERT_TRUE(host.instance().setParam("Split Columns", float(kColumns), &error)) << error;
        ASSERT_TRUE(host.instance().setParam("Split Rows", float(kRows), &error)) << error;
    }

    // The module's frame over a clip of these windows; empty after a failure, which is reported.
    std::vector<uint8_t> draw(const std::vector<Window>& windows) {
        std::vector<uint8_t> out;
        if (!host.draw(windowscene::frameClip(windows, kOutW, kOutH), &out, &error)) {
            ADD_FAILURE() << error;
            out.clear();
        }
        return out;
    }

    windowscene::SceneHost host;
    std::string error;
};

class CutScenes : public Cuts, public ::testing::WithParamInterface<Scene> {};

// Figures of one frame over all of its windows.
struct FrameFigures {
    int samples = 0, unfilled = 0, wrongNumbers = 0;
    double sumError = 0, maxError = 0;
    std::string shown, wanted;
};

TEST_P(CutScenes, WindowsAreFilledAndNumberedFromTheirFirstFrame) {
    const Scene& scene = GetParam();
    std::ofstream figures;
    if (const char* folder = std::getenv("PANEFILL_CUT_FIGURES")) {
        figures.open(std::string(folder) + "/" + scene.name + ".tsv");
        figures << "frame\tsince_event\tmean\tmax\tunfilled\twrong_numbers\n";
    }
    std::ostringstream failing;
    double worstMean = 0, worstMax = 0;
    int unfilled = 0, samples = 0, wrongNumbers = 0, wrongSettled = 0, strayVideo = 0;
    int worstFrame = -1;
    for (int f = 0; f < scene.frames; ++f) {
        const Segment* segment = &scene.segments.front();
        for (const Segment& s : scene.segments)
            if (s.from <= f) segment = &s;
        const std::vector<uint8_t> out = draw(shapes(segment->layout));
        if (out.empty()) return;
        if (segment->layout.empty()) {
            strayVideo += videoPixels(out);
            continue;
        }
        if (!segment->measured) continue;
        if (const char* folder = std::getenv("PANEFILL_CUT_FRAMES")) {
            // The frames an event shows first, as drawn (RGBA, the bottom row first), for the
            // pictures that show them.
            if (f - segment->from < 3) {
                std::ofstream(std::string(folder) + "/" + scene.name + "_" +
                                  std::to_string(segment->from) + "+" +
                                  std::to_string(f - segment->from) + ".rgba",
                              std::ios::binary)
                    .write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
            }
        }
        FrameFigures fig;
        for (const Pane& pane : segment->layout) {
            const WindowReading r = readWindow(out, pane.shape);
            fig.samples += r.samples;
            fig.unfilled += r.unfilled;
            fig.sumError += r.sumError;
            fig.maxError = std::max(fig.maxError, r.maxError);
            const bool wrong = r.shown != pane.number || r.otherNumbers > 0;
            fig.wrongNumbers += wrong;
            if (wrong && f - segment->from == kSettled) ++wrongSettled;
            fig.shown += " " + std::to_string(r.shown) + (r.otherNumbers > 0 ? "+" : "");
            fig.wanted += " " + std::to_string(pane.number);
        }
        const int filled = fig.samples - fig.unfilled;
        const double mean = filled > 0 ? fig.sumError / filled : 0;
        const int since = f - segment->from;
        if (figures.is_open()) {
            figures << f << '\t' << since << '\t' << mean << '\t' << fig.maxError << '\t'
                    << fig.unfilled << '\t' << fig.wrongNumbers << '\n';
        }
        if (fig.unfilled > 0 || fig.maxError > kMostError || fig.wrongNumbers > 0) {
            failing << "  frame " << f << " (event +" << since << "): " << fig.unfilled << " of "
                    << fig.samples << " samples unfilled, error mean " << mean << " max "
                    << fig.maxError << " px, numbers shown" << fig.shown << " (want" << fig.wanted
                    << ")\n";
        }
        if (fig.maxError > worstMax) worstFrame = f;
        worstMean = std::max(worstMean, mean);
        worstMax = std::max(worstMax, fig.maxError);
        unfilled += fig.unfilled;
        samples += fig.samples;
        wrongNumbers += fig.wrongNumbers;
    }
    std::printf("%s: worst frame mean %.2f px, max %.2f px (frame %d), %d of %d samples unfilled, "
                "%d windows wrongly numbered\n%s",
                scene.name, worstMean, worstMax, worstFrame, unfilled, samples, wrongNumbers,
                failing.str().c_str());
    EXPECT_EQ(strayVideo, 0) << "pixels showing video while the clip has no window";
    EXPECT_EQ(wrongSettled, 0) << "windows numbered otherwise than the tracker's rules give, "
                               << kSettled << " frames after the event";
    EXPECT_EQ(unfilled, 0) << "samples inside a window left unfilled";
    EXPECT_LE(worstMax, kMostError) << "the largest error, pixels, in frame " << worstFrame;
    EXPECT_EQ(wrongNumbers, 0) << "windows in event frames showing another number than they keep";
}

INSTANTIATE_TEST_SUITE_P(Scenes, CutScenes, ::testing::ValuesIn(scenes()),
                         [](const ::testing::TestParamInfo<Scene>& info) {
                             return std::string(info.param.name);
                         });

// A uniform double in [lo, hi) from the engine's raw output, the same on every standard library.
double uniform(std::mt19937& rng, double lo, double hi) {
    return lo + (hi - lo) * (rng() / (double(std::mt19937::max()) + 1));
}

// Two to eight windows of random sizes, about a third of them turned, none closer than 20 pixels
// to another or to the picture's edge, so that the analysis never joins two nor drops one.
std::vector<Window> randomLayout(std::mt19937& rng) {
    const int wanted = 2 + int(uniform(rng, 0, 7));
    std::vector<Window> out;
    std::vector<std::array<double, 4>> bounds; // x0, y0, x1, y1
    for (int attempt = 0; attempt < 400 && int(out.size()) < wanted; ++attempt) {
        const double angle = uniform(rng, 0, 1) < 0.35 ? uniform(rng, -35, 35) * kPi / 180 : 0;
        const Window w = box(uniform(rng, 40, kOutW - 40), uniform(rng, 40, kOutH - 40),
                             uniform(rng, 24, 90), uniform(rng, 18, 70), angle);
        std::array<double, 4> b{1e9, 1e9, -1e9, -1e9};
        for (const windowscene::Point& c : w.corners()) {
            b[0] = std::min(b[0], c.x), b[1] = std::min(b[1], c.y);
            b[2] = std::max(b[2], c.x), b[3] = std::max(b[3], c.y);
        }
        constexpr double kGap = 20;
        if (b[0] < kGap || b[1] < kGap || b[2] > kOutW - kGap || b[3] > kOutH - kGap) continue;
        bool clear = true;
        for (const std::array<double, 4>& o : bounds)
            clear = clear && (b[2] + kGap < o[0] || o[2] + kGap < b[0] || b[3] + kGap < o[1] ||
                              o[3] + kGap < b[1]);
        if (!clear) continue;
        out.push_back(w);
        bounds.push_back(b);
    }
    return out;
}

TEST_F(Cuts, RandomLayoutsAreNumberedInTheirFirstFrameAsOnceSettled) {
    // Each layout holds for kHold frames, the last of which shows the numbers once settled: the
    // tracker's analysis lands about two frames late.
    constexpr int kLayouts = 40;
    constexpr int kHold = 6;
    std::mt19937 rng(20261214);
    int windows = 0, agreeing = 0, unfilledFirst = 0, unreadSettled = 0;
    for (int l = 0; l < kLayouts; ++l) {
        const std::vector<Window> layout = randomLayout(rng);
        std::vector<int> first;
        for (int f = 0; f < kHold; ++f) {
            const std::vector<uint8_t> out = draw(layout);
            if (out.empty()) return;
            if (f != 0 && f != kHold - 1) continue;
            for (size_t k = 0; k < layout.size(); ++k) {
                const WindowReading r = readWindow(out, layout[k]);
                const int shown = r.otherNumbers == 0 ? r.shown : -1;
                if (f == 0) {
                    first.push_back(shown);
                    unfilledFirst += r.unfilled > 0;
                    continue;
                }
                ++windows;
                unreadSettled += shown <= 0;
                agreeing += shown > 0 && shown == first[k];
            }
        }
    }
    const double agreement = 100.0 * agreeing / std::max(windows, 1);
    std::printf("%d of %d windows (%.1f %%) numbered in their first frame as once settled; %d "
                "with unfilled samples in their first frame, %d unreadable once settled\n",
                agreeing, windows, agreement, unfilledFirst, unreadSettled);
    EXPECT_EQ(unreadSettled, 0) << "windows whose number cannot be read once settled";
    EXPECT_GE(agreement, kLeastAgreement) << agreeing << " of " << windows << " windows agree";
}

// Frames of noise between frames of four windows, the noise by turns random in every pixel and in
// blocks of 24 pixels, fully see-through or opaque, which make many windows at once: the module
// must go on drawing without a failure or a GL error, and once the noise ends, have the windows
// right within a few frames.
TEST_F(Cuts, AClipStrobingWithNoiseIsRightSoonAfterTheNoiseEnds) {
    constexpr int kStrobe = 36; // frames, noise on the even ones
    constexpr int kRecover = 4; // frames the tracker may take to catch up after the noise
    constexpr int kAfter = 12;
    constexpr int kBlock = 24;
    std::mt19937 rng(7);
    const std::vector<Window> layout = shapes(four());
    hosttest::Picture noise{kOutW, kOutH, std::vector<uint8_t>(size_t(kOutW) * kOutH * 4)};
    std::vector<int> last;
    for (int f = 0; f < kStrobe + kAfter; ++f) {
        if (f < kStrobe && f % 4 == 0) {
            for (size_t i = 0; i < noise.rgba.size(); i += 4) {
                const uint32_t bits = rng();
                const uint8_t a = uint8_t(bits);
                // Premultiplied, as hosts hand layers over: no colour above the alpha.
                for (int c = 0; c < 3; ++c)
                    noise.rgba[i + size_t(c)] = uint8_t(((bits >> (8 + 8 * c)) & 0xff) * a / 255);
                noise.rgba[i + 3] = a;
            }
        } else if (f < kStrobe && f % 4 == 2) {
            for (int by = 0; by < kOutH; by += kBlock) {
                for (int bx = 0; bx < kOutW; bx += kBlock) {
                    const uint8_t v = (rng() & 1) != 0 ? 255 : 0;
                    for (int y = by; y < std::min(by + kBlock, kOutH); ++y)
                        for (int x = bx; x < std::min(bx + kBlock, kOutW); ++x)
                            std::fill_n(noise.at(x, y), 4, v);
                }
            }
        }
        if (f < kStrobe && f % 2 == 0) {
            std::vector<uint8_t> out;
            ASSERT_TRUE(host.draw(noise, &out, &error)) << "frame " << f << ": " << error;
            continue;
        }
        const std::vector<uint8_t> out = draw(layout);
        ASSERT_FALSE(out.empty()) << "frame " << f;
        if (f < kStrobe + kRecover) continue;
        std::vector<int> numbers;
        for (const Window& w : layout) {
            const WindowReading r = readWindow(out, w);
            EXPECT_EQ(r.unfilled, 0) << "frame " << f << ", window at " << w.cx << ", " << w.cy;
            EXPECT_LE(r.maxError, kMostError) << "frame " << f;
            EXPECT_EQ(r.otherNumbers, 0) << "frame " << f;
            numbers.push_back(r.shown);
        }
        std::vector<int> sorted = numbers;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end())
            << "frame " << f << ": two windows show one number";
        if (!last.empty()) {
            EXPECT_EQ(numbers, last) << "frame " << f << ": numbers changed";
        }
        last = numbers;
    }
}

// A float frame clip may carry NaN; such pixels are no window, so the one real window, below and
// to the right of them, is window 1 and nothing shows the video where they are.
TEST_F(Cuts, NaNInAFloatClipIsNoWindow) {
    constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
    constexpr float kGrey = 60 / 255.0f;
    const Window real = box(460, 230, 80, 60);
    struct Block {
        int x0, y0, x1, y1; // pixels from the top-left, [x0, x1) × [y0, y1)
        bool colourToo;     // NaN in every channel, or in alpha alone
    };
    const Block blocks[] = {{60, 40, 240, 160, true}, {300, 60, 380, 120, false}};
    std::vector<float> clip(size_t(kOutW) * kOutH * 4);
    for (int y = 0; y < kOutH; ++y) {
        for (int x = 0; x < kOutW; ++x) {
            float* px = &clip[(size_t(kOutH - 1 - y) * kOutW + x) * 4];
            const bool hole =
                std::abs(x + 0.5 - real.cx) < real.hw && std::abs(y + 0.5 - real.cy) < real.hh;
            px[0] = px[1] = px[2] = hole ? 0 : kGrey;
            px[3] = hole ? 0 : 1;
            for (const Block& k : blocks) {
                if (x < k.x0 || x >= k.x1 || y < k.y0 || y >= k.y1) continue;
                px[3] = kNaN;
                if (k.colourToo) px[0] = px[1] = px[2] = kNaN;
            }
        }
    }
    constexpr int kCaughtUp = 4; // frames before the tracker has the still clip's window
    qxhost::InputTexture texture;
    ASSERT_TRUE(texture.createFloat(clip.data(), kOutW, kOutH, &error)) << error;
    for (int f = 0; f < 8; ++f) {
        std::vector<uint8_t> out;
        ASSERT_TRUE(host.draw(texture, &out, &error)) << "frame " << f << ": " << error;
        int stray = 0;
        for (const Block& k : blocks)
            for (int y = k.y0; y < k.y1; ++y)
                for (int x = k.x0; x < k.x1; ++x)
                    stray += shownNumber(&out[(size_t(kOutH - 1 - y) * kOutW + x) * 4]) != 0;
        EXPECT_EQ(stray, 0) << "frame " << f << ": pixels of NaN showing the video";
        const WindowReading r = readWindow(out, real);
        if (r.unfilled == r.samples) continue;
        EXPECT_EQ(r.shown, 1) << "frame " << f;
        if (f >= kCaughtUp) {
            EXPECT_EQ(r.unfilled, 0) << "frame " << f;
        }
    }
    texture.release();
}

} // namespace
