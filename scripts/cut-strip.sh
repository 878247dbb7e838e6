#!/usr/bin/env bash
# The first three frames after a cut from three windows to six, as drawn by this build's module
# (bottom row) and by another, such as a build from before windows were found in their own frame
# (top row), from the cut tests (tests/e2e/cut_test.cpp). Each window shows its number's cell of
# a video whose cells differ in colour.
#
#   bash scripts/cut-strip.sh BEFORE_MODULE [OUT.png]
#
# BUILD_DIR (default build) holds this build; the frames are kept in cut-frames/ there.
set -euo pipefail
cd "$(dirname "$0")/.."

before=${1:?usage: cut-strip.sh BEFORE_MODULE [OUT.png]}
out=${2:-docs/pictures/cut-strip.png}
build_dir=${BUILD_DIR:-build}
tests="$build_dir/tests/e2e/e2e_cut_tests"
frames="$build_dir/cut-frames"
scene=cut_more_then_fewer
event=8
mkdir -p "$frames/after" "$frames/before"

filter='*/'$scene
PANEFILL_CUT_FRAMES="$frames/after" "$tests" --gtest_filter="$filter" >/dev/null
# The before build fails the tests' goals; its frames are what is wanted of it.
PANEFILL_MODULE="$before" PANEFILL_CUT_FRAMES="$frames/before" "$tests" \
    --gtest_filter="$filter" >/dev/null || true

inputs=()
for build in before after; do
    for k in 0 1 2; do
        inputs+=(-f rawvideo -pix_fmt rgba -s 640x360 -i "$frames/$build/${scene}_${event}+$k.rgba")
    done
done
# Rows are stored bottom first; each frame is shown over a light checkerboard so that what the
# module left see-through shows as such.
graph=""
for i in 0 1 2 3 4 5; do
    graph+="[$i:v]vflip,scale=320:180[f$i];"
    graph+="color=c=white:s=320x180,format=rgba,geq=r='if(mod(floor(X/10)+floor(Y/10),2),200,255)':g='if(mod(floor(X/10)+floor(Y/10),2),200,255)':b='if(mod(floor(X/10)+floor(Y/10),2),200,255)':a=255[b$i];"
    graph+="[b$i][f$i]overlay=format=auto,pad=324:184:2:2:white[p$i];"
done
graph+="[p0][p1][p2]hstack=3[top];[p3][p4][p5]hstack=3[bottom];[top][bottom]vstack=2"
ffmpeg -nostdin -v error -y "${inputs[@]}" -filter_complex "$graph" -frames:v 1 "$out"
echo "$out"
