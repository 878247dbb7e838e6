// GL tests run on the process's headless context and fail, never skip, when it cannot be made.
#pragma once

#include "egl_context.h"
#include "gl/gl_loader.h"

#include <gtest/gtest.h>
#include <string>

namespace kittest {

class GlTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        ASSERT_NE(qxhost::processContext(&error), nullptr) << "no GL context: " << error;
        ASSERT_TRUE(qx::loadGLEntryPoints()) << "GL entry points did not load";
    }
};

} // namespace kittest
