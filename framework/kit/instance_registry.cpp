/*
 * Keeps a fixed table of atomic slots. add claims the first null slot by compare-exchange and
 * raises end_ to cover it, remove nulls the slot holding the pointer, and find compares slots
 * below end_ with the handle. Because end_ only grows, later adds reuse freed slots.
 */
#include "instance_registry.h"

namespace qx {

InstanceRegistry& InstanceRegistry::instance() {
    // Never destroyed: a host may still call with a handle while static destructors run.
    static InstanceRegistry* const registry = new InstanceRegistry();
    return *registry;
}

bool InstanceRegistry::add(CFFGLPlugin* plugin) {
    for (std::size_t i = 0; i < kCapacity; ++i) {
        CFFGLPlugin* empty = nullptr;
        if (!slots_[i].compare_exchange_strong(empty, plugin, std::memory_order_acq_rel)) continue;
        std::size_t end = end_.load(std::memory_order_relaxed);
        // Retries until end_ is at least i + 1: a smaller value from a racing add is replaced, a
        // larger one is kept.
        while (end < i + 1 && !end_.compare_exchange_weak(end, i + 1, std::memory_order_release)) {
        }
        return true;
    }
    return false;
}

void InstanceRegistry::remove(CFFGLPlugin* plugin) {
    const std::size_t end = end_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < end; ++i) {
        CFFGLPlugin* expected = plugin;
        if (slots_[i].compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel)) return;
    }
}

CFFGLPlugin* InstanceRegistry::find(const void* handle) const {
    if (!handle) return nullptr;
    const std::size_t end = end_.load(std::memory_order_acquire);
    for (std::size_t i = 0; i < end; ++i) {
        CFFGLPlugin* plugin = slots_[i].load(std::memory_order_acquire);
        // The handle is only compared with each slot and is never dereferenced.
        if (plugin && static_cast<const void*>(plugin) == handle) return plugin;
    }
    return nullptr;
}

} // namespace qx
