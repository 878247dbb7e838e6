// The module's two exports and the dispatch of every host call.
//
// Index: [RESULTS] how answers are packed, [PROTOTYPE] the description instance,
// [LIFECYCLE] instantiation and tear-down, [DISPATCH] plugMain, [EXPORTS].
//
// Hosts differ in what they send (description queries before initialise, initialise twice or
// with an instance, de-initialise while instances live, null record pointers), so every branch
// checks its inputs and answers the fail code rather than trusting the host.
#include "ffgl_abi.h"
#include "ffgl_plugin.h"
#include "gl/gl_loader.h"
#include "gl/gl_state.h"
#include "instance_registry.h"
#include "log.h"
#include "plugin_info.h"

#include <algorithm>
#include <cstring>
#include <memory>

#if defined(_WIN32)
#define QX_EXPORT extern "C" __declspec(dllexport)
#else
#define QX_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using namespace ffgl;

namespace {

// [RESULTS] Hosts read the low 32 bits for numbers and all 8 bytes for pointers, so the whole
// value is zeroed before either is written.
FFMixed number(uint32_t value) {
    FFMixed result;
    result.PointerValue = nullptr;
    result.UIntValue = value;
    return result;
}

FFMixed floatBits(float value) {
    return number(bitsFromFloat(value));
}

FFMixed pointer(const void* p) {
    FFMixed result;
    result.PointerValue = const_cast<void*>(p);
    return result;
}

const FFMixed kFailResult = number(kFail);

template <typename Record>
Record* record(FFMixed input) {
    return static_cast<Record*>(input.PointerValue);
}

// [PROTOTYPE] The instance whose parameter table answers the description queries. It is made on
// demand, so a host that never sends initialise still gets answers, and it never gets GL.
// Process-wide: hosts send description queries from one thread at a time.
std::unique_ptr<CFFGLPlugin> prototype;

CFFGLPlugin* createInstance() {
    const qx::PluginInfo* info = qx::PluginInfo::registered();
    return info && info->factory() ? info->factory()() : nullptr;
}

CFFGLPlugin* prototypeInstance() {
    if (!prototype) prototype.reset(createInstance());
    return prototype.get();
}

// Answers a description query from the given instance's table when the host names one,
// otherwise from the prototype.
const CFFGLPluginManager* describer(CFFGLPlugin* instance) {
    if (instance) return instance;
    return prototypeInstance();
}

const CFFGLPluginManager::ParamInfo* describedParam(CFFGLPlugin* instance, uint32_t index) {
    const CFFGLPluginManager* manager = describer(instance);
    return manager ? manager->param(index) : nullptr;
}

uint32_t copyToHostBuffer(const GetStringStruct* query, const std::string& text) {
    if (!query || !query->stringBuffer.address || query->stringBuffer.maxToWrite == 0) return kFail;
    // The host's buffer gets no terminating NUL: it supplies a zeroed buffer one byte larger.
    size_t count = std::min<size_t>(text.size(), query->stringBuffer.maxToWrite);
    std::memcpy(query->stringBuffer.address, text.data(), count);
    return kSuccess;
}

// [LIFECYCLE]
bool applyDefaults(CFFGLPlugin& plugin) {
    for (uint32_t i = 0; i < plugin.paramCount(); ++i) {
        const CFFGLPluginManager::ParamInfo* info = plugin.param(i);
        uint32_t result = CFFGLPluginManager::isTextType(info->type)
                              ? plugin.setTextParameter(i, info->defaultText.c_str())
                              : plugin.setFloatParameter(i, info->defaultValue);
        if (result != kSuccess) return false;
    }
    return true;
}

// The host's framebuffer bindings and viewport are read at entry and put back at exit: the
// instance's GL set-up and release bind framebuffers and viewports of their own.
FFMixed instantiateGL(const FFGLViewportStruct* viewport) {
    if (!viewport) return kFailResult;
    std::unique_ptr<CFFGLPlugin> plugin(createInstance());
    if (!plugin || !applyDefaults(*plugin)) return kFailResult;
    if (!qx::loadGLEntryPoints()) return kFailResult;
    const qx::HostTarget host = qx::readHostTarget();
    const bool made = plugin->initGL(viewport) == kSuccess;
    const bool registered = made && qx::InstanceRegistry::instance().add(plugin.get());
    if (!registered) plugin->deInitGL();
    qx::restoreHostTarget(host);
    return registered ? pointer(plugin.release()) : kFailResult;
}

FFMixed deinstantiateGL(CFFGLPlugin* plugin) {
    qx::InstanceRegistry::instance().remove(plugin);
    const qx::HostTarget host = qx::readHostTarget();
    if (plugin->connected()) {
        plugin->disconnect();
        plugin->setConnected(false);
    }
    plugin->deInitGL();
    delete plugin;
    qx::restoreHostTarget(host);
    return number(kSuccess);
}

FFMixed capability(uint32_t code) {
    const CFFGLPluginManager* manager = prototypeInstance();
    if (!manager) return kFailResult;
    switch (code) {
    case kCapSetTime:
        return number(kTrue);
    case kCapMinimumInputFrames:
        return number(static_cast<uint32_t>(manager->minInputs()));
    case kCapMaximumInputFrames:
        return number(static_cast<uint32_t>(manager->maxInputs()));
    case kCapTopLeftTextureOrientation:
        return number(manager->supportsTopLeftTextureOrientation() ? kTrue : kFalse);
    default:
        return number(kFalse);
    }
}

// Calls that describe the module or its parameters; the instance is optional.
bool describe(uint32_t code, FFMixed input, CFFGLPlugin* instance, FFMixed& result) {
    const uint32_t index = input.UIntValue;
    switch (code) {
    case kGetInfo: {
        const qx::PluginInfo* info = qx::PluginInfo::registered();
        result = info ? pointer(info->info()) : kFailResult;
        return true;
    }
    case kGetExtendedInfo: {
        const qx::PluginInfo* info = qx::PluginInfo::registered();
        result = info ? pointer(info->extendedInfo()) : kFailResult;
        return true;
    }
    case kInitialiseV2:
        result = prototypeInstance() ? number(kSuccess) : kFailResult;
        return true;
    case kDeinitialise:
        prototype.reset();
        result = number(kSuccess);
        return true;
    case kGetPluginCaps:
        result = capability(index);
        return true;
    case kGetNumParameters: {
        const CFFGLPluginManager* manager = prototypeInstance();
        result = manager ? number(manager->paramCount()) : kFailResult;
        return true;
    }
    case kGetParameterName: {
        const auto* p = describedParam(nullptr, index);
        result = pointer(p ? p->name.c_str() : nullptr);
        return true;
    }
    case kGetParameterDefault: {
        const auto* p = describedParam(nullptr, index);
        if (!p)
            result = kFailResult;
        else if (CFFGLPluginManager::isTextType(p->type))
            result = pointer(p->defaultText.c_str());
        else
            result = floatBits(p->defaultValue);
        return true;
    }
    case kGetParameterType: {
        const auto* p = describedParam(nullptr, index);
        result = p ? number(p->type) : kFailResult;
        return true;
    }
    case kGetParameterUsage: {
        const auto* p = describedParam(nullptr, index);
        result = p ? number(p->usage) : kFailResult;
        return true;
    }
    case kGetNumParameterElements: {
        const auto* p = describedParam(instance, index);
        if (!p)
            result = kFailResult;
        else if (p->type == kTypeOption)
            result = number(static_cast<uint32_t>(p->elements.size()));
        else
            result = number(p->type == kTypeBoolean ? 0 : 1);
        return true;
    }
    case kGetParameterElementName:
    case kGetParameterElementValue: {
        const auto* query = record<const ParamElementQueryStruct>(input);
        const auto* p = query ? describedParam(instance, query->ParameterNumber) : nullptr;
        const bool known = p && query->ElementNumber < p->elements.size();
        if (code == kGetParameterElementName)
            result = pointer(known ? p->elements[query->ElementNumber].name.c_str() : nullptr);
        else
            result = known ? floatBits(p->elements[query->ElementNumber].value) : kFailResult;
        return true;
    }
    case kGetRange: {
        auto* query = record<GetRangeStruct>(input);
        const auto* p = query ? describedParam(nullptr, query->parameterNumber) : nullptr;
        if (p) query->range = RangeStruct{p->min, p->max};
        result = p ? number(kSuccess) : kFailResult;
        return true;
    }
    case kGetParameterVisibility: {
        const auto* p = describedParam(instance, index);
        result = p ? number(p->visible ? kTrue : kFalse) : kFailResult;
        return true;
    }
    case kGetParameterGroup:
    case kGetParameterDisplayName: {
        const auto* query = record<const GetStringStruct>(input);
        const auto* p = query ? describedParam(instance, query->parameterNumber) : nullptr;
        result = number(
            p ? copyToHostBuffer(query, code == kGetParameterGroup ? p->group : p->displayName)
              : kFail);
        return true;
    }
    case kGetNumFileParameterExtensions: {
        const auto* p = describedParam(nullptr, index);
        result = number(p ? static_cast<uint32_t>(p->fileExtensions.size()) : 0);
        return true;
    }
    case kGetFileParameterExtension: {
        const auto* query = record<const ParamElementQueryStruct>(input);
        const auto* p = query ? describedParam(nullptr, query->ParameterNumber) : nullptr;
        const bool known = p && query->ElementNumber < p->fileExtensions.size();
        result = pointer(known ? p->fileExtensions[query->ElementNumber].c_str() : nullptr);
        return true;
    }
    case kGetNumElementSeparators:
        result = number(0);
        return true;
    case kGetSeparatorElementIndex:
        result = kFailResult;
        return true;
    case kGetPluginShortName: {
        // "No short name" must be a null pointer: hosts read any other answer as a string.
        CFFGLPlugin* plugin = prototypeInstance();
        result = pointer(plugin ? plugin->getShortName() : nullptr);
        return true;
    }
    case kGetThumbnail: {
        if (auto* query = record<GetThumbnailStruct>(input)) query->width = query->height = 0;
        result = kFailResult;
        return true;
    }
    case kInstantiateGL:
        result = instantiateGL(record<const FFGLViewportStruct>(input));
        return true;
    default:
        return false;
    }
}

// Calls on one instance; a missing instance fails before any of these runs.
FFMixed perInstance(uint32_t code, FFMixed input, CFFGLPlugin* plugin) {
    const uint32_t index = input.UIntValue;
    switch (code) {
    case kGetParameterDisplay: {
        const char* text = plugin->getParameterDisplay(index);
        return text ? pointer(text) : kFailResult;
    }
    case kSetParameter: {
        const auto* set = record<const SetParameterStruct>(input);
        if (!set) return kFailResult;
        const auto* p = plugin->param(set->ParameterNumber);
        if (!p) return kFailResult;
        if (CFFGLPluginManager::isTextType(p->type))
            return number(plugin->setTextParameter(
                set->ParameterNumber,
                static_cast<const char*>(set->NewParameterValue.PointerValue)));
        return number(plugin->setFloatParameter(set->ParameterNumber,
                                                floatFromBits(set->NewParameterValue.UIntValue)));
    }
    case kGetParameter: {
        // An unknown index takes the numeric getter, whose neutral answer is 0.
        const auto* p = plugin->param(index);
        if (p && CFFGLPluginManager::isTextType(p->type))
            return pointer(plugin->getTextParameter(index));
        return floatBits(plugin->getFloatParameter(index));
    }
    case kGetInputStatus:
        return number(plugin->getInputStatus(index));
    case kProcessOpenGL: {
        const auto* process = record<const ProcessOpenGLStruct>(input);
        if (!process) return kFailResult;
        if (!plugin->connected()) {
            plugin->connect();
            plugin->setConnected(true);
        }
        return number(plugin->processOpenGL(process));
    }
    case kDeinstantiateGL:
        return deinstantiateGL(plugin);
    case kSetTime: {
        const auto* seconds = record<const double>(input);
        if (!seconds) return kFailResult;
        plugin->setTime(*seconds);
        return number(kSuccess);
    }
    case kConnect:
        plugin->connect();
        plugin->setConnected(true);
        return number(kSuccess);
    case kDisconnect:
        plugin->disconnect();
        plugin->setConnected(false);
        return number(kSuccess);
    case kResize: {
        const auto* viewport = record<const FFGLViewportStruct>(input);
        if (!viewport) return kFailResult;
        plugin->resize(viewport);
        return number(kSuccess);
    }
    case kSetParameterElementValue: {
        const auto* set = record<const SetParameterElementValueStruct>(input);
        if (!set) return kFailResult;
        return number(plugin->setElementValue(set->ParameterNumber, set->ElementNumber,
                                              floatFromBits(set->NewParameterValue.UIntValue))
                          ? kSuccess
                          : kFail);
    }
    case kSetBeatInfo: {
        const auto* beat = record<const SetBeatinfoStruct>(input);
        if (!beat) return kFailResult;
        plugin->setBeatInfo(beat->bpm, beat->barPhase);
        return number(kSuccess);
    }
    case kSetHostInfo: {
        const auto* host = record<const SetHostinfoStruct>(input);
        if (!host) return kFailResult;
        plugin->setHostInfo(host->name, host->version);
        return number(kSuccess);
    }
    case kSetSampleRate:
        plugin->setSampleRate(index);
        return number(kSuccess);
    case kGetParameterEvents: {
        auto* query = record<GetParamEventsStruct>(input);
        if (!query) return kFailResult;
        if (!query->events)
            query->numEvents = plugin->pendingEventCount();
        else
            query->numEvents = plugin->takeParamEvents(query->events, query->numEvents);
        return number(kSuccess);
    }
    case kEnablePluginCap:
        // The only switchable capability, top-left texture orientation, is not supported.
        return kFailResult;
    default:
        return kFailResult;
    }
}

} // namespace

// [DISPATCH]
QX_EXPORT FFMixed FFGL_CALL plugMain(uint32_t functionCode, FFMixed inputValue, void* instanceID) {
    try {
        // A handle is looked up before it is used as an instance: one the host sends after
        // de-instantiation, or never got, is refused whatever the call.
        CFFGLPlugin* plugin = nullptr;
        if (instanceID) {
            plugin = qx::InstanceRegistry::instance().find(instanceID);
            if (!plugin) return kFailResult;
        }
        FFMixed result;
        if (describe(functionCode, inputValue, plugin, result)) return result;
        if (!plugin) return kFailResult;
        return perInstance(functionCode, inputValue, plugin);
    } catch (...) {
        // Nothing may unwind into the host.
        return kFailResult;
    }
}

// [EXPORTS]
QX_EXPORT void FFGL_CALL SetLogCallback(LogCallback callback) {
    qx::setLogCallback(callback);
}
