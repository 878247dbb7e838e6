// libFuzzer entry for the advanced-output reader: any bytes must read without a crash, a hang or
// undefined behaviour, and a set that reads must keep the reader's promises.
#include "watcher/advanced_output_reader.h"
#include "watcher/select_slices.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

void require(bool condition) {
    if (!condition) __builtin_trap();
}

void checkSet(const qx::SliceSet& set) {
    require(!(set.width <= 0) && !(set.height <= 0));
    for (std::size_t i = 0; i < set.slices.size(); ++i) {
        const qx::Slice& slice = set.slices[i];
        require(slice.index == static_cast<std::int32_t>(i + 1));
        require(slice.points.size() >= 3);
        require(slice.polygon || slice.points.size() == 4);
        require(slice.max.x - slice.min.x >= 0.5 && slice.max.y - slice.min.y >= 0.5);
        for (const qx::Point& p : slice.points) {
            require(p.x >= slice.min.x && p.x <= slice.max.x);
            require(p.y >= slice.min.y && p.y <= slice.max.y);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    qx::SliceSet set;
    if (!qx::parseAdvancedOutput(text, set)) {
        require(set.slices.empty() && set.hash == 0);
        return 0;
    }
    checkSet(set);
    const std::size_t all = qx::selectSlices(set, "*").size();
    require(all == set.slices.size());
    require(qx::selectSlices(set, "2-4, 1").size() <= all);
    require(qx::selectSlices(set, "*a*?/s*").size() <= all);
    return 0;
}
