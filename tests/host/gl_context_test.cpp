/*
 * Checks the GL context that the host tests run on, along with the host's output and input texture
 * helpers. The context must be a core profile of version 4.1 or later that can clear and read
 * back. A float target must keep values outside 0..1. An input texture must hold its picture in
 * the lower-left corner of a larger hardware-sized texture, with zeros everywhere else. The define
 * makes glcorearb.h declare the GL function prototypes, so it has to come before the includes.
 */
#define GL_GLEXT_PROTOTYPES
#include "gl_test.h"
#include "input_texture.h"
#include "output_target.h"

#include <GL/glcorearb.h>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {

using qxhost::GlTest;
using qxhost::OutputFormat;
using qxhost::OutputTarget;

using HostGl = GlTest;

TEST_F(HostGl, ContextIsCoreAndRenders) {
    GLint major = 0, minor = 0, profile = 0;
    glGetIntegerv(GL_MAJOR_VERSION, &major);
    glGetIntegerv(GL_MINOR_VERSION, &minor);
    glGetIntegerv(GL_CONTEXT_PROFILE_MASK, &profile);
    // Packs the version as major*10+minor, so 4.1 gives 41 and passes while 3.3 gives 33 and
    // fails.
    EXPECT_GE(major * 10 + minor, 41) << "GL " << major << "." << minor;
    EXPECT_NE(profile & GL_CONTEXT_CORE_PROFILE_BIT, 0) << "profile mask " << profile;

    std::string error;
    OutputTarget target;
    ASSERT_TRUE(target.create(5, 3, OutputFormat::Rgba8, &error)) << error;
    target.clear(1.0f, 0.5f, 0.0f, 1.0f);
    const std::vector<uint8_t> pixels = target.readRgba8();
    ASSERT_EQ(pixels.size(), 5u * 3u * 4u);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        EXPECT_EQ(pixels[i + 0], 255) << "pixel " << i / 4;
        // 0.5 in an 8-bit channel is 127 or 128 depending on the driver's rounding.
        EXPECT_NEAR(pixels[i + 1], 128, 1) << "pixel " << i / 4;
        EXPECT_EQ(pixels[i + 2], 0) << "pixel " << i / 4;
        EXPECT_EQ(pixels[i + 3], 255) << "pixel " << i / 4;
    }
    // Released twice: the second release must be harmless, leave framebuffer at zero and raise no
    // GL error.
    target.release();
    target.release();
    EXPECT_EQ(target.framebuffer, 0u);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A float target keeps values outside 0..1 that an 8-bit one would clamp.
TEST_F(HostGl, FloatTargetKeepsUnclampedValues) {
    std::string error;
    OutputTarget target;
    ASSERT_TRUE(target.create(2, 2, OutputFormat::Rgba32F, &error)) << error;
    target.clear(-0.25f, 2.5f, 0.125f, 1.0f);
    const std::vector<float> pixels = target.readRgba32F();
    ASSERT_EQ(pixels.size(), 16u);
    EXPECT_EQ(pixels[0], -0.25f);
    EXPECT_EQ(pixels[1], 2.5f);
    EXPECT_EQ(pixels[2], 0.125f);
    EXPECT_EQ(pixels[3], 1.0f);
    target.release();
}

// The picture lands in the lower-left corner of a larger texture, the rest stays transparent:
// the copy into a framebuffer and a read-back show both.
TEST_F(HostGl, InputTexturePictureSitsInsideHardwareSize) {
    const int w = 3, h = 2, hw = 4, hh = 4;
    std::vector<uint8_t> picture(w * h * 4);
    // Bytes 10 through 33, so each of the 24 channel values differs and a misplaced texel would
    // show.
    for (size_t i = 0; i < picture.size(); ++i)
        picture[i] = static_cast<uint8_t>(10 + i);
    std::string error;
    qxhost::InputTexture texture;
    ASSERT_TRUE(texture.create(picture.data(), w, h, &error, hw, hh)) << error;
    EXPECT_EQ(texture.hardwareWidth, hw);
    EXPECT_EQ(texture.hardwareHeight, hh);

    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture.handle,
                           0);
    ASSERT_EQ(glCheckFramebufferStatus(GL_READ_FRAMEBUFFER),
              static_cast<GLenum>(GL_FRAMEBUFFER_COMPLETE));
    // Filled with 0xEE so that any byte glReadPixels failed to write would fail the comparison.
    std::vector<uint8_t> texels(hw * hh * 4, 0xEE);
    // Tight packing for this read, then back to the GL default of 4 so later reads are not
    // affected.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, hw, hh, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);

    for (int y = 0; y < hh; ++y) {
        for (int x = 0; x < hw; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Row y of the texture is row y of the picture, with no flip; texels with x >= 3
                // or y >= 2, such as (3,0), must read as zero.
                const int expected = (x < w && y < h) ? picture[(y * w + x) * 4 + c] : 0;
                EXPECT_EQ(texels[(y * hw + x) * 4 + c], expected)
                    << "texel " << x << "," << y << " channel " << c;
            }
        }
    }
    texture.release();
    EXPECT_EQ(texture.handle, 0u);
}

} // namespace
