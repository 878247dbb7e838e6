#pragma once

#include "ffgl_abi.h"

#include <string>
#include <vector>

// The parameter bookkeeping with which the kit answers the host's description queries. A plug-in
// declares its parameters with ids 0..N-1 in order; hosts address them by that id.
// Thread-safety: declarations happen in the constructor; queries may come from any host thread
// but never race with declarations.
class CFFGLPluginManager {
public:
    struct Element {
        std::string name;
        float value = 0;
    };
    struct ParamInfo {
        std::string name;
        uint32_t type = ffgl::kTypeStandard;
        float defaultValue = 0;
        std::string defaultText;
        float min = 0, max = 1;
        std::vector<Element> elements;
        std::string group;
        std::string displayName;
        bool visible = true;
        uint32_t usage = ffgl::kUsageStandard;
        std::vector<std::string> fileExtensions;
    };

    virtual ~CFFGLPluginManager() = default;

    int minInputs() const { return minInputs_; }
    int maxInputs() const { return maxInputs_; }
    bool supportsTopLeftTextureOrientation() const { return topLeftSupported_; }

    uint32_t paramCount() const { return static_cast<uint32_t>(params_.size()); }
    // Null for an unknown index.
    const ParamInfo* param(uint32_t index) const;
    static bool isTextType(uint32_t type) {
        return type == ffgl::kTypeText || type == ffgl::kTypeFile;
    }

    // Element values set by the host (code 37) are kept here; the kit's users may read them.
    bool setElementValue(uint32_t index, uint32_t element, float value);

    // Pending change events, merged per parameter, cleared as the host takes them (code 46).
    void raiseParamEvent(uint32_t index, uint64_t flags);
    uint32_t pendingEventCount() const;
    // Writes up to capacity events, clears what it wrote, returns how many it wrote.
    uint32_t takeParamEvents(ffgl::ParamEventStruct* out, uint32_t capacity);

protected:
    explicit CFFGLPluginManager(bool supportsTopLeftTextureOrientation)
        : topLeftSupported_(supportsTopLeftTextureOrientation) {}

    void setMinInputs(int n) { minInputs_ = n; }
    void setMaxInputs(int n) { maxInputs_ = n; }

    // Declarations fail (return false) when index is not the next free id.
    bool declareParam(uint32_t index, const char* name, uint32_t type, float defaultValue);
    bool declareOptionParam(uint32_t index, const char* name, uint32_t elementCount,
                            uint32_t defaultElement);
    bool declareTextParam(uint32_t index, const char* name, uint32_t type, const char* defaultText);
    bool setParamElementInfo(uint32_t index, uint32_t element, const char* name, float value);
    bool setParamRange(uint32_t index, float min, float max);
    bool setParamGroup(uint32_t index, const char* group);
    bool setParamVisibility(uint32_t index, bool visible);

private:
    ParamInfo* mutableParam(uint32_t index);

    std::vector<ParamInfo> params_;
    std::vector<uint64_t> events_;
    int minInputs_ = 1;
    int maxInputs_ = 1;
    bool topLeftSupported_ = false;
};
