#!/usr/bin/env bash
# Installs the dependencies, builds everything and runs every test: the unit, GL and end-to-end
# suites under CTest, then the watcher's ThreadSanitizer build and a short fuzzing run, and
# the Windows module's cross build with a check of what it exports and imports.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DPANEFILL_WERROR=ON
cmake --build "$build_dir" -j"$(nproc)"
ctest --test-dir "$build_dir" --output-on-failure -j"$(nproc)"

bash scripts/check-watcher.sh
bash scripts/build-windows.sh
