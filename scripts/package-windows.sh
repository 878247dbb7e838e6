#!/usr/bin/env bash
# Makes the Windows release: dist/panefill-<version>-windows-x64.zip with panefill.dll, a short
# README.txt on installing it and the licence, and beside it the zip's SHA-256 checksum file. The
# DLL is built (and its exports checked) by scripts/build-windows.sh first; the finished zip is
# opened again and its contents compared with what went in.
#
# Environment: as scripts/build-windows.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${WINDOWS_BUILD_DIR:-build-win64}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir

step=""
trap 'echo "package-windows.sh: failed: $step" >&2' ERR
begin() {
    step=$1
    echo "== $step"
}

bash scripts/build-windows.sh

begin "reading the version from CMakeLists.txt"
version=$(sed -nE 's/^project\(PaneFill VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' CMakeLists.txt)
[[ -n $version ]]
name=panefill-$version-windows-x64
zip=$root/dist/$name.zip

begin "staging the files of $name.zip"
stage=$build_dir/package
rm -rf "$stage" && mkdir -p "$stage" "$root/dist"
cp "$build_dir/panefill.dll" "$stage/panefill.dll"
sed "s/@VERSION@/$version/g" packaging/windows/README.txt >"$stage/README.txt"
cp LICENSE "$stage/LICENSE.txt"

begin "writing $zip and its checksum"
rm -f "$zip" "$zip.sha256"
# A fixed time stamp: the same files give the same zip.
(cd "$stage" && cmake -E tar cf "$zip" --format=zip --mtime="2026-01-01 00:00:00 UTC" \
    LICENSE.txt README.txt panefill.dll)
(cd "$root/dist" && sha256sum "$name.zip" >"$name.zip.sha256")

begin "checking the zip's contents and checksum"
(cd "$root/dist" && sha256sum --quiet -c "$name.zip.sha256")
check=$build_dir/package-check
rm -rf "$check" && mkdir -p "$check"
(cd "$check" && cmake -E tar xf "$zip")
listing=$(cd "$check" && find . -type f | sed 's|^\./||' | sort | xargs)
if [[ $listing != "LICENSE.txt README.txt panefill.dll" ]]; then
    echo "unexpected files in $name.zip: $listing" >&2
    false
fi
for file in LICENSE.txt README.txt panefill.dll; do
    cmp "$stage/$file" "$check/$file"
done
if grep -q '@VERSION@' "$check/README.txt"; then
    echo "README.txt in $name.zip still has a @VERSION@ placeholder" >&2
    false
fi

trap - ERR
echo "made $zip ($(stat -c %s "$zip") bytes) and $name.zip.sha256"
