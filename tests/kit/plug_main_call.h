// Calls into the kit exactly as a host does, through plugMain.
#pragma once

#include "ffgl_abi.h"

extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed inputValue,
                                  void* instanceID);
extern "C" void SetLogCallback(ffgl::LogCallback callback);

namespace kittest {

// Numeric inputs get garbage in their upper half, as hosts leave it.
inline ffgl::FFMixed numberInput(uint32_t value) {
    ffgl::FFMixed in;
    in.PointerValue = reinterpret_cast<void*>(uintptr_t{0xDEADBEEF00000000u});
    in.UIntValue = value;
    return in;
}

inline ffgl::FFMixed pointerInput(const void* p) {
    ffgl::FFMixed in;
    in.PointerValue = const_cast<void*>(p);
    return in;
}

inline uint32_t callNumber(uint32_t code, ffgl::FFMixed in, void* instance = nullptr) {
    return plugMain(code, in, instance).UIntValue;
}

inline uint32_t callNumber(uint32_t code, uint32_t value, void* instance = nullptr) {
    return callNumber(code, numberInput(value), instance);
}

inline void* callPointer(uint32_t code, ffgl::FFMixed in, void* instance = nullptr) {
    return plugMain(code, in, instance).PointerValue;
}

inline float callFloat(uint32_t code, uint32_t value, void* instance = nullptr) {
    return ffgl::floatFromBits(callNumber(code, value, instance));
}

} // namespace kittest
