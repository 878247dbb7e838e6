#pragma once

#include <atomic>
#include <cstddef>
#include <deque>

namespace qx {

// The numeric parameter values of one instance, written by whichever host thread sets them and
// read by the render thread every frame. Each value is a relaxed atomic: a reader sees either the
// old or the new value of a parameter, never a torn one, and nobody waits; values of different
// parameters carry no order between them, as with plain memory.
// Thread-safety: add only while the instance is built; every other operation from any thread.
class ParamValues {
public:
    static_assert(std::atomic<float>::is_always_lock_free);

    void add(float value) { values_.emplace_back(value); }
    std::size_t size() const { return values_.size(); }

    float operator[](std::size_t index) const {
        return values_[index].load(std::memory_order_relaxed);
    }
    // Stores value and returns the one it replaced.
    float exchange(std::size_t index, float value) {
        return values_[index].exchange(value, std::memory_order_relaxed);
    }

private:
    // A deque, because atomics cannot move when a vector grows.
    std::deque<std::atomic<float>> values_;
};

} // namespace qx
