// Writes the source of every program the module can build, for a GLSL checker, and builds every
// one on the headless context of the driver the environment chooses; a failure names the
// variant. Exit status 1 when any variant fails to build.
#include "gl/gl_loader.h"
#include "gl/program.h"
#include "gl/scissor_boxes.h"
#include "gl/shader_source.h"
#include "gl_context.h"
#include "kit/log.h"
#include "variant_list.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

// Log callback handed to qx::setLogCallback, so that build logs reach stderr, each on its own
// line, ahead of the FAILED line for their variant.
void FFGL_CALL printLog(const char* line) {
    std::fprintf(stderr, "%s\n", line);
}

// Returns false when the file cannot be opened or the write fails, as read from the stream's state
// after writing.
bool writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
    return bool(out);
}

// The vertex stages the module pairs the fragment stages with: one box per draw, or a viewport
// chosen per instance.
bool writeSources(const std::filesystem::path& dir,
                  const std::vector<panefill::variants::Variant>& list) {
    // The error_code overload does not throw when the folder exists or cannot be made; an unusable
    // folder shows up instead when the first writeFile fails.
    std::error_code error;
    std::filesystem::create_directories(dir, error);
    // The per-instance stage is written for two boxes whatever the driver supports, whereas
    // buildAll sizes it from the current driver.
    bool written = writeFile(dir / "fullscreen.vert", qx::fullscreenVertexSource(1)) &&
                   writeFile(dir / "fullscreen-per-instance.vert", qx::fullscreenVertexSource(2));
    for (const auto& v : list) {
        // The && short-circuits, so no file is written after the first failed write.
        written = written && writeFile(dir / (v.name + ".frag"), v.fragment);
        // Only variants with a vertex stage of their own get a .vert file under their name; the
        // rest use the two shared stages.
        if (!v.vertex.empty()) written = written && writeFile(dir / (v.name + ".vert"), v.vertex);
    }
    if (!written) std::fprintf(stderr, "cannot write the sources into %s\n", dir.c_str());
    return written;
}

int buildAll(const std::vector<panefill::variants::Variant>& list) {
    std::string error;
    qxhost::GlContext* context = qxhost::processContext(&error);
    // The context must be current before the entry points can be loaded. Exit status 2 marks a
    // missing context, kept apart from status 1 for build failures.
    if (context == nullptr || !context->makeCurrent() || !qx::loadGLEntryPoints()) {
        std::fprintf(stderr, "no OpenGL context: %s\n", error.c_str());
        return 2;
    }
    qx::setLogCallback(printLog);
    // The count is read from the current driver so that the per-instance stage matches what the
    // module itself would build there.
    const int boxes = qx::scissorBoxesPerDraw();
    const std::string perInstance = qx::fullscreenVertexSource(boxes);
    const std::string plain = qx::fullscreenVertexSource(1);
    int failed = 0;
    for (const auto& v : list) {
        qx::Program program;
        // A variant's own vertex stage wins, then the per-instance stage, then the plain one. For
        // example, "catch-up" uses its own stage, every "mix-..." variant uses perInstance, and
        // "copy" uses plain.
        const std::string& vertex = !v.vertex.empty() ? v.vertex
                                    : v.perInstance   ? perInstance
                                                      : plain;
        if (!program.build(vertex, v.fragment, v.name.c_str())) {
            std::printf("FAILED %s\n", v.name.c_str());
            ++failed;
        }
        // Each program is released right after its build, so GL objects do not pile up across the
        // many variants.
        program.release();
    }
    std::printf("%zu programs, %d failed to build, on %s with %d scissor box(es) per draw\n",
                list.size(), failed, context->renderer().c_str(), boxes);
    return failed == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Writes and builds every program variant of the module"};
    std::string dir;
    bool build = false;
    app.add_option("--write", dir,
                   "Folder for the sources: one .vert per vertex stage and one "
                   ".frag per program, named for its settings");
    app.add_flag("--build", build, "Build every program on the current driver");
    CLI11_PARSE(app, argc, argv);
    // With neither --write nor --build there is nothing to do, so the help text is printed and the
    // exit status is 2.
    if (dir.empty() && !build) {
        std::fprintf(stderr, "%s", app.help().c_str());
        return 2;
    }
    const auto list = panefill::variants::everyVariant();
    if (!dir.empty()) {
        if (!writeSources(dir, list)) return 2;
        std::printf("%zu fragment sources and their vertex sources in %s\n", list.size(),
                    dir.c_str());
    }
    // Writing alone exits 0; with --build the exit status is buildAll's 0, 1 or 2.
    return build ? buildAll(list) : 0;
}
