#pragma once

#include "ffgl_plugin_manager.h"

#include <string>

// One plug-in instance as the host sees it: one virtual operation per host call, in the order
// below. A derived class overrides what it handles; the rest keep the defaults here.
// Ownership: created by the factory and deleted by the kit at de-instantiation.
// Thread-safety: GL operations on the host's render thread with its context current; parameter
// calls from any host thread.
class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportsTopLeftTextureOrientation)
        : CFFGLPluginManager(supportsTopLeftTextureOrientation) {}

    virtual uint32_t initGL(const ffgl::FFGLViewportStruct* viewport);
    virtual uint32_t deInitGL();
    virtual const char* getParameterDisplay(uint32_t index);
    virtual uint32_t setFloatParameter(uint32_t index, float value);
    virtual uint32_t setTextParameter(uint32_t index, const char* text);
    virtual float getFloatParameter(uint32_t index);
    virtual const char* getTextParameter(uint32_t index);
    virtual uint32_t processOpenGL(const ffgl::ProcessOpenGLStruct* record);
    virtual void setTime(double seconds);
    virtual void setBeatInfo(float bpm, float barPhase);
    virtual void setHostInfo(const char* name, const char* version);
    virtual void setSampleRate(uint32_t rate);
    virtual uint32_t getInputStatus(uint32_t index);
    virtual const char* getShortName();
    virtual void connect();
    virtual void disconnect();
    virtual void resize(const ffgl::FFGLViewportStruct* viewport);

    bool connected() const { return connected_; }
    void setConnected(bool connected) { connected_ = connected; }
    double hostTime() const { return hostTime_; }

protected:
    ffgl::FFGLViewportStruct currentViewport{0, 0, 0, 0};

private:
    double hostTime_ = 0;
    uint32_t sampleRate_ = 0;
    std::string hostName_, hostVersion_;
    bool connected_ = false;
};
