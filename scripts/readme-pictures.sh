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

# A frame clip as artwork makes them: two windows whose neon glow fades into them over 16 pixels,
# over FFmpeg's test pattern. The glow shows the video under it, and the picture stays opaque.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
hole() { echo "hypot(max(abs(X-$1)-$3,0),max(abs(Y-$2)-$4,0))"; }
d="min($(hole 200 180 110 100),$(hole 470 170 100 120))"
ffmpeg -v error -f lavfi -i "color=c=black:s=640x360,format=rgba" -frames:v 1 \
    -vf "geq=r='if(lt($d,22),60,45)':g='if(lt($d,22),235,25)':b='if(lt($d,22),255,70)':a='255*pow(min($d/16,1),2)'" \
    "$work/glow.png"
ffmpeg -v error -f lavfi -i testsrc2=s=640x360:r=30 -t 2 -pix_fmt yuv420p "$work/below.mp4"
render soft-edge-glow --below "$work/below.mp4" --clip "$work/glow.png"

# A film strip whose perforations are specks and whose right frame the strip's edge cuts: --explain
# shows the filled window, the one dropped at the edge and the specks below "Min Area".
strip="if(lt(Y,26)+gt(Y,333),if(lt(mod(X,40),14)*between(mod(Y,333),8,20),0,255),"
strip+="if(between(X,40,290)*between(Y,50,310)+gt(X,350)*between(Y,50,310),0,255))"
ffmpeg -v error -f lavfi -i "color=c=0x2a1d14:s=640x360,format=rgba" -frames:v 1 \
    -vf "geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='$strip'" "$work/strip.png"
"$build_dir/tools/render/panefill-render" "$build_dir/panefill.so" --quiet --frames 2 \
    --clip "$work/strip.png" --explain "$out/explain.png" >/dev/null
echo "$out/explain.png"
