#include "fullscreen_triangle.h"

#include <utility>

namespace qx {

FullscreenTriangle::FullscreenTriangle(FullscreenTriangle&& other) noexcept
    : vertexArray(std::exchange(other.vertexArray, 0)) {}

FullscreenTriangle& FullscreenTriangle::operator=(FullscreenTriangle&& other) noexcept {
    if (this != &other) {
        release();
        vertexArray = std::exchange(other.vertexArray, 0);
    }
    return *this;
}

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
