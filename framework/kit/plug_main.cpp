// The module's two exports and the dispatch of every host call.
//
// Index: [RESULTS] how answers are packed, [PROTOTYPE] the description instance,
// [LIFECYCLE] initialisation, instantiation, connection and tear-down, [QUERIES] what the module
// and its parameters are, [INSTANCE] calls on one instance, [DISPATCH] plugMain, [EXPORTS].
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
#include <optional>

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

// [LIFECYCLE]
FFMixed initialise() {
    return prototypeInstance() ? number(kSuccess) : kFailResult;
}

FFMixed deinitialise() {
    prototype.reset();
    return number(kSuccess);
}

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
    if (!qx::loadGLEntryPoints() || !qx::contextVersionSupported()) return kFailResult;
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

FFMixed connect(CFFGLPlugin& plugin) {
    plugin.connect();
    plugin.setConnected(true);
    return number(kSuccess);
}

FFMixed disconnect(CFFGLPlugin& plugin) {
    plugin.disconnect();
    plugin.setConnected(false);
    return number(kSuccess);
}

// Calls that make, connect and release the module and its instances; nothing for other codes.
// Instantiation needs no instance and ignores one; the calls on an instance fail without one.
std::optional<FFMixed> lifecycle(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    switch (code) {
    case kInitialiseV2:
        return initialise();
    case kDeinitialise:
        return deinitialise();
    case kInstantiateGL:
        return instantiateGL(record<const FFGLViewportStruct>(input));
    case kDeinstantiateGL:
        return instance ? deinstantiateGL(instance) : kFailResult;
    case kConnect:
        return instance ? connect(*instance) : kFailResult;
    case kDisconnect:
        return instance ? disconnect(*instance) : kFailResult;
    default:
        return std::nullopt;
    }
}

// [QUERIES] A parameter query answers from the instance the host names where it may name one
// (elements, visibility, group and display name), otherwise from the prototype.
FFMixed info() {
    const qx::PluginInfo* info = qx::PluginInfo::registered();
    return info ? pointer(info->info()) : kFailResult;
}

FFMixed extendedInfo() {
    const qx::PluginInfo* info = qx::PluginInfo::registered();
    return info ? pointer(info->extendedInfo()) : kFailResult;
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

FFMixed shortName() {
    // "No short name" must be a null pointer: hosts read any other answer as a string.
    CFFGLPlugin* plugin = prototypeInstance();
    return pointer(plugin ? plugin->getShortName() : nullptr);
}

FFMixed thumbnail(GetThumbnailStruct* query) {
    if (query) query->width = query->height = 0;
    return kFailResult;
}

FFMixed parameterCount() {
    const CFFGLPluginManager* manager = prototypeInstance();
    return manager ? number(manager->paramCount()) : kFailResult;
}

FFMixed parameterName(uint32_t index) {
    const auto* p = describedParam(nullptr, index);
    return pointer(p ? p->name.c_str() : nullptr);
}

FFMixed parameterDefault(uint32_t index) {
    const auto* p = describedParam(nullptr, index);
    if (!p) return kFailResult;
    if (CFFGLPluginManager::isTextType(p->type)) return pointer(p->defaultText.c_str());
    return floatBits(p->defaultValue);
}

FFMixed parameterType(uint32_t index) {
    const auto* p = describedParam(nullptr, index);
    return p ? number(p->type) : kFailResult;
}

FFMixed parameterUsage(uint32_t index) {
    const auto* p = describedParam(nullptr, index);
    return p ? number(p->usage) : kFailResult;
}

FFMixed parameterRange(GetRangeStruct* query) {
    const auto* p = query ? describedParam(nullptr, query->parameterNumber) : nullptr;
    if (!p) return kFailResult;
    query->range = RangeStruct{p->min, p->max};
    return number(kSuccess);
}

FFMixed parameterVisibility(CFFGLPlugin* instance, uint32_t index) {
    const auto* p = describedParam(instance, index);
    return p ? number(p->visible ? kTrue : kFalse) : kFailResult;
}

uint32_t copyToHostBuffer(const GetStringStruct* query, const std::string& text) {
    if (!query || !query->stringBuffer.address || query->stringBuffer.maxToWrite == 0) return kFail;
    // The host's buffer gets no terminating NUL: it supplies a zeroed buffer one byte larger.
    size_t count = std::min<size_t>(text.size(), query->stringBuffer.maxToWrite);
    std::memcpy(query->stringBuffer.address, text.data(), count);
    return kSuccess;
}

// The group or the display name, by the member that holds it.
FFMixed parameterText(CFFGLPlugin* instance, const GetStringStruct* query,
                      std::string CFFGLPluginManager::ParamInfo::*text) {
    const auto* p = query ? describedParam(instance, query->parameterNumber) : nullptr;
    return number(p ? copyToHostBuffer(query, p->*text) : kFail);
}

FFMixed elementCount(CFFGLPlugin* instance, uint32_t index) {
    const auto* p = describedParam(instance, index);
    if (!p) return kFailResult;
    if (p->type == kTypeOption) return number(static_cast<uint32_t>(p->elements.size()));
    return number(p->type == kTypeBoolean ? 0 : 1);
}

// The element a query names, or null when the parameter or the element is unknown.
const CFFGLPluginManager::Element* queriedElement(CFFGLPlugin* instance,
                                                  const ParamElementQueryStruct* query) {
    const auto* p = query ? describedParam(instance, query->ParameterNumber) : nullptr;
    const bool known = p && query->ElementNumber < p->elements.size();
    return known ? &p->elements[query->ElementNumber] : nullptr;
}

FFMixed elementName(CFFGLPlugin* instance, const ParamElementQueryStruct* query) {
    const auto* element = queriedElement(instance, query);
    return pointer(element ? element->name.c_str() : nullptr);
}

FFMixed elementValue(CFFGLPlugin* instance, const ParamElementQueryStruct* query) {
    const auto* element = queriedElement(instance, query);
    return element ? floatBits(element->value) : kFailResult;
}

FFMixed fileExtensionCount(uint32_t index) {
    const auto* p = describedParam(nullptr, index);
    return number(p ? static_cast<uint32_t>(p->fileExtensions.size()) : 0);
}

FFMixed fileExtension(const ParamElementQueryStruct* query) {
    const auto* p = query ? describedParam(nullptr, query->ParameterNumber) : nullptr;
    const bool known = p && query->ElementNumber < p->fileExtensions.size();
    return pointer(known ? p->fileExtensions[query->ElementNumber].c_str() : nullptr);
}

// Calls that describe the module or its parameters; the instance is optional. Nothing for
// other codes.
std::optional<FFMixed> query(uint32_t code, FFMixed input, CFFGLPlugin* instance) {
    const uint32_t index = input.UIntValue;
    switch (code) {
    case kGetInfo:
        return info();
    case kGetExtendedInfo:
        return extendedInfo();
    case kGetPluginCaps:
        return capability(index);
    case kGetPluginShortName:
        return shortName();
    case kGetThumbnail:
        return thumbnail(record<GetThumbnailStruct>(input));
    case kGetNumParameters:
        return parameterCount();
    case kGetParameterName:
        return parameterName(index);
    case kGetParameterDefault:
        return parameterDefault(index);
    case kGetParameterType:
        return parameterType(index);
    case kGetParameterUsage:
        return parameterUsage(index);
    case kGetRange:
        return parameterRange(record<GetRangeStruct>(input));
    case kGetParameterVisibility:
        return parameterVisibility(instance, index);
    case kGetParameterGroup:
        return parameterText(instance, record<const GetStringStruct>(input),
                             &CFFGLPluginManager::ParamInfo::group);
    case kGetParameterDisplayName:
        return parameterText(instance, record<const GetStringStruct>(input),
                             &CFFGLPluginManager::ParamInfo::displayName);
    case kGetNumParameterElements:
        return elementCount(instance, index);
    case kGetParameterElementName:
        return elementName(instance, record<const ParamElementQueryStruct>(input));
    case kGetParameterElementValue:
        return elementValue(instance, record<const ParamElementQueryStruct>(input));
    case kGetNumFileParameterExtensions:
        return fileExtensionCount(index);
    case kGetFileParameterExtension:
        return fileExtension(record<const ParamElementQueryStruct>(input));
    case kGetNumElementSeparators:
        return number(0);
    case kGetSeparatorElementIndex:
        return kFailResult;
    default:
        return std::nullopt;
    }
}

// [INSTANCE]
FFMixed parameterDisplay(CFFGLPlugin& plugin, uint32_t index) {
    const char* text = plugin.getParameterDisplay(index);
    return text ? pointer(text) : kFailResult;
}

FFMixed setParameter(CFFGLPlugin& plugin, const SetParameterStruct* set) {
    if (!set) return kFailResult;
    const auto* p = plugin.param(set->ParameterNumber);
    if (!p) return kFailResult;
    if (CFFGLPluginManager::isTextType(p->type))
        return number(plugin.setTextParameter(
            set->ParameterNumber, static_cast<const char*>(set->NewParameterValue.PointerValue)));
    return number(plugin.setFloatParameter(set->ParameterNumber,
                                           floatFromBits(set->NewParameterValue.UIntValue)));
}

FFMixed parameter(CFFGLPlugin& plugin, uint32_t index) {
    // An unknown index takes the numeric getter, whose neutral answer is 0.
    const auto* p = plugin.param(index);
    if (p && CFFGLPluginManager::isTextType(p->type))
        return pointer(plugin.getTextParameter(index));
    return floatBits(plugin.getFloatParameter(index));
}

FFMixed setElementValue(CFFGLPlugin& plugin, const SetParameterElementValueStruct* set) {
    if (!set) return kFailResult;
    return number(plugin.setElementValue(set->ParameterNumber, set->ElementNumber,
                                         floatFromBits(set->NewParameterValue.UIntValue))
                      ? kSuccess
                      : kFail);
}

FFMixed parameterEvents(CFFGLPlugin& plugin, GetParamEventsStruct* query) {
    if (!query) return kFailResult;
    if (!query->events)
        query->numEvents = plugin.pendingEventCount();
    else
        query->numEvents = plugin.takeParamEvents(query->events, query->numEvents);
    return number(kSuccess);
}

FFMixed processOpenGL(CFFGLPlugin& plugin, const ProcessOpenGLStruct* process) {
    if (!process) return kFailResult;
    if (!plugin.connected()) connect(plugin);
    return number(plugin.processOpenGL(process));
}

FFMixed resize(CFFGLPlugin& plugin, const FFGLViewportStruct* viewport) {
    if (!viewport) return kFailResult;
    plugin.resize(viewport);
    return number(kSuccess);
}

FFMixed setTime(CFFGLPlugin& plugin, const double* seconds) {
    if (!seconds) return kFailResult;
    plugin.setTime(*seconds);
    return number(kSuccess);
}

FFMixed setBeatInfo(CFFGLPlugin& plugin, const SetBeatinfoStruct* beat) {
    if (!beat) return kFailResult;
    plugin.setBeatInfo(beat->bpm, beat->barPhase);
    return number(kSuccess);
}

FFMixed setHostInfo(CFFGLPlugin& plugin, const SetHostinfoStruct* host) {
    if (!host) return kFailResult;
    plugin.setHostInfo(host->name, host->version);
    return number(kSuccess);
}

FFMixed setSampleRate(CFFGLPlugin& plugin, uint32_t rate) {
    plugin.setSampleRate(rate);
    return number(kSuccess);
}

// Calls on one live instance; the fail code for any other code.
FFMixed onInstance(uint32_t code, FFMixed input, CFFGLPlugin& plugin) {
    const uint32_t index = input.UIntValue;
    switch (code) {
    case kGetParameterDisplay:
        return parameterDisplay(plugin, index);
    case kSetParameter:
        return setParameter(plugin, record<const SetParameterStruct>(input));
    case kGetParameter:
        return parameter(plugin, index);
    case kSetParameterElementValue:
        return setElementValue(plugin, record<const SetParameterElementValueStruct>(input));
    case kGetParameterEvents:
        return parameterEvents(plugin, record<GetParamEventsStruct>(input));
    case kGetInputStatus:
        return number(plugin.getInputStatus(index));
    case kProcessOpenGL:
        return processOpenGL(plugin, record<const ProcessOpenGLStruct>(input));
    case kResize:
        return resize(plugin, record<const FFGLViewportStruct>(input));
    case kSetTime:
        return setTime(plugin, record<const double>(input));
    case kSetBeatInfo:
        return setBeatInfo(plugin, record<const SetBeatinfoStruct>(input));
    case kSetHostInfo:
        return setHostInfo(plugin, record<const SetHostinfoStruct>(input));
    case kSetSampleRate:
        return setSampleRate(plugin, index);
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
        if (const auto result = lifecycle(functionCode, inputValue, plugin)) return *result;
        if (const auto result = query(functionCode, inputValue, plugin)) return *result;
        if (!plugin) return kFailResult;
        return onInstance(functionCode, inputValue, *plugin);
    } catch (...) {
        // Nothing may unwind into the host.
        return kFailResult;
    }
}

// [EXPORTS]
QX_EXPORT void FFGL_CALL SetLogCallback(LogCallback callback) {
    qx::setLogCallback(callback);
}
