#pragma once

namespace qx {

// Loads the OpenGL entry points through GLEW with the host's context current. The first call in
// the process does the work; its answer, success or failure, is remembered for the life of the
// module and returned by every later call.
// Thread-safety: may be called from any thread; concurrent first calls load once.
bool loadGLEntryPoints();

} // namespace qx
