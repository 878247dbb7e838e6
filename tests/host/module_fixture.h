// Fixtures that load the real module the way a host does, fresh for every test.
#pragma once

#include "gl_test.h"
#include "instance.h"
#include "module.h"

#include <cstdint>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

namespace hosttest {

// The module is loaded in SetUp; no call has reached plugMain yet.
class ModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        module = qxhost::Module::load(PANEFILL_MODULE_PATH, &error);
        ASSERT_TRUE(module) << error;
    }

    std::unique_ptr<qxhost::Module> module;
};

// A GL context, the module initialised with its parameter table read, and one instance of
// kWidth × kHeight.
class ModuleInstance : public ModuleTest {
protected:
    static constexpr int kWidth = 160;
    static constexpr int kHeight = 96;

    void SetUp() override {
        ASSERT_TRUE(qxhost::glContextMade());
        ModuleTest::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(module->initialise(&error)) << error;
        ASSERT_TRUE(module->readParameters(&params, &error)) << error;
        instance = qxhost::Instance::create(*module, kWidth, kHeight, &error);
        ASSERT_TRUE(instance) << error;
    }

    void TearDown() override { instance.reset(); }

    std::vector<qxhost::ParamInfo> params;
    std::unique_ptr<qxhost::Instance> instance;
};

// RGBA8 rows, bottom row first, as GL stores textures.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;

    uint8_t* at(int x, int y) { return &rgba[(static_cast<size_t>(y) * width + x) * 4]; }
    const uint8_t* at(int x, int y) const {
        return &rgba[(static_cast<size_t>(y) * width + x) * 4];
    }
};

inline Picture solidPicture(int w, int h, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    Picture p{w, h, std::vector<uint8_t>(static_cast<size_t>(w) * h * 4)};
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = r;
        p.rgba[i + 1] = g;
        p.rgba[i + 2] = b;
        p.rgba[i + 3] = a;
    }
    return p;
}

// An opaque white frame clip with one fully transparent rectangle [x0, x1) × [y0, y1).
// Transparent pixels are (0, 0, 0, 0): colours are premultiplied.
inline Picture frameWithHole(int w, int h, int x0, int y0, int x1, int y1) {
    Picture p = solidPicture(w, h, 255, 255, 255, 255);
    for (int y = y0; y < y1; ++y) {
        for (int x = x0; x < x1; ++x) {
            uint8_t* px = p.at(x, y);
            px[0] = px[1] = px[2] = px[3] = 0;
        }
    }
    return p;
}

inline qxhost::InputTexture upload(const Picture& picture) {
    qxhost::InputTexture texture;
    std::string error;
    EXPECT_TRUE(texture.create(picture.rgba.data(), picture.width, picture.height, &error))
        << error;
    return texture;
}

} // namespace hosttest
