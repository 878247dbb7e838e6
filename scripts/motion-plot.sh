#!/usr/bin/env bash
# Plots, per frame, how far the video sits from where a window is, for the bounce and the eased
# motion of the motion tests (tests/e2e/motion_test.cpp): this build's module against another,
# such as a build from before windows were placed from the frame being drawn.
#
#   bash scripts/motion-plot.sh BEFORE_MODULE [OUT.png]
#
# BUILD_DIR (default build) holds this build; the tests' own figures are kept beside the plot's
# folder in motion-figures/.
set -euo pipefail
cd "$(dirname "$0")/.."

before=${1:?usage: motion-plot.sh BEFORE_MODULE [OUT.png]}
out=${2:-docs/pictures/motion-error.png}
build_dir=${BUILD_DIR:-build}
tests="$build_dir/tests/e2e/e2e_motion_tests"
figures="$build_dir/motion-figures"
mkdir -p "$figures/after" "$figures/before"

# The before build fails the tests' goals; its figures are what is wanted of it.
PANEFILL_MOTION_FIGURES="$figures/after" "$tests" >/dev/null
PANEFILL_MODULE="$before" PANEFILL_MOTION_FIGURES="$figures/before" "$tests" >/dev/null || true

gnuplot <<PLOT
set terminal pngcairo size 1100,420 font "DejaVu Sans,11"
set output "$out"
set multiplot layout 1,2
set xlabel "frame"
set ylabel "largest error in the window (pixels)"
set grid
set key top right
set yrange [0:26]
set title "bounce at 10 px/frame, turning back every 20 frames"
plot "$figures/before/bounce_10.tsv" using 1:3 with linespoints pt 7 ps 0.4 lc rgb "#c0392b" title "extrapolated from the last analysis", \
     "$figures/after/bounce_10.tsv" using 1:3 with linespoints pt 7 ps 0.4 lc rgb "#1f6fb2" title "placed from the frame being drawn"
set title "eased: x = c + 150 sin(2πf/60)"
plot "$figures/before/eased.tsv" using 1:3 with linespoints pt 7 ps 0.4 lc rgb "#c0392b" title "extrapolated from the last analysis", \
     "$figures/after/eased.tsv" using 1:3 with linespoints pt 7 ps 0.4 lc rgb "#1f6fb2" title "placed from the frame being drawn"
unset multiplot
PLOT
echo "motion-plot.sh: $out"
