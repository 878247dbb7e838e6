#!/usr/bin/env bash
# Extra checks of the slice watcher, run after the main tests:
#   1. the worker and watcher tests built with ThreadSanitizer;
#   2. a short libFuzzer run of the advanced-output reader on a copy of the seed corpus.
# The Windows services are compiled for real by scripts/build-windows.sh.
# Exits non-zero on the first failure. Environment: JOBS (default 2), FUZZ_SECONDS (default 60).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
jobs="${JOBS:-2}"
fuzz_seconds="${FUZZ_SECONDS:-60}"

step() { printf '\n== %s\n' "$*"; }

step "ThreadSanitizer: worker and watcher tests"
tsan_dir="$root/build-tsan"
cmake -S "$root" -B "$tsan_dir" \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_FLAGS="-fsanitize=thread -fno-omit-frame-pointer" \
    -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread" \
    -DPANEFILL_BUILD_TOOLS=OFF -DPANEFILL_BUILD_BENCHMARKS=OFF
cmake --build "$tsan_dir" --target watcher_thread_tests -j "$jobs"
# ThreadSanitizer's shadow memory does not fit beside more than 28 bits of mmap randomisation.
tsan_run=()
if [[ -r /proc/sys/vm/mmap_rnd_bits ]] && (($(cat /proc/sys/vm/mmap_rnd_bits) > 28)); then
    tsan_run=(setarch "$(uname -m)" -R)
fi
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" "${tsan_run[@]}" \
    ctest --test-dir "$tsan_dir" -R '^(Worker|Watcher)' --output-on-failure --no-tests=error \
    -j "$jobs"

step "libFuzzer: advanced-output reader for ${fuzz_seconds} s"
fuzz_dir="$root/build-fuzz"
cmake -S "$root/fuzz" -B "$fuzz_dir" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCMAKE_CXX_COMPILER=clang++
cmake --build "$fuzz_dir" -j "$jobs"
rm -rf "$fuzz_dir/corpus-work"
cp -r "$root/fuzz/corpus" "$fuzz_dir/corpus-work"
"$fuzz_dir/advanced_output_fuzzer" \
    -max_total_time="$fuzz_seconds" -timeout=10 -rss_limit_mb=2560 -max_len=65536 \
    -dict="$root/fuzz/advanced_output.dict" -artifact_prefix="$fuzz_dir/" -print_final_stats=1 \
    "$fuzz_dir/corpus-work"

step "all watcher checks passed"
