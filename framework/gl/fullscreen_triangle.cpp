/*
 * Owns one vertex array name and issues the draws of the full-screen triangle: three vertices with
 * no buffers attached. create allocates the name, draw and drawUnderScissors bind it only for the
 * call and unbind it afterwards, and release deletes it. A move hands the name over and zeroes the
 * source, so the source's release then deletes nothing.
 */
#include "fullscreen_triangle.h"

#include <algorithm>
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
    // Does nothing when a name is already held, so repeated calls keep the same vertex array.
    if (!vertexArray) glGenVertexArrays(1, &vertexArray);
}

void FullscreenTriangle::draw() const {
    glBindVertexArray(vertexArray);
    glDrawArrays(GL_TRIANGLES, 0, 3);
    glBindVertexArray(0);
}

void FullscreenTriangle::drawUnderScissors(const std::array<GLint, 4>* boxes, int count,
                                           int boxesPerDraw) const {
    glBindVertexArray(vertexArray);
    if (boxesPerDraw <= 1) {
        for (int i = 0; i < count; ++i) {
            glScissor(boxes[i][0], boxes[i][1], boxes[i][2], boxes[i][3]);
            glDrawArrays(GL_TRIANGLES, 0, 3);
        }
    } else {
        // Batches the boxes, e.g. count 10 with boxesPerDraw 4 gives draws of 4, 4 and 2 instances
        // starting at boxes 0, 4 and 8. Each batch loads its boxes into scissor indices 0..n-1,
        // and instance i is clipped by box first+i through its own viewport.
        for (int first = 0; first < count; first += boxesPerDraw) {
            const int n = std::min(boxesPerDraw, count - first);
            glScissorArrayv(0, n, boxes[first].data());
            glDrawArraysInstanced(GL_TRIANGLES, 0, 3, n);
        }
    }
    glBindVertexArray(0);
}

// glScissorArrayv reads the boxes as one flat run of 4·n GLints, so std::array must add no
// padding.
static_assert(sizeof(std::array<GLint, 4>) == 4 * sizeof(GLint), "boxes are read as one array");

void FullscreenTriangle::release() {
    if (vertexArray) glDeleteVertexArrays(1, &vertexArray);
    // Zeroing the name makes a second release do nothing.
    vertexArray = 0;
}

} // namespace qx
