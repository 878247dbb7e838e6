// GoogleTest support for tests that draw with OpenGL on the process's headless context.
//
// A test that needs GL must fail, never skip, when no context can be made: a machine without
// working EGL (or WGL) must not let the GL tests pass unseen.
#pragma once

#include "gl_context.h"

#include <gtest/gtest.h>
#include <string>

namespace qxhost {

// Success when the process-wide context exists and is current on this thread; otherwise a
// failure that carries the reason EGL or WGL gave.
inline ::testing::AssertionResult glContextMade() {
    std::string error;
    GlContext* context = processContext(&error);
    if (context == nullptr) {
        return ::testing::AssertionFailure() << "no OpenGL context: " << error;
    }
    if (!context->makeCurrent()) {
        return ::testing::AssertionFailure() << "the OpenGL context cannot be made current";
    }
    return ::testing::AssertionSuccess();
}

// Fixture for GL tests: the body runs only with the context current; otherwise the test fails.
class GlTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(glContextMade()); }
};

} // namespace qxhost
