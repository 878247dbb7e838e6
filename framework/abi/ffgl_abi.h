// Binary records and codes of the FFGL 2 host interface.
//
// This header is the one thing a host and the module share: the records cross the module
// boundary by pointer, so their layouts must match what 64-bit hosts compile (natural C
// alignment, no packing). Every size and offset is pinned by a static_assert below.
//
// Contents: [CODES] function codes, [RESULTS] result values, [TYPES] plug-in and parameter
// types, [CAPS] capabilities, [RECORDS] records, [ENTRY] the exported entry points.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(_WIN32)
#define FFGL_CALL __stdcall
#else
#define FFGL_CALL
#endif

namespace ffgl {

// [CODES] plugMain function codes. Codes 1, 3, 11, 12 and 14 are retired and must fail.
enum FunctionCode : uint32_t {
    kGetInfo = 0,
    kDeinitialise = 2,
    kGetNumParameters = 4,
    kGetParameterName = 5,
    kGetParameterDefault = 6,
    kGetParameterDisplay = 7,
    kSetParameter = 8,
    kGetParameter = 9,
    kGetPluginCaps = 10,
    kGetExtendedInfo = 13,
    kGetParameterType = 15,
    kGetInputStatus = 16,
    kProcessOpenGL = 17,
    kInstantiateGL = 18,
    kDeinstantiateGL = 19,
    kSetTime = 20,
    kConnect = 21,
    kDisconnect = 22,
    kResize = 23,
    kGetNumParameterElements = 31,
    kGetParameterUsage = 32,
    kGetPluginShortName = 33,
    kInitialiseV2 = 34,
    kGetParameterElementName = 35,
    kGetParameterElementValue = 36,
    kSetParameterElementValue = 37,
    kSetBeatInfo = 38,
    kSetHostInfo = 39,
    kSetSampleRate = 40,
    kGetRange = 41,
    kGetThumbnail = 42,
    kGetNumFileParameterExtensions = 43,
    kGetFileParameterExtension = 44,
    kGetParameterVisibility = 45,
    kGetParameterEvents = 46,
    kGetNumElementSeparators = 47,
    kGetSeparatorElementIndex = 48,
    kEnablePluginCap = 49,
    kGetParameterGroup = 50,
    kGetParameterDisplayName = 51,
};

// [RESULTS]
constexpr uint32_t kSuccess = 0;
constexpr uint32_t kFail = 0xFFFFFFFFu;
constexpr uint32_t kTrue = 1;
constexpr uint32_t kFalse = 0;
constexpr uint32_t kInputInUse = 1;

// [TYPES]
enum PluginType : uint32_t { kEffect = 0, kSource = 1, kMixer = 2 };

enum ParamType : uint32_t {
    kTypeBoolean = 0,
    kTypeEvent = 1,
    kTypeStandard = 10,
    kTypeOption = 11,
    kTypeBuffer = 12,
    kTypeInteger = 13,
    kTypeFile = 14,
    kTypeText = 100,
};

enum ParamUsage : uint32_t { kUsageStandard = 0, kUsageFFT = 1 };

// Bits of a parameter's pending event flags (code 46).
constexpr uint64_t kEventVisibility = 0x1;
constexpr uint64_t kEventDisplayName = 0x2;
constexpr uint64_t kEventValue = 0x4;
constexpr uint64_t kEventElements = 0x8;

// [CAPS]
enum Capability : uint32_t {
    kCapSetTime = 5,
    kCapMinimumInputFrames = 10,
    kCapMaximumInputFrames = 11,
    kCapTopLeftTextureOrientation = 16,
};

// [RECORDS]

// The value passed into and out of plugMain. There is no float member: a float travels as its
// bit pattern in the low 32 bits. Hosts fill only those bits for numeric inputs, so the upper
// half of a numeric input is garbage and must not be read.
union FFMixed {
    uint32_t UIntValue;
    void* PointerValue;
};

struct PluginInfoStruct {
    uint32_t APIMajorVersion;
    uint32_t APIMinorVersion;
    char PluginUniqueID[4]; // not NUL-terminated
    char PluginName[16];    // not NUL-terminated, zero-padded
    uint32_t PluginType;
};

struct PluginExtendedInfoStruct {
    uint32_t PluginMajorVersion;
    uint32_t PluginMinorVersion;
    const char* Description;
    const char* About;
    uint32_t FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct FFGLViewportStruct {
    uint32_t x, y, width, height; // x, y: bottom-left corner
};

struct FFGLTextureStruct {
    uint32_t Width, Height;                 // used picture size
    uint32_t HardwareWidth, HardwareHeight; // allocated texture size
    uint32_t Handle;                        // GL_TEXTURE_2D name
};

struct ProcessOpenGLStruct {
    uint32_t numInputTextures;
    FFGLTextureStruct** inputTextures;
    uint32_t HostFBO;
};

struct SetParameterStruct {
    uint32_t ParameterNumber;
    FFMixed NewParameterValue;
};

// Shared by the element name/value, separator and file-extension queries.
struct ParamElementQueryStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
};

struct SetParameterElementValueStruct {
    uint32_t ParameterNumber;
    uint32_t ElementNumber;
    FFMixed NewParameterValue;
};

struct RangeStruct {
    float min, max;
};

struct GetRangeStruct {
    uint32_t parameterNumber;
    RangeStruct range;
};

struct StringBufferStruct {
    char* address;
    uint32_t maxToWrite;
};

struct GetStringStruct {
    uint32_t parameterNumber;
    StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
    uint32_t width;
    uint32_t height;
    uint32_t* rgbaPixelBuffer;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct ParamEventStruct {
    uint32_t ParameterNumber;
    uint64_t eventFlags;
};

struct GetParamEventsStruct {
    uint32_t numEvents; // in: capacity; out: entries written (or pending, for a count query)
    ParamEventStruct* events;
};

#if UINTPTR_MAX == 0xFFFFFFFFFFFFFFFFu
static_assert(sizeof(FFMixed) == 8 && alignof(FFMixed) == 8);
static_assert(sizeof(PluginInfoStruct) == 32);
static_assert(offsetof(PluginInfoStruct, PluginUniqueID) == 8);
static_assert(offsetof(PluginInfoStruct, PluginName) == 12);
static_assert(offsetof(PluginInfoStruct, PluginType) == 28);
static_assert(sizeof(PluginExtendedInfoStruct) == 40);
static_assert(offsetof(PluginExtendedInfoStruct, Description) == 8);
static_assert(offsetof(PluginExtendedInfoStruct, About) == 16);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataSize) == 24);
static_assert(offsetof(PluginExtendedInfoStruct, FreeFrameExtendedDataBlock) == 32);
static_assert(sizeof(FFGLViewportStruct) == 16);
static_assert(sizeof(FFGLTextureStruct) == 20 && alignof(FFGLTextureStruct) == 4);
static_assert(offsetof(FFGLTextureStruct, Handle) == 16);
static_assert(sizeof(ProcessOpenGLStruct) == 24);
static_assert(offsetof(ProcessOpenGLStruct, inputTextures) == 8);
static_assert(offsetof(ProcessOpenGLStruct, HostFBO) == 16);
static_assert(sizeof(SetParameterStruct) == 16);
static_assert(offsetof(SetParameterStruct, NewParameterValue) == 8);
static_assert(sizeof(ParamElementQueryStruct) == 8);
static_assert(sizeof(SetParameterElementValueStruct) == 16);
static_assert(offsetof(SetParameterElementValueStruct, NewParameterValue) == 8);
static_assert(sizeof(GetRangeStruct) == 12);
static_assert(offsetof(GetRangeStruct, range) == 4);
static_assert(sizeof(StringBufferStruct) == 16);
static_assert(offsetof(StringBufferStruct, maxToWrite) == 8);
static_assert(sizeof(GetStringStruct) == 24);
static_assert(offsetof(GetStringStruct, stringBuffer) == 8);
static_assert(sizeof(GetThumbnailStruct) == 16);
static_assert(offsetof(GetThumbnailStruct, rgbaPixelBuffer) == 8);
static_assert(sizeof(SetBeatinfoStruct) == 8);
static_assert(offsetof(SetBeatinfoStruct, barPhase) == 4);
static_assert(sizeof(SetHostinfoStruct) == 16);
static_assert(sizeof(ParamEventStruct) == 16);
static_assert(offsetof(ParamEventStruct, eventFlags) == 8);
static_assert(sizeof(GetParamEventsStruct) == 16);
static_assert(offsetof(GetParamEventsStruct, events) == 8);
#endif

// [ENTRY] Signatures of the two exports, as a host looks them up by name.
using LogCallback = void(FFGL_CALL*)(const char* message);
using PlugMainFunc = FFMixed(FFGL_CALL*)(uint32_t functionCode, FFMixed inputValue,
                                         void* instanceID);
using SetLogCallbackFunc = void(FFGL_CALL*)(LogCallback callback);

inline float floatFromBits(uint32_t bits) {
    float f;
    static_assert(sizeof f == sizeof bits);
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

inline uint32_t bitsFromFloat(float f) {
    uint32_t bits;
    std::memcpy(&bits, &f, sizeof f);
    return bits;
}

} // namespace ffgl
