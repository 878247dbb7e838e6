#pragma once

#include "slice_set.h"
#include "xml_reader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// The value of the parameter `key` in the group `group` of node `index`: the first "Params"
// child whose "name" is `group` and that holds an element whose "name" is `key`, and that
// element's "value". Empty when no such element exists or the first one found has no "value".
std::optional<std::string> paramValue(const XmlDocument& document, std::int32_t index,
                                      std::string_view group, std::string_view key);

// The "v" children of node `index` with finite "x" and "y", in order; others are left out.
std::vector<Point> readPoints(const XmlDocument& document, std::int32_t index);

// Text to double as strtod reads it in the "C" locale, whatever locale the host has set: leading
// white space and a sign are accepted, reading stops where the number ends, no number reads as 0.
double textToDouble(const std::string& text);

// Fills the composition size, slices and content hash of `set` from the text of one
// advanced-output file. Returns false, leaving `set` unchanged, when the XML cannot be read
// (the text ends inside a start tag, or has too many elements); a file without screens or
// slices still succeeds. `path`, `name`, `live` and `modified` are not touched.
// Thread-safety: any thread; the caller owns `set`.
bool parseAdvancedOutput(std::string_view text, SliceSet& set);

} // namespace qx
