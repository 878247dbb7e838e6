#!/usr/bin/env bash
# Installs everything the build, the tests and the benchmarks need on a fresh Debian machine.
set -euo pipefail

packages=(
    build-essential cmake ninja-build pkg-config git
    libglew-dev libegl-dev libgl-dev libegl-mesa0 libgl1-mesa-dri
    googletest libgtest-dev libgmock-dev libbenchmark-dev
    clang clang-format libclang-rt-14-dev
    libopencv-dev zlib1g-dev
    libavformat-dev libavcodec-dev libavutil-dev libswscale-dev libavfilter-dev libswresample-dev
    libcli11-dev ffmpeg
    libfreetype-dev libfontconfig-dev fonts-dejavu-core
    mingw-w64
    wine wine64 xvfb xauth
    mesa-vulkan-drivers libvulkan1 glslang-tools
    gnuplot-nox
)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if ((${#missing[@]})); then
    sudo_cmd=()
    [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
    "${sudo_cmd[@]}" apt-get update
    # sudo drops the caller's environment, so the variable goes through env on its far side.
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
        apt-get install -y --no-install-recommends "${missing[@]}"
fi
