// The render tool's command line: what runs, what exits at once and with which code.
#include "render_options.h"

#include <gtest/gtest.h>
#include <vector>

namespace {

using qxrender::ParsedCommandLine;
using qxrender::parseRenderOptions;
using qxrender::RenderOptions;

// Puts the program name in front as argv[0] and passes "default.so" as the module used when none
// is named. The vector is taken by value, so callers' lists are left unchanged.
ParsedCommandLine parse(std::vector<const char*> args, RenderOptions* options) {
    args.insert(args.begin(), "panefill-render");
    // argc comes from the vector's size, and the array has no terminating null pointer.
    return parseRenderOptions(static_cast<int>(args.size()), args.data(), "default.so", options);
}

TEST(RenderOptions, ReadsARun) {
    RenderOptions o;
    const ParsedCommandLine p =
        parse({"mine.so",         "--below",  "v.mp4",      "--clip", "c.png",       "-o",
               "a.mp4",           "--output", "b_%04d.png", "--set",  "Fit=Contain", "--set",
               "Show Numbers=on", "--size",   "640x360",    "--fps",  "25",          "--loop",
               "--side-by-side",  "--frames", "10",         "-q",     "--below-fit", "fit",
               "--no-autorotate", "--audio",  "clip",       "--at",   "2.5"},
              &o);
    // On failure, p.text carries the tool's message, so it is printed to explain why the run was
    // refused.
    ASSERT_TRUE(p.run) << p.text;
    EXPECT_EQ(o.module, "mine.so");
    EXPECT_EQ(o.below, "v.mp4");
    EXPECT_EQ(o.clip, "c.png");
    // Repeated -o and --output flags build up one list in the order given, and repeated --set
    // flags do the same.
    EXPECT_EQ(o.outputs, (std::vector<std::string>{"a.mp4", "b_%04d.png"}));
    EXPECT_EQ(o.sets, (std::vector<std::string>{"Fit=Contain", "Show Numbers=on"}));
    // "640x360" is split at the x into width 640 and height 360.
    EXPECT_EQ(o.width, 640);
    EXPECT_EQ(o.height, 360);
    EXPECT_EQ(o.fps, 25);
    EXPECT_EQ(o.frames, 10);
    EXPECT_TRUE(o.loop && o.sideBySide && o.quiet);
    EXPECT_EQ(o.belowFit, qxrender::LayerFit::Fit);
    EXPECT_FALSE(o.autorotate);
    EXPECT_EQ(o.audio, "clip");
    EXPECT_EQ(o.at, 2.5);
    // With no --depth given, depth stays 0.
    EXPECT_EQ(o.depth, 0);
    EXPECT_FALSE(o.demo());
}

TEST(RenderOptions, NothingGivenIsTheDemoWithTheBuiltModule) {
    RenderOptions o;
    // An empty command line still runs: demo() is true and the module falls back to parse's
    // "default.so".
    ASSERT_TRUE(parse({}, &o).run);
    EXPECT_TRUE(o.demo());
    EXPECT_EQ(o.module, "default.so");
    EXPECT_TRUE(o.outputs.empty());
    // The same RenderOptions is filled a second time, and only demoWindows is checked after it.
    ASSERT_TRUE(parse({"--demo", "--demo-windows", "green", "-o", "x.mov"}, &o).run);
    EXPECT_EQ(o.demoWindows, "green");
}

TEST(RenderOptions, HelpAndRefusals) {
    struct Case {
        std::vector<const char*> args;
        int code;
        const char* says;
    };
    // Each case gives the arguments, the exit code expected, and a piece of text that must appear.
    // --help also returns run false, but with kExitOk. Size errors use kExitSize rather than
    // kExitUsage.
    const Case cases[] = {
        {{"--help"}, qxrender::kExitOk, "--side-by-side"},
        {{"--help"}, qxrender::kExitOk, "Exit codes"},
        {{"--bogus"}, qxrender::kExitUsage, "--bogus"},
        {{"--frames", "0"}, qxrender::kExitUsage, "frames"},
        {{"--fps", "0"}, qxrender::kExitUsage, "fps"},
        {{"--demo-windows", "purple"}, qxrender::kExitUsage, "purple"},
        {{"--size", "0x10"}, qxrender::kExitSize, "bad size"},
        {{"--size", "9000x10"}, qxrender::kExitSize, "8192"},
        {{"--size", "1280"}, qxrender::kExitSize, "WxH"},
        {{"--clip", "c.png"}, qxrender::kExitUsage, "-o out.mp4"},
        {{"--clip", "c.png", "-o", "out.avi"}, qxrender::kExitUsage, ".mp4, .mov"},
        {{"--demo", "--clip", "c.png", "-o", "o.png"}, qxrender::kExitUsage, "--demo"},
        {{"--clip", "c.png", "-o", "o.png", "-o", "o.webm", "--depth", "16"},
         qxrender::kExitUsage,
         "o.webm holds 8 bits"},
        {{"--below-fit", "zoom"}, qxrender::kExitUsage, "zoom"},
    };
    for (const Case& c : cases) {
        // A fresh RenderOptions for each case keeps one case's fields from carrying into the next.
        RenderOptions o;
        const ParsedCommandLine p = parse(c.args, &o);
        // Every case has at least one argument, so c.args[0] can safely label any failure.
        EXPECT_FALSE(p.run) << c.args[0];
        EXPECT_EQ(p.exitCode, c.code) << c.args[0] << ": " << p.text;
        EXPECT_NE(p.text.find(c.says), std::string::npos) << c.args[0] << ": " << p.text;
    }
}

} // namespace
