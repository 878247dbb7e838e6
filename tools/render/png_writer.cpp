/*
 * Builds PNG files without a compression library. The pixel rows, each prefixed with filter byte
 * 0, are wrapped in a zlib stream of stored deflate blocks. The file is the signature followed by
 * IHDR, one IDAT and IEND chunks, each closed by its CRC-32. crc32 covers each chunk's type and
 * data, and adler32 covers the uncompressed rows inside the zlib stream. writePng encodes the
 * whole file in memory and then writes the buffer in one call.
 */
#include "png_writer.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace qxrender {
namespace {

// Entry n is the CRC of the single byte n, found by eight shift steps with the reflected
// polynomial, so that crc32 then needs one table lookup per byte.
std::array<uint32_t, 256> makeCrcTable() {
    std::array<uint32_t, 256> table{};
    for (uint32_t n = 0; n < 256; ++n) {
        uint32_t c = n;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    return table;
}

// PNG chunks and the zlib trailer store integers most significant byte first.
void putBigEndian(std::vector<uint8_t>& out, uint32_t value) {
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

// Length, type, data, then the CRC over type and data.
void putChunk(std::vector<uint8_t>& out, const char type[4], const std::vector<uint8_t>& data) {
    // An empty data vector gives length 0 and a CRC over the four type bytes alone, as for IEND.
    putBigEndian(out, static_cast<uint32_t>(data.size()));
    // typeAt marks where the type starts, so the CRC covers type and data but not the length
    // field.
    const size_t typeAt = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    putBigEndian(out, crc32(out.data() + typeAt, out.size() - typeAt));
}

// A deflate stored block holds at most 65535 bytes (its length field is 16 bits).
constexpr size_t kStoredBlockMax = 65535;

std::vector<uint8_t> zlibStored(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> out;
    // Room for the data, 5 header bytes per full block, and 16 more for the last block's header,
    // the 2 zlib header bytes and the Adler-32.
    out.reserve(raw.size() + raw.size() / kStoredBlockMax * 5 + 16);
    // CMF 0x78: deflate with a 32 KiB window; FLG 0x01 makes CMF·256 + FLG a multiple of 31.
    out.push_back(0x78);
    out.push_back(0x01);
    size_t at = 0;
    // A do-while, so that even empty input gets one final stored block of length 0.
    do {
        // Example: 150000 bytes become blocks of 65535, 65535 and 18930, the last one flagged
        // final.
        const size_t length = std::min(kStoredBlockMax, raw.size() - at);
        const bool last = at + length == raw.size();
        out.push_back(last ? 1 : 0); // BFINAL, BTYPE 00 = stored
        // Unlike PNG's fields, deflate stores LEN least significant byte first, followed by NLEN,
        // its ones' complement, which inflaters check against LEN.
        out.push_back(static_cast<uint8_t>(length));
        out.push_back(static_cast<uint8_t>(length >> 8));
        out.push_back(static_cast<uint8_t>(~length));
        out.push_back(static_cast<uint8_t>(~length >> 8));
        out.insert(out.end(), raw.begin() + at, raw.begin() + at + length);
        at += length;
    } while (at < raw.size());
    // The zlib trailer: Adler-32 of the uncompressed data, big-endian.
    putBigEndian(out, adler32(raw.data(), raw.size()));
    return out;
}

} // namespace

uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc) {
    static const std::array<uint32_t, 256> table = makeCrcTable();
    // Inverting an earlier result undoes its final inversion so the CRC can continue over more
    // data; from the default 0 this gives the standard start of 0xFFFFFFFF.
    uint32_t c = crc ^ 0xFFFFFFFFu;
    for (size_t i = 0; i < size; ++i)
        c = table[(c ^ data[i]) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler) {
    constexpr uint32_t kModulus = 65521;
    // 5552 bytes is the most that can be summed before b may overflow 32 bits.
    constexpr size_t kRun = 5552;
    // The default of 1 starts a fresh checksum with a = 1 and b = 0.
    uint32_t a = adler & 0xFFFF, b = adler >> 16;
    while (size > 0) {
        const size_t run = std::min(size, kRun);
        for (size_t i = 0; i < run; ++i) {
            a += data[i];
            b += a;
        }
        // Reducing after every run keeps each sum below 65521, so the next run starts from small
        // values again.
        a %= kModulus;
        b %= kModulus;
        data += run;
        size -= run;
    }
    return (b << 16) | a;
}

std::vector<uint8_t> encodePng(const uint8_t* rgba, int width, int height, bool bottomUp) {
    // The empty vector is what writePng turns into its error for impossible sizes.
    if (width <= 0 || height <= 0) return {};
    const size_t rowBytes = static_cast<size_t>(width) * 4;
    std::vector<uint8_t> raw;
    raw.reserve((rowBytes + 1) * height);
    for (int y = 0; y < height; ++y) {
        // With bottomUp the file's first row comes from the last row in memory.
        const int source = bottomUp ? height - 1 - y : y;
        // Filter None on every row means the row bytes go into the stream unchanged.
        raw.push_back(0); // filter type None
        const uint8_t* row = rgba + rowBytes * source;
        raw.insert(raw.end(), row, row + rowBytes);
    }

    // The fixed 8-byte PNG signature that starts every file.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    std::vector<uint8_t> header;
    putBigEndian(header, static_cast<uint32_t>(width));
    putBigEndian(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 6, 0, 0, 0}); // depth 8, RGBA, deflate, filter 0, no interlace
    putChunk(png, "IHDR", header);
    // All rows go into a single IDAT chunk.
    putChunk(png, "IDAT", zlibStored(raw));
    putChunk(png, "IEND", {});
    return png;
}

bool writePng(const std::string& path, const uint8_t* rgba, int width, int height, bool bottomUp,
              std::string* error) {
    const std::vector<uint8_t> png = encodePng(rgba, width, height, bottomUp);
    if (png.empty()) {
        if (error)
            *error = "cannot encode a picture of " + std::to_string(width) + "x" +
                     std::to_string(height);
        return false;
    }
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        if (error) *error = "cannot create " + path + ": " + std::strerror(errno);
        return false;
    }
    // fclose runs even when fwrite fell short, and either failure fails the whole write.
    const bool written = std::fwrite(png.data(), 1, png.size(), file) == png.size();
    const bool closed = std::fclose(file) == 0;
    if (!written || !closed) {
        if (error) *error = "cannot write " + path;
        return false;
    }
    return true;
}

} // namespace qxrender
