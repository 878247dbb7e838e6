/*
 * Loads a module library, drives its plugMain entry point, and reads the module's identity and
 * parameter table into plain structures. load finds the entry points, and every later query goes
 * through call, which brackets plugMain with a state-contract check. callNumber and callPointer
 * build the 64-bit input for call. For each index, the per-parameter readers run as one
 * short-circuit chain, and readParameters keeps the finished table for paramIndex. The destructor
 * undoes initialise before it closes the library.
 */
#include "module.h"

#include "log_forwarding.h"
#include "shared_library.h"
#include "state_contract.h"

#include <cstring>

namespace qxhost {
namespace {

// Filled into the upper half of numeric inputs: hosts write only the low 32 bits and leave
// whatever was there, so a module must never read more.
constexpr uint64_t kUpperGarbage = 0xA5A5A5A5ull << 32;

// Capacity offered to the group query; the module writes no NUL, so the buffer has one byte
// more than that and starts zeroed.
constexpr uint32_t kGroupCapacity = 255;

// Reads at most size bytes. A 4-byte id field "ABCD" with no NUL still gives all four characters
// and nothing past the field, and "AB\0\0" gives "AB".
std::string fixedText(const char* bytes, size_t size) {
    size_t length = 0;
    while (length < size && bytes[length] != '\0')
        ++length;
    return std::string(bytes, length);
}

bool failWith(std::string* error, std::string text) {
    if (error) *error = std::move(text);
    return false;
}

// The description queries of one parameter, p.index, in the order readParameter sends them. Each
// fills its part of p, or names the parameter and the failed query in error and returns false.
bool failed(const ParamInfo& p, std::string* error, const char* what, uint32_t code) {
    // A range query that fails for parameter 3 gives "parameter 3: range (code 41) failed".
    return failWith(error, "parameter " + std::to_string(p.index) + ": " + what + " (code " +
                               std::to_string(code) + ") failed");
}

bool readName(const Module& module, ParamInfo& p, std::string* error) {
    // The answer is a pointer. A null or fail-coded one stops the chain; otherwise the text is
    // copied into p.name up to its NUL.
    const ffgl::FFMixed name = module.call(ffgl::kGetParameterName, numberInput(p.index), nullptr);
    if (isFailPointer(name)) return failed(p, error, "name", ffgl::kGetParameterName);
    p.name = static_cast<const char*>(name.PointerValue);
    return true;
}

bool readType(const Module& module, ParamInfo& p, std::string* error) {
    p.type = module.callNumber(ffgl::kGetParameterType, p.index);
    if (p.type == ffgl::kFail) return failed(p, error, "type", ffgl::kGetParameterType);
    return true;
}

bool readDefault(const Module& module, ParamInfo& p, std::string* error) {
    // Relies on p.type from readType: text and file parameters answer with a pointer, and numeric
    // ones with float bits in the low 32 bits.
    if (p.isText()) {
        const ffgl::FFMixed answer =
            module.call(ffgl::kGetParameterDefault, numberInput(p.index), nullptr);
        if (isFailPointer(answer))
            return failed(p, error, "default text", ffgl::kGetParameterDefault);
        p.defaultText = static_cast<const char*>(answer.PointerValue);
        return true;
    }
    const uint32_t bits = module.callNumber(ffgl::kGetParameterDefault, p.index);
    if (bits == ffgl::kFail) return failed(p, error, "default", ffgl::kGetParameterDefault);
    p.defaultValue = ffgl::floatFromBits(bits);
    return true;
}

// Only standard and integer parameters are asked for a range.
bool readRange(const Module& module, ParamInfo& p, std::string* error) {
    if (p.type != ffgl::kTypeStandard && p.type != ffgl::kTypeInteger) return true;
    // Zeroed so that fields the module leaves alone read as 0. The module writes the bounds into
    // range.range and answers with a status.
    ffgl::GetRangeStruct range{};
    range.parameterNumber = p.index;
    if (module.callPointer(ffgl::kGetRange, &range).UIntValue != ffgl::kSuccess)
        return failed(p, error, "range", ffgl::kGetRange);
    p.hasRange = true;
    p.minimum = range.range.min;
    p.maximum = range.range.max;
    return true;
}

bool readVisibility(const Module& module, ParamInfo& p, std::string* error) {
    const uint32_t visible = module.callNumber(ffgl::kGetParameterVisibility, p.index);
    if (visible == ffgl::kFail)
        return failed(p, error, "visibility", ffgl::kGetParameterVisibility);
    p.visible = visible != 0;
    return true;
}

bool readGroup(const Module& module, ParamInfo& p, std::string* error) {
    // 256 zeroed bytes with only 255 offered. Even a module that fills all 255 leaves the last
    // byte NUL, so the copy into p.group stops inside the buffer.
    std::vector<char> group(kGroupCapacity + 1, '\0');
    ffgl::GetStringStruct query{};
    query.parameterNumber = p.index;
    query.stringBuffer.address = group.data();
    query.stringBuffer.maxToWrite = kGroupCapacity;
    if (module.callPointer(ffgl::kGetParameterGroup, &query).UIntValue != ffgl::kSuccess)
        return failed(p, error, "group", ffgl::kGetParameterGroup);
    p.group = group.data();
    return true;
}

// Only options have elements; the count answers 1 for plain parameters too.
bool readElements(const Module& module, ParamInfo& p, std::string* error) {
    if (p.type != ffgl::kTypeOption) return true;
    const uint32_t elements = module.callNumber(ffgl::kGetNumParameterElements, p.index);
    if (elements == ffgl::kFail)
        return failed(p, error, "element count", ffgl::kGetNumParameterElements);
    // Each label and value is queried before either is appended, so labels and elementValues
    // always stay the same length.
    for (uint32_t e = 0; e < elements; ++e) {
        const ffgl::ParamElementQueryStruct query{p.index, e};
        const ffgl::FFMixed label = module.callPointer(ffgl::kGetParameterElementName, &query);
        if (isFailPointer(label))
            return failed(p, error, "element label", ffgl::kGetParameterElementName);
        const uint32_t value =
            module.callPointer(ffgl::kGetParameterElementValue, &query).UIntValue;
        if (value == ffgl::kFail)
            return failed(p, error, "element value", ffgl::kGetParameterElementValue);
        p.labels.emplace_back(static_cast<const char*>(label.PointerValue));
        p.elementValues.push_back(ffgl::floatFromBits(value));
    }
    return true;
}

// The type comes first: it decides whether the default is a number or a text pointer.
bool readParameter(const Module& module, ParamInfo& p, std::string* error) {
    // The chain stops at the first failing step. error then holds that step's message, and p is
    // left partly filled.
    return readName(module, p, error) && readType(module, p, error) &&
           readDefault(module, p, error) && readRange(module, p, error) &&
           readVisibility(module, p, error) && readGroup(module, p, error) &&
           readElements(module, p, error);
}

} // namespace

bool isFailPointer(ffgl::FFMixed result) {
    return result.PointerValue == nullptr || result.UIntValue == ffgl::kFail;
}

// The common types use named ffgl constants, while codes 2 to 6 and 200 to 203 are matched as bare
// numbers. Anything else falls to the default, e.g. 99 gives "type 99".
std::string paramTypeName(uint32_t type) {
    switch (type) {
    case ffgl::kTypeBoolean:
        return "boolean";
    case ffgl::kTypeEvent:
        return "event";
    case 2:
        return "red";
    case 3:
        return "green";
    case 4:
        return "blue";
    case 5:
        return "xpos";
    case 6:
        return "ypos";
    case ffgl::kTypeStandard:
        return "standard";
    case ffgl::kTypeOption:
        return "option";
    case ffgl::kTypeBuffer:
        return "buffer";
    case ffgl::kTypeInteger:
        return "integer";
    case ffgl::kTypeFile:
        return "file";
    case ffgl::kTypeText:
        return "text";
    case 200:
        return "hue";
    case 201:
        return "saturation";
    case 202:
        return "brightness";
    case 203:
        return "alpha";
    default:
        return "type " + std::to_string(type);
    }
}

std::string pluginTypeName(uint32_t type) {
    switch (type) {
    case ffgl::kEffect:
        return "effect";
    case ffgl::kSource:
        return "source";
    case ffgl::kMixer:
        return "mixer";
    default:
        return "type " + std::to_string(type);
    }
}

// When plugMain is missing, the library is closed again, so a failed load leaves nothing open. The
// log callback is registered before the Module is returned. If SetLogCallback is absent,
// setLogCallback returns false and the result is ignored.
std::unique_ptr<Module> Module::load(const std::string& path, std::string* error) {
    void* handle = openLibrary(path, error);
    if (handle == nullptr) return nullptr;
    auto plugMain = reinterpret_cast<ffgl::PlugMainFunc>(findSymbol(handle, "plugMain"));
    if (plugMain == nullptr) {
        closeLibrary(handle);
        if (error) *error = path + " exports no plugMain";
        return nullptr;
    }
    std::unique_ptr<Module> module(new Module());
    module->path_ = path;
    module->handle_ = handle;
    module->plugMain_ = plugMain;
    module->setLogCallback_ =
        reinterpret_cast<ffgl::SetLogCallbackFunc>(findSymbol(handle, "SetLogCallback"));
    module->setLogCallback(&qxhostForwardLog);
    return module;
}

// De-initialise must come first, while plugMain is still mapped. Closing the library first would
// leave plugMain pointing into unloaded code.
Module::~Module() {
    if (initialised_) deinitialise();
    if (handle_ != nullptr) closeLibrary(handle_);
}

ffgl::FFMixed Module::call(uint32_t code, ffgl::FFMixed input, void* instance) const {
    // The check object is built before plugMain runs and destroyed after it returns, so it
    // brackets every call.
    const StateContractCheck check(code);
    return plugMain_(code, input, instance);
}

ffgl::FFMixed numberInput(uint32_t value) {
    ffgl::FFMixed input;
    // For value 5, bits 0 to 31 hold 5 and bits 32 to 63 hold the filler. The static_assert ties
    // the copy to FFMixed being exactly 64 bits.
    const uint64_t bits = kUpperGarbage | value;
    static_assert(sizeof input == sizeof bits);
    std::memcpy(&input, &bits, sizeof input);
    return input;
}

uint32_t Module::callNumber(uint32_t code, uint32_t value, void* instance) const {
    return call(code, numberInput(value), instance).UIntValue;
}

ffgl::FFMixed Module::callPointer(uint32_t code, const void* pointer, void* instance) const {
    ffgl::FFMixed input;
    // FFMixed holds a non-const pointer, so the const is cast away. The range and group queries
    // rely on the module writing through it.
    input.PointerValue = const_cast<void*>(pointer);
    return call(code, input, instance);
}

bool Module::setLogCallback(ffgl::LogCallback callback) const {
    if (setLogCallback_ == nullptr) return false;
    setLogCallback_(callback);
    return true;
}

bool Module::readIdentity(PluginIdentity* identity, std::string* error) const {
    const ffgl::FFMixed info = callPointer(ffgl::kGetInfo, nullptr);
    if (isFailPointer(info)) {
        if (error) *error = "information query (code 0) failed";
        return false;
    }
    const ffgl::FFMixed extended = callPointer(ffgl::kGetExtendedInfo, nullptr);
    if (isFailPointer(extended)) {
        if (error) *error = "extended information query (code 13) failed";
        return false;
    }
    const auto* record = static_cast<const ffgl::PluginInfoStruct*>(info.PointerValue);
    const auto* more = static_cast<const ffgl::PluginExtendedInfoStruct*>(extended.PointerValue);
    PluginIdentity out;
    out.apiMajor = record->APIMajorVersion;
    out.apiMinor = record->APIMinorVersion;
    out.uniqueId = fixedText(record->PluginUniqueID, sizeof record->PluginUniqueID);
    out.name = fixedText(record->PluginName, sizeof record->PluginName);
    out.type = record->PluginType;
    out.pluginMajor = more->PluginMajorVersion;
    out.pluginMinor = more->PluginMinorVersion;
    // Description and About may be null in the record; they become empty strings.
    out.description = more->Description ? more->Description : "";
    out.about = more->About ? more->About : "";
    out.extendedDataSize = more->FreeFrameExtendedDataSize;
    *identity = std::move(out);
    return true;
}

bool Module::initialise(std::string* error) {
    // initialised_ is set only on success, so the destructor sends code 2 only to a module that
    // initialised.
    if (callNumber(ffgl::kInitialiseV2, 0) == ffgl::kFail) {
        if (error) *error = "initialise (code 34) failed";
        return false;
    }
    initialised_ = true;
    return true;
}

uint32_t Module::deinitialise() {
    // Cleared before the call, whatever the answer, so the destructor never sends code 2 again
    // after an explicit deinitialise.
    initialised_ = false;
    return callNumber(ffgl::kDeinitialise, 0);
}

uint32_t Module::capability(uint32_t capabilityCode) const {
    return callNumber(ffgl::kGetPluginCaps, capabilityCode);
}

bool Module::readParameters(std::vector<ParamInfo>* params, std::string* error) {
    // The table is built locally, so on any failure both params_ and *params keep their old
    // contents. On success params_ gets a copy and the caller gets the original.
    const uint32_t count = callNumber(ffgl::kGetNumParameters, 0);
    if (count == ffgl::kFail) return failWith(error, "parameter count (code 4) failed");
    std::vector<ParamInfo> table;
    table.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        ParamInfo p;
        p.index = i;
        if (!readParameter(*this, p, error)) return false;
        table.push_back(std::move(p));
    }
    params_ = table;
    *params = std::move(table);
    return true;
}

// Linear search in table order, so with duplicate names the lowest index wins. Before a successful
// readParameters it answers -1.
int Module::paramIndex(const std::string& name) const {
    for (const ParamInfo& p : params_) {
        if (p.name == name) return static_cast<int>(p.index);
    }
    return -1;
}

} // namespace qxhost
