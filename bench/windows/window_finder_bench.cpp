// Times one analysis step, WindowFinder::update, on grids holding twelve windows (turned ones and
// perspective ones among them), against OpenCV's labelling with statistics plus contour, hull,
// polygon and rotated-rectangle fitting per component on the same grids, and prints the ratio.
// Both sides run on one thread: the finder runs on the render thread.
#include "coverage_painter.h"
#include "windows/window_finder.h"

#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <map>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <string>
#include <vector>

namespace panefill {
namespace {

struct GridCase {
    int gridW, gridH, outW, outH;
};
constexpr GridCase kCases[] = {
    {256, 144, 1920, 1080}, {480, 270, 1920, 1080}, {480, 960, 1080, 2160}};

// Two grids of twelve windows, the second shifted right by one cell, so that every update sees a
// change and extracts.
struct GridPair {
    CoverageGrid grids[2];
    GridCase size;
};

GridPair makeGrids(const GridCase& c) {
    GridPair pair;
    pair.size = c;
    const GridGeometry geometry = GridGeometry::of(c.gridW, c.gridH, c.outW, c.outH);
    for (int shift = 0; shift < 2; ++shift) {
        CoverageGrid grid = testing::emptyGrid(c.gridW, c.gridH);
        const double pitchX = c.outW / 4.0, pitchY = c.outH / 3.0;
        for (int i = 0; i < 12; ++i) {
            const double cx = (i % 4 + 0.5) * pitchX + shift * geometry.cellW;
            const double cy = (i / 4 + 0.5) * pitchY;
            const double w = 0.62 * pitchX, h = 0.55 * pitchY;
            if (i % 3 == 2) {
                // A window seen at a slant: one side shorter than the other.
                testing::paintPolygon(grid, geometry,
                                      {{cx - 0.40 * w, cy - 0.45 * h},
                                       {cx + 0.45 * w, cy - 0.38 * h},
                                       {cx + 0.5 * w, cy + 0.5 * h},
                                       {cx - 0.5 * w, cy + 0.47 * h}});
            } else {
                testing::paintPolygon(grid, geometry,
                                      testing::rotatedRect(cx, cy, w * 0.9, h * 0.85,
                                                           0.12 * (i % 3) - 0.05 * (i % 2)));
            }
        }
        pair.grids[shift] = std::move(grid);
    }
    return pair;
}

const GridPair& gridsFor(int index) {
    static const std::vector<GridPair> pairs = [] {
        std::vector<GridPair> p;
        for (const GridCase& c : kCases)
            p.push_back(makeGrids(c));
        return p;
    }();
    return pairs[index];
}

std::string caseName(int index) {
    return std::to_string(kCases[index].gridW) + "x" + std::to_string(kCases[index].gridH);
}

void BM_WindowFinder(benchmark::State& state) {
    const GridPair& pair = gridsFor(int(state.range(0)));
    WindowFinder finder;
    const WindowSettings settings; // defaults: rotation and 3D follow on
    uint64_t frame = 0;
    for (auto _ : state) {
        ++frame;
        finder.update(pair.grids[frame % 2], pair.size.outW, pair.size.outH, settings, false,
                      frame);
        benchmark::DoNotOptimize(finder.slots());
    }
    state.counters["kept"] = double(finder.keptRegions().size());
    state.SetLabel(caseName(int(state.range(0))));
}

// What one would write with OpenCV: threshold at 128, 4-connected components with statistics,
// then per component of at least the default minimum area its outer contour, convex hull, a
// polygon approximation of the hull and the rotated rectangle of least area.
void BM_OpenCV(benchmark::State& state) {
    const GridPair& pair = gridsFor(int(state.range(0)));
    const int minArea = int(0.004 * pair.size.gridW * pair.size.gridH);
    cv::Mat mask, labels, stats, centroids, componentMask;
    std::vector<std::vector<cv::Point>> contours;
    std::vector<cv::Point> hull, polygon;
    uint64_t frame = 0;
    int found = 0;
    for (auto _ : state) {
        ++frame;
        const CoverageGrid& grid = pair.grids[frame % 2];
        const cv::Mat coverage(grid.height, grid.width, CV_8UC1,
                               const_cast<uint8_t*>(grid.bytes.data()));
        cv::threshold(coverage, mask, 127, 255, cv::THRESH_BINARY);
        const int n = cv::connectedComponentsWithStats(mask, labels, stats, centroids, 4, CV_32S);
        found = 0;
        for (int i = 1; i < n; ++i) {
            if (stats.at<int>(i, cv::CC_STAT_AREA) < minArea) continue;
            const cv::Rect box(
                stats.at<int>(i, cv::CC_STAT_LEFT), stats.at<int>(i, cv::CC_STAT_TOP),
                stats.at<int>(i, cv::CC_STAT_WIDTH), stats.at<int>(i, cv::CC_STAT_HEIGHT));
            cv::compare(labels(box), i, componentMask, cv::CMP_EQ);
            cv::findContours(componentMask, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_SIMPLE,
                             box.tl());
            if (contours.empty()) continue;
            const std::vector<cv::Point>& outline = contours.front();
            cv::convexHull(outline, hull);
            cv::approxPolyDP(hull, polygon, 0.02 * cv::arcLength(hull, true), true);
            const cv::RotatedRect rect = cv::minAreaRect(outline);
            benchmark::DoNotOptimize(rect);
            ++found;
        }
    }
    state.counters["kept"] = found;
    state.SetLabel(caseName(int(state.range(0))));
}

BENCHMARK(BM_WindowFinder)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OpenCV)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);

// Prints the usual table and keeps each benchmark's CPU time per iteration for the ratio summary:
// the median when repetitions are asked for, else the single run.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            const std::string name = run.run_name.str();
            if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median")
                medians[name] = run.GetAdjustedCPUTime();
            else if (run.run_type == Run::RT_Iteration)
                singles[name] = run.GetAdjustedCPUTime();
        }
    }
    const double* time(const std::string& name) const {
        for (const auto* table : {&medians, &singles}) {
            const auto it = table->find(name);
            if (it != table->end()) return &it->second;
        }
        return nullptr;
    }

private:
    std::map<std::string, double> medians, singles;
};

} // namespace
} // namespace panefill

int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    panefill::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::printf("\nWindowFinder::update ÷ OpenCV pipeline, CPU time, one thread each:\n");
    for (int i = 0; i < 3; ++i) {
        const std::string suffix = "/" + std::to_string(i);
        const double* ours = reporter.time("BM_WindowFinder" + suffix);
        const double* theirs = reporter.time("BM_OpenCV" + suffix);
        if (!ours || !theirs) continue;
        std::printf("  %-8s %10.1f us ÷ %10.1f us = %.2f\n", panefill::caseName(i).c_str(), *ours,
                    *theirs, *ours / *theirs);
    }
    benchmark::Shutdown();
    return 0;
}
