// One instance of a loaded module, drawing into a framebuffer the host owns.
#pragma once

#include "input_texture.h"
#include "module.h"
#include "output_target.h"

#include <memory>
#include <string>
#include <vector>

namespace qxhost {

// An instance made with instantiate GL (18) and ended with de-instantiate GL (19) in the
// destructor. The host's output framebuffer belongs to the instance object and is sized like
// the viewport. Ownership: borrows the Module, which must outlive it; owns its output target.
// Thread-safety: none; every call on the thread with the GL context current (the render thread).
class Instance {
public:
    // Creates the output target, then sends 18 with the viewport {0, 0, width, height}. Returns
    // null with error filled when the target cannot be made or the module answers the fail code
    // or a null instance.
    static std::unique_ptr<Instance> create(Module& module, int width, int height,
                                            std::string* error,
                                            OutputFormat format = OutputFormat::Rgba8);
    ~Instance();
    Instance(const Instance&) = delete;
    Instance& operator=(const Instance&) = delete;

    // One frame (17): binds the output framebuffer, sets the viewport to it and passes it as
    // HostFBO, with the input textures in order (a null entry is passed as an absent texture).
    // Returns false with error filled when the module answers the fail code. Then, as a host
    // that shows every frame, waits for the GPU to finish the frame, at most
    // kFrameWaitMilliseconds (frame_pacing.h). The GL state is left as the module left it, so a
    // caller can check it (see gl_state_check.h).
    bool process(const std::vector<const InputTexture*>& inputs, std::string* error);

    // Numeric value (8 with the float's bits) by index or by name from the module's table.
    // Returns false with error filled when the name is unknown, the parameter is of a text type,
    // or the module refuses. The value is passed as given, NaN and infinities included.
    bool setParam(uint32_t index, float value, std::string* error);
    bool setParam(const std::string& name, float value, std::string* error);
    // Text value (8 with a pointer), for text and file parameters.
    bool setText(const std::string& name, const std::string& text, std::string* error);
    // Sets "Name=value" as resolveAssignment (param_assignment.h) reads it. Returns false with
    // error filled when it does not resolve or the module refuses.
    bool assign(const std::string& nameAndValue, std::string* error);

    // Current value (9): the float in the low 32 bits.
    float param(uint32_t index) const;
    // Current text (9) of text and file parameters; empty when the module answers null.
    std::string paramText(uint32_t index) const;
    // Display text (7); empty when the module answers null or the fail code.
    std::string display(uint32_t index) const;

    uint32_t inputStatus(uint32_t slot) const;   // 16, the answer unchanged
    uint32_t setTime(double seconds);            // 20
    uint32_t setBeat(float bpm, float barPhase); // 38
    // Resize (23) to {0, 0, width, height}; the output target follows. Returns false with error
    // filled when the target cannot be re-made or the module refuses.
    bool resize(int width, int height, std::string* error);
    // The output target re-made at width × height, and the module not told: the next frames
    // bind the new viewport, as hosts that never send 23 do. Returns false with error filled
    // when the target cannot be re-made.
    bool resizeWithoutTelling(int width, int height, std::string* error);

    // The output framebuffer's pixels, bottom row first (see OutputTarget).
    std::vector<uint8_t> readRgba8() const { return target_.readRgba8(); }
    std::vector<float> readRgba32F() const { return target_.readRgba32F(); }
    OutputTarget& target() { return target_; }

    void* id() const { return id_; }
    Module& module() const { return module_; }

private:
    Instance(Module& module) : module_(module) {}

    Module& module_;
    void* id_ = nullptr;
    OutputTarget target_;
};

} // namespace qxhost
