// The region pass: the frame clip's windows found on the GPU from this frame's analysis, in the
// same frame and without the CPU reading anything back: the window cells joined into 4-connected
// regions, the candidates chosen and measured by the rules of the CPU's extraction
// (label_regions.h, region_measure.h), and left in two textures for later GPU passes.
#pragma once

#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "gl/render_target.h"
#include "multi_target.h"
#include "windows/label_regions.h"

#include <array>
#include <string>
#include <vector>

namespace panefill {

// What one pass finds windows in, and the settings that choose them.
struct RegionInputs {
    GLuint coverage = 0; // this frame's analysis texture (RGBA8, gridW × gridH, coverage in red)
    int gridW = 0, gridH = 0;
    double cellW = 1, cellH = 1; // output pixels per cell
    float minArea = 0.004f;      // "Min Area": the least share of the grid's cells a window holds
    bool edgeWindows = false;    // "Edge Windows": regions touching the grid's border may be kept
};

// One program of the pass with its full sources; the pass builds these, the shader checks read
// them.
struct RegionProgramSource {
    std::string name; // without the "panefill-" that the built program's name adds
    std::string vertex;
    std::string fragment;
};

// Every program of the pass, the full-screen ones with fullscreenVertex.
std::vector<RegionProgramSource> regionProgramSources(const std::string& fullscreenVertex);

// Render thread only. Ownership: owns its programs and targets; released only by release().
//
// The labelling runs a fixed number of steps and rounds: kLabelSteps steps that take the least
// label of a cell's 4-neighbourhood and follow it, then kHookRounds rounds in which every cell
// that sees a smaller label next to it also hooks that label onto the cell its own label names
// (a point per cell, blended to the least), before a step. Convex windows, glows and soft edges
// need no round or one; random noise needs 2, and mazes and spirals filling the grid up to 6 at
// 480 columns (region_pass_test.cpp prints them), but a region whose shape needs more is not
// guaranteed: it would come out split in parts, each measured on its own. Cost is bounded on any
// input: the steps are fixed and every loop is bounded by the grid.
class RegionPass {
public:
    // The labelling's plain steps, then its rounds of hooking and a step.
    static constexpr int kLabelSteps = 8;
    static constexpr int kHookRounds = 8;
    // Fragments sharing each kept entry's measuring loops.
    static constexpr int kParts = 16;

    // Builds every program; false, logged by the program, when any fails.
    bool build(const std::string& vertexSource);

    // Draws every pass into the two output textures. When onlyIf is not 0 it names a query
    // object holding an occlusion result (GL_ANY_SAMPLES_PASSED) and every draw and clear of the
    // pass is rendered on it, waiting for its result (glBeginConditionalRender with
    // GL_QUERY_WAIT), so that the pass costs nothing on frames whose query counted nothing; the
    // outputs then keep what they held: no entries and every cell -1 when they were just made
    // for a new grid size. A fixed sequence of draws: nothing is read back and the
    // CPU waits for nothing. Returns false, having drawn nothing, when the programs are not
    // built or a target cannot be made.
    // Leaves its own framebuffer bound, blending off with the blend function GL_ONE, GL_ONE and
    // every blend equation GL_FUNC_ADD, no vertex array bound and texture unit 0 active; units
    // 0..9 hold its textures. The caller restores viewport and framebuffer.
    bool draw(const RegionInputs& in, const qx::FullscreenTriangle& triangle, GLuint onlyIf);

    // kMaxKeptRegions × 3, RGBA32F: a column per kept entry, in the CPU's order (largest area
    // first, then the smaller first-cell index), valid entries first; empty entries all 0.
    // Row 0: centroid x, y (output pixels, y down), area in cells, 1 + index of the region's
    //        first cell (0: no entry);
    // Row 1: half sizes x, y, angle in (-π/4, π/4], elongation, as WindowRegion has them;
    // Row 2: least column, least row, greatest column, greatest row of the region's cells, rows
    //        counted from the bottom as in the analysis.
    GLuint regionsTexture() const { return regions_.colour.id; }

    // gridW × gridH, R32F: the kept entry whose region holds each cell, or -1.
    GLuint keptTexture() const { return kept_.colour.id; }

    void release();

private:
    // Releases every target; the next draw makes them afresh.
    void releaseTargets();

    // In the order regionProgramSources lists the programs.
    enum ProgramId {
        kLabelInit,
        kLabelJoin,
        kHook,
        kRuns,
        kRunSums,
        kSelectRows,
        kSelect,
        kEntryOfRoot,
        kKept,
        kMoments,
        kShape,
        kRefine,
        kReach,
        kFinal,
        kProgramCount
    };

    bool ensureTargets(int gridW, int gridH);

    std::array<qx::Program, kProgramCount> programs_;
    std::array<qx::RenderTarget, 2> labels_; // the labelling's steps, back and forth
    qx::RenderTarget hooked_;
    qx::RenderTarget runs_; // per run's first cell: label, cells, border
    MultiTarget sums_;      // per first cell: (cells, border cells), (least column, row, -most)
    MultiTarget best_;      // per grid row: its best candidates, four a texel
    MultiTarget entries_;   // per kept entry: (first cell, area), extent
    qx::RenderTarget entryOfRoot_;
    qx::RenderTarget kept_;
    MultiTarget moments_; // kParts per entry: the moments and the edge votes
    MultiTarget shape_;   // per entry: centre, covariance, the votes' resultant
    qx::RenderTarget near_;
    qx::RenderTarget reach_;
    qx::RenderTarget regions_;
    // The grid the outputs were made for, 0 before they are.
    int outputW_ = 0, outputH_ = 0;
};

} // namespace panefill
