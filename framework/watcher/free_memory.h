#pragma once

namespace qx {

// Hands memory the allocator keeps free back to the system. The module lives in the host's
// process, and a scan of a large file leaves tens of megabytes free in the allocator's arenas
// that it would otherwise keep for good. Does nothing where the allocator offers no such call.
void releaseFreeMemory();

} // namespace qx
