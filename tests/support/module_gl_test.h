// GL tests of the module's own code: the host's headless context plus the module's GL loader.
// Like every GL test, they fail rather than skip when no context can be made.
#pragma once

#include "gl/gl_loader.h"
#include "gl_test.h"

namespace testsupport {

class ModuleGlTest : public qxhost::GlTest {
protected:
    void SetUp() override {
        qxhost::GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(qx::loadGLEntryPoints()) << "GLEW could not load the GL entry points";
    }
};

} // namespace testsupport
