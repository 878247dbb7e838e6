#include "xml_reader.h"

#include <limits>

namespace qx {

namespace {

constexpr std::size_t kReservedNodes = 1024;
// "&" plus at most nine characters before the ";".
constexpr std::size_t kMaxReferenceSpan = 10;

bool isSpace(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Values above U+10FFFF are not characters; they keep the four-byte form with the bits that fit.
void appendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xC0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code <= 0xFFFF) {
        out += static_cast<char>(0xE0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | ((code >> 18) & 0x07));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (code & 0x3F));
    }
}

int digitValue(char c, int base) {
    int value = 99;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'f')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

// The body is at most nine characters, so eight hexadecimal digits cannot overflow 32 bits.
std::uint32_t readDigits(std::string_view digits, int base) {
    std::uint32_t value = 0;
    for (char c : digits) {
        const int d = digitValue(c, base);
        if (d < 0) break;
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(d);
    }
    return value;
}

bool appendNamedReference(std::string& out, std::string_view body) {
    static constexpr std::pair<std::string_view, char> kNamed[] = {
        {"amp", '&'}, {"lt", '<'}, {"gt", '>'}, {"quot", '"'}, {"apos", '\''}};
    for (const auto& [name, character] : kNamed) {
        if (body == name) {
            out += character;
            return true;
        }
    }
    return false;
}

} // namespace

std::string decodeAttribute(std::string_view raw) {
    if (raw.find('&') == std::string_view::npos) return std::string(raw);
    std::string out;
    out.reserve(raw.size());
    std::size_t i = 0;
    while (i < raw.size()) {
        if (raw[i] != '&') {
            out += raw[i++];
            continue;
        }
        // Looking only within the reference span keeps a value full of "&" linear.
        const std::size_t offset = raw.substr(i, kMaxReferenceSpan + 1).find(';');
        if (offset == std::string_view::npos) {
            out += raw[i++];
            continue;
        }
        const std::string_view body = raw.substr(i + 1, offset - 1);
        if (!body.empty() && body[0] == '#') {
            const bool hex = body.size() > 1 && (body[1] == 'x' || body[1] == 'X');
            appendUtf8(out, hex ? readDigits(body.substr(2), 16) : readDigits(body.substr(1), 10));
        } else if (!appendNamedReference(out, body)) {
            out.append(raw.substr(i, offset + 1));
        }
        i += offset + 1;
    }
    return out;
}

bool readXml(std::string_view text, XmlDocument& document) {
    std::vector<XmlNode>& nodes = document.nodes;
    std::vector<XmlAttribute>& attributes = document.attributes;
    document.text = text;
    nodes.clear();
    attributes.clear();
    const auto fail = [&document] {
        std::vector<XmlNode>().swap(document.nodes);
        std::vector<XmlAttribute>().swap(document.attributes);
        return false;
    };
    if (text.size() >= std::numeric_limits<std::uint32_t>::max()) return fail();
    nodes.reserve(kReservedNodes);
    nodes.push_back(XmlNode{});
    const auto span = [](std::size_t begin, std::size_t size) {
        return XmlSpan{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size)};
    };
    // The open elements from the root down, each with its last child so far, so that a new
    // child is linked in without a walk along its siblings.
    struct Open {
        std::int32_t node;
        std::int32_t lastChild;
    };
    std::vector<Open> open{{0, -1}};
    const std::size_t end = text.size();
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t p = 0;

    for (;;) {
        const std::size_t start = text.find('<', p);
        if (start == npos) return true;
        const std::size_t k = start + 1;
        if (k >= end) return true;

        if (text.compare(k, 3, "!--") == 0) {
            const std::size_t close = text.find("-->", k);
            if (close == npos) return true;
            p = close + 3;
            continue;
        }
        if (text[k] == '?' || text[k] == '!') {
            const bool cdata = text.compare(k, 8, "![CDATA[") == 0;
            const std::size_t close = cdata ? text.find("]]>", k) : text.find('>', k);
            if (close == npos) return true;
            p = close + (cdata ? 3 : 1);
            continue;
        }
        if (text[k] == '/') {
            const std::size_t close = text.find('>', k);
            if (close == npos) return true;
            p = close + 1;
            if (open.size() > 1) open.pop_back();
            continue;
        }

        std::size_t q = k;
        while (q < end && text[q] != '>' && text[q] != '/' && !isSpace(text[q]))
            ++q;
        if (q >= end) return fail();
        XmlNode node;
        node.name = span(k, q - k);
        node.parent = open.back().node;
        node.firstAttribute = static_cast<std::uint32_t>(attributes.size());

        bool isOpen = false;
        for (;;) {
            if (q >= end) return fail();
            const char c = text[q];
            if (isSpace(c)) {
                ++q;
                continue;
            }
            if (c == '>') {
                p = q + 1;
                isOpen = true;
                break;
            }
            if (c == '/') {
                const std::size_t close = text.find('>', q);
                if (close == npos) return fail();
                p = close + 1;
                break;
            }
            // An attribute. Only a quoted value is recorded; after "=" anything else is read
            // again from the top as the start of the next attribute.
            std::size_t nameEnd = q;
            while (nameEnd < end && text[nameEnd] != '=' && text[nameEnd] != '>' &&
                   text[nameEnd] != '/' && !isSpace(text[nameEnd]))
                ++nameEnd;
            const XmlSpan name = span(q, nameEnd - q);
            q = nameEnd;
            while (q < end && isSpace(text[q]))
                ++q;
            if (q >= end || text[q] != '=') continue;
            ++q;
            while (q < end && isSpace(text[q]))
                ++q;
            if (q >= end) continue;
            const char quote = text[q];
            if (quote != '"' && quote != '\'') continue;
            const std::size_t close = text.find(quote, q + 1);
            if (close == npos) return fail();
            attributes.push_back(XmlAttribute{name, span(q + 1, close - q - 1)});
            q = close + 1;
        }
        node.attributeCount = static_cast<std::uint32_t>(attributes.size()) - node.firstAttribute;

        const auto index = static_cast<std::int32_t>(nodes.size());
        Open& parent = open.back();
        if (parent.lastChild < 0)
            nodes[parent.node].firstChild = index;
        else
            nodes[parent.lastChild].nextSibling = index;
        parent.lastChild = index;
        nodes.push_back(node);
        if (nodes.size() > kMaxXmlNodes) return fail();
        if (isOpen) open.push_back(Open{index, -1});
        if (p >= end) return true;
    }
}

std::int32_t childByName(const XmlDocument& document, std::int32_t index, std::string_view name) {
    for (std::int32_t child = document.nodes[index].firstChild; child >= 0;
         child = document.nodes[child].nextSibling) {
        if (document.name(child) == name) return child;
    }
    return -1;
}

std::optional<std::string> attribute(const XmlDocument& document, std::int32_t node,
                                     std::string_view name) {
    const XmlNode& element = document.nodes[node];
    for (std::uint32_t i = 0; i < element.attributeCount; ++i) {
        const XmlAttribute& attr = document.attributes[element.firstAttribute + i];
        if (document.view(attr.name) == name) return decodeAttribute(document.view(attr.value));
    }
    return std::nullopt;
}

} // namespace qx
