#!/usr/bin/env bash
# Installs the dependencies, builds the module and the tools, and runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"$(nproc)" --target panefill panefill-host
"$build_dir/tools/host/panefill-host" "$build_dir/panefill.so" "$@"
