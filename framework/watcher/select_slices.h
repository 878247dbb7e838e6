#pragma once

#include "slice_set.h"

#include <string_view>
#include <vector>

namespace qx {

// The slices of `set` that `selection` names, in the set's order and each once. The selection
// is case-insensitive for A-Z; empty, "*", "all", "tat ca" and "tất cả" choose every slice;
// otherwise it is a comma-separated list of 1-based numbers and ranges ("2-4", "4-2", "3-") and
// of wildcard patterns ("?" one byte, "*" any run) matched against the slice name, the screen
// name, or "screen/name". Thread-safety: any thread; the pointers live as long as `set`.
std::vector<const Slice*> selectSlices(const SliceSet& set, std::string_view selection);

// Whether `text` as a whole matches `pattern`, "?" matching any one byte and "*" any run of
// bytes including none. Bytes compare exactly.
bool wildcardMatch(std::string_view pattern, std::string_view text);

} // namespace qx
