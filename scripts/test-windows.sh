#!/usr/bin/env bash
# Runs the Windows build's tests (scripts/build-windows.sh) in Windows processes under wine:
# panefill-host.exe and the host's end-to-end tests with panefill.dll, the two-window scene
# compared with the Linux module's picture, the DLL freed while its threads live, and the
# watcher's Windows services on files placed in the prefix's Documents folder.
#
# wine gets a private 64-bit prefix under the build folder (created on first use, about 10 s and
# 700 MB), its own X server (Xvfb; WGL needs a display) and a persistent wineserver. Both are
# started here and stopped when the script ends, whatever the outcome: the wineserver ends the
# prefix's wine processes, then both servers are stopped by their process ids.
# Every test has a time limit, so a hung wine process fails the run instead of stalling it.
#
# Environment: WINDOWS_BUILD_DIR (default build-win64), BUILD_DIR (the Linux build; default
# build), TEST_TIMEOUT (seconds per test, default 180).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${WINDOWS_BUILD_DIR:-build-win64}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir
linux_build_dir=${BUILD_DIR:-build}
[[ $linux_build_dir == /* ]] || linux_build_dir=$root/$linux_build_dir
test_timeout=${TEST_TIMEOUT:-180}
leg_start=$SECONDS

step=""
trap 'echo "test-windows.sh: failed: $step" >&2' ERR
begin() {
    step=$1
    echo "== $step"
}

begin "finding the 64-bit wine loader"
# Debian installs it as /usr/lib/wine/wine64; /usr/bin/wine prefers wine32 when that is present.
wine=""
for candidate in /usr/lib/wine/wine64 "$(command -v wine64 || true)"; do
    if [[ -n $candidate && -x $candidate ]]; then
        wine=$candidate
        break
    fi
done
[[ -n $wine ]] || false
command -v wineserver Xvfb >/dev/null

run_dir=$build_dir/wine-run
rm -rf "$run_dir" && mkdir -p "$run_dir"

begin "producing the Linux module's picture of the two-window scene"
if ! ctest --test-dir "$linux_build_dir" -R '^TwoWindowScene\.' --no-tests=error \
    --output-on-failure --timeout "$test_timeout" >"$run_dir/linux-scene.log" 2>&1; then
    cat "$run_dir/linux-scene.log" >&2
    false
fi
[[ -s $linux_build_dir/two-window-scene.rgba ]]

export WINEPREFIX=$build_dir/wine-prefix
export WINEARCH=win64
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="

xvfb_pid=""
wineserver_pid=""
stop_servers() {
    local pid
    # wine's own services (services.exe, explorer.exe, ...) outlive a killed wineserver; the
    # server of this prefix ends them all and itself.
    if [[ -n $wineserver_pid ]]; then
        timeout 30 wineserver -k >/dev/null 2>&1 </dev/null || true
    fi
    for pid in $wineserver_pid $xvfb_pid; do
        kill "$pid" 2>/dev/null || true
    done
    for pid in $wineserver_pid $xvfb_pid; do
        for _ in $(seq 50); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        kill -9 "$pid" 2>/dev/null || true
    done
}
trap stop_servers EXIT

begin "starting Xvfb"
# Xvfb picks a free display itself and writes its number to the given descriptor.
Xvfb -displayfd 9 -screen 0 1024x768x24 -nolisten tcp 9>"$run_dir/display" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [[ -s $run_dir/display ]] && break
    kill -0 "$xvfb_pid" 2>/dev/null
    sleep 0.1
done
[[ -s $run_dir/display ]]
export DISPLAY=:$(tr -d '\n' <"$run_dir/display")

begin "starting wineserver and the prefix $WINEPREFIX"
# All output of the wine services goes to /dev/null: a service that inherits CTest's output
# keeps it open after the tests end, and the run would never finish.
wineserver -f -p >/dev/null 2>&1 </dev/null &
wineserver_pid=$!
prefix_start=$(date +%s.%N)
timeout 300 "$wine" wineboot --init >/dev/null 2>&1 </dev/null
prefix_seconds=$(awk -v a="$prefix_start" -v b="$(date +%s.%N)" 'BEGIN { printf "%.1f", b - a }')
# A crash must end the process with its report, not wait for a click on wine's crash dialog.
timeout 60 "$wine" reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 /f \
    >/dev/null 2>&1 </dev/null

begin "placing advanced-output files in the prefix's Documents folder"
# A new prefix links Documents to the user's home folder; the tests get a folder of their own.
profile=$WINEPREFIX/drive_c/users/$(id -un)
documents=$profile/Documents
[[ -d $profile ]]
[[ -L $documents ]] && rm "$documents"
rm -rf "$documents" && mkdir -p "$documents"
samples=$root/tests/watcher/data
install -D -m 644 "$samples/ceiling-1-screen-slice-and-mask.xml" \
    "$documents/Resolume Arena/Preferences/AdvancedOutput.xml"
install -D -m 644 "$samples/stage-4-screens-ndi-shared-inputs.xml" \
    "$documents/Resolume Arena/Presets/Advanced Output/Stage.xml"
# The times watcher_services_tests expects (1704067200 and 1717200000 seconds since 1970).
touch -d '2024-01-01 00:00:00 UTC' "$documents/Resolume Arena/Preferences/AdvancedOutput.xml"
touch -d '2024-06-01 00:00:00 UTC' "$documents/Resolume Arena/Presets/Advanced Output/Stage.xml"

begin "running the Windows tests under wine"
tests_start=$SECONDS
ctest --test-dir "$build_dir" --output-on-failure --timeout "$test_timeout" \
    --no-tests=error | tee "$build_dir/ctest-summary.log"
grep -h 'largest channel difference' "$build_dir"/Testing/Temporary/LastTest.log | head -n1 || true

trap - ERR
echo "Windows leg: prefix ready in ${prefix_seconds} s, tests $((SECONDS - tests_start)) s," \
    "whole leg $((SECONDS - leg_start)) s"
