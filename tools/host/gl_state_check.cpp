/*
 * Reads back the current GL state and lists each checked value that differs from GL's default or
 * from the host's expected framebuffer, viewport and scissor box. A small Checker collects one
 * text line per mismatch. glStateDifferences queries each item through it in a fixed order, so the
 * list order is stable from call to call. The texture-unit loop is the only part that changes
 * state, and it restores the active unit before the remaining checks.
 */
#include "gl_state_check.h"

#include "gl_errors.h"

namespace qxhost {
namespace {

// Units checked for left-over bindings; hosts use the first few, modules rarely more.
constexpr int kCheckedUnits = 16;

// The value stays 0 when the query raises an error and writes nothing.
GLint integer(GLenum name) {
    GLint value = 0;
    glGetIntegerv(name, &value);
    return value;
}

struct Checker {
    std::vector<std::string> differences;

    // Numbers print in decimal, so an enum mismatch reads as, for example, "GL_FRONT_FACE is 2304,
    // expected 2305".
    void expect(const std::string& what, GLint actual, GLint expected) {
        if (actual != expected) {
            differences.push_back(what + " is " + std::to_string(actual) + ", expected " +
                                  std::to_string(expected));
        }
    }
    void expectValue(const char* name, GLenum query, GLint expected) {
        expect(name, integer(query), expected);
    }
    void expectEnabled(const char* name, GLenum capability, bool expected) {
        // glIsEnabled's GLboolean is mapped to 1 or 0, so the difference line shows 1 or 0.
        expect(std::string(name) + " enabled", glIsEnabled(capability) ? 1 : 0, expected ? 1 : 0);
    }
};

} // namespace

std::vector<std::string> glStateDifferences(const ExpectedHostState& expected) {
    Checker c;
    c.expectValue("GL_CURRENT_PROGRAM", GL_CURRENT_PROGRAM, 0);
    const GLint activeUnit = integer(GL_ACTIVE_TEXTURE);
    // Reported as a unit index, so a host left on GL_TEXTURE3 gives "GL_ACTIVE_TEXTURE unit is 3,
    // expected 0".
    c.expect("GL_ACTIVE_TEXTURE unit", activeUnit - GL_TEXTURE0, 0);
    const GLint units = integer(GL_MAX_COMBINED_TEXTURE_IMAGE_UNITS);
    // Checks at most 16 units, and fewer when the implementation offers fewer combined units. Each
    // unit is made active in turn to query its bindings.
    for (int unit = 0; unit < kCheckedUnits && unit < units; ++unit) {
        glActiveTexture(GL_TEXTURE0 + unit);
        const std::string where = " on unit " + std::to_string(unit);
        c.expect("GL_TEXTURE_BINDING_2D" + where, integer(GL_TEXTURE_BINDING_2D), 0);
        c.expect("GL_SAMPLER_BINDING" + where, integer(GL_SAMPLER_BINDING), 0);
    }
    // Puts back the unit that was active on entry, even when that unit was itself a difference.
    glActiveTexture(static_cast<GLenum>(activeUnit));

    c.expectValue("GL_VERTEX_ARRAY_BINDING", GL_VERTEX_ARRAY_BINDING, 0);
    c.expectValue("GL_ARRAY_BUFFER_BINDING", GL_ARRAY_BUFFER_BINDING, 0);
    c.expectValue("GL_ELEMENT_ARRAY_BUFFER_BINDING", GL_ELEMENT_ARRAY_BUFFER_BINDING, 0);
    c.expectValue("GL_UNIFORM_BUFFER_BINDING", GL_UNIFORM_BUFFER_BINDING, 0);
    c.expectValue("GL_PIXEL_PACK_BUFFER_BINDING", GL_PIXEL_PACK_BUFFER_BINDING, 0);
    c.expectValue("GL_PIXEL_UNPACK_BUFFER_BINDING", GL_PIXEL_UNPACK_BUFFER_BINDING, 0);
    c.expectValue("GL_DRAW_INDIRECT_BUFFER_BINDING", GL_DRAW_INDIRECT_BUFFER_BINDING, 0);
    c.expectValue("GL_TRANSFORM_FEEDBACK_BUFFER_BINDING", GL_TRANSFORM_FEEDBACK_BUFFER_BINDING, 0);

    // Has room for two values, since the query may write both front and back modes; only the first
    // is compared.
    GLint polygonMode[2] = {GL_FILL, GL_FILL};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    c.expect("GL_POLYGON_MODE", polygonMode[0], GL_FILL);
    c.expectEnabled("GL_CULL_FACE", GL_CULL_FACE, false);
    c.expectValue("GL_FRONT_FACE", GL_FRONT_FACE, GL_CCW);
    c.expectEnabled("GL_BLEND", GL_BLEND, false);
    c.expectValue("GL_BLEND_EQUATION_RGB", GL_BLEND_EQUATION_RGB, GL_FUNC_ADD);
    c.expectValue("GL_BLEND_EQUATION_ALPHA", GL_BLEND_EQUATION_ALPHA, GL_FUNC_ADD);
    c.expectValue("GL_BLEND_SRC_RGB", GL_BLEND_SRC_RGB, GL_ONE);
    c.expectValue("GL_BLEND_SRC_ALPHA", GL_BLEND_SRC_ALPHA, GL_ONE);
    c.expectValue("GL_BLEND_DST_RGB", GL_BLEND_DST_RGB, GL_ZERO);
    c.expectValue("GL_BLEND_DST_ALPHA", GL_BLEND_DST_ALPHA, GL_ZERO);
    c.expectEnabled("GL_DEPTH_TEST", GL_DEPTH_TEST, false);
    c.expectValue("GL_DEPTH_FUNC", GL_DEPTH_FUNC, GL_LESS);
    // GLboolean values reach expect as GLint 0 or 1.
    GLboolean depthMask = GL_TRUE;
    glGetBooleanv(GL_DEPTH_WRITEMASK, &depthMask);
    c.expect("GL_DEPTH_WRITEMASK", depthMask, GL_TRUE);
    GLboolean colourMask[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
    glGetBooleanv(GL_COLOR_WRITEMASK, colourMask);
    for (int i = 0; i < 4; ++i) {
        c.expect("GL_COLOR_WRITEMASK[" + std::to_string(i) + "]", colourMask[i], GL_TRUE);
    }

    // Only the draw framebuffer binding is compared; the read binding is not checked.
    c.expectValue("GL_DRAW_FRAMEBUFFER_BINDING", GL_DRAW_FRAMEBUFFER_BINDING,
                  static_cast<GLint>(expected.framebuffer));
    GLint viewport[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, viewport);
    for (int i = 0; i < 4; ++i) {
        c.expect("GL_VIEWPORT[" + std::to_string(i) + "]", viewport[i], expected.viewport[i]);
    }
    c.expectEnabled("GL_SCISSOR_TEST", GL_SCISSOR_TEST, false);
    // The box is compared only when the host marks it as known, while the scissor test must be off
    // in every case.
    if (expected.scissorBoxKnown) {
        GLint box[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_SCISSOR_BOX, box);
        for (int i = 0; i < 4; ++i) {
            c.expect("GL_SCISSOR_BOX[" + std::to_string(i) + "]", box[i], expected.scissorBox[i]);
        }
    }
    return std::move(c.differences);
}

} // namespace qxhost
