#!/usr/bin/env bash
# The module under faults, run after the main tests:
#   1. every CTest test, GL tests included, built with clang under AddressSanitizer and
#      UndefinedBehaviorSanitizer with no recovery (leaks inside the GL driver suppressed:
#      scripts/sanitizers/lsan.supp);
#   2. the fuzzers, built in the same tree: the advanced-output reader and the host-call fuzzer,
#      each for FUZZ_SECONDS on a copy of its seed corpus;
#   3. the threading tests (worker, watcher, a parameter-setting thread against the render
#      thread) under ThreadSanitizer (driver findings suppressed: scripts/sanitizers/tsan.supp),
#      built with GCC together with its UndefinedBehaviorSanitizer, whose destructors clear the
#      vptr: an object used after its destruction at exit fails there, not with clang.
# Exits non-zero on the first failure. Environment: JOBS (default: the processor count),
# FUZZ_SECONDS (default 60).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-$(nproc)}"
fuzz_seconds="${FUZZ_SECONDS:-60}"
supp="$root/scripts/sanitizers"

# Each step says how long the checks have run so far, to keep the CI leg's time in view.
step() { printf '\n== %s (at %d s)\n' "$*" "$SECONDS"; }

# The sanitizers' shadow memory does not fit beside more than 28 bits of mmap randomisation.
no_aslr=()
if [[ -r /proc/sys/vm/mmap_rnd_bits ]] && (($(cat /proc/sys/vm/mmap_rnd_bits) > 28)); then
    no_aslr=(setarch "$(uname -m)" -R)
fi

step "AddressSanitizer + UndefinedBehaviorSanitizer: every test"
asan_dir="$root/build-asan"
cmake -S "$root" -B "$asan_dir" -G Ninja \
    -DCMAKE_CXX_COMPILER=clang++ \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DPANEFILL_SANITIZERS=address,undefined -DPANEFILL_BUILD_FUZZERS=ON \
    -DPANEFILL_BUILD_BENCHMARKS=OFF
cmake --build "$asan_dir" -j "$jobs"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=1:detect_stack_use_after_return=1:strict_init_order=1"
# Once llvmpipe has loaded shader code from Mesa's disk cache, the main thread's dynamic TLS can
# hold a block that LeakSanitizer's tracer crashes on at exit; which test meets it depends on the
# process's memory layout, so every test runs with TLS left unscanned. That can only add reports,
# never hide one: our code keeps no allocations there, and what the C library, GLib, SRT and the
# loader then report as reachable only through TLS is suppressed by name in lsan.supp.
export LSAN_OPTIONS="suppressions=$supp/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
LSAN_OPTIONS="$LSAN_OPTIONS:use_tls=0" "${no_aslr[@]}" ctest --test-dir "$asan_dir" \
    --output-on-failure --no-tests=error -j "$jobs"

for fuzzer in advanced_output host_call; do
    step "libFuzzer: ${fuzzer//_/-} for ${fuzz_seconds} s"
    work="$asan_dir/${fuzzer}-corpus"
    rm -rf "$work"
    cp -r "$root/fuzz/${fuzzer//_/-}-corpus" "$work"
    dict=()
    [[ -f $root/fuzz/${fuzzer//_/-}.dict ]] && dict=(-dict="$root/fuzz/${fuzzer//_/-}.dict")
    "${no_aslr[@]}" "$asan_dir/fuzz/${fuzzer}_fuzzer" \
        -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
        "${dict[@]}" -artifact_prefix="$asan_dir/${fuzzer}-" -print_final_stats=1 "$work"
done

step "ThreadSanitizer (GCC, with UndefinedBehaviorSanitizer): the threading tests"
tsan_dir="$root/build-tsan"
cmake -S "$root" -B "$tsan_dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1" \
    -DPANEFILL_SANITIZERS=thread,undefined -DPANEFILL_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" --target watcher_thread_tests frame_gl_tests -j "$jobs"
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$supp/tsan.supp" \
    "${no_aslr[@]}" ctest --test-dir "$tsan_dir" -R '^(Worker|Watcher|SystemServices|FrameGL)' \
    --output-on-failure --no-tests=error -j "$jobs"

step "all fault checks passed"
