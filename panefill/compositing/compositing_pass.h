// The compositing pass: the uniforms of the compositing program and its one full-screen draw.
#pragma once

#include "ffgl_abi.h"
#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "slot_packing.h"
#include "window_areas.h"

#include <array>
#include <cstdint>

namespace panefill {

// The parameter values the compositing pass reads, as the effect interprets them.
struct CompositingParams {
    float opacity = 1;
    int windowFrom = kWindowFromAlpha; // a WindowFrom code
    float threshold = 0.5f;
    bool showNumbers = false;
    int mapping = kMappingEachWindow;  // a Mapping code
    int outside = kOutsideTransparent; // an Outside code
    float splitColumns = 4;
    float splitRows = 3;
    SlotPackSettings slots; // fit, rotation and 3D follow, scales, shifts and source cells
};

// Every uniform of the compositing program except the three sampler units.
struct MixUniforms {
    std::array<float, 2> dstUV{1, 1};
    std::array<float, 2> srcUV{1, 1};
    SlotUniforms slots;
    std::array<float, 4> opt{};
    std::array<float, 2> grid{};
    std::array<float, 4> det{};
    std::array<float, 4> out{};
};

// The aspect of the layers below: Width / Height as the host describes input 0, or the output's
// aspect when either is 0 or the description is absent.
double videoAspect(const ffgl::FFGLTextureStruct* below, int outW, int outH);

// Packs the slots and parameters for the frame numbered counter on an outW × outH output with an
// analysis grid gridW cells wide. Texture ranges (dstUV, srcUV) are left as they are. Allocates
// nothing.
void packMixUniforms(const WindowSlots& slots, uint64_t counter, const CompositingParams& params,
                     int outW, int outH, int gridW, double aspect, MixUniforms& out);

// The programs of one set of settings, as mix_variants.h makes them. claimed draws no marks, and
// claimedFlat is the same for a window not in perspective; markedClaimed draws the marks the
// settings show (the same program as claimed when they show none).
struct MixPrograms {
    qx::Program* base = nullptr;
    qx::Program* window = nullptr;
    qx::Program* oneWindow = nullptr;
    qx::Program* claimed = nullptr;
    qx::Program* claimedFlat = nullptr;
    qx::Program* markedClaimed = nullptr;
    // Scissor boxes each draw takes (qx::FullscreenTriangle::drawUnderScissors).
    int boxesPerDraw = 1;
};

// The three textures the compositing program samples, and the buffer it reads the drawn windows
// from; all are borrowed.
struct MixTextures {
    GLuint below = 0;     // unit 0
    GLuint frameClip = 0; // unit 1
    GLuint labels = 0;    // unit 2, R8 window numbers
    GLuint windows = 0;   // uniform buffer of the drawn windows, laid out as SlotUniforms
};

// The uniform-buffer binding point of the drawn windows.
constexpr GLuint kWindowsBinding = 0;

// Draws the compositing program once over the bound framebuffer and viewport, with blending off,
// so the result replaces the target's pixels. Each uniform is set with one call; the windows come
// from textures.windows, not from uniforms.slots. Leaves the program, textures, units and the
// windows' binding point bound for the caller's state reset. Render thread only.
void drawCompositing(qx::Program& mix, const qx::FullscreenTriangle& triangle,
                     const MixTextures& textures, const MixUniforms& uniforms);

// The same pixels drawn by the programs specialised on the settings (mix_variants.h): base over
// the base rectangles of areas, window and oneWindow over the areas' rectangles for each, claimed
// (claimedFlat for a window not in perspective) over each claimed part no mark reaches and
// markedClaimed over the others, under a scissor but with the same full-screen triangle, so that
// every pixel gets the same interpolated position as in the one draw. The viewport's lower-left
// corner is (originX, originY) in the framebuffer. A pixel that two programs or areas share is
// drawn twice with the same result. The windows' boxes in uniforms.slots are only used to choose
// the claimed program, by whether a window is in perspective, which the buffer's windows share.
// Leaves the scissor test off with the box it found, and a program bound. Render thread only.
void drawCompositingSplit(const MixPrograms& programs, const qx::FullscreenTriangle& triangle,
                          const MixTextures& textures, const MixUniforms& uniforms,
                          const WindowAreas& areas, int originX, int originY);

// The catch-up draw: the general compositing program, with the vertex stage of
// panefill_catch_up.glsl, over each window's rectangle in row 6 of windowsTexture (the motion
// pass's windows), empty for windows that stayed within what the split draw was planned for.
// Drawn after the split draw, over the bound framebuffer and viewport, with the scissor test off;
// the rectangles' pixels get what the general program gives them. Leaves the program, textures
// and units 0..2 bound as drawCompositing does, and unit 3 empty. Render thread only.
void drawCatchUp(qx::Program& catchUp, const qx::FullscreenTriangle& triangle,
                 const MixTextures& textures, const MixUniforms& uniforms, GLuint windowsTexture);

} // namespace panefill
