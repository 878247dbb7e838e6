/*
 * Reads a grid of one-byte coverage values back from the GPU without stalling the CPU. issue()
 * starts a glReadPixels into one buffer of a three-slot ring, chosen by frame counter mod 3, and
 * places a fence after it. collect() later polls the fences of the two previous frames' slots and
 * copies the first completed one into the grid. lastConsumed_ holds the newest frame taken or
 * dropped, so an older read-back is never taken after a newer one. create() supplies the buffer
 * names that issue() writes into.
 */
#include "coverage_readback.h"

#include <cstring>
#include <utility>

namespace panefill {

// Delegates to move assignment; release() on the fresh ring finds zero names and null fences, so
// it deletes nothing.
CoverageReadback::CoverageReadback(CoverageReadback&& other) noexcept {
    *this = std::move(other);
}

CoverageReadback& CoverageReadback::operator=(CoverageReadback&& other) noexcept {
    if (this != &other) {
        release();
        // std::exchange leaves other with zeroed slots, so its own later release() deletes nothing
        // this ring now owns.
        slots_ = std::exchange(other.slots_, {});
        lastConsumed_ = std::exchange(other.lastConsumed_, 0);
        poll_ = std::exchange(other.poll_, nullptr);
    }
    return *this;
}

void CoverageReadback::create() {
    for (Slot& s : slots_) {
        // Only unnamed slots get a name, so a second create() keeps the existing buffers.
        if (s.buffer == 0) glGenBuffers(1, &s.buffer);
    }
}

void CoverageReadback::release() {
    for (Slot& s : slots_) {
        dropFence(s);
        if (s.buffer != 0) glDeleteBuffers(1, &s.buffer);
        s.buffer = 0;
        s.frame = 0;
    }
}

void CoverageReadback::dropFence(Slot& slot) {
    if (slot.fence != nullptr) glDeleteSync(slot.fence);
    slot.fence = nullptr;
}

void CoverageReadback::dropInFlight(uint64_t counter) {
    for (Slot& s : slots_)
        dropFence(s);
    // Any slot whose frame is at most counter fails collect's frame test, including one issued
    // later with this same counter.
    lastConsumed_ = counter;
}

void CoverageReadback::issue(int gridW, int gridH, uint64_t counter) {
    // Example: counter 7 uses slot 1, which last held frame 4; a fence still pending there is
    // discarded.
    Slot& slot = slots_[counter % kSlots];
    dropFence(slot);
    // One byte per texel (GL_RED, GL_UNSIGNED_BYTE); multiplying in GLsizeiptr keeps large grids
    // from overflowing int.
    const GLsizeiptr bytes = GLsizeiptr(gridW) * gridH;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, slot.buffer);
    glBufferData(GL_PIXEL_PACK_BUFFER, bytes, nullptr, GL_STREAM_READ);
    // Rows of gridW bytes need not be a multiple of 4 long; the GL default of 4 is restored
    // afterwards.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // With a pack buffer bound, the null pointer is offset 0 into that buffer.
    glReadPixels(0, 0, gridW, gridH, GL_RED, GL_UNSIGNED_BYTE, nullptr);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    slot.fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    slot.frame = counter;
}

// A timeout of 0 with no flags makes glClientWaitSync answer at once instead of blocking.
bool CoverageReadback::completed(const Slot& slot) {
    const GLenum answer =
        poll_ != nullptr ? poll_->poll(slot.fence, slot.frame) : glClientWaitSync(slot.fence, 0, 0);
    switch (answer) {
    case GL_ALREADY_SIGNALED:
    case GL_CONDITION_SATISFIED:
        return true;
    case GL_TIMEOUT_EXPIRED:
        return false;
    case GL_WAIT_FAILED:
        // An unusable fence is never taken; it goes when its slot is reused.
        return false;
    default:
        return false;
    }
}

uint64_t CoverageReadback::collect(uint64_t counter, CoverageGrid& grid) {
    // The previous frame's read-back first, then the one of two frames ago; this frame's own
    // read-back has had no time to finish.
    Slot* taken = nullptr;
    for (uint64_t back : {uint64_t(2), uint64_t(1)}) {
        // Adding instead of subtracting avoids unsigned underflow: for counter 10, back 2 gives
        // slot 0 (frame 9) and back 1 gives slot 2 (frame 8).
        Slot& s = slots_[(counter + back) % kSlots];
        if (s.fence != nullptr && s.frame > lastConsumed_ && completed(s)) {
            taken = &s;
            break;
        }
    }

    uint64_t frame = 0;
    if (taken != nullptr) {
        const GLsizeiptr bytes = GLsizeiptr(grid.cells());
        glBindBuffer(GL_PIXEL_PACK_BUFFER, taken->buffer);
        const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, bytes, GL_MAP_READ_BIT);
        // A failed map keeps the fence: the read-back can still be taken in a later frame.
        if (data != nullptr) {
            std::memcpy(grid.bytes.data(), data, size_t(bytes));
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            // Deleting the fence marks the slot as taken, so it is never copied twice.
            dropFence(*taken);
            lastConsumed_ = taken->frame;
            frame = taken->frame;
        }
    }
    // Unbinds on every path, including when nothing was taken or the map failed.
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return frame;
}

} // namespace panefill
