/*
 * Runs a fixed chain of GPU passes over a grid of cells. Labels start from the coverage texture,
 * are refined by ping-ponged joins and MIN-blended hook rounds, then are turned into runs whose
 * sums gather per region. Rows are selected and their best entries picked, each kept entry is
 * mapped back to its cells, and moments, shape, refinement and reach are measured before the final
 * pass writes a kMaxKeptRegions × 3 texture. build must succeed before draw does anything, and
 * every pass reads the textures of the passes before it, so their order is fixed.
 */
#include "region_pass.h"

#include "gl/shader_source.h"
#include "panefill_effect_shaders.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>

namespace panefill {

namespace {

// The counts the shaders are written for, and which of panefill_region_measure.glsl's steps
// (named there) a measuring program takes, if any.
std::string definitions(const char* step) {
    // The shaders' array sizes come from the same constants that size the textures here, so the
    // two stay in step.
    std::string text = "const int kMaxKeptRegions = " + std::to_string(kMaxKeptRegions) +
                       ";\nconst int kRegionParts = " + std::to_string(RegionPass::kParts) + ";\n";
    // Only the three measuring programs pass a step, choosing kMoments, kRefine or kReach within
    // one shader body.
    if (step != nullptr) text += std::string("#define REGION_STEP ") + step + "\n";
    return text;
}

// The version line, the definitions and the body, which suits a vertex stage as well as a
// fragment stage.
std::string stage(const char* body, const char* step = nullptr) {
    return qx::fragmentSource(body, false, definitions(step));
}

// One texel per part of each kept region: the moments, near and reach targets and their passes are
// this wide.
constexpr int kWidthOfParts = kMaxKeptRegions * RegionPass::kParts;
// Larger than any column or row: the least of the extents starts here.
constexpr float kFar = 1e9f;

void bindTexture(int unit, GLuint texture) {
    glActiveTexture(GL_TEXTURE0 + GLenum(unit));
    glBindTexture(GL_TEXTURE_2D, texture);
}

// Binds textures to units 0.. in order, pointing the named samplers at them.
void bindSamplers(qx::Program& program,
                  std::initializer_list<std::pair<const char*, GLuint>> list) {
    // Units are numbered from 0 in list order, so a later call reuses the same units and replaces
    // their textures.
    int unit = 0;
    for (const auto& [name, texture] : list) {
        bindTexture(unit, texture);
        glUniform1i(program.uniform(name), unit++);
    }
}

// Each pass writes a target of its own size (grid, h × 1, kMaxKeptRegions × 1 and so on), so the
// viewport is always set with the framebuffer.
void target(GLuint framebuffer, int width, int height) {
    glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    glViewport(0, 0, width, height);
}

} // namespace

// build stores sources[i] in programs_[i], and draw looks programs up by ProgramId, so this order
// must be the ids' order.
std::vector<RegionProgramSource> regionProgramSources(const std::string& fullscreenVertex) {
    // One point fragment body is shared by the three programs that scatter points: hook, run sums
    // and entry of root.
    const std::string point = stage(shaders::panefill_region_point);
    return {
        {"region-label-init", fullscreenVertex, stage(shaders::panefill_region_label_init)},
        {"region-label-join", fullscreenVertex, stage(shaders::panefill_region_label_join)},
        {"region-hook", stage(shaders::panefill_region_hook_vertex), point},
        {"region-runs", fullscreenVertex, stage(shaders::panefill_region_runs)},
        {"region-run-sums", stage(shaders::panefill_region_runs_vertex), point},
        {"region-select-rows", fullscreenVertex, stage(shaders::panefill_region_select_rows)},
        {"region-select", fullscreenVertex, stage(shaders::panefill_region_select)},
        {"region-entry-of-root", stage(shaders::panefill_region_entries_vertex), point},
        {"region-kept", fullscreenVertex, stage(shaders::panefill_region_kept)},
        {"region-moments", fullscreenVertex, stage(shaders::panefill_region_measure, "kMoments")},
        {"region-shape", fullscreenVertex, stage(shaders::panefill_region_shape)},
        {"region-refine", fullscreenVertex, stage(shaders::panefill_region_measure, "kRefine")},
        {"region-reach", fullscreenVertex, stage(shaders::panefill_region_measure, "kReach")},
        {"region-final", fullscreenVertex, stage(shaders::panefill_region_final)},
    };
}

bool RegionPass::build(const std::string& vertexSource) {
    const std::vector<RegionProgramSource> sources = regionProgramSources(vertexSource);
    if (sources.size() != programs_.size()) return false;
    for (size_t i = 0; i < sources.size(); ++i) {
        const std::string name = "panefill-" + sources[i].name;
        // Stops at the first failure; programs already built stay built until release.
        if (!programs_[i].build(sources[i].vertex, sources[i].fragment, name.c_str())) return false;
    }
    return true;
}

bool RegionPass::ensureTargets(int gridW, int gridH) {
    // The && chain stops at the first failure. best_ is one texel per grid row with
    // kMaxKeptRegions / 4 RGBA attachments, which gives room for kMaxKeptRegions floats per row.
    const bool made = labels_[0].ensure(gridW, gridH, GL_R32F, false) &&
                      labels_[1].ensure(gridW, gridH, GL_R32F, false) &&
                      hooked_.ensure(gridW, gridH, GL_R32F, false) &&
                      runs_.ensure(gridW, gridH, GL_RGBA32F, false) &&
                      sums_.ensure(gridW, gridH, 2, GL_RGBA32F) &&
                      best_.ensure(gridH, 1, kMaxKeptRegions / 4, GL_RGBA32F) &&
                      entries_.ensure(kMaxKeptRegions, 1, 2, GL_RGBA32F) &&
                      entryOfRoot_.ensure(gridW, gridH, GL_R32F, false) &&
                      kept_.ensure(gridW, gridH, GL_R32F, false) &&
                      moments_.ensure(kWidthOfParts, 1, 3, GL_RGBA32F) &&
                      shape_.ensure(kMaxKeptRegions, 1, 2, GL_RGBA32F) &&
                      near_.ensure(kWidthOfParts, 1, GL_RGBA32F, false) &&
                      reach_.ensure(kWidthOfParts, 1, GL_RGBA32F, false) &&
                      regions_.ensure(kMaxKeptRegions, 3, GL_RGBA32F, false);
    if (!made) {
        // A partial set is never kept. Releasing also zeroes outputW_ and outputH_, so the next
        // draw clears regions_ and kept_ again.
        releaseTargets();
    }
    return made;
}

bool RegionPass::draw(const RegionInputs& in, const qx::FullscreenTriangle& triangle,
                      GLuint onlyIf) {
    const bool built = std::all_of(programs_.begin(), programs_.end(),
                                   [](const qx::Program& p) { return p.id() != 0; });
    if (!built || in.gridW < 1 || in.gridH < 1 || !ensureTargets(in.gridW, in.gridH)) return false;
    // cells is also the number of points scattered in the hook and run-sum passes, one per cell.
    const int w = in.gridW, h = in.gridH, cells = w * h;
    const float cell[2] = {float(in.cellW), float(in.cellH)};

    // Blending stays off except inside the two scatter passes, and each of them turns it off
    // again.
    glDisable(GL_BLEND);
    // New outputs hold no entries until a pass has run: the first ones may be skipped.
    if (in.gridW != outputW_ || in.gridH != outputH_) {
        const float noEntries[4] = {0, 0, 0, 0};
        const float noCell[4] = {-1, -1, -1, -1};
        // These clears run before the conditional render begins, so they happen even when onlyIf
        // makes every pass below be skipped.
        target(regions_.framebuffer, kMaxKeptRegions, 3);
        glClearBufferfv(GL_COLOR, 0, noEntries);
        target(kept_.framebuffer, in.gridW, in.gridH);
        glClearBufferfv(GL_COLOR, 0, noCell);
        outputW_ = in.gridW;
        outputH_ = in.gridH;
    }
    // With GL_QUERY_WAIT the GPU waits for the query's result. When it counted no samples, the
    // draws and clears up to glEndConditionalRender are discarded and the targets keep their
    // previous contents.
    if (onlyIf != 0) glBeginConditionalRender(onlyIf, GL_QUERY_WAIT);

    // Label init writes labels_[0]. step counts the joins, so labels_[step % 2] is always the
    // newest labels texture.
    qx::Program* p = &programs_[kLabelInit];
    glUseProgram(p->id());
    target(labels_[0].framebuffer, w, h);
    bindSamplers(*p, {{"uCoverage", in.coverage}});
    triangle.draw();
    // Nothing is hooked before the rounds.
    const float far[4] = {kFar, kFar, kFar, kFar};
    target(hooked_.framebuffer, w, h);
    glClearBufferfv(GL_COLOR, 0, far);
    int step = 0;
    const auto join = [&] {
        qx::Program& j = programs_[kLabelJoin];
        glUseProgram(j.id());
        // Ping-pong: each join reads labels_[step % 2] and writes the other texture, because a
        // texture cannot be read while it is being drawn into.
        target(labels_[(step + 1) % 2].framebuffer, w, h);
        bindSamplers(j, {{"uLabels", labels_[step % 2].colour.id}, {"uHooked", hooked_.colour.id}});
        triangle.draw();
        ++step;
    };
    // These joins run while hooked_ still holds only kFar, that is, before anything has been
    // hooked.
    for (int i = 0; i < kLabelSteps; ++i)
        join();
    for (int round = 0; round < kHookRounds; ++round) {
        // Each round starts from kFar again, so a texel keeps only the smallest value scattered to
        // it in this round.
        target(hooked_.framebuffer, w, h);
        glClearBufferfv(GL_COLOR, 0, far);
        p = &programs_[kHook];
        glUseProgram(p->id());
        bindSamplers(*p, {{"uLabels", labels_[step % 2].colour.id}});
        glEnable(GL_BLEND);
        // GL_MIN ignores the blend factors and keeps the per-channel minimum of the old and new
        // values.
        glBlendEquation(GL_MIN);
        glBindVertexArray(triangle.vertexArray);
        glDrawArrays(GL_POINTS, 0, cells);
        glBindVertexArray(0);
        glDisable(GL_BLEND);
        // Restores the default equation, so later passes that enable blending start from ADD.
        glBlendEquation(GL_FUNC_ADD);
        join();
    }
    // This is the texture written by the last of the kLabelSteps + kHookRounds joins. For example,
    // an odd total of joins ends in labels_[1].
    const GLuint labels = labels_[step % 2].colour.id;

    p = &programs_[kRuns];
    glUseProgram(p->id());
    target(runs_.framebuffer, w, h);
    bindSamplers(*p, {{"uLabels", labels}});
    triangle.draw();

    // The runs' sums gather on each region's first cell: added, and the least of the extents
    // (the greatest as the least of their negatives).
    target(sums_.framebuffer, w, h);
    const float none[4] = {0, 0, 0, 0};
    glClearBufferfv(GL_COLOR, 0, none);
    // Attachment 1 starts at kFar, so the first MIN write to each texel always replaces it.
    glClearBufferfv(GL_COLOR, 1, far);
    p = &programs_[kRunSums];
    glUseProgram(p->id());
    bindSamplers(*p, {{"uRuns", runs_.colour.id}});
    glEnable(GL_BLEND);
    glBlendFunc(GL_ONE, GL_ONE);
    // With ONE, ONE the ADD on attachment 0 accumulates the sums, while attachment 1 keeps the
    // least value.
    glBlendEquationi(0, GL_FUNC_ADD);
    glBlendEquationi(1, GL_MIN);
    glBindVertexArray(triangle.vertexArray);
    glDrawArrays(GL_POINTS, 0, cells);
    glBindVertexArray(0);
    glDisable(GL_BLEND);
    // glBlendEquation resets the equation of every draw buffer, undoing both per-attachment
    // settings.
    glBlendEquation(GL_FUNC_ADD);

    p = &programs_[kSelectRows];
    glUseProgram(p->id());
    target(best_.framebuffer, h, 1);
    bindSamplers(*p, {{"uLabels", labels}, {"uSums", sums_.colours[0].id}});
    // Areas are whole cells: the CPU's bounds in double, rounded inwards, are exact in float.
    glUniform1f(p->uniform("uMinCells"),
                float(std::ceil(std::max(double(in.minArea) * cells, 3.0))));
    // For the same 5000-cell grid, floor(0.95 × 5000) = 4750 cells.
    glUniform1f(p->uniform("uMaxCells"), float(std::floor(0.95 * cells)));
    glUniform1i(p->uniform("uEdgeWindows"), in.edgeWindows ? 1 : 0);
    triangle.draw();

    p = &programs_[kSelect];
    glUseProgram(p->id());
    target(entries_.framebuffer, kMaxKeptRegions, 1);
    // The uBest sampler array uses units 0 to kMaxKeptRegions / 4 − 1, so uSums and uLeast go on
    // the next two units.
    std::array<GLint, kMaxKeptRegions / 4> bestUnits{};
    for (int i = 0; i < kMaxKeptRegions / 4; ++i) {
        bindTexture(i, best_.colours[size_t(i)].id);
        bestUnits[size_t(i)] = i;
    }
    glUniform1iv(p->uniform("uBest"), kMaxKeptRegions / 4, bestUnits.data());
    bindTexture(kMaxKeptRegions / 4, sums_.colours[0].id);
    glUniform1i(p->uniform("uSums"), kMaxKeptRegions / 4);
    bindTexture(kMaxKeptRegions / 4 + 1, sums_.colours[1].id);
    glUniform1i(p->uniform("uLeast"), kMaxKeptRegions / 4 + 1);
    triangle.draw();
    const GLuint entries = entries_.colours[0].id, extents = entries_.colours[1].id;

    target(entryOfRoot_.framebuffer, w, h);
    const float noEntry[4] = {-1, -1, -1, -1};
    // -1 stays wherever no entry's point lands. Only kMaxKeptRegions points are drawn, one per
    // entry.
    glClearBufferfv(GL_COLOR, 0, noEntry);
    p = &programs_[kEntryOfRoot];
    glUseProgram(p->id());
    bindSamplers(*p, {{"uEntries", entries}});
    glUniform2i(p->uniform("uGrid"), w, h);
    glBindVertexArray(triangle.vertexArray);
    glDrawArrays(GL_POINTS, 0, kMaxKeptRegions);
    glBindVertexArray(0);

    p = &programs_[kKept];
    glUseProgram(p->id());
    target(kept_.framebuffer, w, h);
    bindSamplers(*p, {{"uLabels", labels}, {"uEntryOfRoot", entryOfRoot_.colour.id}});
    triangle.draw();

    // The refinement draws into the texture that the reach reads, so only the reach binds it.
    const auto measure = [&](ProgramId id, GLuint framebuffer, GLuint near) {
        qx::Program& m = programs_[id];
        glUseProgram(m.id());
        target(framebuffer, kWidthOfParts, 1);
        bindSamplers(m, {{"uCoverage", in.coverage},
                         {"uLabels", labels},
                         {"uEntries", entries},
                         {"uExtents", extents},
                         {"uShape", shape_.colours[0].id},
                         {"uShape2", shape_.colours[1].id},
                         {"uNear", near}});
        glUniform2fv(m.uniform("uCell"), 1, cell);
        // For example, cells of 8 × 10 give 0.2 × 255 / 8 = 6.375, which is sent squared as about
        // 40.64.
        const double least = 0.2 * 255 / std::min(in.cellW, in.cellH);
        glUniform1f(m.uniform("uLeastVote"), float(least * least));
        triangle.draw();
    };
    // No texture is bound for uNear here, because nothing has been refined yet.
    measure(kMoments, moments_.framebuffer, 0);

    p = &programs_[kShape];
    glUseProgram(p->id());
    target(shape_.framebuffer, kMaxKeptRegions, 1);
    bindSamplers(*p, {{"uMoments", moments_.colours[0].id},
                      {"uMoments2", moments_.colours[1].id},
                      {"uVotes", moments_.colours[2].id}});
    glUniform2fv(p->uniform("uCell"), 1, cell);
    triangle.draw();

    measure(kRefine, near_.framebuffer, 0);
    // Must follow the refinement, since it reads the near_ texture that the refinement has just
    // written.
    measure(kReach, reach_.framebuffer, near_.colour.id);

    p = &programs_[kFinal];
    glUseProgram(p->id());
    // Writes all three rows for every entry, overwriting the zeros from any earlier clear.
    target(regions_.framebuffer, kMaxKeptRegions, 3);
    bindSamplers(*p, {{"uEntries", entries},
                      {"uExtents", extents},
                      {"uShape", shape_.colours[0].id},
                      {"uShape2", shape_.colours[1].id},
                      {"uReach", reach_.colour.id}});
    glUniform2fv(p->uniform("uCell"), 1, cell);
    glUniform1i(p->uniform("uGridH"), h);
    triangle.draw();

    // Closes the conditional region opened above. The two must pair, because beginning one while
    // another is active is a GL error.
    if (onlyIf != 0) glEndConditionalRender();
    // bindSamplers leaves the last unit it used active; this resets the active unit to 0.
    glActiveTexture(GL_TEXTURE0);
    return true;
}

// Unlike releaseTargets, this also frees the programs, so build must run again before draw.
void RegionPass::release() {
    for (qx::Program& p : programs_)
        p.release();
    releaseTargets();
}

void RegionPass::releaseTargets() {
    for (qx::RenderTarget& t : labels_)
        t.release();
    hooked_.release();
    runs_.release();
    sums_.release();
    best_.release();
    entries_.release();
    entryOfRoot_.release();
    kept_.release();
    moments_.release();
    shape_.release();
    near_.release();
    reach_.release();
    regions_.release();
    // Zeroing makes the next draw treat its grid as new and clear regions_ and kept_.
    outputW_ = outputH_ = 0;
}

} // namespace panefill
