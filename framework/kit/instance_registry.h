#pragma once

#include <array>
#include <atomic>
#include <cstddef>

class CFFGLPlugin;

namespace qx {

// The instances the module has handed to the host and not yet taken back, so that a handle the
// host sends after de-instantiation, or one it never got, is refused before it is used as an
// instance. Hosts keep few instances, so the table is a short array searched up to its highest
// used slot: a lookup is a handful of atomic loads and never waits.
// Thread-safety: every operation from any thread.
class InstanceRegistry {
public:
    static constexpr std::size_t kCapacity = 256;

    // The module's one registry.
    static InstanceRegistry& instance();

    // False when every slot is taken.
    bool add(CFFGLPlugin* plugin);
    void remove(CFFGLPlugin* plugin);
    // The instance behind a handle the host sent, or null when it is not a live instance.
    CFFGLPlugin* find(const void* handle) const;

private:
    std::array<std::atomic<CFFGLPlugin*>, kCapacity> slots_{};
    // One past the highest slot ever used; lookups stop there.
    std::atomic<std::size_t> end_{0};
};

} // namespace qx
