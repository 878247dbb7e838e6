#pragma once

#include "gl_api.h"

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
    void release();
};

} // namespace qx
