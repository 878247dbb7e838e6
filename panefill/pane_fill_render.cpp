// The GL side of PaneFill: building and releasing its objects, and the frame's render hook
// (analysis, read-back, window update, compositing).
#include "analysis_pass.h"
#include "first_draw.h"
#include "gl/gl_state.h"
#include "gl/shader_source.h"
#include "pane_fill.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace panefill {

bool PaneFill::initEffectGL() {
    // Drawing the programs once, and finding how many scissor boxes a draw may take, set boxes
    // of their own; a host that turns the test on without setting one relies on its own.
    GLint hostBox[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_SCISSOR_BOX, hostBox);
    const bool built = initPrograms();
    glScissor(hostBox[0], hostBox[1], hostBox[2], hostBox[3]);
    return built;
}

bool PaneFill::initPrograms() {
    const std::string vertex = qx::fullscreenVertexSource();
    bool built = analyzeProgram_.build(vertex, qx::fragmentSource(shaders::panefill_analyze, true),
                                       "panefill-analyze");
    if (built) {
        built = mixProgram_.build(vertex, qx::fragmentSource(shaders::panefill_mix, true),
                                  "panefill-mix");
    }
    // The programs the current settings need are made and drawn once now, while the host
    // expects a pause, for either kind of host picture (which the first frame shows); others are
    // made in the background when the settings ask for them, and until they are ready the
    // general programs stand in for them. Those are not drawn here: a driver that generates code
    // at the first draw would double the pause for programs that the settings may never need.
    // A plain frame clip is taken to be the viewport's size, as hosts give it.
    if (built) {
        const ffgl::FFGLViewportStruct& vp = viewport();
        const AnalysisGrid grid =
            analysisGridFor(vp.width, vp.height, paramValues[kHighDetail] > 0.5f);
        const GatherSpan plainSpan =
            gatherSpanOfCells(double(grid.outW) / grid.gridW, double(grid.outH) / grid.gridH);
        for (const bool plainPictures : {true, false}) {
            analyzeVariants_.prepare(optionIndex(kWindowFrom),
                                     plainPictures ? plainSpan : GatherSpan{}, fullscreenTriangle);
            mixVariants_.prepare(mixVariantKey(compositingParams(), plainPictures),
                                 fullscreenTriangle);
        }
    }
    // Without the motion pass the windows are drawn where the tracks' rates put them.
    if (motion_.build(vertex)) {
        catchUpProgram_.build(qx::fragmentSource(shaders::panefill_catch_up, false),
                              qx::fragmentSource(shaders::panefill_mix, true), "panefill-catch-up");
        appearingBuilt_ = appearing_.build(vertex) && primeAppearing();
    }
    windows_.create(sizeof(SlotUniforms));
    freshWindows_.create(sizeof(SlotUniforms));
    readback_.create();
    grid_.gridW = 0;
    grid_.gridH = 0;
    return built;
}

bool PaneFill::primeAppearing() {
    // An empty grid of a few cells and no windows: every program drawn, nothing found.
    constexpr int kCells = 8;
    const std::array<uint8_t, kCells * kCells * 4> empty{};
    const SlotUniforms none;
    const MotionPlan plan;
    const TrackExpectations tracks;
    if (!motion_.hold(none)) return false;
    qx::Texture grid;
    grid.create(kCells, kCells, qx::TextureDesc{}, empty.data());
    AppearingInputs in;
    in.check.frames[0] = grid.id;
    in.check.frameCount = 1;
    in.check.grid = {kCells, kCells, 1, 1};
    in.check.analysed = &none;
    in.check.plan = &plan;
    in.regions.coverage = grid.id;
    in.regions.gridW = in.regions.gridH = kCells;
    in.numbers.windows = motion_.windowsTexture();
    in.numbers.tracks = &tracks;
    in.numbers.gridW = in.numbers.gridH = kCells;
    const bool primed = appearing_.prime(in, fullscreenTriangle);
    grid.release();
    return primed;
}

void PaneFill::releaseEffectGL() {
    analyzeProgram_.release();
    analyzeVariants_.release();
    mixProgram_.release();
    catchUpProgram_.release();
    mixVariants_.release();
    history_.release();
    motion_.release();
    appearing_.release();
    appearingBuilt_ = false;
    windows_.release();
    freshWindows_.release();
    labelTexture_.release();
    readback_.release();
    grid_.gridW = 0;
    grid_.gridH = 0;
}

void PaneFill::resetAnalysis(const AnalysisGrid& grid) {
    grid_ = grid;
    finder_.reset();
    coverage_.width = grid.gridW;
    coverage_.height = grid.gridH;
    coverage_.bytes.assign(size_t(grid.gridW) * grid.gridH, 0);
    // The zeroed coverage doubles as the empty label picture.
    labelTexture_.create(grid.gridW, grid.gridH, qx::TextureDesc{GL_R8}, coverage_.bytes.data());
    readback_.dropInFlight(frameCounter_);
    tracksFrom_ = 0;
    untracked_.count = 0;
    history_.forget();
}

void PaneFill::renderEffect(const ffgl::ProcessOpenGLStruct& record) {
    const ffgl::FFGLTextureStruct* below = record.inputTextures[0];
    const ffgl::FFGLTextureStruct* frameClip = record.inputTextures[1];

    const ffgl::FFGLViewportStruct& vp = viewport();
    const AnalysisGrid grid = analysisGridFor(vp.width, vp.height, paramValues[kHighDetail] > 0.5f);
    if (grid != grid_) resetAnalysis(grid);

    // Without a complete target there is nothing to measure this frame; the windows stay as the
    // last analysis left them.
    const qx::RenderTarget* now = history_.take(frameCounter_, grid_.gridW, grid_.gridH);
    if (now != nullptr) {
        AnalysisInputs in;
        in.frameClip = frameClip->Handle;
        in.srcUV = qx::textureMaxUV(frameClip);
        in.windowFrom = optionIndex(kWindowFrom);
        in.threshold = paramValues[kThreshold];
        glActiveTexture(GL_TEXTURE0);
        const GatherSpan span = gatherSpan(*frameClip, grid_.gridW, grid_.gridH);
        qx::Program* analyze = analyzeVariants_.find(in.windowFrom, span);
        drawAnalysis(analyze ? *analyze : analyzeProgram_, fullscreenTriangle, *now, in);
        readback_.issue(grid_.gridW, grid_.gridH, frameCounter_);
    }

    const uint64_t collected = readback_.collect(frameCounter_, coverage_);
    if (collected != 0) updateWindows(collected);

    const CompositingParams params = compositingParams();
    MixUniforms mix;
    packMixUniforms(finder_.slots(), frameCounter_, params, grid_.outW, grid_.outH, grid_.gridW,
                    videoAspect(below, grid_.outW, grid_.outH), mix);
    const Placement placed = placeWindows(params, now, mix.slots);
    bindHostTarget();

    const auto dstUV = qx::textureMaxUV(below);
    const auto srcUV = qx::textureMaxUV(frameClip);
    mix.dstUV = {dstUV.first, dstUV.second};
    mix.srcUV = {srcUV.first, srcUV.second};
    const MixTextures textures{below->Handle, frameClip->Handle, labelTexture_.id, windows_.id};
    glActiveTexture(GL_TEXTURE0);
    bool centreFetch = centreFetchExact(*below, grid_.outW, grid_.outH);
    glActiveTexture(GL_TEXTURE1);
    centreFetch = centreFetch && centreFetchExact(*frameClip, grid_.outW, grid_.outH);
    MixPrograms programs;
    if (mixVariants_.find(mixVariantKey(params, centreFetch), programs)) {
        // The labels the texture holds: the finder's latest, or none yet after a reset.
        const LabelGrid& labels = finder_.labels();
        LabelView view;
        if (labels.size() == size_t(grid_.gridW) * size_t(grid_.gridH))
            view = {labels.data(), grid_.gridW, grid_.gridH};
        WindowAreas areas;
        findWindowAreas(placed.analysed, placed.plan.planned, mix.out, params.showNumbers,
                        claimsSoftEdges(params.slots.fit, params.mapping), view, areas);
        drawCompositingSplit(programs, fullscreenTriangle, textures, mix, areas,
                             static_cast<int>(vp.x), static_cast<int>(vp.y));
    } else {
        drawCompositing(mixProgram_, fullscreenTriangle, textures, mix);
    }
    if (placed.moved)
        drawCatchUp(catchUpProgram_, fullscreenTriangle, textures, mix, motion_.windowsTexture());
    // Windows that appear are found after the frame's own draws are under way: a driver that
    // answers the check on the CPU then waits only at the end of the frame's work. On a frame
    // that needs them, the general program draws the whole frame once more, with the windows and
    // labels found in it.
    if (placed.held && now != nullptr && appearingBuilt_ &&
        findAppearing(params, now, placed, motionGrid())) {
        bindHostTarget();
        MixTextures fresh = textures;
        fresh.labels = appearing_.labelsTexture();
        fresh.windows = freshWindows_.id;
        glBeginConditionalRender(appearing_.query(), GL_QUERY_WAIT);
        drawCompositing(mixProgram_, fullscreenTriangle, fresh, mix);
        glEndConditionalRender();
    }
    glBindBufferBase(GL_UNIFORM_BUFFER, kWindowsBinding, 0);

    ++frameCounter_;
}

MotionGrid PaneFill::motionGrid() const {
    MotionGrid grid;
    grid.gridW = grid_.gridW;
    grid.gridH = grid_.gridH;
    grid.cellW = double(grid_.outW) / grid_.gridW;
    grid.cellH = double(grid_.outH) / grid_.gridH;
    return grid;
}

PaneFill::Placement PaneFill::placeWindows(const CompositingParams& params,
                                           const qx::RenderTarget* now,
                                           const SlotUniforms& extrapolated) {
    Placement placed;
    const MotionGrid grid = motionGrid();
    // What the smoothing may keep between the pose it holds and the measurement: a tenth of a
    // cell for the centre, a quarter for the half sizes, whose measurement can step by a cell
    // where an edge's coverage wavers, and a third of a degree, but never more than half a pixel
    // or a pixel: enough to calm a measurement that jitters, too little to lag a window that
    // changes pace.
    const double cell = std::max(grid.cellW, grid.cellH);
    PoseLimit limit;
    limit.centre = std::min(0.1 * cell, 0.5);
    limit.halfSize = std::min(0.25 * cell, 1.0);
    limit.angle = 0.006;
    packAnalysedSlotUniforms(finder_.slots(), grid_.outH, params.slots, limit, placed.analysed);

    // Every window drawn was seen by the newest analysis consumed; its motion is measured from
    // there while that analysis is still held.
    const uint64_t from = readback_.lastConsumed();
    const qx::RenderTarget* before = from < frameCounter_ ? history_.of(from) : nullptr;
    std::array<double, kWindowSlots> framesSince{}, speed{};
    std::array<bool, kWindowSlots> known{};
    for (int s = 0; s < kWindowSlots; ++s) {
        const WindowTrack& t = finder_.slots()[size_t(s)];
        framesSince[size_t(s)] = double(frameCounter_ - t.lastFrame);
        speed[size_t(s)] = t.measuredSpeed;
        known[size_t(s)] = now != nullptr && before != nullptr && t.lastFrame == from;
    }
    planMotion(placed.analysed, extrapolated, framesSince, speed, known, grid, placed.plan);

    MotionInputs in;
    in.analysed = before != nullptr ? before->colour.id : 0;
    in.now = now != nullptr ? now->colour.id : 0;
    in.grid = grid;
    in.analysedSlots = &placed.analysed;
    in.extrapolatedSlots = &extrapolated;
    in.plan = &placed.plan;
    in.followRotation = params.slots.followRotation;
    const bool measured = std::find(placed.plan.measured.begin(), placed.plan.measured.end(),
                                    true) != placed.plan.measured.end();
    // The split draw is planned for the motion the tracks expect; the catch-up draw covers the
    // rest, so without it the windows keep to that plan.
    placed.moved = measured && catchUpProgram_.id() != 0 && motion_.draw(in, fullscreenTriangle);
    // Windows the tracks do not hold yet can only be found in this frame's analysis, from the
    // windows as drawn.
    placed.held = placed.moved || (now != nullptr && appearingBuilt_ && motion_.hold(extrapolated));
    // Without the motion pass the block is the tracks' extrapolation, which a hold only copies
    // into the motion target for the passes that read the windows there: it is uploaded as it is
    // rather than read back from that target.
    if (placed.moved) {
        motion_.store(windows_);
    } else {
        windows_.upload(&extrapolated);
    }
    return placed;
}

bool PaneFill::findAppearing(const CompositingParams& params, const qx::RenderTarget* now,
                             const Placement& placed, const MotionGrid& grid) {
    AppearingInputs in;
    LayoutCheckInputs& check = in.check;
    // The analyses from the tracks' one to this frame's, when all are still held. Before the
    // finder has taken any analysis, as after a reset, every window is new.
    const uint64_t from = tracksFrom_;
    const uint64_t span = from < frameCounter_ ? frameCounter_ - from : 0;
    check.analysedHeld = span >= 1 && span < check.frames.size();
    for (uint64_t k = 0; check.analysedHeld && k < span; ++k) {
        const qx::RenderTarget* held = history_.of(from + k);
        check.analysedHeld = held != nullptr;
        if (held != nullptr) check.frames[size_t(k)] = held->colour.id;
    }
    check.frameCount = check.analysedHeld ? int(span) + 1 : 1;
    check.frames[size_t(check.frameCount - 1)] = now->colour.id;
    check.grid = grid;
    check.analysed = &placed.analysed;
    check.plan = &placed.plan;
    check.motionWindows = motion_.windowsTexture();
    check.motionMeasured = placed.moved;
    check.untracked = &untracked_;
    // As far as the motion pass searches, in whole cells.
    check.untrackedReach = int(std::ceil(
        (kMostCornerSpeed * double(span) + kSearchCells * std::max(grid.cellW, grid.cellH)) /
        std::min(grid.cellW, grid.cellH)));

    const WindowSettings settings = windowSettings();
    check.leastNew = float(leastRegionCells(grid.gridW * grid.gridH, settings.minArea));
    in.regions.coverage = now->colour.id;
    in.regions.gridW = grid.gridW;
    in.regions.gridH = grid.gridH;
    in.regions.cellW = grid.cellW;
    in.regions.cellH = grid.cellH;
    in.regions.minArea = settings.minArea;
    in.regions.edgeWindows = settings.edgeWindows;

    const TrackExpectations tracks =
        expectTracks(finder_.slots(), frameCounter_, params.slots.follow3D);
    NumbersInputs& numbers = in.numbers;
    numbers.windows = motion_.windowsTexture();
    numbers.tracks = &tracks;
    numbers.gridW = grid.gridW;
    numbers.gridH = grid.gridH;
    numbers.cellW = grid.cellW;
    numbers.outH = grid_.outH;
    // A window found within two pixels of where its number is drawn keeps the drawn pose, which
    // the motion pass measured with its perspective.
    numbers.agree = 2.0;
    numbers.followRotation = params.slots.followRotation;
    numbers.outerBox = !params.slots.followRotation && params.slots.fit != 1;
    return appearing_.draw(in, fullscreenTriangle, freshWindows_);
}

void PaneFill::updateWindows(uint64_t frameId) {
    tracksFrom_ = frameId;
    finder_.update(coverage_, grid_.outW, grid_.outH, windowSettings(), takeTrigger(kResetIds),
                   frameId);
    findUntrackedBoxes(finder_.regions(), finder_.slotOfRegion(), grid_.gridW, untracked_);
    labelTexture_.upload(finder_.labels().data());
}

WindowSettings PaneFill::windowSettings() const {
    WindowSettings s;
    s.minArea = paramValues[kMinArea];
    s.edgeWindows = paramValues[kEdgeWindows] > 0.5f;
    s.followRotation = paramValues[kFollowRotation] > 0.5f;
    s.follow3D = paramValues[kFollow3D] > 0.5f;
    s.stability = paramValues[kStability];
    return s;
}

CompositingParams PaneFill::compositingParams() const {
    const auto on = [this](int index) { return paramValues[index] > 0.5f; };
    CompositingParams p;
    p.opacity = paramValues[kOpacity];
    p.windowFrom = optionIndex(kWindowFrom);
    p.threshold = paramValues[kThreshold];
    p.showNumbers = on(kShowNumbers);
    p.mapping = optionIndex(kMapping);
    p.outside = optionIndex(kOutside);
    p.splitColumns = paramValues[kSplitColumns];
    p.splitRows = paramValues[kSplitRows];
    p.slots.followRotation = on(kFollowRotation);
    p.slots.follow3D = on(kFollowRotation) && on(kFollow3D);
    p.slots.fit = optionIndex(kFit);
    p.slots.allScale = paramValues[kAllScale];
    for (int s = 0; s < kWindowSlots; ++s) {
        p.slots.frames[s] = {
            paramValues[frameParam(s, kFrameScale)], paramValues[frameParam(s, kFrameX)],
            paramValues[frameParam(s, kFrameY)], paramValues[frameParam(s, kFrameSource)]};
    }
    return p;
}

} // namespace panefill
