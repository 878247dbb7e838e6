/*
 * Sets up and issues the compositing draws. packMixUniforms fills a MixUniforms from the tracked
 * slots and the parameters. bindMix puts the three sampler textures on units 0..2, puts the
 * windows buffer on kWindowsBinding and sets every uniform on a program. drawCompositing draws one
 * program over the full screen. drawCompositingSplit draws the base program under scissor boxes,
 * then each specialised program over only the area rectangles it covers. drawCatchUp draws one
 * instanced quad per window slot. All three turn blending off, so each draw replaces the target's
 * pixels.
 */
#include "compositing_pass.h"

#include <algorithm>
#include <cmath>
#include <tuple>

namespace panefill {

// Uses the host's description of input 0 only when it is present and both sides are positive. For
// example, a 1920 × 1080 input gives about 1.78 whatever the output size.
double videoAspect(const ffgl::FFGLTextureStruct* below, int outW, int outH) {
    if (below != nullptr && below->Width > 0 && below->Height > 0) {
        return double(below->Width) / below->Height;
    }
    return double(outW) / outH;
}

void packMixUniforms(const WindowSlots& slots, uint64_t counter, const CompositingParams& params,
                     int outW, int outH, int gridW, double aspect, MixUniforms& out) {
    packSlotUniforms(slots, counter, outH, params.slots, out.slots);
    out.opt = {float(params.slots.fit), float(params.mapping), float(params.outside),
               params.opacity};
    // Split columns and rows are rounded to whole cells, so 3.6 columns becomes 4.
    out.grid = {float(std::round(double(params.splitColumns))),
                float(std::round(double(params.splitRows)))};
    // Packs the window source code, the threshold and the show-numbers flag as 1 or 0, with the
    // last component left 0.
    out.det = {float(params.windowFrom), params.threshold, params.showNumbers ? 1.0f : 0.0f, 0};
    // The last component is output pixels per analysis cell, for example 1920 / 48 = 40. gridW is
    // held to at least 1, so a zero-wide grid gives outW rather than a division by zero.
    out.out = {float(outW), float(outH), float(aspect), float(double(outW) / std::max(gridW, 1))};
}

namespace {

// Uniform locations are looked up by name on every call. Unit 2 is left active.
void bindMix(qx::Program& mix, const MixTextures& textures, const MixUniforms& u) {
    glUseProgram(mix.id());
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, textures.below);
    glActiveTexture(GL_TEXTURE1);
    glBindTexture(GL_TEXTURE_2D, textures.frameClip);
    glActiveTexture(GL_TEXTURE2);
    glBindTexture(GL_TEXTURE_2D, textures.labels);
    glBindBufferBase(GL_UNIFORM_BUFFER, kWindowsBinding, textures.windows);

    glUniform1i(mix.uniform("uDst"), 0);
    glUniform1i(mix.uniform("uSrc"), 1);
    glUniform1i(mix.uniform("uLabel"), 2);
    glUniform2fv(mix.uniform("uDstUV"), 1, u.dstUV.data());
    glUniform2fv(mix.uniform("uSrcUV"), 1, u.srcUV.data());
    mix.bindUniformBlock("Windows", kWindowsBinding);
    glUniform4fv(mix.uniform("uOpt"), 1, u.opt.data());
    glUniform2fv(mix.uniform("uGrid"), 1, u.grid.data());
    glUniform4fv(mix.uniform("uDet"), 1, u.det.data());
    glUniform4fv(mix.uniform("uOut"), 1, u.out.data());
}

// A run of an area's rectangles.
struct AreaRects {
    // Points into one of a WindowArea's own arrays, so it is valid only while that area is.
    const PixelRect* first;
    int count;
};

} // namespace

void drawCompositing(qx::Program& mix, const qx::FullscreenTriangle& triangle,
                     const MixTextures& textures, const MixUniforms& u) {
    glDisable(GL_BLEND);
    bindMix(mix, textures, u);
    triangle.draw();
}

void drawCatchUp(qx::Program& catchUp, const qx::FullscreenTriangle& triangle,
                 const MixTextures& textures, const MixUniforms& u, GLuint windowsTexture) {
    glDisable(GL_BLEND);
    bindMix(catchUp, textures, u);
    glActiveTexture(GL_TEXTURE3);
    glBindTexture(GL_TEXTURE_2D, windowsTexture);
    glUniform1i(catchUp.uniform("uCatchUp"), 3);
    // Goes through the triangle's vertex array rather than triangle.draw(). It draws a four-vertex
    // strip for each of kWindowSlots instances, one quad per slot, and the vertex stage places
    // each quad from uCatchUp.
    glBindVertexArray(triangle.vertexArray);
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, 4, kWindowSlots);
    glBindVertexArray(0);
    // Empties unit 3 and makes unit 0 active again; units 0..2 keep their textures.
    glBindTexture(GL_TEXTURE_2D, 0);
    glActiveTexture(GL_TEXTURE0);
}

void drawCompositingSplit(const MixPrograms& programs, const qx::FullscreenTriangle& triangle,
                          const MixTextures& textures, const MixUniforms& u,
                          const WindowAreas& areas, int originX, int originY) {
    // A host that turns the scissor test on without setting a box relies on the box it left.
    GLint hostBox[4] = {0, 0, 0, 0};
    // Read before anything here changes the box, so done can put it back.
    glGetIntegerv(GL_SCISSOR_BOX, hostBox);
    // Runs on both return paths, so the host always gets its scissor box back with the test off.
    const auto done = [&hostBox] {
        glDisable(GL_SCISSOR_TEST);
        glScissor(hostBox[0], hostBox[1], hostBox[2], hostBox[3]);
    };
    glDisable(GL_BLEND);
    // The base program is bound before the scissor test is enabled; its rectangles are drawn just
    // below.
    bindMix(*programs.base, textures, u);
    glEnable(GL_SCISSOR_TEST);
    // The boxes of one program's rectangles in an area, drawn as few draws as the programs allow.
    constexpr size_t kMostRects = std::tuple_size<decltype(areas.base)>::value;
    static_assert(kMostRects >= std::tuple_size<decltype(WindowArea::rects)>::value &&
                      kMostRects >= std::tuple_size<decltype(WindowArea::oneWindowRects)>::value &&
                      kMostRects >= std::tuple_size<decltype(WindowArea::claimed)>::value,
                  "every list of rectangles fits the boxes");
    // Shared by every drawOver call and refilled from index 0 each time. Its size is the base
    // list's capacity, which the static_assert shows covers every other list.
    std::array<std::array<GLint, 4>, kMostRects> boxes;
    const auto drawOver = [&](const PixelRect* rects, int count) {
        for (int k = 0; k < count; ++k) {
            const PixelRect& r = rects[k];
            // Area rectangles are relative to the viewport, so the origin is added to get
            // framebuffer coordinates. For example, origin (100, 50) and x 10..30, y 0..20 give
            // the box {110, 50, 20, 20}.
            boxes[size_t(k)] = {originX + r.x0, originY + r.y0, r.x1 - r.x0, r.y1 - r.y0};
        }
        // The triangle gets all count boxes and is told how many each draw of these programs can
        // take.
        triangle.drawUnderScissors(boxes.data(), count, programs.boxesPerDraw);
    };
    drawOver(areas.base.data(), areas.baseCount);
    // With no window areas only the base program draws, and the scissor state is still restored.
    if (areas.count == 0) {
        done();
        return;
    }
    // Each program with the rectangles of an area it draws; the programs that take the window as
    // a struct, and those that take the list of slots whose marks to draw. The unmarked claimed
    // parts go to one of two programs, as their window is in perspective or not, as the shader
    // decides it.
    enum class Windows { All, Flat, InPerspective };
    enum class Takes { MarkList, Window, WindowAndMarkList };
    struct Draw {
        qx::Program* program;
        AreaRects (*rects)(const WindowArea&);
        Takes takes;
        Windows windows = Windows::All;
    };
    // Windows::All accepts any slot. Otherwise the slot's perspective flag must match the kind, so
    // each claimed part goes to exactly one of claimed and claimedFlat.
    const auto takes = [&u](Windows windows, int slot) {
        const bool perspective = u.slots.inPerspective(slot);
        return windows == Windows::All || perspective == (windows == Windows::InPerspective);
    };
    const auto claimedRects = [](const WindowArea& a) {
        return AreaRects{a.claimed.data(), a.claimedCount};
    };
    // Each program in this list is bound at most once and then draws every area it covers, so
    // binding happens once per program rather than once per area.
    const Draw draws[] = {
        {programs.window,
         [](const WindowArea& a) {
             return AreaRects{a.rects.data(), a.rectCount};
         },
         Takes::MarkList},
        {programs.oneWindow,
         [](const WindowArea& a) {
             return AreaRects{a.oneWindowRects.data(), a.oneWindowCount};
         },
         Takes::Window},
        {programs.markedClaimed,
         [](const WindowArea& a) {
             return AreaRects{a.markedClaimed.data(), a.markedClaimedCount};
         },
         Takes::WindowAndMarkList},
        {programs.claimed, claimedRects, Takes::Window, Windows::InPerspective},
        {programs.claimedFlat, claimedRects, Takes::Window, Windows::Flat},
    };
    for (const Draw& draw : draws) {
        qx::Program& program = *draw.program;
        // A program is bound only for an area it draws in.
        bool bound = false;
        // Stay -1 until the first area this program draws; an area that gives it no rectangles
        // never causes a bind.
        GLint markSlot = -1, markCount = -1, claimedSlot = -1;
        for (int i = 0; i < areas.count; ++i) {
            const WindowArea& a = areas.areas[i];
            const AreaRects rects = draw.rects(a);
            if (rects.count == 0 || !takes(draw.windows, a.slot)) continue;
            if (!bound) {
                bindMix(program, textures, u);
                markSlot = program.uniform("uNumberSlot");
                markCount = program.uniform("uNumberSlots");
                claimedSlot = program.uniform("uClaimedSlot");
                bound = true;
            }
            // Programs that take a mark list get the area's slots and count. The array upload is
            // skipped for zero marks, but the count 0 is still set, so a previous area's list is
            // not read.
            if (draw.takes != Takes::Window) {
                if (a.markCount > 0) glUniform1iv(markSlot, a.markCount, a.markSlots.data());
                glUniform1i(markCount, a.markCount);
            }
            // Window-taking programs learn which slot the area belongs to through uClaimedSlot.
            if (draw.takes != Takes::MarkList) glUniform1i(claimedSlot, a.slot);
            drawOver(rects.first, rects.count);
        }
    }
    done();
}

} // namespace panefill
