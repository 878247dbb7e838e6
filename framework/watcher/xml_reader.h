#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

struct XmlAttr {
    std::string name;
    // With the named, decimal and hexadecimal character references decoded.
    std::string value;
};

// One element. The node table is flat and in document order: entry 0 is the synthetic root
// "#root", every other node follows its parent and precedes its next sibling.
struct XmlNode {
    std::string name;
    // Only the attributes written with a quoted value, in document order.
    std::vector<XmlAttr> attributes;
    std::vector<std::int32_t> children;
    std::int32_t parent = -1;
};

// The largest node table readXml builds, root included; a longer document fails as a whole.
constexpr std::size_t kMaxXmlNodes = 4'000'000;

// Reads the elements and attributes of a tolerant subset of XML in one left-to-right pass
// without recursion. Text, comments, processing instructions, declarations and CDATA are
// skipped and closing-tag names are not checked; an unterminated comment, CDATA section,
// declaration or closing tag ends the reading successfully. Returns false, with `nodes` empty,
// when the text ends inside a start tag or the table would exceed kMaxXmlNodes.
// Thread-safety: any thread; no shared state.
bool readXml(std::string_view text, std::vector<XmlNode>& nodes);

// Index of the first direct child of node `index` named exactly `name`, or -1.
std::int32_t childByName(const std::vector<XmlNode>& nodes, std::int32_t index,
                         std::string_view name);

// The value of the first attribute named `name`, or null when there is none. The pointer lives
// as long as the node is unchanged.
const std::string* attribute(const XmlNode& node, std::string_view name);

// An attribute value with its references replaced: the five named entities, and "&#N;" and
// "&#xH;" appended as UTF-8. A reference longer than nine characters between "&" and ";", an
// unknown name and an "&" without ";" stay as written.
std::string decodeAttribute(std::string_view raw);

} // namespace qx
