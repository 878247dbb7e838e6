#!/usr/bin/env bash
# The precision and identity tests, and every program variant built, on softpipe held to OpenGL
# 4.1 (forced, not conformant: softpipe itself offers 3.3). Too slow for every CI run (the whole
# GL suite takes over 12 minutes there), so it is run by hand after changes to the programs or
# to how they read textures. softpipe is the one driver here whose filtered read at a texel's
# centre can land 1/255 from the texel, which the identity tests allow off llvmpipe.
#
# Usage: scripts/test-softpipe.sh, after the main build. Environment: BUILD_DIR (default build),
# JOBS (default: the processor count).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir=${BUILD_DIR:-build}
export GALLIUM_DRIVER=softpipe MESA_GL_VERSION_OVERRIDE=4.1 MESA_GLSL_VERSION_OVERRIDE=410

echo "== driver leg softpipe: softpipe held to OpenGL 4.1"
ctest --test-dir "$build_dir" --output-on-failure -j"${JOBS:-$(nproc)}" --timeout 900 \
    -R 'Identity|^CompositingTest\.|^AnalysisTest\.|^GLHelpers\.' 2>&1 |
    tee "$build_dir/driver-leg-softpipe.log"
"$build_dir/tests/shaders/panefill_shader_variants" --build 2>&1 | grep -v '^Warning: '
echo "== driver leg softpipe passed in $((SECONDS / 60)) min $((SECONDS % 60)) s"
