// libFuzzer entry that plays a hostile host: every input is a sequence of plugMain calls with any
// code 0..63, no instance, a live one, one already de-instantiated or one never handed out, odd
// numbers (NaN, infinities, huge, negative) and records that are valid, null, cut short in what
// they count, with out-of-range indexes and string buffers of capacity 0 and 1. Every host-owned
// buffer is allocated to its exact size, so that AddressSanitizer sees a module reading or writing
// past it. GL calls run on the process's one headless context; after every call the state a host
// relies on is checked, and the instances left alive are de-instantiated at the end of the input.
#include "egl_context.h"
#include "ffgl_abi.h"
#include "gl_errors.h"
#include "gl_state_check.h"
#include "input_texture.h"
#include "output_target.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fuzzer/FuzzedDataProvider.h>
#include <limits>
#include <memory>
#include <string>
#include <vector>

extern "C" ffgl::FFMixed plugMain(uint32_t functionCode, ffgl::FFMixed inputValue,
                                  void* instanceID);

namespace {

using namespace ffgl;

constexpr int kMaxCalls = 48;
constexpr size_t kMaxLiveInstances = 4;
// Parameter indexes are drawn a little past the module's table.
constexpr uint32_t kIndexSpan = 72;

void require(bool condition, const char* what) {
    if (condition) return;
    std::fprintf(stderr, "host-call fuzzer: %s\n", what);
    __builtin_trap();
}

// The textures and framebuffers a host would own; made once for the process.
struct HostObjects {
    std::vector<qxhost::InputTexture> textures;
    std::vector<qxhost::OutputTarget> targets;

    bool make() {
        std::string error;
        const int sizes[][4] = {{1, 1, 0, 0}, {5, 2000, 0, 0}, {64, 48, 128, 64}, {33, 17, 0, 0}};
        for (const auto& s : sizes) {
            qxhost::InputTexture t;
            if (!t.create(nullptr, s[0], s[1], &error, s[2], s[3])) return false;
            textures.push_back(t);
        }
        for (const auto& s : {std::array<int, 2>{64, 32}, std::array<int, 2>{1, 1}}) {
            qxhost::OutputTarget target;
            if (!target.create(s[0], s[1], qxhost::OutputFormat::Rgba8, &error)) return false;
            targets.push_back(target);
        }
        return true;
    }
};

HostObjects* hostObjects() {
    // Never destroyed: libFuzzer may end the process from any point.
    static HostObjects* const objects = [] {
        std::string error;
        if (!qxhost::processContext(&error)) {
            std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
            std::abort();
        }
        auto* made = new HostObjects();
        if (!made->make()) std::abort();
        return made;
    }();
    return objects;
}

// Numbers a careless or hostile host sends.
float oddFloat(FuzzedDataProvider& in) {
    static constexpr float kOdd[] = {0.0f,
                                     -0.0f,
                                     1.0f,
                                     -1.0f,
                                     0.5f,
                                     2.0f,
                                     11.0f,
                                     1e9f,
                                     -1e9f,
                                     std::numeric_limits<float>::max(),
                                     std::numeric_limits<float>::lowest(),
                                     std::numeric_limits<float>::denorm_min(),
                                     std::numeric_limits<float>::infinity(),
                                     -std::numeric_limits<float>::infinity(),
                                     std::numeric_limits<float>::quiet_NaN(),
                                     -std::numeric_limits<float>::quiet_NaN()};
    if (in.ConsumeBool()) return in.PickValueInArray(kOdd);
    return in.ConsumeFloatingPoint<float>();
}

uint32_t oddNumber(FuzzedDataProvider& in) {
    static constexpr uint32_t kOdd[] = {0,  1,  2,          3,          5,          16,
                                        64, 65, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFE, 0xFFFFFFFF};
    return in.ConsumeBool() ? in.PickValueInArray(kOdd) : in.ConsumeIntegral<uint32_t>();
}

uint32_t oddIndex(FuzzedDataProvider& in) {
    return in.ConsumeBool() ? in.ConsumeIntegralInRange<uint32_t>(0, kIndexSpan) : oddNumber(in);
}

// Viewports from nothing to beyond any GL limit, mostly small so that frames stay quick.
FFGLViewportStruct oddViewport(FuzzedDataProvider& in) {
    FFGLViewportStruct v{};
    v.x = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    v.y = in.ConsumeIntegralInRange<uint32_t>(0, 4);
    switch (in.ConsumeIntegralInRange(0, 3)) {
    case 0:
        v.width = in.ConsumeIntegralInRange<uint32_t>(0, 96);
        v.height = in.ConsumeIntegralInRange<uint32_t>(0, 96);
        break;
    case 1:
        v.width = in.ConsumeIntegralInRange<uint32_t>(0, 8192);
        v.height = in.ConsumeIntegralInRange<uint32_t>(0, 4096);
        break;
    case 2:
        v.width = oddNumber(in);
        v.height = oddNumber(in);
        v.x = oddNumber(in);
        v.y = oddNumber(in);
        break;
    default:
        v.width = 5;
        v.height = 2000;
        break;
    }
    return v;
}

FFMixed numberInput(uint32_t value) {
    FFMixed input;
    input.PointerValue = reinterpret_cast<void*>(uintptr_t{0xA5A5A5A500000000u});
    input.UIntValue = value;
    return input;
}

FFMixed pointerInput(const void* p) {
    FFMixed input;
    input.PointerValue = const_cast<void*>(p);
    return input;
}

// Everything one call needs that must stay alive until it returns.
struct CallRecords {
    std::unique_ptr<char[]> text;
    std::unique_ptr<char[]> text2;
    std::unique_ptr<FFGLTextureStruct[]> textures;
    std::unique_ptr<FFGLTextureStruct*[]> texturePointers;
    std::unique_ptr<ParamEventStruct[]> events;
    // Each record on the heap at its exact size.
    std::unique_ptr<uint8_t[]> record;

    template <typename Record>
    Record* make(const Record& value) {
        record.reset(new uint8_t[sizeof(Record)]);
        std::memcpy(record.get(), &value, sizeof(Record));
        return reinterpret_cast<Record*>(record.get());
    }

    const char* string(FuzzedDataProvider& in, std::unique_ptr<char[]>& slot) {
        // Up to past the module's 8 KiB limit on stored texts.
        const size_t size = in.ConsumeBool() ? in.ConsumeIntegralInRange<size_t>(0, 24)
                                             : in.ConsumeIntegralInRange<size_t>(0, 9000);
        slot.reset(new char[size + 1]);
        const std::string bytes = in.ConsumeBytesAsString(size);
        std::memset(slot.get(), 'x', size);
        std::memcpy(slot.get(), bytes.data(), bytes.size());
        slot[size] = '\0';
        return slot.get();
    }
};

struct Fuzzer {
    FuzzedDataProvider& in;
    HostObjects& host;
    std::vector<void*> live;
    std::vector<void*> stale;
    int local = 0;

    void* pickInstance() {
        switch (in.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return nullptr;
        case 1:
            return stale.empty() ? nullptr
                                 : stale[in.ConsumeIntegralInRange<size_t>(0, stale.size() - 1)];
        case 2:
            return &local;
        default:
            return live.empty() ? nullptr
                                : live[in.ConsumeIntegralInRange<size_t>(0, live.size() - 1)];
        }
    }

    uint32_t pickTextureHandle() {
        switch (in.ConsumeIntegralInRange(0, 5)) {
        case 0:
            return 0;
        case 1:
            return 987654;
        default:
            return host.textures[in.ConsumeIntegralInRange<size_t>(0, host.textures.size() - 1)]
                .handle;
        }
    }

    // The input of one call: a number, null, or a record fit for the code.
    FFMixed input(uint32_t code, CallRecords& r, GLuint hostFramebuffer) {
        // A number where a record belongs would be a wild pointer, which no module can survive;
        // the record codes get null instead.
        if (in.ConsumeIntegralInRange(0, 9) == 0) return pointerInput(nullptr);
        switch (code) {
        case kSetParameter: {
            SetParameterStruct set{oddIndex(in), {}};
            if (in.ConsumeBool())
                set.NewParameterValue = pointerInput(r.string(in, r.text));
            else
                set.NewParameterValue = numberInput(bitsFromFloat(oddFloat(in)));
            return pointerInput(r.make(set));
        }
        case kProcessOpenGL: {
            const uint32_t count = in.ConsumeIntegralInRange<uint32_t>(0, 3);
            r.textures.reset(new FFGLTextureStruct[count]);
            r.texturePointers.reset(new FFGLTextureStruct*[count]);
            for (uint32_t i = 0; i < count; ++i) {
                FFGLTextureStruct& t = r.textures[i];
                t.Width = in.ConsumeBool() ? oddNumber(in) : in.ConsumeIntegralInRange(0u, 128u);
                t.Height = in.ConsumeBool() ? oddNumber(in) : in.ConsumeIntegralInRange(0u, 128u);
                t.HardwareWidth = in.ConsumeBool() ? t.Width : oddNumber(in);
                t.HardwareHeight = in.ConsumeBool() ? t.Height : oddNumber(in);
                t.Handle = pickTextureHandle();
                r.texturePointers[i] = in.ConsumeIntegralInRange(0, 5) == 0 ? nullptr : &t;
            }
            ProcessOpenGLStruct frame{};
            frame.numInputTextures = count;
            frame.inputTextures =
                in.ConsumeIntegralInRange(0, 9) == 0 ? nullptr : r.texturePointers.get();
            frame.HostFBO = hostFramebuffer;
            return pointerInput(r.make(frame));
        }
        case kInstantiateGL:
        case kResize:
            return pointerInput(r.make(oddViewport(in)));
        case kSetTime:
            return pointerInput(r.make(static_cast<double>(oddFloat(in))));
        case kSetBeatInfo:
            return pointerInput(r.make(SetBeatinfoStruct{oddFloat(in), oddFloat(in)}));
        case kSetHostInfo: {
            const char* name = in.ConsumeBool() ? r.string(in, r.text) : nullptr;
            const char* version = in.ConsumeBool() ? r.string(in, r.text2) : nullptr;
            return pointerInput(r.make(SetHostinfoStruct{name, version}));
        }
        case kGetParameterElementName:
        case kGetParameterElementValue:
        case kGetFileParameterExtension:
            return pointerInput(r.make(ParamElementQueryStruct{oddIndex(in), oddIndex(in)}));
        case kSetParameterElementValue: {
            SetParameterElementValueStruct set{oddIndex(in), oddIndex(in), {}};
            set.NewParameterValue = numberInput(bitsFromFloat(oddFloat(in)));
            return pointerInput(r.make(set));
        }
        case kGetRange:
            return pointerInput(r.make(GetRangeStruct{oddIndex(in), {}}));
        case kGetThumbnail:
            return pointerInput(r.make(GetThumbnailStruct{oddNumber(in), oddNumber(in), nullptr}));
        case kGetParameterGroup:
        case kGetParameterDisplayName: {
            // The host's buffer is one byte larger than it says, for the NUL it adds itself.
            const uint32_t capacity = in.ConsumeBool() ? in.ConsumeIntegralInRange(0u, 1u)
                                                       : in.ConsumeIntegralInRange(0u, 300u);
            r.text.reset(new char[capacity + 1]());
            GetStringStruct query{oddIndex(in), {r.text.get(), capacity}};
            if (in.ConsumeIntegralInRange(0, 7) == 0) query.stringBuffer.address = nullptr;
            return pointerInput(r.make(query));
        }
        case kGetParameterEvents: {
            const uint32_t capacity = in.ConsumeIntegralInRange(0u, 70u);
            r.events.reset(new ParamEventStruct[capacity]);
            GetParamEventsStruct query{capacity, in.ConsumeBool() ? r.events.get() : nullptr};
            return pointerInput(r.make(query));
        }
        default:
            return numberInput(in.ConsumeBool() ? oddIndex(in) : oddNumber(in));
        }
    }

    void call() {
        static constexpr uint32_t kCommon[] = {kProcessOpenGL,       kSetParameter, kInstantiateGL,
                                               kDeinstantiateGL,     kResize,       kGetParameter,
                                               kGetParameterDisplay, kSetTime};
        const uint32_t code = in.ConsumeBool() ? in.PickValueInArray(kCommon)
                                               : in.ConsumeIntegralInRange<uint32_t>(0, 63);
        void* instance = pickInstance();
        if (code == kInstantiateGL && live.size() >= kMaxLiveInstances) return;

        // The host's own target and viewport, which every GL call must leave as they were.
        const qxhost::OutputTarget& target =
            host.targets[in.ConsumeIntegralInRange<size_t>(0, host.targets.size() - 1)];
        const GLuint hostFramebuffer =
            in.ConsumeIntegralInRange(0, 4) == 0 ? 0 : target.framebuffer;
        qxhost::ExpectedHostState expected;
        expected.framebuffer = hostFramebuffer;
        expected.viewport[2] = in.ConsumeIntegralInRange(0, 96);
        expected.viewport[3] = in.ConsumeIntegralInRange(0, 96);
        glBindFramebuffer(GL_FRAMEBUFFER, hostFramebuffer);
        glViewport(0, 0, expected.viewport[2], expected.viewport[3]);
        qxhost::drainGLErrors();

        CallRecords records;
        const FFMixed result = plugMain(code, input(code, records, hostFramebuffer), instance);

        if (code == kInstantiateGL && result.UIntValue != kFail && result.PointerValue) {
            live.push_back(result.PointerValue);
        } else if (code == kDeinstantiateGL && result.UIntValue == kSuccess) {
            for (size_t i = 0; i < live.size(); ++i) {
                if (live[i] != instance) continue;
                live.erase(live.begin() + static_cast<std::ptrdiff_t>(i));
                stale.push_back(instance);
                break;
            }
        }
        const bool known = instance == nullptr ||
                           std::find(live.begin(), live.end(), instance) != live.end() ||
                           (code == kDeinstantiateGL && result.UIntValue == kSuccess);
        require(known || result.UIntValue == kFail, "a handle that is no live instance was used");
        // A frame ends on the viewport the instance was given (18, 23), which a careful host has
        // bound anyway; this host binds viewports at random, so only the rest is compared.
        if (code == kProcessOpenGL) glGetIntegerv(GL_VIEWPORT, expected.viewport);
        const std::vector<std::string> differences = qxhost::glStateDifferences(expected);
        for (const std::string& difference : differences)
            std::fprintf(stderr, "code %u: %s\n", code, difference.c_str());
        require(differences.empty(), "the GL state a host relies on was not handed back");
    }

    void end() {
        for (void* instance : live) {
            glBindFramebuffer(GL_FRAMEBUFFER, 0);
            require(plugMain(kDeinstantiateGL, numberInput(0), instance).UIntValue == kSuccess,
                    "a live instance could not be de-instantiated");
        }
        live.clear();
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzedDataProvider in(data, size);
    Fuzzer fuzzer{in, *hostObjects(), {}, {}};
    for (int i = 0; i < kMaxCalls && in.remaining_bytes() > 0; ++i)
        fuzzer.call();
    fuzzer.end();
    return 0;
}
