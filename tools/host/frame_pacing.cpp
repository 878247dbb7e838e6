/*
 * Fences the commands sent so far and waits on the fence with a flush; milliseconds become 64-bit
 * nanoseconds, so 1000 gives 1,000,000,000.
 */
#include "frame_pacing.h"

#include "host_gl.h"

#include <cstdint>

namespace qxhost {

bool waitForSubmittedFrame(int milliseconds) {
    GLsync fence = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (fence == nullptr) return false;
    const GLenum answer =
        glClientWaitSync(fence, GL_SYNC_FLUSH_COMMANDS_BIT, uint64_t(milliseconds) * 1000000u);
    glDeleteSync(fence);
    return answer == GL_ALREADY_SIGNALED || answer == GL_CONDITION_SATISFIED;
}

} // namespace qxhost
