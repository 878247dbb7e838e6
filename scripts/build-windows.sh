#!/usr/bin/env bash
# Cross-compiles the Windows module, build-win64/panefill.dll, with MinGW-w64. GLEW has no
# MinGW package in Debian, so its Debian source package is fetched and built as a static library.
# The runtime libraries are linked statically: a host machine may lack them.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${WINDOWS_BUILD_DIR:-build-win64}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir
deps=$build_dir/deps

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
need=()
for p in mingw-w64 dpkg-dev xz-utils cmake ninja-build; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || need+=("$p")
done
if ((${#need[@]})); then
    "${sudo_cmd[@]}" apt-get update
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${need[@]}"
fi

if [[ ! -f $deps/lib/libglew32s.a ]]; then
    if ! compgen -G "/etc/apt/sources.list.d/*src*" >/dev/null &&
        ! grep -rqs '^deb-src\|^Types: deb-src' /etc/apt/sources.list /etc/apt/sources.list.d; then
        "${sudo_cmd[@]}" tee /etc/apt/sources.list.d/panefill-src.sources >/dev/null <<'SRC'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SRC
        "${sudo_cmd[@]}" apt-get update
    fi
    rm -rf "$deps/src" && mkdir -p "$deps/src" "$deps/lib" "$deps/include/GL"
    (cd "$deps/src" && apt-get source --download-only glew >/dev/null 2>&1 &&
        dpkg-source --no-check -x glew_*.dsc glew >/dev/null)
    x86_64-w64-mingw32-gcc-posix -O2 -DGLEW_STATIC -DGLEW_NO_GLU -I"$deps/src/glew/include" \
        -c "$deps/src/glew/src/glew.c" -o "$deps/src/glew.o"
    x86_64-w64-mingw32-ar rcs "$deps/lib/libglew32s.a" "$deps/src/glew.o"
    cp "$deps/src/glew/include/GL/"*.h "$deps/include/GL/"
fi

cmake -S . -B "$build_dir" -G Ninja \
    -DCMAKE_TOOLCHAIN_FILE="$root/cmake/mingw-w64-x86_64.cmake" \
    -DCMAKE_BUILD_TYPE=Release \
    -DPANEFILL_BUILD_TESTS=OFF -DPANEFILL_BUILD_TOOLS=OFF -DPANEFILL_BUILD_BENCHMARKS=OFF \
    -DGLEW_USE_STATIC_LIBS=ON -DGLEW_INCLUDE_DIR="$deps/include" \
    -DGLEW_STATIC_LIBRARY_RELEASE="$deps/lib/libglew32s.a" \
    -DCMAKE_PREFIX_PATH="$deps"
cmake --build "$build_dir" --target panefill

# The module must export exactly the two entry points, undecorated.
exports=$(x86_64-w64-mingw32-objdump -p "$build_dir/panefill.dll" |
    awk '/\[Ordinal\/Name Pointer\] Table/{t=1;next} t&&/^[[:space:]]*\[/{print $NF} t&&/^$/{t=0}' |
    sort | xargs)
if [[ $exports != "SetLogCallback plugMain" ]]; then
    echo "unexpected exports of panefill.dll: '$exports'" >&2
    exit 1
fi
# Only system DLLs may be needed at load time.
imports=$(x86_64-w64-mingw32-objdump -p "$build_dir/panefill.dll" | awk '/DLL Name:/{print $3}' | sort | xargs)
for dll in $imports; do
    case ${dll,,} in
    kernel32.dll | msvcrt.dll | ole32.dll | opengl32.dll | shell32.dll | user32.dll | gdi32.dll) ;;
    *)
        echo "panefill.dll needs a non-system DLL: $dll" >&2
        exit 1
        ;;
    esac
done
echo "built $build_dir/panefill.dll; exports: $exports; imports: $imports"
