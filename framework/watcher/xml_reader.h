#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace qx {

// A piece of the document's text, by position. Positions fit 32 bits: longer texts fail to read.
struct XmlSpan {
    std::uint32_t begin = 0;
    std::uint32_t size = 0;
};

struct XmlAttribute {
    XmlSpan name;
    // As written, references not decoded.
    XmlSpan value;
};

// One element: 28 bytes that refer to the text instead of copying it, so that the table of a
// large file stays a fraction of the file's size.
struct XmlNode {
    XmlSpan name;
    std::int32_t parent = -1;
    // The first child and the next sibling in document order, or -1.
    std::int32_t firstChild = -1;
    std::int32_t nextSibling = -1;
    // Only the attributes written with a quoted value, in document order.
    std::uint32_t firstAttribute = 0;
    std::uint32_t attributeCount = 0;
};

// A read document. The node table is flat and in document order: entry 0 is the synthetic root,
// with an empty name, every other node follows its parent and precedes its next sibling. Names
// and values refer to `text`, which must outlive the document.
struct XmlDocument {
    std::string_view text;
    std::vector<XmlNode> nodes;
    std::vector<XmlAttribute> attributes;

    std::string_view view(XmlSpan span) const { return text.substr(span.begin, span.size); }
    std::string_view name(std::int32_t node) const { return view(nodes[node].name); }
};

// The largest node table readXml builds, root included; a longer document fails as a whole.
constexpr std::size_t kMaxXmlNodes = 4'000'000;

// Reads the elements and attributes of a tolerant subset of XML in one left-to-right pass
// without recursion. Text, comments, processing instructions, declarations and CDATA are
// skipped and closing-tag names are not checked; an unterminated comment, CDATA section,
// declaration or closing tag ends the reading successfully. Returns false, with the document's
// tables empty, when the text ends inside a start tag, the table would exceed kMaxXmlNodes or the
// text is 4 GiB or longer.
// Thread-safety: any thread; no shared state.
bool readXml(std::string_view text, XmlDocument& document);

// Index of the first direct child of node `index` named exactly `name`, or -1.
std::int32_t childByName(const XmlDocument& document, std::int32_t index, std::string_view name);

// The value of the first attribute named `name`, decoded (see decodeAttribute); empty when there
// is none.
std::optional<std::string> attribute(const XmlDocument& document, std::int32_t node,
                                     std::string_view name);

// An attribute value with its references replaced: the five named entities, and "&#N;" and
// "&#xH;" appended as UTF-8. A reference longer than nine characters between "&" and ";", an
// unknown name and an "&" without ";" stay as written.
std::string decodeAttribute(std::string_view raw);

} // namespace qx
