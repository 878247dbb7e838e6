#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit, GL and end-to-end
# suites under CTest, on llvmpipe and then on the other drivers (scripts/test-drivers.sh), then
# every test again under the sanitizers with short fuzzing runs (see scripts/check-faults.sh), the
# Windows module's cross build with a check of what it exports and imports, the Windows tests
# under wine, and the Windows release zip with a check of its contents.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

# Every C++ source keeps the project's format.
git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANEFILL_WERROR=ON
jobs=${JOBS:-$(nproc)}
cmake --build "$build_dir" -j"$jobs"
ctest_log="$build_dir/ctest-summary.log"
# The tests log every fault they try; the log becomes README's fault table. CTest runs each test
# in its own folder, so the log's path must be absolute.
fault_log="$PWD/$build_dir/fault-log.tsv"
[[ $build_dir != /* ]] || fault_log="$build_dir/fault-log.tsv"
rm -f "$fault_log"
PANEFILL_FAULT_LOG="$fault_log" ctest --test-dir "$build_dir" --output-on-failure -j"$jobs" |
    tee "$ctest_log"
bash scripts/fault-table.sh --check "$fault_log"

# The GL suites on the 4.1 profile of a macOS host and on zink, and every program variant through
# glslangValidator (README, "Drivers").
BUILD_DIR="$build_dir" bash scripts/test-drivers.sh

bash scripts/check-faults.sh
bash scripts/build-windows.sh
bash scripts/test-windows.sh
bash scripts/package-windows.sh

# The suites' count, repeated last so that it closes the run: CTest's tests of the Linux build
# (one per test case) and of the Windows build (one per program run under wine).
count() {
    local summary total failed
    summary=$(grep -E 'tests passed, [0-9]+ tests failed out of [0-9]+' "$1")
    total=$(sed -E 's/.* out of ([0-9]+).*/\1/' <<<"$summary")
    failed=$(sed -E 's/.*passed, ([0-9]+) tests failed.*/\1/' <<<"$summary")
    echo "$((total - failed)) $failed"
}
read -r linux_passed linux_failed < <(count "$ctest_log")
read -r windows_passed windows_failed < <(count "${WINDOWS_BUILD_DIR:-build-win64}/ctest-summary.log")
echo "tests: $((linux_passed + windows_passed)) passed, $((linux_failed + windows_failed)) failed" \
    "($linux_passed Linux, $windows_passed Windows under wine)"
