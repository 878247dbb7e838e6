#!/usr/bin/env bash
# Cross-compiles the Windows module, build-win64/panefill.dll, with MinGW-w64, together with the
# headless host (panefill-host.exe) and the Windows test programs that scripts/test-windows.sh
# runs under wine. GLEW has no MinGW package in Debian, so its Debian source package is fetched
# (once, into a cache outside the build tree) and built as a static library. The runtime
# libraries are linked statically: a host machine may lack them.
#
# Environment: WINDOWS_BUILD_DIR (default build-win64), BUILD_DIR (the Linux build whose picture
# the Windows tests compare with; default build), GLEW_SOURCE_CACHE (default
# ${XDG_CACHE_HOME:-~/.cache}/panefill/glew-source), JOBS (default: the number of cores).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${WINDOWS_BUILD_DIR:-build-win64}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir
linux_build_dir=${BUILD_DIR:-build}
[[ $linux_build_dir == /* ]] || linux_build_dir=$root/$linux_build_dir
deps=$build_dir/deps
glew_cache=${GLEW_SOURCE_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/panefill/glew-source}
jobs=${JOBS:-$(nproc)}

# Every step names itself, so that a failure says which one it was.
step=""
trap 'echo "build-windows.sh: failed: $step" >&2' ERR
begin() {
    step=$1
    echo "== $step"
}

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

begin "installing the cross compiler and the build tools"
need=()
for p in mingw-w64 dpkg-dev xz-utils cmake ninja-build googletest; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi

if ! compgen -G "$glew_cache/glew_*.dsc" >/dev/null; then
    begin "finding this machine's Debian release in /etc/os-release"
    # shellcheck disable=SC1091
    codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-}")
    [[ -n $codename ]] || false

    begin "adding the Debian source index for $codename"
    if ! grep -rqs '^deb-src\|^Types:.*deb-src' /etc/apt/sources.list /etc/apt/sources.list.d; then
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/panefill-src.sources >/dev/null <<SRC
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: $codename
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        "${sudo_cmd[@]}" apt-get update
    fi

    begin "downloading the GLEW source package into $glew_cache"
    rm -rf "$glew_cache.partial" && mkdir -p "$glew_cache.partial"
    if ! (cd "$glew_cache.partial" && apt-get source --download-only glew >apt-get-source.log 2>&1); then
        cat "$glew_cache.partial/apt-get-source.log" >&2
        false
    fi
    rm -rf "$glew_cache" && mv "$glew_cache.partial" "$glew_cache"
fi

if [[ ! -f $deps/lib/libglew32s.a ]]; then
    begin "unpacking the GLEW source from $glew_cache"
    rm -rf "$deps/src" && mkdir -p "$deps/src" "$deps/lib" "$deps/include/GL"
    # --no-check skips the uploader's signature on the .dsc, which only the Debian keyring (not
    # installed here) could check. What vouches for these files is apt-get source: it checked
    # every file it downloaded against the checksums in the archive's signed source index.
    dpkg-source --no-check -x "$(compgen -G "$glew_cache/glew_*.dsc" | head -n1)" "$deps/src/glew" >/dev/null

    begin "compiling GLEW as a static Windows library"
    x86_64-w64-mingw32-gcc-posix -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$deps/src/glew/include" \
        -c "$deps/src/glew/src/glew.c" -o "$deps/src/glew.o"
    x86_64-w64-mingw32-ar rcs "$deps/lib/libglew32s.a" "$deps/src/glew.o"
    cp "$deps/src/glew/include/GL/"*.h "$deps/include/GL/"
fi

begin "configuring the Windows build in $build_dir"
cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DPANEFILL_WERROR=ON \
    -DPANEFILL_BUILD_TESTS=ON -DPANEFILL_BUILD_TOOLS=ON -DPANEFILL_BUILD_BENCHMARKS=OFF \
    -DPANEFILL_SCENE_REFERENCE="$linux_build_dir/two-window-scene.rgba" \
    -DGLEW_USE_STATIC_LIBS=ON -DGLEW_INCLUDE_DIR="$deps/include" \
    -DGLEW_STATIC_LIBRARY_RELEASE="$deps/lib/libglew32s.a" \
    -DCMAKE_PREFIX_PATH="$deps" >/dev/null

begin "building panefill.dll, panefill-host.exe and the Windows tests"
cmake --build "$build_dir" -j"$jobs"

begin "checking what panefill.dll exports"
# The module must export exactly the two entry points, undecorated.
exports=$(x86_64-w64-mingw32-objdump -p "$build_dir/panefill.dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF} t&&/^$/{t=0}' |
    sort | xargs)
if [[ $exports != "SetLogCallback plugMain" ]]; then
    echo "unexpected exports of panefill.dll: '$exports'" >&2
    false
fi

begin "checking which DLLs panefill.dll imports"
# Only system DLLs may be needed at load time.
imports=$(x86_64-w64-mingw32-objdump -p "$build_dir/panefill.dll" | awk '/DLL Name:/{print $3}' | sort | xargs)
for dll in $imports; do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll | ole32.dll | opengl32.dll | shell32.dll | user32.dll | gdi32.dll) ;;
    *)
        echo "panefill.dll needs a non-system DLL: $dll" >&2
        false
        ;;
    esac
done
trap - ERR
echo "built $build_dir/panefill.dll; exports: $exports; imports: $imports"
