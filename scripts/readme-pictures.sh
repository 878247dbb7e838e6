#!/usr/bin/env bash
# Renders the pictures that README.md shows into docs/pictures/, with the render tool on its
# built-in demo. Run it after a change that alters what the module draws, and commit the result.
set -euo pipefail
cd "$(dirname "$0")/.."

build_dir=${BUILD_DIR:-build}
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$build_dir" -j"${JOBS:-$(nproc)}" --target panefill panefill-render
out=docs/pictures
mkdir -p "$out"

# Small panes keep the files small; 40 frames let the windows settle and move a little.
render() {
    local name=$1
    shift
    "$build_dir/tools/render/panefill-render" "$build_dir/panefill.so" --quiet --frames 40 "$@" \
        -o "$out/$name.png"
    echo "$out/$name.png"
}

render demo --size 640x360 --set "Show Numbers=on"
for fit in Cover Contain Stretch; do
    render "fit-${fit,,}" --size 320x180 --side-by-side --set "Fit=$fit" --set "Show Numbers=off"
done
for mapping in "Each Window" "Across Frame" "Split Source"; do
    name=${mapping// /-}
    render "mapping-${name,,}" --size 320x180 --side-by-side --set "Mapping=$mapping" \
        --set "Show Numbers=on"
done
render perspective-on --size 640x360
render perspective-off --size 640x360 --set "3D Follow=off"
for key in Alpha Black White Green; do
    render "window-from-${key,,}" --size 320x180 --side-by-side --demo-windows "${key,,}" \
        --set "Window From=$key" --set "Show Numbers=off"
done
