#pragma once

#include "gl_api.h"

#include <array>

namespace qx {

// An empty vertex array for one triangle that covers the viewport; the vertex stage makes the
// corners from gl_VertexID, so there are no buffers. Render thread only.
// Ownership: released only by release(). Move-only: a move leaves the source empty.
struct FullscreenTriangle {
    GLuint vertexArray = 0;

    FullscreenTriangle() = default;
    FullscreenTriangle(const FullscreenTriangle&) = delete;
    FullscreenTriangle& operator=(const FullscreenTriangle&) = delete;
    FullscreenTriangle(FullscreenTriangle&& other) noexcept;
    // Releases what this triangle held, then takes other's.
    FullscreenTriangle& operator=(FullscreenTriangle&& other) noexcept;

    void create();
    // The current program's vertex stage must be the full-screen vertex stage.
    void draw() const;
    // Draws once under each of count scissor boxes (x, y, width, height), with the scissor test
    // on: boxesPerDraw of them in one instanced draw, for a program whose vertex stage is
    // fullscreenVertexSource(boxesPerDraw), or one draw per box when that is 1. Leaves the
    // scissor boxes changed.
    void drawUnderScissors(const std::array<GLint, 4>* boxes, int count, int boxesPerDraw) const;
    void release();
};

} // namespace qx
