// The asynchronous read-back of the analysis target: a ring of three pixel-pack buffers, each
// guarded by a fence that is only ever polled, never waited on.
#pragma once

#include "gl/gl_api.h"
#include "windows/coverage_grid.h"

#include <array>
#include <cstdint>

namespace panefill {

// Answers whether a fence has signalled. The default asks GL with a timeout of 0; a test puts
// its own answers in its place to walk the ring through read-backs that are late or never end.
class FencePoll {
public:
    virtual ~FencePoll() = default;
    // One of GL_ALREADY_SIGNALED, GL_CONDITION_SATISFIED, GL_TIMEOUT_EXPIRED or GL_WAIT_FAILED
    // for the fence of the read-back issued in frame `frame`. Must not block.
    virtual GLenum poll(GLsync fence, uint64_t frame) = 0;
};

// Render thread only, with the context that made the buffers current.
// Ownership: owns the three buffer names and their fences; released only by release().
// Move-only: a move hands over the buffers, the fences in flight and the fence poll, and leaves
// the source an empty ring.
class CoverageReadback {
public:
    static constexpr int kSlots = 3;

    CoverageReadback() = default;
    CoverageReadback(const CoverageReadback&) = delete;
    CoverageReadback& operator=(const CoverageReadback&) = delete;
    CoverageReadback(CoverageReadback&& other) noexcept;
    // Releases what this ring held, then takes other's.
    CoverageReadback& operator=(CoverageReadback&& other) noexcept;

    // Generates the three buffer names; no storage yet, no fence.
    void create();
    // Deletes every fence and buffer; safe on an empty ring and twice.
    void release();

    // Drops every read-back in flight and makes the ring ignore any issued before or in frame
    // `counter`: after it, the first read-back used is one issued in a later frame.
    void dropInFlight(uint64_t counter);

    // Starts the read-back of the lower-left gridW × gridH texels (red channel, one byte each) of
    // the framebuffer bound for reading, into slot counter mod 3. A read-back still in flight in
    // that slot is dropped. Never waits.
    void issue(int gridW, int gridH, uint64_t counter);

    // Copies the newest completed read-back issued in the two frames before `counter` into grid
    // (which must already hold gridW × gridH bytes, the size the read-backs were issued with) and
    // returns its frame number; returns 0 and leaves grid untouched when none has completed or
    // the buffer cannot be mapped. Only buffers whose fence has signalled are mapped. Leaves
    // buffer 0 bound to GL_PIXEL_PACK_BUFFER.
    uint64_t collect(uint64_t counter, CoverageGrid& grid);

    // The frame number of the newest read-back collected or made unusable by dropInFlight.
    uint64_t lastConsumed() const { return lastConsumed_; }

    // Replaces the GL fence poll; null restores it. The poll object is borrowed and must outlive
    // its use here.
    void setFencePoll(FencePoll* poll) { poll_ = poll; }

private:
    struct Slot {
        GLuint buffer = 0;
        GLsync fence = nullptr;
        uint64_t frame = 0;
    };

    bool completed(const Slot& slot);
    static void dropFence(Slot& slot);

    std::array<Slot, kSlots> slots_{};
    uint64_t lastConsumed_ = 0;
    FencePoll* poll_ = nullptr;
};

} // namespace panefill
