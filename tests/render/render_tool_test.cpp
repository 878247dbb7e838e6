// panefill-render end to end, on small media the tests make through FFmpeg: a 2-second
// 320×180 video, a PNG frame clip with a hole, the same clip as VP9 with alpha in WebM and as
// ProRes 4444. Outputs are decoded again and their pixels checked.
#include "inputs/media_reader.h"
#include "outputs/media_writer.h"

extern "C" {
#include <libavutil/log.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using qxrender::Picture;

constexpr int kW = 320, kH = 180;
// The hole of the frame clip, in pixels from the top left.
constexpr int kHoleX0 = 100, kHoleY0 = 50, kHoleX1 = 220, kHoleY1 = 130;
const uint8_t kVideo[3] = {210, 40, 30}; // the video below: one colour, so any fit shows it
const uint8_t kSlate[3] = {80, 90, 100}; // the frame clip's opaque part

fs::path folder() {
    static const fs::path dir = [] {
        fs::path d =
            fs::temp_directory_path() / ("panefill-render-test-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

std::string at(const std::string& name) {
    return (folder() / name).string();
}

Picture solid(const uint8_t rgb[3]) {
    Picture p;
    p.resize(kW, kH);
    for (size_t i = 0; i < p.rgba.size(); i += 4) {
        p.rgba[i] = rgb[0], p.rgba[i + 1] = rgb[1], p.rgba[i + 2] = rgb[2], p.rgba[i + 3] = 255;
    }
    return p;
}

Picture clipWithHole() {
    Picture p = solid(kSlate);
    for (int y = kHoleY0; y < kHoleY1; ++y) {
        uint8_t* row = p.row(kH - 1 - y);
        std::fill(row + kHoleX0 * 4, row + kHoleX1 * 4, 0);
    }
    return p;
}

void make(const std::string& name, qxrender::OutputKind kind, const Picture& picture, int frames) {
    std::string error;
    auto writer = qxrender::MediaWriter::create(at(name), kind, kW, kH, 30, &error);
    ASSERT_TRUE(writer) << error;
    for (int i = 0; i < frames; ++i)
        ASSERT_TRUE(writer->write(picture, &error)) << error;
    ASSERT_TRUE(writer->finish(&error)) << error;
}

struct Decoded {
    int frames = 0;
    int width = 0, height = 0;
    bool hasAlpha = false;
    Picture last; // premultiplied, bottom row first
};

Decoded decode(const std::string& path) {
    Decoded d;
    std::string error;
    auto reader = qxrender::MediaReader::open(path, {}, &error);
    EXPECT_TRUE(reader) << path << ": " << error;
    if (!reader) return d;
    d.width = reader->info().width;
    d.height = reader->info().height;
    d.hasAlpha = reader->info().hasAlpha;
    double seconds = 0;
    while (reader->read(&d.last, &seconds, &error) == qxrender::PictureSource::Read::Picture)
        ++d.frames;
    return d;
}

const uint8_t* pixel(const Picture& p, int x, int yFromTop) {
    return p.row(p.height - 1 - yFromTop) + static_cast<size_t>(x) * 4;
}

// Within tol per channel; H.264 and ProRes round-trip colours only approximately.
::testing::AssertionResult near(const uint8_t* got, const uint8_t want[3], int alpha, int tol) {
    for (int c = 0; c < 3; ++c) {
        if (std::abs(got[c] - want[c]) > tol) {
            return ::testing::AssertionFailure()
                   << "got " << int(got[0]) << "," << int(got[1]) << "," << int(got[2]) << ","
                   << int(got[3]) << " want " << int(want[0]) << "," << int(want[1]) << ","
                   << int(want[2]) << "," << alpha;
        }
    }
    if (alpha >= 0 && std::abs(got[3] - alpha) > tol) {
        return ::testing::AssertionFailure() << "alpha " << int(got[3]) << " want " << alpha;
    }
    return ::testing::AssertionSuccess();
}

// Makes test media with the ffmpeg program, from FFmpeg's own generators.
::testing::AssertionResult ffmpeg(const std::string& arguments) {
    const std::string command =
        "cd '" + folder().string() + "' && ffmpeg -nostdin -v error -y " + arguments;
    if (std::system(command.c_str()) == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << command;
}

struct ToolRun {
    int code = -1;
    std::string output;
};

// A shell command in the test folder, with what it writes to stdout and stderr.
ToolRun runInFolder(const std::string& commandLine) {
    const std::string command = "cd '" + folder().string() + "' && " + commandLine + " 2>&1";
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return run;
    char chunk[1024];
    while (std::fgets(chunk, sizeof chunk, pipe) != nullptr)
        run.output += chunk;
    const int status = pclose(pipe);
    run.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

ToolRun render(const std::string& arguments) {
    return runInFolder("'" PANEFILL_RENDER_PATH "' " + arguments);
}

// The sound stream of a file: its codec as ffprobe names it (empty when there is none) and its
// length in seconds as decoded, encoders' padding left out.
struct Sound {
    std::string codec;
    double end = 0;
};

Sound soundOf(const std::string& name) {
    Sound sound;
    const ToolRun probe = runInFolder("ffprobe -v error -select_streams a -show_entries "
                                      "stream=codec_name -of csv=p=0 " +
                                      name);
    sound.codec = probe.output.substr(0, probe.output.find_first_of(",\n"));
    const ToolRun samples = runInFolder("ffmpeg -nostdin -v error -i " + name +
                                        " -map 0:a -ac 1 -ar 48000 -f s16le - | wc -c");
    sound.end = std::strtod(samples.output.c_str(), nullptr) / 2 / 48000;
    return sound;
}

// The loudest sample between two times of a file's sound, in dB below full scale; silence in
// 16 bits is -91.
double loudestDb(const std::string& name, double from, double to) {
    const ToolRun run = runInFolder(
        "ffmpeg -nostdin -v info -i " + name + " -map 0:a -af atrim=" + std::to_string(from) + ":" +
        std::to_string(to) + ",volumedetect -f null - 2>&1 | grep max_volume");
    const size_t at = run.output.find("max_volume:");
    if (at == std::string::npos) return 1e9;
    return std::strtod(run.output.c_str() + at + 11, nullptr);
}

// Files in the test folder whose names start with prefix.
std::vector<std::string> filesStartingWith(const std::string& prefix) {
    std::vector<std::string> out;
    for (const auto& entry : fs::directory_iterator(folder())) {
        const std::string name = entry.path().filename().string();
        if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
}

class RenderTool : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        av_log_set_level(AV_LOG_ERROR);
        const Picture video = solid(kVideo), clip = clipWithHole();
        make("video.mp4", qxrender::OutputKind::H264, video, 60);
        make("hole.png", qxrender::OutputKind::Still, clip, 1);
        make("hole.webm", qxrender::OutputKind::Vp9Alpha, clip, 30);
        make("hole.mov", qxrender::OutputKind::ProRes4444, clip, 30);
        make("still.png", qxrender::OutputKind::Still, video, 1);
        make("noframes.mp4", qxrender::OutputKind::H264, video, 0);
    }
    static void TearDownTestSuite() {
        std::error_code ec;
        fs::remove_all(folder(), ec);
    }
};

TEST_F(RenderTool, EveryOutputKindFromEveryClipKind) {
    struct Case {
        const char* arguments;
        const char* output; // the file to decode, or the first of a sequence
        int frames;
        int width;
        bool alpha;
        int tolerance;
    };
    const Case cases[] = {
        {"--below video.mp4 --clip hole.png -o a.png", "a.png", 1, kW, true, 12},
        {"--below video.mp4 --clip hole.webm -o b.mp4", "b.mp4", 60, kW, false, 14},
        {"--below video.mp4 --clip hole.mov -o c.mov", "c.mov", 60, kW, true, 14},
        {"--below video.mp4 --clip hole.png -o d_%03d.png --frames 4", "d_004.png", 1, kW, true,
         12},
        {"--below still.png --clip hole.png -o e.png", "e.png", 1, kW, true, 2},
        {"--below video.mp4 --clip hole.png --side-by-side -o f.png", "f.png", 1, 3 * kW, true, 12},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = render(c.arguments);
        ASSERT_EQ(run.code, 0) << run.output;
        const Decoded d = decode(at(c.output));
        EXPECT_EQ(d.frames, c.frames);
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, kH);
        EXPECT_EQ(d.hasAlpha, c.alpha);
        // The result is the rightmost pane of a side-by-side picture.
        const int x0 = d.width - kW;
        const int cx = x0 + (kHoleX0 + kHoleX1) / 2, cy = (kHoleY0 + kHoleY1) / 2;
        EXPECT_TRUE(near(pixel(d.last, cx, cy), kVideo, 255, c.tolerance)) << "in the window";
        EXPECT_TRUE(near(pixel(d.last, x0 + 20, kH - 20), kSlate, 255, c.tolerance))
            << "on the frame";
    }
    EXPECT_EQ(filesStartingWith("d_").size(), 4u);
    EXPECT_TRUE(filesStartingWith("a.png.").empty()) << "temporary files left";
}

TEST_F(RenderTool, LengthFollowsTheLongerInputAndLoopingKeepsIt) {
    struct Case {
        const char* arguments;
        const char* output;
        int frames;
    };
    const Case cases[] = {
        // The 30-frame clip holds its last frame, or loops, under the 60-frame video.
        {"--below video.mp4 --clip hole.webm -o g.webm", "g.webm", 60},
        {"--below video.mp4 --clip hole.webm --loop -o h.webm", "h.webm", 60},
        // Two stills: --frames, and a rate of our choosing.
        {"--below still.png --clip hole.png -o i.mp4 --frames 7", "i.mp4", 7},
        // Half the rate: half the frames for the same two seconds.
        {"--below video.mp4 --clip hole.png -o j.mp4 --fps 15", "j.mp4", 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = render(c.arguments);
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(decode(at(c.output)).frames, c.frames);
    }
}

TEST_F(RenderTool, FirstFrameAndFirstAfterEveryLoopWrapShowTheWindowFilled) {
    // The 30-frame clip loops under the 60-frame video: frames 1 and 31 start a pass.
    const ToolRun run = render("--below video.mp4 --clip hole.webm --loop -o w_%03d.png");
    ASSERT_EQ(run.code, 0) << run.output;
    const int cx = (kHoleX0 + kHoleX1) / 2, cy = (kHoleY0 + kHoleY1) / 2;
    for (const char* name : {"w_001.png", "w_031.png"}) {
        SCOPED_TRACE(name);
        const Decoded d = decode(at(name));
        EXPECT_TRUE(near(pixel(d.last, cx, cy), kVideo, 255, 12)) << "in the window";
    }
}

// A point of the output, from its top left, and the colour it must have.
struct Probe {
    int x, y;
    uint8_t rgb[3];
};

void expectProbes(const Picture& picture, int x0, const std::vector<Probe>& probes, int tol) {
    for (const Probe& p : probes) {
        EXPECT_TRUE(near(pixel(picture, x0 + p.x, p.y), p.rgb, 255, tol))
            << "at " << p.x << "," << p.y;
    }
}

TEST_F(RenderTool, LayersAreFittedKeepingTheirShape) {
    // A 4:3 video, a green square centred on red, under the 16:9 clip: the output takes the
    // clip's size, and the middle pane of the side-by-side picture shows the layers below as
    // the module saw them.
    ASSERT_TRUE(ffmpeg("-f lavfi -i 'color=red:s=240x180:d=0.2,drawbox=x=75:y=45:w=90:h=90:"
                       "color=lime:t=fill' -c:v libx264 -qp 0 -pix_fmt yuv444p square.mp4"));
    struct Case {
        const char* fit;
        const char* says;
        std::vector<Probe> probes; // 320x180, the square's centre at 160,90
    };
    const Case cases[] = {
        // Scaled to 320x240 and cropped: a square of 120.
        {"fill",
         "cropped to 320x180",
         {{106, 90, {0, 255, 0}},
          {214, 90, {0, 255, 0}},
          {160, 36, {0, 255, 0}},
          {94, 90, {255, 0, 0}},
          {226, 90, {255, 0, 0}},
          {160, 24, {255, 0, 0}}}},
        // Scaled to 240x180 between opaque black bars: a square of 90.
        {"fit",
         "between bars",
         {{120, 90, {0, 255, 0}},
          {160, 50, {0, 255, 0}},
          {110, 90, {255, 0, 0}},
          {160, 40, {255, 0, 0}},
          {10, 90, {0, 0, 0}},
          {310, 90, {0, 0, 0}}}},
        // The square becomes 120x90.
        {"stretch",
         "scaled to 320x180",
         {{106, 90, {0, 255, 0}},
          {160, 50, {0, 255, 0}},
          {94, 90, {255, 0, 0}},
          {160, 40, {255, 0, 0}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.fit);
        const std::string name = std::string("fit-") + c.fit + ".png";
        const ToolRun run =
            render("--below square.mp4 --clip hole.png --side-by-side --below-fit " +
                   std::string(c.fit) + " -o " + name);
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        const Decoded d = decode(at(name));
        ASSERT_EQ(d.width, 3 * kW);
        ASSERT_EQ(d.height, kH);
        expectProbes(d.last, kW, c.probes, 12);
    }

    // A clip of another shape lies whole between opaque black bars, which stay no window.
    const ToolRun run = render("--below video.mp4 --clip hole.png --size 240x240 -o tall.png");
    ASSERT_EQ(run.code, 0) << run.output;
    const Decoded d = decode(at("tall.png"));
    ASSERT_EQ(d.width, 240);
    expectProbes(d.last, 0, {{120, 10, {0, 0, 0}}, {120, 230, {0, 0, 0}}}, 2);
    EXPECT_TRUE(near(pixel(d.last, 120, 120), kVideo, 255, 12)) << "in the window";
    // Where black marks windows, the bars are white.
    const ToolRun keyed = render("--below video.mp4 --clip hole.png --size 240x240 --set "
                                 "'Window From=Black' -o tall-keyed.png");
    ASSERT_EQ(keyed.code, 0) << keyed.output;
    expectProbes(decode(at("tall-keyed.png")).last, 0,
                 {{120, 10, {255, 255, 255}}, {120, 230, {255, 255, 255}}}, 2);
}

// Pixels of the columns x0 … x0 + width - 1, below the pane's label, whose green stands far
// above or below both the rows above and below it: the teeth of a comb.
int combedPixels(const Picture& p, int x0, int width) {
    int teeth = 0;
    for (int y = 30; y + 1 < p.height; ++y) {
        for (int x = x0; x < x0 + width; ++x) {
            const int up = pixel(p, x, y - 1)[1], here = pixel(p, x, y)[1],
                      down = pixel(p, x, y + 1)[1];
            teeth +=
                (here - up > 100 && here - down > 100) || (up - here > 100 && down - here > 100);
        }
    }
    return teeth;
}

TEST_F(RenderTool, RotationAndInterlacingAreUndoneAsPlayersDo) {
    // Stored 320x240, red left and blue right, flagged as turned: shown upright it stands
    // 240x320, blue on top, as FFmpeg's players show it.
    ASSERT_TRUE(ffmpeg("-f lavfi -i 'color=red:s=320x240:d=0.2,drawbox=x=160:y=0:w=160:h=240:"
                       "color=blue:t=fill' -c:v libx264 -qp 0 -pix_fmt yuv444p halves.mp4"));
    ASSERT_TRUE(ffmpeg("-i halves.mp4 -c copy -metadata:s:v:0 rotate=90 turned.mp4"));
    ASSERT_TRUE(ffmpeg("-i halves.mp4 -c copy -metadata:s:v:0 rotate=30 askew.mp4"));
    // A white bar moving fast over black, each frame woven from two moments as interlaced
    // video is: the bar's edges comb.
    ASSERT_TRUE(ffmpeg("-f lavfi -i 'color=white:s=40x180[b];color=black:s=320x180:r=50:d=0.4[a];"
                       "[a][b]overlay=x=20+t*400:y=0:shortest=1,tinterlace=mode=interleave_top,"
                       "format=yuv420p' -c:v libx264 -qp 0 -flags +ildct+ilme combed.mp4"));
    ASSERT_TRUE(ffmpeg("-i combed.mp4 -frames:v 1 woven.png"));
    struct Case {
        const char* arguments;
        const char* says;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"--below turned.mp4 --below-fit fit",
         "turned 270",
         {{160, 30, {0, 0, 255}}, {160, 150, {255, 0, 0}}, {20, 90, {0, 0, 0}}}},
        // A turn of 30° is taken as none, the nearest quarter turn.
        {"--below askew.mp4",
         "not a quarter turn",
         {{80, 90, {255, 0, 0}}, {240, 90, {0, 0, 255}}}},
        {"--below turned.mp4 --no-autorotate",
         "left as stored",
         {{80, 90, {255, 0, 0}}, {240, 90, {0, 0, 255}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run =
            render(std::string(c.arguments) + " --clip hole.png --side-by-side -o layers.png");
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        const Decoded d = decode(at("layers.png"));
        ASSERT_EQ(d.width, 3 * kW);
        expectProbes(d.last, kW, c.probes, 16);
    }

    const ToolRun run = render("--below combed.mp4 --clip hole.png --side-by-side -o combed.png");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("deinterlaced (bwdif)"), std::string::npos) << run.output;
    const Decoded woven = decode(at("woven.png"));
    const Decoded d = decode(at("combed.png"));
    ASSERT_EQ(d.width, 3 * kW);
    EXPECT_GT(combedPixels(woven.last, 0, kW), 1000) << "the test video does not comb";
    EXPECT_LT(combedPixels(d.last, kW, kW), 20);
}

TEST_F(RenderTool, SoundIsKeptInEveryVideoAndFollowsTheOutputsLength) {
    // Two seconds of pictures with a tone, and one second of each.
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=320x180:r=30:d=2 -f lavfi -i sine=f=440:d=2 "
                       "-c:v libx264 -pix_fmt yuv420p -c:a aac toned.mp4"));
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=320x180:r=30:d=1 -f lavfi -i sine=f=660:d=1 "
                       "-c:v libx264 -pix_fmt yuv420p -c:a aac beep.mp4"));
    const ToolRun all =
        render("--below toned.mp4 --clip hole.png -o s.mp4 -o s.mov -o s.webm -o s.png");
    ASSERT_EQ(all.code, 0) << all.output;
    EXPECT_NE(all.output.find("s.png carries no sound"), std::string::npos) << all.output;
    struct Case {
        const char* file;
        const char* codec;
    };
    for (const Case& c :
         {Case{"s.mp4", "aac"}, Case{"s.mov", "pcm_s16le"}, Case{"s.webm", "opus"}}) {
        SCOPED_TRACE(c.file);
        const Sound sound = soundOf(c.file);
        EXPECT_EQ(sound.codec, c.codec);
        // Within an encoder frame of the pictures' two seconds.
        EXPECT_NEAR(sound.end, 2.0, 0.03);
        EXPECT_GT(loudestDb(c.file, 0.2, 1.8), -20);
    }

    // The one-second tone under the two-second clip: padded with silence, or repeated with
    // the pictures when looping; cut to the clip's second.
    struct Length {
        std::string arguments;
        const char* file;
        double end;
        bool soundInSecondHalf;
    };
    const Length lengths[] = {
        {"--below beep.mp4 --clip video.mp4 --set 'Window From=Black'", "p.mov", 2.0, false},
        {"--below beep.mp4 --clip video.mp4 --set 'Window From=Black' --loop", "q.mov", 2.0, true},
        {"--below toned.mp4 --clip hole.webm --frames 15", "r.mov", 0.5, true},
    };
    for (const Length& c : lengths) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = render(c.arguments + " -o " + c.file);
        ASSERT_EQ(run.code, 0) << run.output;
        const Sound sound = soundOf(c.file);
        EXPECT_NEAR(sound.end, c.end, 0.03);
        const double loudest = loudestDb(c.file, c.end * 0.6, c.end * 0.9);
        if (c.soundInSecondHalf) {
            EXPECT_GT(loudest, -20);
        } else {
            EXPECT_LT(loudest, -80);
        }
    }

    // A tone that starts half a second after the first picture stays half a second late.
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=320x180:r=30:d=2 -itsoffset 0.5 -f lavfi -i "
                       "sine=f=440:d=1.5 -c:v libx264 -pix_fmt yuv420p -c:a aac late.mp4"));
    ASSERT_EQ(render("--below late.mp4 --clip hole.png -o late.mov").code, 0);
    EXPECT_NEAR(soundOf("late.mov").end, 2.0, 0.03);
    EXPECT_LT(loudestDb("late.mov", 0, 0.4), -80);
    EXPECT_GT(loudestDb("late.mov", 0.6, 1.9), -20);

    // Whose sound, by choice.
    const ToolRun fromClip = render("--below toned.mp4 --clip hole.webm --audio clip -o c.mp4");
    ASSERT_EQ(fromClip.code, 0) << fromClip.output;
    EXPECT_NE(fromClip.output.find("has no sound"), std::string::npos) << fromClip.output;
    EXPECT_EQ(soundOf("c.mp4").codec, "");
    ASSERT_EQ(render("--below hole.webm --clip toned.mp4 -o d.mp4 --set 'Window From=Black'").code,
              0);
    EXPECT_EQ(soundOf("d.mp4").codec, "aac") << "the clip's sound when the video below has none";
    ASSERT_EQ(render("--below toned.mp4 --clip hole.png --audio none -o e.mp4").code, 0);
    EXPECT_EQ(soundOf("e.mp4").codec, "");

    // A sound no decoder knows (its QuickTime code overwritten): a warning, and the pictures.
    ASSERT_TRUE(ffmpeg("-i toned.mp4 -c:v copy -c:a pcm_s16le pcm.mov"));
    {
        std::ifstream in(at("pcm.mov"), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const size_t code = bytes.find("sowt");
        ASSERT_NE(code, std::string::npos);
        bytes.replace(code, 4, "QQQQ");
        std::ofstream(at("unknown.mov"), std::ios::binary) << bytes;
    }
    const ToolRun unknown = render("--below unknown.mov --clip hole.png -o f.mp4");
    ASSERT_EQ(unknown.code, 0) << unknown.output;
    EXPECT_NE(unknown.output.find("sound (unknown codec QQQQ, 44100 Hz, 1 channel) cannot be "
                                  "decoded"),
              std::string::npos)
        << unknown.output;
    EXPECT_EQ(decode(at("f.mp4")).frames, 60);
    EXPECT_EQ(soundOf("f.mp4").codec, "");
}

TEST_F(RenderTool, StillAtATimeRendersOnlyUpToIt) {
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=320x180:r=30:d=2 -c:v libx264 -pix_fmt yuv420p "
                       "moving.mp4"));
    const ToolRun still = render("--below moving.mp4 --clip hole.png -o at.png --at 0.5");
    ASSERT_EQ(still.code, 0) << still.output;
    EXPECT_NE(still.output.find("16 frames of"), std::string::npos) << still.output;
    ASSERT_EQ(render("--below moving.mp4 --clip hole.png -o at_%02d.png --frames 17").code, 0);
    const Decoded taken = decode(at("at.png")), frame16 = decode(at("at_16.png")),
                  frame17 = decode(at("at_17.png"));
    EXPECT_EQ(taken.last.rgba, frame16.last.rgba) << "the frame shown at 0.5 s, the 16th";
    EXPECT_NE(taken.last.rgba, frame17.last.rgba);
}

TEST_F(RenderTool, SizesRatesAndLengthsAreTold) {
    // Ten pictures of a sequence with no rate of their own, over the 30 fps video.
    for (int i = 1; i <= 10; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "seq_%03d.png", i);
        fs::copy_file(at("hole.png"), at(name), fs::copy_options::overwrite_existing);
    }
    // A file cut in half that still states its full two seconds.
    ASSERT_TRUE(ffmpeg("-f lavfi -i testsrc2=s=320x180:r=30:d=2 -c:v libx264 -pix_fmt yuv420p "
                       "whole.mkv"));
    {
        std::vector<char> head(fs::file_size(at("whole.mkv")) / 2);
        std::ifstream(at("whole.mkv"), std::ios::binary).read(head.data(), head.size());
        std::ofstream(at("halved.mkv"), std::ios::binary).write(head.data(), head.size());
    }
    struct Case {
        const char* arguments;
        std::vector<const char*> says;
        const char* output;
        int width, height, frames;
    };
    const Case cases[] = {
        {"--below video.mp4 --clip seq_%03d.png -o t.mp4",
         {"60 frames of 320x180 at 30 fps", "wrote t.mp4 (60 frames)"},
         "t.mp4",
         kW,
         kH,
         60},
        {"--below video.mp4 --clip hole.png --size 321x181 -o u.mp4 -o u_%02d.png --frames 3",
         {"even width and height, so the output is 320x180", "wrote u_%02d.png (3 frames)"},
         "u.mp4",
         320,
         180,
         3},
        {"--below halved.mkv --clip hole.png -o v.mp4",
         {"of the 2.00 s its file states", "shorter"},
         "v.mp4",
         kW,
         kH,
         -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        const ToolRun run = render(c.arguments);
        ASSERT_EQ(run.code, 0) << run.output;
        for (const char* piece : c.says)
            EXPECT_NE(run.output.find(piece), std::string::npos) << piece << "\n" << run.output;
        const Decoded d = decode(at(c.output));
        EXPECT_EQ(d.width, c.width);
        EXPECT_EQ(d.height, c.height);
        if (c.frames > 0) {
            EXPECT_EQ(d.frames, c.frames);
        }
    }
}

TEST_F(RenderTool, ColourLevelsAndDepthSurviveTheModule) {
    // Grey levels 16, 128 and 235 in thirds, stored in limited and in full range, under a clip
    // that is clear everywhere: with "Outside" at "Video Below", the result is the video.
    Picture clear;
    clear.resize(kW, kH);
    make("clear.png", qxrender::OutputKind::Still, clear, 1);
    const std::string levels = "-f lavfi -i 'nullsrc=s=320x180:d=0.2,format=yuv444p,"
                               "geq=lum=if(lt(X\\,100)\\,16\\,if(lt(X\\,200)\\,128\\,"
                               "235)):cb=128:cr=128' -c:v libx264 -qp 0 -pix_fmt yuv444p ";
    ASSERT_TRUE(ffmpeg(levels + "limited.mp4"));
    ASSERT_TRUE(ffmpeg(levels + "-color_range pc full.mp4"));
    struct Case {
        const char* video;
        uint8_t grey[3]; // at x 50, 150, 250
    };
    // Limited range spreads 16–235 over 0–255: 128 is 130.4.
    for (const Case& c : {Case{"limited.mp4", {0, 130, 255}}, Case{"full.mp4", {16, 128, 235}}}) {
        SCOPED_TRACE(c.video);
        const ToolRun run = render("--below " + std::string(c.video) +
                                   " --clip clear.png --set 'Outside=Video Below' -o grey.png");
        ASSERT_EQ(run.code, 0) << run.output;
        const Decoded d = decode(at("grey.png"));
        for (int i = 0; i < 3; ++i) {
            const uint8_t want[3] = {c.grey[i], c.grey[i], c.grey[i]};
            EXPECT_TRUE(near(pixel(d.last, 50 + 100 * i, 90), want, 255, 1)) << "third " << i;
        }
    }

    // A 10-bit ramp as an opaque clip: every level it holds stays apart in 16-bit PNG and
    // 12-bit ProRes, and only 8-bit's 256 are left when asked for 8 bits.
    ASSERT_TRUE(ffmpeg("-f lavfi -i 'nullsrc=s=1024x16:d=0.2,format=gray10le,geq=lum=X' "
                       "-c:v ffv1 ramp.mkv"));
    const ToolRun run = render("--below video.mp4 --clip ramp.mkv -o ramp16.png -o ramp.mov");
    ASSERT_EQ(run.code, 0) << run.output;
    EXPECT_NE(run.output.find("rendered at 16"), std::string::npos) << run.output;
    ASSERT_EQ(render("--below video.mp4 --clip ramp.mkv -o ramp8.png --depth 8").code, 0);
    // Between bars, drawn by a filter that works on 16-bit pictures in planar form only.
    ASSERT_EQ(render("--below video.mp4 --clip ramp.mkv -o ramp-bars.png --size 1024x64").code, 0);
    auto levelsIn = [](const std::string& name) {
        std::string error;
        auto reader = qxrender::MediaReader::open(at(name), {}, &error);
        EXPECT_TRUE(reader) << error;
        if (!reader) return size_t{0};
        qxrender::Conditioning deep;
        deep.deep = true;
        reader->condition(deep);
        Picture p;
        double seconds = 0;
        EXPECT_EQ(reader->read(&p, &seconds, &error), qxrender::PictureSource::Read::Picture);
        // The middle row, which rises from left to right.
        const uint16_t* row = reinterpret_cast<const uint16_t*>(p.row(p.height / 2));
        std::set<uint16_t> reds;
        for (int x = 0; x < p.width; ++x) {
            reds.insert(row[4 * x]);
            if (x > 0 && row[4 * x] < row[4 * (x - 1)]) {
                ADD_FAILURE() << name << " falls at x " << x;
                break;
            }
        }
        return reds.size();
    };
    // Limited range: the levels 64 … 940, and the ends held at black and white.
    EXPECT_GE(levelsIn("ramp16.png"), 877u);
    EXPECT_GE(levelsIn("ramp.mov"), 877u);
    EXPECT_GE(levelsIn("ramp-bars.png"), 877u);
    EXPECT_LE(levelsIn("ramp8.png"), 256u);
}

TEST_F(RenderTool, FailuresSayWhatWentWrongAndLeaveNoFile) {
    {
        std::ofstream(at("text.mp4")) << "not a video";
        // QuickTime files keep their index at the end: a cut one cannot be opened.
        std::vector<char> head(fs::file_size(at("hole.mov")) / 2);
        std::ifstream(at("hole.mov"), std::ios::binary).read(head.data(), head.size());
        std::ofstream(at("cut.mov"), std::ios::binary).write(head.data(), head.size());
        std::ofstream(at("empty.png"), std::ios::binary);
        fs::create_directories(at("folder.png"));
    }
    struct Case {
        std::string arguments;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"--below missing.mp4 --clip hole.png -o x.mp4", 3, "no such file"},
        {"--below video.mp4 --clip text.mp4 -o x.mp4", 3, "text.mp4"},
        {"--below video.mp4 --clip cut.mov -o x.mp4", 3, "cut.mov"},
        {"--below video.mp4 --clip empty.png -o x.mp4", 3, "empty.png"},
        {"--below noframes.mp4 --clip hole.png -o x.mp4", 3, "no picture"},
        {"--below video.mp4 --clip hole.png -o x.mp4 --size 0x5", 4, "bad size"},
        {"--below video.mp4 --clip hole.png -o x.mp4 --set 'Show Number=on'", 5,
         "\"Show Numbers\""},
        {"--below video.mp4 --clip hole.png -o x.mp4 --set Fit=Contian", 5, "\"Contain\""},
        {"--below video.mp4 --clip hole.png -o x.mp4 --set 'Show Numbers=maybe'", 5, "on or off"},
        {"--below video.mp4 --clip hole.png -o x.mp4 --set Opacity=7", 5, "0 to 1"},
        {"'" + at("hole.png") + "' --below video.mp4 --clip hole.png -o x.mp4", 6, "hole.png"},
        {"--below video.mp4 --clip hole.png -o no/such/folder/x.mp4", 7, "no/such/folder"},
        {"--below video.mp4 --clip hole.png -o x.avi", 2, ".avi"},
        // Outputs are proven writable before any input is read.
        {"--below missing.mp4 --clip hole.png -o x.mp4 -o folder.png", 7, "folder.png"},
        {"--below video.mp4 --clip hole.png -o x.png -o no/such/folder/y.png", 7, "no/such"},
        {"--below video.mp4 --clip hole.png -o x.png -o x.mp4 --depth 16", 2, "8 bits"},
        {"--below video.mp4 --clip hole.png -o x.png --depth 16 --side-by-side", 2, "8 bits"},
        {"--below video.mp4 --clip hole.png -o x.png --depth 10", 2, "depth"},
        {"--below video.mp4 --clip hole.png -o x.png --at -1", 2, "at"},
        {"--below video.mp4 --clip hole.png -o x.png --below-fit crop", 2, "crop"},
        {"--below video.mp4 --clip hole.png -o x.mp4 --audio left", 2, "left"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arguments);
        for (const std::string& name : filesStartingWith("x."))
            fs::remove(folder() / name);
        const ToolRun run = render(c.arguments);
        EXPECT_EQ(run.code, c.code) << run.output;
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_TRUE(filesStartingWith("x.").empty()) << "an output was left behind";
    }
}

TEST_F(RenderTool, DamagedInputIsSurvivedAndClipWithoutAlphaIsAWarning) {
    // Bytes in the middle of the video overwritten: the tool goes on or stops with an input
    // error, but never crashes or hangs.
    fs::copy_file(at("hole.mov"), at("damaged.mov"), fs::copy_options::overwrite_existing);
    {
        std::fstream f(at("damaged.mov"), std::ios::binary | std::ios::in | std::ios::out);
        f.seekp(static_cast<std::streamoff>(fs::file_size(at("damaged.mov")) / 3));
        const std::string junk(20000, '\x5a');
        f.write(junk.data(), junk.size());
    }
    const ToolRun damaged = render("--below video.mp4 --clip damaged.mov -o k.mp4");
    EXPECT_TRUE(damaged.code == 0 || damaged.code == 3) << damaged.code << "\n" << damaged.output;

    const ToolRun noAlpha = render("--below video.mp4 --clip video.mp4 -o l.png");
    EXPECT_EQ(noAlpha.code, 0) << noAlpha.output;
    EXPECT_NE(noAlpha.output.find("no alpha channel"), std::string::npos) << noAlpha.output;
    const ToolRun keyed =
        render("--below video.mp4 --clip video.mp4 -o m.png --set 'Window From=Black'");
    EXPECT_EQ(keyed.output.find("no alpha channel"), std::string::npos) << keyed.output;
}

TEST_F(RenderTool, ListsParametersAndIdentity) {
    const ToolRun list = render("--list-params");
    ASSERT_EQ(list.code, 0) << list.output;
    for (const char* piece :
         {"Window From", "Alpha=0, Black=1, White=2, Green=3", "Frame 12 Source"})
        EXPECT_NE(list.output.find(piece), std::string::npos) << piece;
    const ToolRun version = render("--version");
    ASSERT_EQ(version.code, 0) << version.output;
    EXPECT_NE(version.output.find("Qovexia PaneFill"), std::string::npos) << version.output;
    EXPECT_NE(version.output.find("panefill-render 1."), std::string::npos) << version.output;
}

} // namespace
