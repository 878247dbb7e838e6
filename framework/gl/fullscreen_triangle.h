#pragma once

#include "gl_api.h"

namespace qx {

// An empty vertex array for one triangle that covers the viewport; the vertex stage makes the
// corners from gl_VertexID, so there are no buffers. Render thread only.
struct FullscreenTriangle {
    GLuint vertexArray = 0;

    void create();
    // The current program's vertex stage must be the full-screen vertex stage.
    void draw() const;
    void release();
};

} // namespace qx
