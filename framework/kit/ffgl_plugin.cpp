/*
 * Default answers for host calls a plug-in does not override: GL set-up and tear-down succeed,
 * parameter and processing calls fail or answer null or 0, and time, host info, sample rate and
 * viewport are only stored.
 */
#include "ffgl_plugin.h"

uint32_t CFFGLPlugin::initGL(const ffgl::FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
    return ffgl::kSuccess;
}

uint32_t CFFGLPlugin::deInitGL() {
    return ffgl::kSuccess;
}

const char* CFFGLPlugin::getParameterDisplay(uint32_t) {
    return nullptr;
}

uint32_t CFFGLPlugin::setFloatParameter(uint32_t, float) {
    return ffgl::kFail;
}

uint32_t CFFGLPlugin::setTextParameter(uint32_t, const char*) {
    return ffgl::kFail;
}

float CFFGLPlugin::getFloatParameter(uint32_t) {
    return 0.0f;
}

const char* CFFGLPlugin::getTextParameter(uint32_t) {
    return nullptr;
}

uint32_t CFFGLPlugin::processOpenGL(const ffgl::ProcessOpenGLStruct*) {
    return ffgl::kFail;
}

void CFFGLPlugin::setTime(double seconds) {
    hostTime_ = seconds;
}

void CFFGLPlugin::setBeatInfo(float, float) {}

void CFFGLPlugin::setHostInfo(const char* name, const char* version) {
    // A null pointer is stored as an empty string, since std::string cannot be built from null.
    hostName_ = name ? name : "";
    hostVersion_ = version ? version : "";
}

void CFFGLPlugin::setSampleRate(uint32_t rate) {
    sampleRate_ = rate;
}

uint32_t CFFGLPlugin::getInputStatus(uint32_t index) {
    // Both sides are compared as signed 64-bit values. With maxInputs 1, index 0 answers
    // kInputInUse and index 1 answers kFail.
    return static_cast<int64_t>(index) < maxInputs() ? ffgl::kInputInUse : ffgl::kFail;
}

const char* CFFGLPlugin::getShortName() {
    return nullptr;
}

void CFFGLPlugin::connect() {}

void CFFGLPlugin::disconnect() {}

void CFFGLPlugin::resize(const ffgl::FFGLViewportStruct* viewport) {
    if (viewport) currentViewport = *viewport;
}
