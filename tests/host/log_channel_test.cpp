// The module's log lines reach the callback a host registers right after loading.
//
// The module logs only when a shader fails to build. This program limits the driver's GLSL to
// 3.30 while keeping GL 4.5 (Mesa's overrides; set before EGL starts), so the module's GLSL
// 4.10 shaders cannot compile and instantiation must fail with a log line.
#include "log_forwarding.h"
#include "module_fixture.h"

#define GL_GLEXT_PROTOTYPES
#include <GL/glcorearb.h>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <vector>

namespace {

std::mutex linesMutex;
std::vector<std::string> lines;

TEST(ModuleLog, ShaderFailureReachesTheHostLog) {
    ASSERT_TRUE(qxhost::glContextMade());
    const char* glsl = reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION));
    ASSERT_NE(glsl, nullptr);
    ASSERT_LT(std::atof(glsl), 4.1) << "the GLSL version override did not take; GLSL " << glsl;

    qxhost::setLogSink([](const std::string& line) {
        std::lock_guard<std::mutex> lock(linesMutex);
        lines.push_back(line);
    });
    std::string error;
    auto module = qxhost::Module::load(PANEFILL_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_TRUE(module->hasSetLogCallback());
    ASSERT_TRUE(module->initialise(&error)) << error;
    auto instance = qxhost::Instance::create(*module, 64, 64, &error);
    EXPECT_FALSE(instance) << "instantiation succeeded without usable shaders";
    instance.reset();
    module.reset();
    qxhost::setLogSink(nullptr);

    std::lock_guard<std::mutex> lock(linesMutex);
    ASSERT_FALSE(lines.empty()) << "no log line arrived";
    for (const std::string& line : lines) {
        EXPECT_EQ(line.rfind("QovexiaKit", 0), 0u) << line;
    }
    std::printf("first log line: %s\n", lines.front().c_str());
}

// Lines logged after the host withdrew its callback are dropped, not delivered.
TEST(ModuleLog, NoLinesAfterCallbackWithdrawn) {
    ASSERT_TRUE(qxhost::glContextMade());
    std::vector<std::string> received;
    qxhost::setLogSink([&received](const std::string& line) { received.push_back(line); });
    std::string error;
    auto module = qxhost::Module::load(PANEFILL_MODULE_PATH, &error);
    ASSERT_TRUE(module) << error;
    ASSERT_TRUE(module->setLogCallback(nullptr));
    ASSERT_TRUE(module->initialise(&error)) << error;
    EXPECT_FALSE(qxhost::Instance::create(*module, 64, 64, &error));
    module.reset();
    qxhost::setLogSink(nullptr);
    EXPECT_TRUE(received.empty()) << received.size() << " lines, first: " << received.front();
}

} // namespace

int main(int argc, char** argv) {
    // Mesa would otherwise lower the GL version with the GLSL version and refuse a 4.x context.
    setenv("MESA_GL_VERSION_OVERRIDE", "4.5", 1);
    setenv("MESA_GLSL_VERSION_OVERRIDE", "330", 1);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
