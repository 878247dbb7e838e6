// GL tests of the framework: the host's headless context plus the module's own GL loader.
#pragma once

#include "gl/gl_loader.h"
#include "gl_test.h"

namespace kittest {

class GlTest : public qxhost::GlTest {
protected:
    void SetUp() override {
        qxhost::GlTest::SetUp();
        if (HasFatalFailure()) return;
        ASSERT_TRUE(qx::loadGLEntryPoints()) << "GL entry points did not load";
    }
};

} // namespace kittest
