#pragma once

namespace qx {

// Keeps the module that holds this code mapped until the process ends, whatever the host
// unloads. The worker's detached threads run module code for the life of the process, so the
// module pins itself before the first of them starts. On Windows the module takes a pinning
// reference to itself (the first call does it; later calls are cheap and change nothing); on
// other systems the module is linked so that the loader never unmaps it, and this does nothing.
// Returns false when the system refused the pin. Thread-safety: any thread.
bool pinModule() noexcept;

} // namespace qx
