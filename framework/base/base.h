#pragma once

#include "base/param_values.h"
#include "gl/fullscreen_triangle.h"
#include "gl/program.h"
#include "kit/ffgl_plugin.h"

#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

namespace qx {

// The framework's plug-in frame between the kit and an effect. It keeps the parameter table and
// values, the frame clock and tempo, builds and releases the framework's GL objects around the
// effect's own, and runs every processed frame: input checks, clock, the slice watcher's poll,
// the host target, the effect's renderEffect, and the GL state handed back to the host.
//
// Thread-safety: GL work and renderEffect on the host's render thread; parameter calls from any
// host thread. Numeric values are relaxed atomics and trigger flags are taken by an atomic
// exchange, so the render thread never waits; text values are guarded by a per-instance lock
// held only for the copy.
class Base : public CFFGLPlugin {
public:
    struct ParamDesc {
        int type = ffgl::kTypeStandard;
        std::string name;
        std::string group;
        float defaultValue = 0;
        float minimum = 0;
        float maximum = 1;
        bool integerDisplay = false;
        std::vector<std::string> optionLabels;
        std::string defaultText;
    };

    Base();

    uint32_t initGL(const ffgl::FFGLViewportStruct* viewport) override;
    uint32_t deInitGL() override;
    const char* getParameterDisplay(uint32_t index) override;
    uint32_t setFloatParameter(uint32_t index, float value) override;
    uint32_t setTextParameter(uint32_t index, const char* text) override;
    float getFloatParameter(uint32_t index) override;
    const char* getTextParameter(uint32_t index) override;
    uint32_t processOpenGL(const ffgl::ProcessOpenGLStruct* record) override;
    void setBeatInfo(float bpm, float barPhase) override;

    // The option's value rounded half away from zero, limited to 0 .. labels - 1 (0 without
    // labels).
    int optionIndex(int index) const;
    // Whether the event parameter fired since the last call; clears the flag.
    bool takeTrigger(int index);

    double frameTime = 0;
    double frameDelta = 1.0 / 60.0;
    float tempo = 120;
    float barPhase = 0;
    uint64_t frameCount = 0;

protected:
    // The effect's GL objects: built after the frame's own, released before them; viewport()
    // is the one initGL was given while they are built.
    virtual bool initEffectGL() = 0;
    virtual void releaseEffectGL() = 0;
    // Draws the frame into the bound host target.
    virtual void renderEffect(const ffgl::ProcessOpenGLStruct& record) = 0;
    // How many input textures must be present for a frame to be processed.
    virtual int requiredInputs() const { return 0; }

    int addStandard(const char* name, float defaultValue, float minimum, float maximum);
    int addInteger(const char* name, int defaultValue, int minimum, int maximum);
    int addBool(const char* name, bool defaultValue);
    int addEvent(const char* name);
    int addOption(const char* name, const std::vector<std::string>& labels, int defaultIndex);
    int addText(const char* name, const char* defaultText);
    int addParam(ParamDesc desc);

    // Re-binds the host's framebuffer of the current frame and the instance's viewport.
    void bindHostTarget();
    const ffgl::FFGLViewportStruct& viewport() const { return currentViewport; }

    FullscreenTriangle fullscreenTriangle;
    ParamValues paramValues;
    std::string currentGroup;
    GLuint hostFramebuffer = 0;
    bool glReady = false;

private:
    void adoptHostViewport();

    std::vector<ParamDesc> params_;
    std::deque<std::atomic<bool>> triggers_;
    std::vector<std::string> texts_;
    std::mutex textLock_;
    char display_[64] = {};
    std::string textReturn_;
    Program copyProgram_;
    double previousClock_ = -1;
};

} // namespace qx
