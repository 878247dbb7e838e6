#include "fullscreen_triangle.h"

namespace qx {

void FullscreenTriangle::create() {
    if (!vertexArray) glGenVertexArrays(1, &vertexArray);
}

void FullscreenTriangle::draw() const {
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void FullscreenTriangle::release() {
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    vertexArray = 0;
}

} // namespace qx
