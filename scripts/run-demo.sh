#!/usr/bin/env bash
# Installs the dependencies, builds the module and the render tool, and runs the main job: the
# built-in demo rendered through the module to panefill-render/demo.mp4 and demo.png.
# Extra arguments go to the render tool (e.g. --frames 240 --size 1920x1080 --set "Fit=Contain").
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target panefill panefill-render panefill-host
"$build_dir/tools/host/panefill-host" "$build_dir/panefill.so" --info
"$build_dir/tools/render/panefill-render" "$build_dir/panefill.so" "$@"
