// A module loaded the way an FFGL 2 host loads a plug-in, and what the host learns about it.
#pragma once

#include "ffgl_abi.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace qxhost {

// The information (code 0) and extended information (code 13) records, copied.
struct PluginIdentity {
    uint32_t apiMajor = 0;
    uint32_t apiMinor = 0;
    std::string uniqueId; // the 4 bytes of the record, cut at the first NUL
    std::string name;     // the 16 bytes of the record, cut at the first NUL
    uint32_t type = 0;    // ffgl::PluginType
    uint32_t pluginMajor = 0;
    uint32_t pluginMinor = 0;
    std::string description;
    std::string about;
    uint32_t extendedDataSize = 0;
};

// One parameter as a host reads it through the description queries.
struct ParamInfo {
    uint32_t index = 0;
    std::string name;
    uint32_t type = 0;       // ffgl::ParamType
    std::string group;       // empty: none
    float defaultValue = 0;  // numeric types
    std::string defaultText; // text and file types
    bool hasRange = false;   // asked (code 41) for standard and integer types only
    float minimum = 0;
    float maximum = 1;
    bool visible = true;
    std::vector<std::string> labels;  // option types: the choices, in order
    std::vector<float> elementValues; // option types: the value each choice stands for

    bool isText() const { return type == ffgl::kTypeText || type == ffgl::kTypeFile; }
};

// A loaded module. Ownership: the Module owns the library handle and closes it in the
// destructor, after de-initialising (code 2) when it initialised and has not de-initialised
// yet. Instances made from it must be destroyed first.
// Thread-safety: none; one thread at a time (a host's render thread).
class Module {
public:
    // Opens the library (see openLibrary), finds "plugMain" and, when present,
    // "SetLogCallback", and registers the process's log forwarding right away (before any code
    // reaches plugMain). Returns null with error filled when the file cannot be loaded or has
    // no plugMain. Nothing is sent to plugMain.
    static std::unique_ptr<Module> load(const std::string& path, std::string* error);
    ~Module();
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    // Whole calls. Number results are the low 32 bits of the result.
    //
    // Information (0) and extended information (13). Returns false with error filled when a
    // record pointer is null or the fail code.
    bool readIdentity(PluginIdentity* identity, std::string* error) const;
    // Initialise (34). Returns false with error filled when the module answers the fail code.
    bool initialise(std::string* error);
    // De-initialise (2). Returns the module's answer.
    uint32_t deinitialise();
    // Capability query (10): the module's answer, unchanged.
    uint32_t capability(uint32_t capabilityCode) const;
    // The whole parameter table through the description queries: count (4), then per
    // parameter name (5), type (15), default (6, a text pointer for text and file types),
    // range (41, standard and integer only), visibility (45), group (50), and for options the
    // element count (31) with every label (35) and value (36). Returns false with error naming
    // the parameter and the code on the first failing answer. The result is also kept and used
    // by the lookups below.
    bool readParameters(std::vector<ParamInfo>* params, std::string* error);

    // The table of the last successful readParameters (empty before).
    const std::vector<ParamInfo>& params() const { return params_; }
    // Index of the parameter with this exact name in params(), or -1.
    int paramIndex(const std::string& name) const;

    // Raw access for hosts that want to send their own sequences. A numeric input travels in
    // the low 32 bits with the upper half filled with garbage, as real hosts leave it, so a
    // module that reads all 64 bits shows up as a fault. Every call is checked against the GL
    // state contract when the checks are on (see state_contract.h).
    ffgl::FFMixed call(uint32_t code, ffgl::FFMixed input, void* instance) const;
    uint32_t callNumber(uint32_t code, uint32_t value, void* instance = nullptr) const;
    ffgl::FFMixed callPointer(uint32_t code, const void* pointer, void* instance = nullptr) const;

    // Registers a log function with the module (null stops its logging); false when the module
    // does not export SetLogCallback.
    bool setLogCallback(ffgl::LogCallback callback) const;

    const std::string& path() const { return path_; }
    bool hasSetLogCallback() const { return setLogCallback_ != nullptr; }
    void* handle() const { return handle_; }

private:
    Module() = default;

    std::string path_;
    void* handle_ = nullptr;
    ffgl::PlugMainFunc plugMain_ = nullptr;
    ffgl::SetLogCallbackFunc setLogCallback_ = nullptr;
    bool initialised_ = false;
    std::vector<ParamInfo> params_;
};

// A numeric input as hosts build it: the value in the low 32 bits, garbage above (see call).
ffgl::FFMixed numberInput(uint32_t value);

// True when a pointer result stands for failure: null, or the fail code in its low 32 bits.
bool isFailPointer(ffgl::FFMixed result);

// Name of a parameter type code, e.g. "standard", "option"; "type 42" for unknown codes.
std::string paramTypeName(uint32_t type);

// Name of a plug-in type code: "effect", "source", "mixer"; "type 7" for unknown codes.
std::string pluginTypeName(uint32_t type);

} // namespace qxhost
