// A small effect on the frame, with one parameter of every kind, for the kit and frame tests.
#pragma once

#include "base/base.h"

namespace kittest {

class TestPlugin : public qx::Base {
public:
    TestPlugin() {
        setMinInputs(1);
        setMaxInputs(2);
        pLevel = addStandard("Level", 0.25f, 0.0f, 2.0f);
        currentGroup = "Look";
        pMode = addOption("Mode", {"One", "Two", "Three"}, 1);
        pCount = addInteger("Count", 3, 1, 6);
        pOn = addBool("On", true);
        pFire = addEvent("Fire");
        currentGroup.clear();
        pLabel = addText("Label", "hello");
    }

    // Set before instantiation to make the effect's GL initialisation fail.
    static inline bool failEffectInit = false;
    // Counts effect releases across instances: the kit deletes instances itself.
    static inline int effectReleases = 0;

    int pLevel, pMode, pCount, pOn, pFire, pLabel;
    int renderCalls = 0;
    int releaseCalls = 0;
    // What the render thread read of the parameters, as an effect reads them every frame.
    float levelAtRender = -1;
    int firesAtRender = 0;
    GLint framebufferAtRender = -1;
    GLint viewportAtRender[4] = {-1, -1, -1, -1};
    // A texture the effect leaves bound on unit 3, with blending on, to check the reset.
    GLuint litterTexture = 0;

    using qx::Base::optionIndex;
    using qx::Base::paramValues;
    using qx::Base::takeTrigger;

protected:
    bool initEffectGL() override { return !failEffectInit; }
    void releaseEffectGL() override {
        ++releaseCalls;
        ++effectReleases;
    }
    void renderEffect(const ffgl::ProcessOpenGLStruct&) override {
        ++renderCalls;
        levelAtRender = paramValues[pLevel];
        firesAtRender += takeTrigger(pFire) ? 1 : 0;
        glGetIntegerv(GL_FRAMEBUFFER_BINDING, &framebufferAtRender);
        glGetIntegerv(GL_VIEWPORT, viewportAtRender);
        if (litterTexture) {
            glActiveTexture(GL_TEXTURE3);
            glBindTexture(GL_TEXTURE_2D, litterTexture);
            glEnable(GL_BLEND);
            glBlendFunc(GL_ONE, GL_ONE);
            glBlendEquation(GL_MAX);
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            glViewport(0, 0, 1, 1);
        }
    }
    int requiredInputs() const override { return 1; }
};

} // namespace kittest
