#include "watcher/xml_reader.h"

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

bool readXml(std::string_view text, std::vector<XmlNode>& nodes) {
    nodes.clear();
    nodes.reserve(kReservedNodes);
    nodes.push_back(XmlNode{"#root", {}, {}, -1});
    const auto fail = [&nodes] {
        std::vector<XmlNode>().swap(nodes);
        return false;
    };
    const std::size_t end = text.size();
    constexpr std::size_t npos = std::string_view::npos;
    std::size_t p = 0;
    std::int32_t current = 0;

    for (;;) {
        const std::size_t open = text.find('<', p);
        if (open == npos) return true;
        const std::size_t k = open + 1;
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
            if (current != 0) current = nodes[current].parent;
            continue;
        }

        std::size_t q = k;
        while (q < end && text[q] != '>' && text[q] != '/' && !isSpace(text[q]))
            ++q;
        if (q >= end) return fail();
        XmlNode node;
        node.name = std::string(text.substr(k, q - k));
        node.parent = current;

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
            const std::string_view name = text.substr(q, nameEnd - q);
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
            node.attributes.push_back(
                XmlAttr{std::string(name), decodeAttribute(text.substr(q + 1, close - q - 1))});
            q = close + 1;
        }

        const auto index = static_cast<std::int32_t>(nodes.size());
        nodes[current].children.push_back(index);
        nodes.push_back(std::move(node));
        if (nodes.size() > kMaxXmlNodes) return fail();
        if (isOpen) current = index;
        if (p >= end) return true;
    }
}

std::int32_t childByName(const std::vector<XmlNode>& nodes, std::int32_t index,
                         std::string_view name) {
    for (const std::int32_t child : nodes[index].children) {
        if (nodes[child].name == name) return child;
    }
    return -1;
}

const std::string* attribute(const XmlNode& node, std::string_view name) {
    for (const XmlAttr& attr : node.attributes) {
        if (attr.name == name) return &attr.value;
    }
    return nullptr;
}

} // namespace qx
