/*
 * Holds the declared parameters and, beside them, one pending-event mask per parameter.
 * declareParam appends to both, so they keep the same length and an id is its position. The
 * setters find an entry by id and refuse unknown ids, while takeParamEvents hands merged masks to
 * the host and clears them.
 */
#include "ffgl_plugin_manager.h"

#include <algorithm>

const CFFGLPluginManager::ParamInfo* CFFGLPluginManager::param(uint32_t index) const {
    return index < params_.size() ? &params_[index] : nullptr;
}

CFFGLPluginManager::ParamInfo* CFFGLPluginManager::mutableParam(uint32_t index) {
    return index < params_.size() ? &params_[index] : nullptr;
}

bool CFFGLPluginManager::declareParam(uint32_t index, const char* name, uint32_t type,
                                      float defaultValue) {
    // Hosts address parameters by position, so ids must run 0..N-1 without gaps.
    if (index != params_.size() || !name) return false;
    ParamInfo info;
    info.name = name;
    info.type = type;
    info.defaultValue = defaultValue;
    params_.push_back(std::move(info));
    // Each parameter gets its event mask here, so raiseParamEvent can index events_ by the same
    // id.
    events_.push_back(0);
    return true;
}

bool CFFGLPluginManager::declareOptionParam(uint32_t index, const char* name, uint32_t elementCount,
                                            uint32_t defaultElement) {
    // The default is the element number as a float, so defaultElement 2 reports 2.0.
    if (!declareParam(index, name, ffgl::kTypeOption, static_cast<float>(defaultElement)))
        return false;
    ParamInfo& info = params_.back();
    // Element i starts with value i, so three elements hold 0, 1 and 2 until setParamElementInfo
    // changes them.
    info.elements.resize(elementCount);
    for (uint32_t i = 0; i < elementCount; ++i)
        info.elements[i].value = static_cast<float>(i);
    // Hosts that clamp every value to the reported range must still reach the last element.
    info.max = elementCount > 0 ? static_cast<float>(elementCount - 1) : 0.0f;
    return true;
}

bool CFFGLPluginManager::declareTextParam(uint32_t index, const char* name, uint32_t type,
                                          const char* defaultText) {
    // The type is checked first, so a non-text type leaves no entry behind and the id stays free.
    if (!isTextType(type) || !declareParam(index, name, type, 0.0f)) return false;
    params_.back().defaultText = defaultText ? defaultText : "";
    return true;
}

bool CFFGLPluginManager::setParamElementInfo(uint32_t index, uint32_t element, const char* name,
                                             float value) {
    ParamInfo* info = mutableParam(index);
    if (!info || element >= info->elements.size()) return false;
    info->elements[element].name = name ? name : "";
    info->elements[element].value = value;
    // The range is re-derived from all element values: values 0, 5 and 2 give min 0 and max 5,
    // replacing any earlier setParamRange.
    auto [lo, hi] =
        std::minmax_element(info->elements.begin(), info->elements.end(),
                            [](const Element& a, const Element& b) { return a.value < b.value; });
    info->min = lo->value;
    info->max = hi->value;
    return true;
}

bool CFFGLPluginManager::setParamRange(uint32_t index, float min, float max) {
    ParamInfo* info = mutableParam(index);
    if (!info) return false;
    info->min = min;
    info->max = max;
    return true;
}

bool CFFGLPluginManager::setParamGroup(uint32_t index, const char* group) {
    ParamInfo* info = mutableParam(index);
    if (!info) return false;
    info->group = group ? group : "";
    return true;
}

bool CFFGLPluginManager::setParamVisibility(uint32_t index, bool visible) {
    ParamInfo* info = mutableParam(index);
    if (!info) return false;
    // An event is raised only on a real change, so setting the same visibility twice queues
    // nothing.
    if (info->visible != visible) raiseParamEvent(index, ffgl::kEventVisibility);
    info->visible = visible;
    return true;
}

bool CFFGLPluginManager::setElementValue(uint32_t index, uint32_t element, float value) {
    ParamInfo* info = mutableParam(index);
    if (!info || element >= info->elements.size()) return false;
    info->elements[element].value = value;
    return true;
}

void CFFGLPluginManager::raiseParamEvent(uint32_t index, uint64_t flags) {
    // Flags are ORed in, so several raises before the host reads merge into one event. An unknown
    // index is ignored.
    if (index < events_.size()) events_[index] |= flags;
}

uint32_t CFFGLPluginManager::pendingEventCount() const {
    return static_cast<uint32_t>(
        std::count_if(events_.begin(), events_.end(), [](uint64_t f) { return f != 0; }));
}

uint32_t CFFGLPluginManager::takeParamEvents(ffgl::ParamEventStruct* out, uint32_t capacity) {
    uint32_t written = 0;
    // Scans in id order and stops at capacity. With three pending and capacity 2, the two lowest
    // ids are written and the third stays set.
    for (uint32_t i = 0; i < events_.size() && written < capacity; ++i) {
        if (!events_[i]) continue;
        out[written].ParameterNumber = i;
        out[written].eventFlags = events_[i];
        events_[i] = 0;
        ++written;
    }
    return written;
}
