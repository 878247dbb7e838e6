// A PNG writer for RGBA8 pictures without any compression library: the image data is one zlib
// stream of stored (uncompressed) deflate blocks, so files are large but exact and simple.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qxrender {

// CRC-32 as PNG chunks use it (ISO 3309 polynomial 0xEDB88320, reflected, initial and final
// value 0xFFFFFFFF). `crc` continues an earlier result; start with 0.
uint32_t crc32(const uint8_t* data, size_t size, uint32_t crc = 0);

// Adler-32 of a zlib stream (RFC 1950): two sums modulo 65521. `adler` continues an earlier
// result; start with 1.
uint32_t adler32(const uint8_t* data, size_t size, uint32_t adler = 1);

// The complete PNG file of a width × height RGBA8 picture (8 bits per channel, colour type 6,
// no interlace, filter 0 on every row). `rgba` holds width × height × 4 bytes; when bottomUp is
// set its first row is the bottom of the picture (as GL reads back) and rows are flipped.
// Returns an empty vector for a non-positive size.
std::vector<uint8_t> encodePng(const uint8_t* rgba, int width, int height, bool bottomUp);

// Writes encodePng's result to path. Returns false with error filled when the file cannot be
// written completely.
bool writePng(const std::string& path, const uint8_t* rgba, int width, int height, bool bottomUp,
              std::string* error);

} // namespace qxrender
