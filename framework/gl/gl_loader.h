#pragma once

namespace qx {

// Loads the OpenGL entry points through GLEW with the host's context current. The first call in
// the process does the work; its answer, success or failure, is remembered for the life of the
// module and returned by every later call.
// Thread-safety: may be called from any thread; concurrent first calls load once.
bool loadGLEntryPoints();

// Whether the current context is OpenGL 4.1 or newer, as every program's "#version 410 core"
// and the entry points need. Otherwise logs one line naming the version and returns false; a
// host with a legacy context (OpenGL 2.1 on macOS) is refused at instantiation.
bool contextVersionSupported();

} // namespace qx
