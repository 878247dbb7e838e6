// The host's check of the GL state contract, on calls simulated by the test itself: what a module
// would leave behind is done between the check's start and end.
#include "ffgl_abi.h"
#include "gl_errors.h"
#include "gl_test.h"
#include "state_contract.h"

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// One simulated call: hostBefore runs before the check starts, moduleDoes runs while it is live,
// and breaches lists the exact messages expected, in order; an empty list means the call must
// pass.
struct ContractCase {
    const char* what;
    uint32_t code;
    std::function<void()> hostBefore;
    std::function<void()> moduleDoes;
    std::vector<std::string> breaches;
};

class StateContract : public qxhost::GlTest {
protected:
    // Also called between the cases of one test, so each case starts with the handler cleared,
    // unit 0 active with no texture bound, blending off, the default framebuffer bound and no GL
    // error pending.
    void TearDown() override {
        qxhost::setStateContractHandler({});
        glActiveTexture(GL_TEXTURE0);
        glBindTexture(GL_TEXTURE_2D, 0);
        glDisable(GL_BLEND);
        glBindFramebuffer(GL_FRAMEBUFFER, 0);
        qxhost::drainGLErrors();
    }
};

TEST_F(StateContract, ReportsWhatACallLeftBehind) {
    GLuint texture = 0;
    glGenTextures(1, &texture);
    // Binding once turns the generated name into a texture object; unbinding again leaves the
    // host's binding at 0 until a case binds it.
    glBindTexture(GL_TEXTURE_2D, texture);
    glBindTexture(GL_TEXTURE_2D, 0);
    const auto bindTexture = [texture] { glBindTexture(GL_TEXTURE_2D, texture); };
    const std::string textureName = std::to_string(texture);
    // glEnable with an error constant as its capability raises GL_INVALID_ENUM, which is how these
    // cases leave an error pending.
    const std::vector<ContractCase> cases = {
        {"a clean frame", ffgl::kProcessOpenGL, [] {}, [] {}, {}},
        {"blending left on",
         ffgl::kProcessOpenGL,
         [] {},
         [] { glEnable(GL_BLEND); },
         {"code 17: GL_BLEND enabled is 1, expected 0"}},
        {"an error left pending",
         ffgl::kDeinstantiateGL,
         [] {},
         [] { glEnable(GL_INVALID_ENUM); },
         {"code 19: GL error 0x0500 left pending"}},
        {"the host's pending error is not the module's",
         ffgl::kProcessOpenGL,
         [] { glEnable(GL_INVALID_ENUM); },
         [] {},
         {}},
        {"a frame must clear the host's leftovers too",
         ffgl::kProcessOpenGL,
         bindTexture,
         [] {},
         {"code 17: GL_TEXTURE_BINDING_2D on unit 0 is " + textureName + ", expected 0"}},
        {"a parameter call may leave the host's leftovers",
         ffgl::kSetParameter,
         bindTexture,
         [] {},
         {}},
        {"but must not add its own",
         ffgl::kSetParameter,
         [] {},
         bindTexture,
         {"code 8: GL_TEXTURE_BINDING_2D on unit 0 is " + textureName + ", expected 0"}},
        {"the viewport is the host's",
         ffgl::kInstantiateGL,
         [] { glViewport(1, 2, 3, 4); },
         [] { glViewport(0, 0, 3, 4); },
         {"code 18: GL_VIEWPORT[0] is 0, expected 1", "code 18: GL_VIEWPORT[1] is 0, expected 2"}},
    };
    for (const ContractCase& c : cases) {
        std::vector<std::string> breaches;
        // Collects every breach of this case; the check ends inside the block below, so the
        // captured vector is still alive when reports arrive.
        qxhost::setStateContractHandler(
            [&breaches](const std::string& breach) { breaches.push_back(breach); });
        c.hostBefore();
        {
            // The braces end the check before the comparison, so its closing report is already in
            // breaches.
            const qxhost::StateContractCheck check(c.code);
            c.moduleDoes();
        }
        EXPECT_EQ(breaches, c.breaches) << c.what;
        TearDown();
        // TearDown leaves the viewport alone, so it is reset here before the next case's
        // hostBefore.
        glViewport(0, 0, 16, 16);
    }
    glDeleteTextures(1, &texture);
}

TEST_F(StateContract, NothingIsCheckedWithoutAHandler) {
    qxhost::setStateContractHandler({});
    // The host's own error, pending before the check starts.
    glEnable(GL_INVALID_ENUM);
    {
        const qxhost::StateContractCheck check(ffgl::kProcessOpenGL);
        glEnable(GL_BLEND);
    }
    // With no handler set, the check must not read and so clear the pending error.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_ENUM)) << "the host's error stays";
}

} // namespace
