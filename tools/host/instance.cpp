/*
 * Wraps one instance of a loaded module. create makes the host's render target, then asks the
 * module to instantiate with a viewport of the same size; the destructor de-instantiates before
 * freeing the target. process builds the texture records a frame needs, binds the target and
 * viewport, calls the module and then waits for the GPU. Parameters can be set by index, by name,
 * or from an assignment text parsed by resolveAssignment. The name forms check whether a parameter
 * takes a number or a text before the module sees the value. The remaining methods pass single
 * queries or timing values straight to the module.
 */
#include "instance.h"

#include "frame_pacing.h"
#include "gl_errors.h"
#include "param_assignment.h"

namespace qxhost {
namespace {

const ParamInfo* findParam(const Module& module, const std::string& name, std::string* error) {
    // paramIndex gives a negative value for an unknown name, which becomes a null result with the
    // message filled.
    const int index = module.paramIndex(name);
    if (index < 0) {
        if (error) *error = "no parameter named \"" + name + "\"";
        return nullptr;
    }
    return &module.params()[index];
}

} // namespace

std::unique_ptr<Instance> Instance::create(Module& module, int width, int height,
                                           std::string* error, OutputFormat format) {
    std::unique_ptr<Instance> instance(new Instance(module));
    // When the target fails, the target fills error and no instantiate call is made.
    if (!instance->target_.create(width, height, format, error)) return nullptr;
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height)};
    const ffgl::FFMixed answer = module.callPointer(ffgl::kInstantiateGL, &viewport);
    // id_ is still null here, so the destructor that runs as instance goes away skips
    // de-instantiation and only frees the target.
    if (isFailPointer(answer)) {
        if (error) *error = "instantiate GL (code 18) failed";
        instance->target_.release();
        return nullptr;
    }
    instance->id_ = answer.PointerValue;
    return instance;
}

Instance::~Instance() {
    // De-instantiates only an instance the module actually created, and frees the target after the
    // module has let go of the instance.
    if (id_ != nullptr) module_.callNumber(ffgl::kDeinstantiateGL, 0, id_);
    target_.release();
}

bool Instance::process(const std::vector<const InputTexture*>& inputs, std::string* error) {
    // records and pointers live for the whole call, because the module receives pointers into
    // them.
    std::vector<ffgl::FFGLTextureStruct> records(inputs.size());
    std::vector<ffgl::FFGLTextureStruct*> pointers(inputs.size(), nullptr);
    for (size_t i = 0; i < inputs.size(); ++i) {
        // A null input keeps its slot with a null pointer, so slot numbers still match the input
        // order, and numInputTextures counts those slots too.
        if (inputs[i] == nullptr) continue;
        const InputTexture& t = *inputs[i];
        records[i] = {static_cast<uint32_t>(t.width), static_cast<uint32_t>(t.height),
                      static_cast<uint32_t>(t.hardwareWidth),
                      static_cast<uint32_t>(t.hardwareHeight), t.handle};
        pointers[i] = &records[i];
    }
    ffgl::ProcessOpenGLStruct frame{};
    frame.numInputTextures = static_cast<uint32_t>(inputs.size());
    // An empty input list passes a null array instead of an empty vector's data pointer.
    frame.inputTextures = pointers.empty() ? nullptr : pointers.data();
    frame.HostFBO = target_.framebuffer;

    // The module draws into the host's framebuffer at the full target size.
    glBindFramebuffer(GL_FRAMEBUFFER, target_.framebuffer);
    glViewport(0, 0, target_.width, target_.height);
    const uint32_t answer = module_.callPointer(ffgl::kProcessOpenGL, &frame, id_).UIntValue;
    if (answer != ffgl::kSuccess) {
        if (error) *error = "process OpenGL (code 17) failed";
        return false;
    }
    // Runs only after a successful call, and its result is ignored, so a timeout does not fail the
    // frame.
    waitForSubmittedFrame(kFrameWaitMilliseconds);
    return true;
}

bool Instance::setParam(uint32_t index, float value, std::string* error) {
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = index;
    // The float travels as its bit pattern in the number field of the call value.
    record.NewParameterValue = numberInput(ffgl::bitsFromFloat(value));
    if (module_.callPointer(ffgl::kSetParameter, &record, id_).UIntValue != ffgl::kSuccess) {
        if (error) *error = "set parameter " + std::to_string(index) + " (code 8) refused";
        return false;
    }
    return true;
}

bool Instance::setParam(const std::string& name, float value, std::string* error) {
    const ParamInfo* p = findParam(module_, name, error);
    if (p == nullptr) return false;
    // Text parameters are refused before the module is called, so a number never reaches a text
    // slot.
    if (p->isText()) {
        if (error) *error = "\"" + name + "\" takes a text, not a number";
        return false;
    }
    return setParam(p->index, value, error);
}

bool Instance::setText(const std::string& name, const std::string& text, std::string* error) {
    const ParamInfo* p = findParam(module_, name, error);
    if (p == nullptr) return false;
    if (!p->isText()) {
        if (error) *error = "\"" + name + "\" takes a number, not a text";
        return false;
    }
    ffgl::SetParameterStruct record{};
    record.ParameterNumber = p->index;
    // The module gets a pointer into text, which stays valid during this call; the const_cast only
    // fits the non-const record field.
    record.NewParameterValue.PointerValue = const_cast<char*>(text.c_str());
    if (module_.callPointer(ffgl::kSetParameter, &record, id_).UIntValue != ffgl::kSuccess) {
        if (error) *error = "set text of \"" + name + "\" (code 8) refused";
        return false;
    }
    return true;
}

bool Instance::assign(const std::string& nameAndValue, std::string* error) {
    Assignment assignment;
    // resolveAssignment fills error itself for any problem other than None, and nothing is sent in
    // that case.
    if (resolveAssignment(module_.params(), nameAndValue, &assignment, error) !=
        AssignmentProblem::None) {
        return false;
    }
    // Chooses the call by the parameter's kind, using setText for texts and the index form of
    // setParam for numbers.
    if (assignment.param->isText()) return setText(assignment.param->name, assignment.text, error);
    return setParam(assignment.param->index, assignment.value, error);
}

float Instance::param(uint32_t index) const {
    // The answer's bits are read back as a float, mirroring how setParam sends them.
    return ffgl::floatFromBits(module_.callNumber(ffgl::kGetParameter, index, id_));
}

std::string Instance::paramText(uint32_t index) const {
    const ffgl::FFMixed answer = module_.call(ffgl::kGetParameter, numberInput(index), id_);
    // A fail answer becomes an empty text; otherwise the module's characters are copied into the
    // returned string.
    return isFailPointer(answer) ? std::string() : static_cast<const char*>(answer.PointerValue);
}

std::string Instance::display(uint32_t index) const {
    const ffgl::FFMixed answer = module_.call(ffgl::kGetParameterDisplay, numberInput(index), id_);
    return isFailPointer(answer) ? std::string() : static_cast<const char*>(answer.PointerValue);
}

uint32_t Instance::inputStatus(uint32_t slot) const {
    return module_.callNumber(ffgl::kGetInputStatus, slot, id_);
}

uint32_t Instance::setTime(double seconds) {
    // Returns the module's raw answer rather than a bool, and passes the time by pointer to the
    // local double.
    return module_.callPointer(ffgl::kSetTime, &seconds, id_).UIntValue;
}

uint32_t Instance::setBeat(float bpm, float barPhase) {
    const ffgl::SetBeatinfoStruct beat{bpm, barPhase};
    return module_.callPointer(ffgl::kSetBeatInfo, &beat, id_).UIntValue;
}

bool Instance::resizeWithoutTelling(int width, int height, std::string* error) {
    // Recreates the target at the new size in its existing format, without a resize call to the
    // module.
    return target_.create(width, height, target_.format, error);
}

bool Instance::resize(int width, int height, std::string* error) {
    if (!resizeWithoutTelling(width, height, error)) return false;
    const ffgl::FFGLViewportStruct viewport{0, 0, static_cast<uint32_t>(width),
                                            static_cast<uint32_t>(height)};
    // When the module refuses, the target already has the new size; only the return value reports
    // the failure.
    if (module_.callPointer(ffgl::kResize, &viewport, id_).UIntValue != ffgl::kSuccess) {
        if (error) *error = "resize (code 23) failed";
        return false;
    }
    return true;
}

} // namespace qxhost
