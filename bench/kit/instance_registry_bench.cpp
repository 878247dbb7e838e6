// The live-instance lookup that every host call with an instance makes before anything else, with
// as many live instances as a busy host keeps, for the handle found first, last and not at all.
#include "kit/instance_registry.h"

#include <benchmark/benchmark.h>
#include <cstdint>
#include <vector>

namespace {

CFFGLPlugin* fakeHandle(std::uintptr_t i) {
    // Never dereferenced: the registry only compares addresses.
    return reinterpret_cast<CFFGLPlugin*>(std::uintptr_t{0x10000} + 64 * i);
}

void lookup(benchmark::State& state, bool known, bool lastAdded) {
    const auto live = static_cast<std::uintptr_t>(state.range(0));
    qx::InstanceRegistry& registry = qx::InstanceRegistry::instance();
    for (std::uintptr_t i = 0; i < live; ++i)
        registry.add(fakeHandle(i));
    const void* handle = !known ? fakeHandle(live + 1) : fakeHandle(lastAdded ? live - 1 : 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(registry.find(handle));
    for (std::uintptr_t i = 0; i < live; ++i)
        registry.remove(fakeHandle(i));
}

void BM_FindFirst(benchmark::State& state) {
    lookup(state, true, false);
}
void BM_FindLast(benchmark::State& state) {
    lookup(state, true, true);
}
void BM_RefuseUnknown(benchmark::State& state) {
    lookup(state, false, false);
}

BENCHMARK(BM_FindFirst)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_FindLast)->Arg(1)->Arg(16)->Arg(256);
BENCHMARK(BM_RefuseUnknown)->Arg(1)->Arg(16)->Arg(256);

} // namespace
