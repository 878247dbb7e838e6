// The list of GL entry points the loader checks (gl/gl_entry_points.h) against what the framework
// and the effect use: every call of a function beyond OpenGL 1.1 must be listed, and every listed
// name must still be used, or the loader would accept a context that lacks a function the module
// calls, or refuse one for a function it no longer needs.
#include "gl/gl_api.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <type_traits>
#include <vector>

namespace {

// The OpenGL 1.0 and 1.1 functions the framework and the effect call. Every GL library exports
// them directly, so the loader has nothing to check for them.
#define QX_GL_EXPORTED_FUNCTIONS(X)                                                                \
    X(glBindTexture)                                                                               \
    X(glBlendFunc)                                                                                 \
    X(glDeleteTextures)                                                                            \
    X(glDisable)                                                                                   \
    X(glDrawArrays)                                                                                \
    X(glEnable)                                                                                    \
    X(glFinish)                                                                                    \
    X(glGenTextures)                                                                               \
    X(glGetIntegerv)                                                                               \
    X(glGetString)                                                                                 \
    X(glGetTexLevelParameteriv)                                                                    \
    X(glGetTexParameteriv)                                                                         \
    X(glPixelStorei)                                                                               \
    X(glReadPixels)                                                                                \
    X(glScissor)                                                                                   \
    X(glTexImage2D)                                                                                \
    X(glTexParameteri)                                                                             \
    X(glTexSubImage2D)                                                                             \
    X(glViewport)

// The two lists cannot be mixed up: GLEW declares the functions libraries export as functions,
// and reaches every later one through a pointer it loads.
#define QX_GL_ENTRY_POINT(name)                                                                    \
    static_assert(std::is_pointer_v<decltype(name)>,                                               \
                  #name " is exported directly: not a loaded entry point");
#include "gl/gl_entry_points.h"
#undef QX_GL_ENTRY_POINT
#define QX_GL_CHECK_EXPORTED(name)                                                                 \
    static_assert(std::is_function_v<decltype(name)>,                                              \
                  #name " is loaded: list it in gl_entry_points.h");
QX_GL_EXPORTED_FUNCTIONS(QX_GL_CHECK_EXPORTED)
#undef QX_GL_CHECK_EXPORTED

const std::set<std::string> kEntryPoints = {
#define QX_GL_ENTRY_POINT(name) #name,
#include "gl/gl_entry_points.h"
#undef QX_GL_ENTRY_POINT
};

const std::set<std::string> kExportedFunctions = {
#define QX_GL_NAME(name) #name,
    QX_GL_EXPORTED_FUNCTIONS(QX_GL_NAME)
#undef QX_GL_NAME
};

// The text of a source with comments, string and character literals blanked out, lines kept: a
// comment or a log message that names a GL function is no use of it.
std::string codeOnly(const std::string& text) {
    std::string code = text;
    enum { Code, LineComment, BlockComment, String, Character } state = Code;
    for (std::size_t i = 0; i < code.size(); ++i) {
        const char c = code[i];
        const char next = i + 1 < code.size() ? code[i + 1] : '\0';
        switch (state) {
        case Code:
            if (c == '/' && next == '/') state = LineComment;
            if (c == '/' && next == '*') state = BlockComment;
            if (c == '"') state = String;
            if (c == '\'') state = Character;
            if (state != Code) code[i] = ' ';
            continue;
        case LineComment:
            if (c == '\n') state = Code;
            break;
        case BlockComment:
            if (c == '*' && next == '/') {
                code[i] = ' ';
                ++i;
                state = Code;
            }
            break;
        case String:
        case Character:
            if (c == '\\') {
                code[i] = ' ';
                if (next != '\n') code[i + 1] = ' ';
                ++i;
                continue;
            }
            if (c == (state == String ? '"' : '\'')) state = Code;
            break;
        }
        if (code[i] != '\n') code[i] = ' ';
    }
    return code;
}

// Where each gl... name is used in the sources of the framework and the effect, and which of
// them are called.
struct GlUses {
    std::map<std::string, std::string> firstUse; // name -> "file:line"
    std::map<std::string, std::string> firstCall;
    std::size_t filesRead = 0;
};

GlUses scanSources() {
    namespace fs = std::filesystem;
    const fs::path root = PANEFILL_SOURCE_ROOT;
    const fs::path list = root / "framework" / "gl" / "gl_entry_points.h";
    const std::regex name(R"(\bgl[A-Z]\w*)");
    GlUses uses;
    for (const char* folder : {"framework", "panefill"}) {
        for (const auto& entry : fs::recursive_directory_iterator(root / folder)) {
            const fs::path& path = entry.path();
            if (!entry.is_regular_file() || path == list) continue;
            if (path.extension() != ".cpp" && path.extension() != ".h") continue;
            std::ifstream in(path, std::ios::binary);
            std::stringstream text;
            text << in.rdbuf();
            const std::string code = codeOnly(text.str());
            ++uses.filesRead;
            for (auto it = std::sregex_iterator(code.begin(), code.end(), name);
                 it != std::sregex_iterator(); ++it) {
                const std::size_t at = static_cast<std::size_t>(it->position());
                const auto line = 1 + std::count(code.begin(), code.begin() + at, '\n');
                const std::string where =
                    fs::relative(path, root).generic_string() + ":" + std::to_string(line);
                uses.firstUse.emplace(it->str(), where);
                const std::size_t after = code.find_first_not_of(" \t\n", at + it->length());
                if (after != std::string::npos && code[after] == '(')
                    uses.firstCall.emplace(it->str(), where);
            }
        }
    }
    return uses;
}

TEST(GlEntryPoints, EveryCallBeyondVersion11IsListed) {
    const GlUses uses = scanSources();
    ASSERT_GT(uses.filesRead, 0u) << "no sources under " << PANEFILL_SOURCE_ROOT;
    for (const auto& [name, where] : uses.firstCall) {
        EXPECT_TRUE(kEntryPoints.count(name) || kExportedFunctions.count(name))
            << where << " calls " << name
            << ", which is in neither framework/gl/gl_entry_points.h nor this test's list of "
               "OpenGL 1.0 and 1.1 functions";
    }
}

TEST(GlEntryPoints, EveryListedNameIsStillUsed) {
    const GlUses uses = scanSources();
    for (const std::set<std::string>* list : {&kEntryPoints, &kExportedFunctions}) {
        for (const std::string& name : *list)
            EXPECT_TRUE(uses.firstUse.count(name)) << name << " is listed but no longer used";
    }
}

TEST(GlEntryPoints, CommentsAndTextAreNoUse) {
    const std::string code = codeOnly("glA(); // glB(\n/* glC( */ f(\"glD(\\\"\", 'g');\nglE;\n");
    EXPECT_EQ(code, "glA();        \n           f(        ,    );\nglE;\n");
}

} // namespace
