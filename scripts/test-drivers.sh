#!/usr/bin/env bash
# The GL suites on the other OpenGL implementations these machines have, one leg each, every leg
# named in the log with the minutes it took:
#   profile-4.1  llvmpipe held to what a macOS host gives: OpenGL 4.1, GLSL 4.10 and none of the
#                extensions beyond 4.1 that the module uses (Mesa will not turn off
#                GL_KHR_parallel_shader_compile or GL_ARB_parallel_shader_compile, which
#                the module only asks whether a program is done);
#   zink         zink over lavapipe (Debian's mesa-vulkan-drivers), and the demo's last frame
#                compared with llvmpipe's: no channel more than 2/255 apart;
#   variants     every program variant's source, written by panefill_shader_variants and checked
#                by glslangValidator as GLSL 4.10 core.
# Every leg also builds every variant on its driver; a failure names the variant.
# softpipe is too slow for every run: scripts/test-softpipe.sh.
#
# Usage: scripts/test-drivers.sh [leg ...] (default: all three), after the main build.
# Environment: BUILD_DIR (default build), JOBS (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
build_dir=${BUILD_DIR:-build}
[[ $build_dir == /* ]] || build_dir=$root/$build_dir
jobs=${JOBS:-$(nproc)}
legs=("$@")
((${#legs[@]})) || legs=(profile-4.1 zink variants)

leg_start=0
begin() {
    leg_start=$SECONDS
    printf '\n== driver leg %s: %s\n' "$1" "$2"
}
end() {
    printf '== driver leg %s passed in %d min %d s\n' "$1" $(((SECONDS - leg_start) / 60)) \
        $(((SECONDS - leg_start) % 60))
}

# CTest under the leg's environment, with the leg's exclusions; the log names the leg.
run_suites() {
    local leg=$1 exclude=$2
    local args=(--test-dir "$build_dir" --output-on-failure -j"$jobs" --timeout 600)
    [[ -z $exclude ]] || args+=(-E "$exclude")
    ctest "${args[@]}" 2>&1 | tee "$build_dir/driver-leg-$leg.log"
}

build_variants() {
    "$build_dir/tests/shaders/panefill_shader_variants" --build 2>&1 | grep -v '^Warning: '
}

for leg in "${legs[@]}"; do
    case $leg in
    profile-4.1)
        begin "$leg" "llvmpipe held to OpenGL 4.1 core without the extensions beyond it"
        (
            export MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410
            export MESA_EXTENSION_OVERRIDE="-GL_ARB_shader_viewport_layer_array"
            run_suites "$leg" ""
            build_variants
        )
        end "$leg"
        ;;
    zink)
        begin "$leg" "zink over lavapipe"
        (
            export MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1
            # Excluded here, both the driver's faults:
            # - InstancesChooseTheirViewportAfterAPlainDraw is the minimal case of zink in Mesa
            #   22.3 drawing only instance 0 once a program without gl_ViewportIndex has drawn;
            #   the module's check at instantiation sees it and draws one box per draw.
            # - ThousandLifecyclesLeaveNoGlNamesAndNoGrowth: zink keeps about 1.5 MB for every
            #   large program drawn once and deleted. A plain GL program that builds the
            #   compositing program from its written source, draws it once into a 1 × 1 target
            #   and deletes it, with nothing of the module, grows 125 MB over 80 such programs
            #   on zink and not at all on llvmpipe; the storm makes about 16 per cycle, so the
            #   test's resident memory grows from 1.2 GB after cycle 100 to 10.9 GB after 1000.
            # Not excluded: zink can crash at exit, in LLVM on one of its compiling threads while
            # its exit handler joins its queues, when a test ends with pipelines still being
            # compiled. Whose it is shows in the stacks: the module has no call in flight then.
            # It met 2 of 50 runs of the read-back test that ended straight after its frames;
            # now that tests wait for their frames as a host does, no run of 30 of that test,
            # nor of the 428 tests four times over, has met it.
            run_suites "$leg" \
                'GLHelpers\.InstancesChooseTheirViewportAfterAPlainDraw|Storm\.ThousandLifecyclesLeaveNoGlNamesAndNoGrowth'
            build_variants
        )
        demo_dir="$build_dir/driver-leg-zink-demo"
        mkdir -p "$demo_dir"
        "$build_dir/tools/render/panefill-render" "$build_dir/panefill.so" --quiet \
            -o "$demo_dir/llvmpipe.png"
        MESA_LOADER_DRIVER_OVERRIDE=zink LIBGL_ALWAYS_SOFTWARE=1 \
            "$build_dir/tools/render/panefill-render" "$build_dir/panefill.so" --quiet \
            -o "$demo_dir/zink.png"
        "$build_dir/tests/render/panefill_picture_diff" --tolerance 2 \
            "$demo_dir/llvmpipe.png" "$demo_dir/zink.png"
        end "$leg"
        ;;
    variants)
        begin "$leg" "every program variant checked by glslangValidator and built on llvmpipe"
        sources="$build_dir/shader-variants"
        rm -rf "$sources"
        "$build_dir/tests/shaders/panefill_shader_variants" --write "$sources"
        # glslangValidator names each file it rejects; the file is named for the variant.
        (cd "$sources" && glslangValidator ./*.vert ./*.frag >"$build_dir/driver-leg-variants.log") ||
            {
                grep -B1 -E '^ERROR' "$build_dir/driver-leg-variants.log" >&2
                exit 1
            }
        build_variants
        end "$leg"
        ;;
    *)
        echo "test-drivers.sh: unknown leg '$leg' (profile-4.1, zink, variants)" >&2
        exit 2
        ;;
    esac
done
