// Index: [PARAMS] registration and the host's parameter calls, [GL] initialisation and
// tear-down, [FRAME] the per-frame sequence.
#include "base.h"

#include "gl/gl_state.h"
#include "gl/shader_source.h"
#include "qx_framework_shaders.h"
#include "steady_seconds.h"
#include "watcher/slice_watcher.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace qx {

namespace {

// setTextParameter reads at most this many bytes of the host's string through strnlen, so a longer
// text is cut at 8192 bytes and an unterminated buffer is not read past that length.
constexpr size_t kMaxTextBytes = 8192;
// Passed to resetGLState both after initGL and after every processed frame, so the two calls hand
// the host the same texture-unit range.
constexpr int kLastTextureUnit = 7;

} // namespace

Base::Base() : CFFGLPlugin(/*supportsTopLeftTextureOrientation=*/false) {}

// [PARAMS]

int Base::addParam(ParamDesc desc) {
    // The group always comes from currentGroup at registration, so an effect sets currentGroup
    // before a run of add calls; any group already in desc is overwritten.
    desc.group = currentGroup;
    // The index is the table size before the pushes below, and params_, paramValues, triggers_ and
    // texts_ each grow by one here, so one index names the same parameter in all four: the third
    // parameter added gets index 2 everywhere.
    const auto index = static_cast<uint32_t>(params_.size());
    const char* name = desc.name.c_str();
    switch (desc.type) {
    case ffgl::kTypeBoolean:
    case ffgl::kTypeEvent:
        declareParam(index, name, desc.type, desc.defaultValue > 0.5f ? 1.0f : 0.0f);
        break;
    case ffgl::kTypeOption:
        // The default index is truncated toward zero, and each label's element value is its
        // position, so labels {A, B, C} get 0, 1 and 2.
        declareOptionParam(index, name, static_cast<uint32_t>(desc.optionLabels.size()),
                           static_cast<uint32_t>(desc.defaultValue));
        for (uint32_t i = 0; i < desc.optionLabels.size(); ++i)
            setParamElementInfo(index, i, desc.optionLabels[i].c_str(), static_cast<float>(i));
        break;
    case ffgl::kTypeText:
        declareTextParam(index, name, ffgl::kTypeText, desc.defaultText.c_str());
        break;
    default:
        // Standard and integer parameters, and any other numeric type, get their minimum and
        // maximum as the host range; options and texts never reach this branch.
        declareParam(index, name, desc.type, desc.defaultValue);
        setParamRange(index, desc.minimum, desc.maximum);
        break;
    }
    if (!desc.group.empty()) setParamGroup(index, desc.group.c_str());

    paramValues.add(desc.defaultValue);
    // A deque because std::atomic cannot be moved: emplace_back constructs in place and never
    // relocates the flags already stored, as a vector's growth would.
    triggers_.emplace_back(false);
    // Non-text parameters get an empty entry so texts_ stays index-aligned with params_.
    texts_.push_back(desc.type == ffgl::kTypeText ? desc.defaultText : std::string());
    params_.push_back(std::move(desc));
    return static_cast<int>(index);
}

int Base::addStandard(const char* name, float defaultValue, float minimum, float maximum) {
    ParamDesc desc;
    desc.type = ffgl::kTypeStandard;
    desc.name = name;
    desc.defaultValue = defaultValue;
    desc.minimum = minimum;
    desc.maximum = maximum;
    return addParam(std::move(desc));
}

int Base::addInteger(const char* name, int defaultValue, int minimum, int maximum) {
    ParamDesc desc;
    desc.type = ffgl::kTypeInteger;
    desc.name = name;
    desc.defaultValue = static_cast<float>(defaultValue);
    desc.minimum = static_cast<float>(minimum);
    desc.maximum = static_cast<float>(maximum);
    desc.integerDisplay = true;
    return addParam(std::move(desc));
}

int Base::addBool(const char* name, bool defaultValue) {
    ParamDesc desc;
    desc.type = ffgl::kTypeBoolean;
    desc.name = name;
    desc.defaultValue = defaultValue ? 1.0f : 0.0f;
    return addParam(std::move(desc));
}

int Base::addEvent(const char* name) {
    ParamDesc desc;
    desc.type = ffgl::kTypeEvent;
    desc.name = name;
    return addParam(std::move(desc));
}

int Base::addOption(const char* name, const std::vector<std::string>& labels, int defaultIndex) {
    ParamDesc desc;
    desc.type = ffgl::kTypeOption;
    desc.name = name;
    desc.defaultValue = static_cast<float>(defaultIndex);
    // With no labels this is -1.
    desc.maximum = static_cast<float>(labels.size()) - 1.0f;
    desc.optionLabels = labels;
    return addParam(std::move(desc));
}

int Base::addText(const char* name, const char* defaultText) {
    ParamDesc desc;
    desc.type = ffgl::kTypeText;
    desc.name = name;
    desc.defaultText = defaultText ? defaultText : "";
    return addParam(std::move(desc));
}

int Base::optionIndex(int index) const {
    if (index < 0 || static_cast<size_t>(index) >= params_.size()) return 0;
    const int labels = static_cast<int>(params_[index].optionLabels.size());
    if (labels == 0) return 0;
    // lroundf of a huge or non-finite value is undefined, so limit in float first.
    const float v = std::clamp(paramValues[index], -1.0f, static_cast<float>(labels));
    return std::clamp(static_cast<int>(std::lround(v)), 0, labels - 1);
}

bool Base::takeTrigger(int index) {
    if (index < 0 || static_cast<size_t>(index) >= triggers_.size()) return false;
    // Reading and clearing in one exchange means a trigger stored between a separate read and
    // clear cannot be lost; acquire pairs with the release store in setFloatParameter.
    return triggers_[index].exchange(false, std::memory_order_acquire);
}

uint32_t Base::setFloatParameter(uint32_t index, float value) {
    // An out-of-range index or a NaN or infinite value fails without touching any table.
    if (index >= params_.size() || !std::isfinite(value)) return ffgl::kFail;
    // An event fires on a rising edge through 0.5; a second 1 without a 0 between does not.
    const float previous = paramValues.exchange(index, value);
    // Values 0, 1, 1 fire once; 1, 0, 1 fire twice. Only event parameters set a trigger.
    if (params_[index].type == ffgl::kTypeEvent && value > 0.5f && previous <= 0.5f)
        triggers_[index].store(true, std::memory_order_release);
    return ffgl::kSuccess;
}

float Base::getFloatParameter(uint32_t index) {
    return index < paramValues.size() ? paramValues[index] : 0.0f;
}

uint32_t Base::setTextParameter(uint32_t index, const char* text) {
    if (index >= params_.size()) return ffgl::kFail;
    std::string value;
    // A null text stores an empty string.
    if (text) value.assign(text, strnlen(text, kMaxTextBytes));
    std::lock_guard<std::mutex> hold(textLock_);
    texts_[index] = std::move(value);
    return ffgl::kSuccess;
}

const char* Base::getTextParameter(uint32_t index) {
    if (index >= texts_.size()) return "";
    std::lock_guard<std::mutex> hold(textLock_);
    // The copy into textReturn_ keeps the returned pointer valid after the lock is released, until
    // the next call on this instance replaces it.
    textReturn_ = texts_[index];
    return textReturn_.c_str();
}

const char* Base::getParameterDisplay(uint32_t index) {
    if (index >= params_.size()) return "";
    const ParamDesc& desc = params_[index];
    if (desc.type == ffgl::kTypeOption) {
        // display_ holds 64 bytes, so a label longer than 63 is truncated.
        std::snprintf(display_, sizeof display_, "%s",
                      desc.optionLabels.empty()
                          ? ""
                          : desc.optionLabels[optionIndex(static_cast<int>(index))].c_str());
    } else if (desc.type == ffgl::kTypeText) {
        return getTextParameter(index);
    } else if (desc.integerDisplay) {
        // Stored values are not clamped; keep the conversion to int defined for any float.
        const double v =
            std::clamp(static_cast<double>(paramValues[index]), -2147483648.0, 2147483647.0);
        // For example 2.5 shows as 3 and 3e9 as 2147483647.
        std::snprintf(display_, sizeof display_, "%d", static_cast<int>(std::lround(v)));
    } else {
        std::snprintf(display_, sizeof display_, "%.3f", paramValues[index]);
    }
    // display_ is per instance, so the returned text is overwritten by the next display call.
    return display_;
}

void Base::setBeatInfo(float bpm, float phase) {
    // Only a finite tempo strictly between 1 and 1000 is kept; otherwise the previous tempo stays,
    // so a host sending 0 leaves 120.
    if (std::isfinite(bpm) && bpm > 1.0f && bpm < 1000.0f) tempo = bpm;
    if (std::isfinite(phase)) barPhase = phase;
}

// [GL]

uint32_t Base::initGL(const ffgl::FFGLViewportStruct* vp) {
    if (!vp) return ffgl::kFail;
    if (!copyProgram_.build(fullscreenVertexSource(), fragmentSource(shaders::qx_copy, false),
                            "copy"))
        return ffgl::kFail;
    fullscreenTriangle.create();
    const ffgl::FFGLViewportStruct previous = currentViewport;
    // Set before initEffectGL so viewport() returns the new viewport while the effect builds its
    // objects.
    currentViewport = *vp;
    glReady = initEffectGL();
    resetGLState(0, static_cast<GLint>(vp->x), static_cast<GLint>(vp->y),
                 static_cast<GLsizei>(vp->width), static_cast<GLsizei>(vp->height),
                 kLastTextureUnit);
    // On failure the previous viewport comes back and everything is released in reverse build
    // order; releaseEffectGL runs even though initEffectGL failed, so it must accept a partial
    // build.
    if (glReady) return ffgl::kSuccess;
    currentViewport = previous;
    releaseEffectGL();
    copyProgram_.release();
    fullscreenTriangle.release();
    return ffgl::kFail;
}

uint32_t Base::deInitGL() {
    // After a failed initGL the effect's objects were already released, so they are released again
    // only when glReady.
    if (glReady) releaseEffectGL();
    glReady = false;
    copyProgram_.release();
    fullscreenTriangle.release();
    return ffgl::kSuccess;
}

void Base::bindHostTarget() {
    glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
    glViewport(static_cast<GLint>(currentViewport.x), static_cast<GLint>(currentViewport.y),
               static_cast<GLsizei>(currentViewport.width),
               static_cast<GLsizei>(currentViewport.height));
}

// [FRAME]

// Some hosts change their output size by handing bigger textures and binding a bigger viewport,
// without a resize call: the viewport bound at the call is the output, as a resize would make it.
void Base::adoptHostViewport() {
    GLint bound[4] = {0, 0, 0, 0};
    glGetIntegerv(GL_VIEWPORT, bound);
    const ffgl::FFGLViewportStruct host{
        static_cast<uint32_t>(bound[0]), static_cast<uint32_t>(bound[1]),
        static_cast<uint32_t>(bound[2]), static_cast<uint32_t>(bound[3])};
    // Any difference in any of the four values sends the bound viewport to resize.
    if (host.x != currentViewport.x || host.y != currentViewport.y ||
        host.width != currentViewport.width || host.height != currentViewport.height) {
        resize(&host);
    }
}

uint32_t Base::processOpenGL(const ffgl::ProcessOpenGLStruct* record) {
    if (!glReady || !record) return ffgl::kFail;
    const int required = requiredInputs();
    // The signed compare keeps a negative requiredInputs from turning into a huge unsigned count;
    // a rejected frame returns before the clock or frame count moves.
    if (static_cast<int64_t>(record->numInputTextures) < required) return ffgl::kFail;
    for (int i = 0; i < required; ++i)
        if (!record->inputTextures || !record->inputTextures[i]) return ffgl::kFail;

    const double now = steadySeconds();
    // The first frame advances 1/60 s, a clock that went backwards advances 0, and a gap is capped
    // at 0.1 s, so after a 0.5 s pause frameTime moves by 0.1.
    double step = 1.0 / 60.0;
    if (previousClock_ >= 0) {
        const double d = now - previousClock_;
        step = d < 0 ? 0.0 : std::min(0.1, d);
    }
    previousClock_ = now;
    frameTime += step;
    frameDelta = step;
    frameCount += 1;

    SliceWatcher::instance().tick();

    // Adopted before binding, so bindHostTarget and the final reset both use the host's current
    // viewport.
    adoptHostViewport();
    // Stored so the effect can return to the host target through bindHostTarget after drawing into
    // its own framebuffers.
    hostFramebuffer = record->HostFBO;
    bindHostTarget();
    renderEffect(*record);
    resetGLState(hostFramebuffer, static_cast<GLint>(currentViewport.x),
                 static_cast<GLint>(currentViewport.y), static_cast<GLsizei>(currentViewport.width),
                 static_cast<GLsizei>(currentViewport.height), kLastTextureUnit);
    return ffgl::kSuccess;
}

} // namespace qx
