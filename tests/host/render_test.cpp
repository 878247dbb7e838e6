// The render tool: its PNG writer checked against zlib as an independent decoder, its options,
// and a short run of the tool itself.
#include "png_writer.h"
#include "render_options.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <string>
#include <vector>
#include <zlib.h>

namespace {

// Reads four bytes most significant first, the order PNG uses for chunk lengths and CRCs; for
// example the bytes 00 00 00 0D give 13.
uint32_t bigEndian(const uint8_t* p) {
    return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

struct DecodedPng {
    uint32_t width = 0;
    uint32_t height = 0;
    std::vector<uint8_t> rgba; // top row first, as stored
};

// Walks the chunks, checks every CRC with zlib, reads IHDR and inflates IDAT with zlib.
// Fails the calling test (through ADD_FAILURE) and returns false on anything malformed.
bool decodePng(const std::vector<uint8_t>& file, DecodedPng* out) {
    static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    if (file.size() < 8 || std::memcmp(file.data(), signature, 8) != 0) {
        ADD_FAILURE() << "bad PNG signature";
        return false;
    }
    std::vector<uint8_t> idat;
    bool sawEnd = false;
    size_t at = 8;
    // A chunk takes 12 + length bytes: a 4-byte length, a 4-byte type, the data and a 4-byte CRC.
    // The walk stops after IEND or when fewer than 12 bytes remain.
    while (at + 12 <= file.size() && !sawEnd) {
        const uint32_t length = bigEndian(&file[at]);
        // Checked before the type, data or CRC is read, so a corrupt length cannot make the reads
        // run past the buffer.
        if (at + 12 + length > file.size()) {
            ADD_FAILURE() << "chunk at " << at << " runs past the end";
            return false;
        }
        const std::string type(reinterpret_cast<const char*>(&file[at + 4]), 4);
        const uint8_t* data = &file[at + 8];
        const uint32_t stored = bigEndian(data + length);
        // The CRC covers the type and the data, which is length + 4 bytes starting at the type,
        // but not the length field.
        const uint32_t computed =
            static_cast<uint32_t>(::crc32(0L, &file[at + 4], static_cast<uInt>(length + 4)));
        if (stored != computed) {
            ADD_FAILURE() << type << " CRC stored " << std::hex << stored << ", computed "
                          << computed;
            return false;
        }
        if (type == "IHDR") {
            out->width = bigEndian(data);
            out->height = bigEndian(data + 4);
            // After width and height come bit depth 8, colour type 6 (RGBA in PNG), and zero
            // compression, filter and interlace methods, which together make 13 bytes.
            const uint8_t expectedRest[5] = {8, 6, 0, 0, 0};
            EXPECT_EQ(length, 13u);
            EXPECT_EQ(std::memcmp(data + 8, expectedRest, 5), 0) << "depth/colour/methods";
        } else if (type == "IDAT") {
            // All IDAT chunks are joined before inflating, since they hold one continuous zlib
            // stream and may split it anywhere.
            idat.insert(idat.end(), data, data + length);
        } else if (type == "IEND") {
            sawEnd = true;
        }
        at += 12 + length;
    }
    // at equal to the size means IEND was the last chunk and nothing follows it.
    if (!sawEnd || at != file.size()) {
        ADD_FAILURE() << "no IEND at the end of the file";
        return false;
    }
    // Each row is one filter byte followed by width × 4 bytes; for example 3 × 2 gives 13 bytes a
    // row and 26 in all.
    const size_t rowBytes = static_cast<size_t>(out->width) * 4 + 1;
    std::vector<uint8_t> raw(rowBytes * out->height);
    uLongf rawSize = static_cast<uLongf>(raw.size());
    // The stream must inflate with no error and to exactly the expected size. Fewer bytes would
    // mean missing rows.
    if (::uncompress(raw.data(), &rawSize, idat.data(), static_cast<uLong>(idat.size())) != Z_OK ||
        rawSize != raw.size()) {
        ADD_FAILURE() << "IDAT does not inflate to " << raw.size() << " bytes";
        return false;
    }
    for (uint32_t y = 0; y < out->height; ++y) {
        // Only filter type 0 is accepted, since the rows are copied as they are and no other
        // filter is undone.
        EXPECT_EQ(raw[y * rowBytes], 0) << "filter byte of row " << y;
        out->rgba.insert(out->rgba.end(), raw.begin() + y * rowBytes + 1,
                         raw.begin() + (y + 1) * rowBytes);
    }
    return true;
}

// A file that cannot be opened gives an empty vector, which decodePng then reports as a bad
// signature.
std::vector<uint8_t> readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Both checksums are compared with zlib's over several lengths. 5552 and 5553 sit either side of
// the longest run Adler-32 can sum in 32 bits before a modulo is due.
TEST(HostRender, ChecksumsMatchZlib) {
    std::vector<uint8_t> big(200000);
    uint32_t state = 12345;
    for (uint8_t& b : big) {
        // A fixed linear congruential sequence fills the buffer the same way on every run. Its top
        // byte is used because the low bits of such a generator repeat quickly.
        state = state * 1103515245u + 12345u;
        b = static_cast<uint8_t>(state >> 24);
    }
    const std::string check = "123456789";
    struct Case {
        const uint8_t* data;
        size_t size;
    };
    const Case cases[] = {{reinterpret_cast<const uint8_t*>(check.data()), check.size()},
                          {big.data(), 1},
                          {big.data(), 5552},
                          {big.data(), 5553},
                          {big.data(), big.size()}};
    for (const Case& c : cases) {
        // zlib's functions are seeded with their own starting values, 0 for CRC-32 and 1 for
        // Adler-32, so the results can be compared directly.
        EXPECT_EQ(qxrender::crc32(c.data, c.size), ::crc32(0L, c.data, static_cast<uInt>(c.size)))
            << c.size << " bytes";
        EXPECT_EQ(qxrender::adler32(c.data, c.size),
                  ::adler32(1L, c.data, static_cast<uInt>(c.size)))
            << c.size << " bytes";
    }
    // Published check values of the two checksums.
    EXPECT_EQ(qxrender::crc32(reinterpret_cast<const uint8_t*>(check.data()), 9), 0xCBF43926u);
    // Every PNG ends with this chunk, so its CRC is a constant that any writer must reproduce.
    EXPECT_EQ(qxrender::crc32(reinterpret_cast<const uint8_t*>("IEND"), 4), 0xAE426082u);
    EXPECT_EQ(qxrender::adler32(reinterpret_cast<const uint8_t*>("Wikipedia"), 9), 0x11E60398u);
}

// Small and large pictures (the large one needs several stored blocks) decode to the input,
// with the rows flipped when the input is bottom row first.
TEST(HostRender, PngDecodesToThePicture) {
    struct Case {
        int width, height;
        bool bottomUp;
    };
    // The 1 × 1 case is the smallest picture. 3 × 2 is small and flipped, 200 × 150 is large and
    // flipped, and 129 × 127 has odd sizes that are no power of two.
    const Case cases[] = {{1, 1, false}, {3, 2, true}, {200, 150, true}, {129, 127, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
        std::vector<uint8_t> picture(static_cast<size_t>(c.width) * c.height * 4);
        for (size_t i = 0; i < picture.size(); ++i)
            picture[i] = static_cast<uint8_t>(i * 7 + i / 5);
        const std::vector<uint8_t> png =
            qxrender::encodePng(picture.data(), c.width, c.height, c.bottomUp);
        DecodedPng decoded;
        ASSERT_TRUE(decodePng(png, &decoded));
        EXPECT_EQ(decoded.width, static_cast<uint32_t>(c.width));
        EXPECT_EQ(decoded.height, static_cast<uint32_t>(c.height));
        ASSERT_EQ(decoded.rgba.size(), picture.size());
        const size_t rowBytes = static_cast<size_t>(c.width) * 4;
        for (int y = 0; y < c.height; ++y) {
            // A bottom-up input is stored with its last row first; for 3 × 2, decoded row 0 must
            // equal source row 1.
            const int source = c.bottomUp ? c.height - 1 - y : y;
            ASSERT_EQ(
                std::memcmp(&decoded.rgba[y * rowBytes], &picture[source * rowBytes], rowBytes), 0)
                << "row " << y;
        }
    }
    // With no pixels and a width of 0 there is no picture to encode, and the writer gives back an
    // empty vector.
    EXPECT_TRUE(qxrender::encodePng(nullptr, 0, 5, false).empty());
}

TEST(HostRender, OptionsParse) {
    const char* argv[] = {"panefill-render", "m.so",  "--frames",    "7",     "--size",
                          "320x200",         "--set", "Fit=Contain", "--set", "Opacity=0.5",
                          "--every",         "3",     "--out",       "dir",   "--demo"};
    qxrender::RenderOptions options;
    std::string error;
    // All fifteen words are given, including --demo, which takes no value, and --set may repeat,
    // collecting its values in order.
    ASSERT_TRUE(qxrender::parseRenderOptions(15, argv, "", &options, &error)) << error;
    EXPECT_EQ(options.module, "m.so");
    EXPECT_EQ(options.frames, 7);
    EXPECT_EQ(options.width, 320);
    EXPECT_EQ(options.height, 200);
    EXPECT_EQ(options.every, 3);
    EXPECT_EQ(options.outDir, "dir");
    EXPECT_EQ(options.sets, (std::vector<std::string>{"Fit=Contain", "Opacity=0.5"}));

    const char* defaults[] = {"panefill-render"};
    // The same options object is used again, so the parser must reset every field and not keep 7
    // frames or 320 × 200. The third argument supplies the module when none is given.
    ASSERT_TRUE(qxrender::parseRenderOptions(1, defaults, "built.so", &options, &error)) << error;
    EXPECT_EQ(options.module, "built.so");
    EXPECT_EQ(options.frames, 120);
    EXPECT_EQ(options.width, 1280);
    EXPECT_EQ(options.height, 720);
}

TEST(HostRender, BadOptionsAreRefused) {
    // Each case is refused and must leave an error. A lone "--frames" is missing its value, a
    // second module path is one too many, and the size cases cover a missing height, a zero width
    // and a width too large.
    const std::vector<std::vector<const char*>> cases = {
        {"panefill-render"},                     // no module and no default
        {"panefill-render", "m.so", "--frames"}, // missing value
        {"panefill-render", "m.so", "--frames", "0"},
        {"panefill-render", "m.so", "--frames", "12x"},
        {"panefill-render", "m.so", "--size", "640"},
        {"panefill-render", "m.so", "--size", "0x480"},
        {"panefill-render", "m.so", "--size", "99999x480"},
        {"panefill-render", "m.so", "--every", "-1"},
        {"panefill-render", "m.so", "--set", "Opacity"},
        {"panefill-render", "m.so", "--video", "a.png"},
        {"panefill-render", "m.so", "other.so"},
    };
    for (const auto& argv : cases) {
        qxrender::RenderOptions options;
        std::string error;
        EXPECT_FALSE(qxrender::parseRenderOptions(static_cast<int>(argv.size()), argv.data(), "",
                                                  &options, &error))
            << argv.back();
        EXPECT_FALSE(error.empty()) << argv.back();
    }
}

std::string runTool(const std::string& arguments, int* status) {
    // The tool's path is joined to the quotes at compile time by literal concatenation. 2>&1
    // brings its errors into the captured output.
    const std::string command = "'" PANEFILL_RENDER_PATH "' " + arguments + " 2>&1";
    std::string output;
    FILE* pipe = popen(command.c_str(), "r");
    // If the pipe cannot be opened, status is left as the caller set it and the output is empty.
    if (pipe == nullptr) return output;
    char chunk[512];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        output += chunk;
    *status = pclose(pipe);
    return output;
}

TEST(HostRender, ToolWritesValidPngs) {
    // The process id makes the directory unique to this run, and removing it first clears anything
    // a previous run left behind.
    const std::filesystem::path dir = std::filesystem::temp_directory_path() /
                                      ("panefill-render-test-" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    int status = -1;
    const std::string output = runTool(
        "--frames 5 --size 96x64 --every 2 --set \"Show Numbers=on\" --out '" + dir.string() + "'",
        &status);
    ASSERT_EQ(status, 0) << output;

    // Frames 2 and 4 by --every, and 5 as the last one.
    for (const char* name : {"frame-0002.png", "frame-0004.png", "frame-0005.png"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(output.find(name), std::string::npos) << output;
        DecodedPng decoded;
        ASSERT_TRUE(decodePng(readFile(dir / name), &decoded));
        EXPECT_EQ(decoded.width, 96u);
        EXPECT_EQ(decoded.height, 64u);
        // The picture is not one flat colour: frame, windows and video all show.
        size_t differing = 0;
        for (size_t i = 4; i < decoded.rgba.size(); i += 4) {
            differing += std::memcmp(&decoded.rgba[i], &decoded.rgba[0], 3) != 0;
        }
        // More than a tenth of the pixels must differ in colour from the first pixel; at 96 × 64 =
        // 6144 pixels, that means at least 615.
        EXPECT_GT(differing, decoded.rgba.size() / 4 / 10) << "nearly uniform output";
    }
    // Frames 1 and 3 are neither a multiple of --every 2 nor the last frame, so no file may be
    // written for them.
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-0001.png"));
    EXPECT_FALSE(std::filesystem::exists(dir / "frame-0003.png"));
    std::filesystem::remove_all(dir);
}

TEST(HostRender, ToolReportsFailures) {
    struct Case {
        const char* arguments;
        const char* message;
    };
    // The first case names no module, so the built-in default loads and only the unknown parameter
    // can fail. A missing module and an unknown option make up the other two cases.
    const Case cases[] = {
        {"--set Nonexistent=1 --frames 1 --size 32x32 --out /tmp", "no parameter named"},
        {"/nonexistent/module.so --frames 1", "cannot load"},
        {"--bogus", "unknown option"}};
    for (const Case& c : cases) {
        int status = 0;
        const std::string output = runTool(c.arguments, &status);
        // A failure must show both in a nonzero exit status and in a message, since a host script
        // may look at either.
        EXPECT_NE(status, 0) << c.arguments;
        EXPECT_NE(output.find(c.message), std::string::npos) << c.arguments << "\n" << output;
    }
}

} // namespace
