#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace qx {

// A position in the composition of an advanced-output file, in its pixels.
struct Point {
    double x = 0;
    double y = 0;
};

// One region of the composition that the host sends to an output.
struct Slice {
    std::string name;
    std::string screen;
    // The input rectangle's corners in the order the file gives them; for a polygon without
    // one, the corners of its contour's bounding box.
    std::array<Point, 4> quad{};
    // The outline of the region: a polygon's contour, or the four quad corners.
    std::vector<Point> points;
    bool polygon = false;
    Point min;
    Point max;
    // 1-based position in the set's slices.
    std::int32_t index = 0;
};

// One parsed advanced-output file. Once published by the slice watcher it is never changed, so
// readers holding a shared pointer may read it from any thread without a lock.
struct SliceSet {
    std::string path;
    // The file name without its extension.
    std::string name;
    // Read from a host "Preferences" folder rather than from the presets.
    bool live = false;
    // The file's last-write time in seconds since 1970-01-01 UTC.
    std::int64_t modified = 0;
    double width = 0;
    double height = 0;
    std::vector<Slice> slices;
    // Covers the composition size, slice names and outlines: equal hashes mean the same layout.
    std::uint64_t hash = 0;
};

} // namespace qx
