#!/usr/bin/env bash
# Times panefill-render against FFmpeg's own overlay filter on the same generated input: a
# 10-second 1280x720 test video at 30 fps under a still frame clip with two soft-edged holes,
# both encoded by libx264 (veryfast, CRF 18, yuv420p) without sound. The overlay only lays the
# clip over the video, so its time is a lower bound for any tool that decodes, composites and
# encodes the same pictures. Prints both wall times of each run, the median ratio and the tool's
# own breakdown of its last run.
#
#   bash bench/render/render_vs_overlay.sh [build-dir]    (RUNS=5 by default)
set -euo pipefail
cd "$(dirname "$0")/../.."
build_dir=${1:-build}
runs=${RUNS:-5}
tool="$build_dir/tools/render/panefill-render"
[[ -x $tool ]] || { echo "build $tool first (cmake --build $build_dir --target panefill-render)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ffmpeg -nostdin -v error -f lavfi -i testsrc2=s=1280x720:r=30:d=10 \
    -c:v libx264 -preset veryfast -crf 18 -pix_fmt yuv420p "$work/video.mp4"
hole() { echo "clip(max((abs(X-$1)-$3)/8\,(abs(Y-$2)-$4)/8)\,0\,1)"; }
ffmpeg -nostdin -v error -f lavfi \
    -i "color=0x506070:s=1280x720,format=rgba,geq=r=r(X\,Y):g=g(X\,Y):b=b(X\,Y):a=255*min($(hole 350 360 200 220)\,$(hole 960 300 180 150))" \
    -frames:v 1 "$work/clip.png"

seconds() {
    local start end
    start=$(date +%s.%N)
    "$@" >"$work/last.log" 2>&1
    end=$(date +%s.%N)
    awk -v a="$start" -v b="$end" 'BEGIN { print b - a }'
}
# Each run times both back to back, so that a load on the shared machine weighs on both; the
# median of the runs' ratios is reported.
ratios=()
for ((i = 1; i <= runs; i++)); do
    overlay=$(seconds ffmpeg -nostdin -v error -y -i "$work/video.mp4" -loop 1 -i "$work/clip.png" \
        -filter_complex "[0][1]overlay=shortest=1:format=auto,format=yuv420p" \
        -c:v libx264 -preset veryfast -crf 18 -an "$work/overlay.mp4")
    render=$(seconds "$tool" --below "$work/video.mp4" --clip "$work/clip.png" --audio none \
        -o "$work/render.mp4")
    ratio=$(awk -v r="$render" -v o="$overlay" 'BEGIN { printf "%.2f", r / o }')
    ratios+=("$ratio")
    printf 'run %d: FFmpeg overlay %.2f s, panefill-render %.2f s, ratio %s\n' "$i" "$overlay" \
        "$render" "$ratio"
done
printf '%s\n' "${ratios[@]}" | sort -n | awk '{ r[NR] = $1 } END { print "median ratio: " r[int((NR + 1) / 2)] }'
echo "the tool's own account of its last run:"
grep -E "frames of|pre-roll" "$work/last.log" | sed 's/^/  /'
