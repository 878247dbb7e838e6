// Compares two pictures of the same size, decoded with FFmpeg as the render tool reads its
// inputs (premultiplied): the largest difference of any channel and how many pixels differ by
// more than the tolerance. Exit status 0 when none does, 1 when some do, 2 when a picture cannot
// be read or the sizes differ. Used to hold one driver's render to another's.
#include "inputs/media_reader.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

bool readPicture(const std::string& path, qxrender::Picture* picture) {
    std::string error;
    auto reader = qxrender::MediaReader::open(
        path, [](const std::string&) {}, &error);
    if (reader) {
        qxrender::Conditioning asStored;
        asStored.width = reader->info().width;
        asStored.height = reader->info().height;
        reader->condition(asStored);
        double seconds = 0;
        if (reader->read(picture, &seconds, &error) == qxrender::PictureSource::Read::Picture)
            return true;
    }
    std::fprintf(stderr, "%s: %s\n", path.c_str(), error.c_str());
    return false;
}

} // namespace

int main(int argc, char** argv) {
    CLI::App app{"Compares two pictures channel by channel"};
    std::string first, second;
    int tolerance = 0;
    app.add_option("first", first, "A picture file")->required();
    app.add_option("second", second, "A picture file of the same size")->required();
    app.add_option("--tolerance", tolerance, "Largest difference allowed, in 1/255 steps");
    CLI11_PARSE(app, argc, argv);

    qxrender::Picture a, b;
    if (!readPicture(first, &a) || !readPicture(second, &b)) return 2;
    if (a.width != b.width || a.height != b.height) {
        std::fprintf(stderr, "sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width,
                     b.height);
        return 2;
    }
    int largest = 0;
    size_t beyond = 0;
    for (size_t p = 0; p < a.rgba.size(); p += 4) {
        int pixel = 0;
        for (size_t c = 0; c < 4; ++c)
            pixel = std::max(pixel, std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c])));
        largest = std::max(largest, pixel);
        beyond += pixel > tolerance ? 1 : 0;
    }
    const size_t pixels = a.rgba.size() / 4;
    std::printf("largest difference %d/255; %zu of %zu pixels (%.2f%%) more than %d/255 apart\n",
                largest, beyond, pixels, 100.0 * double(beyond) / double(pixels), tolerance);
    return beyond == 0 ? 0 : 1;
}
