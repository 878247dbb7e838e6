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

XmlSpan span(std::size_t begin, std::size_t size) {
    return XmlSpan{static_cast<std::uint32_t>(begin), static_cast<std::uint32_t>(size)};
}

// One left-to-right reading of a text into a document whose node table holds the root alone.
// Positions are indexes into the text; every step starts just after a "<".
class DocumentReader {
public:
    DocumentReader(std::string_view text, XmlDocument& document)
        : text_(text), end_(text.size()), document_(document) {}

    // False when the text ends inside a start tag or the node table would exceed kMaxXmlNodes;
    // the tables are left as they are.
    bool read() {
        for (;;) {
            const std::size_t start = text_.find('<', next_);
            if (start == kNone || start + 1 >= end_) return true;
            const std::size_t k = start + 1;
            const bool startTag = text_[k] != '?' && text_[k] != '!' && text_[k] != '/';
            const Step step = startTag ? readElement(k) : skipMarkup(k);
            if (step != Step::Next) return step == Step::End;
        }
    }

private:
    static constexpr std::size_t kNone = std::string_view::npos;

    enum class Step { Next, End, Failed };
    enum class TagEnd { Open, SelfClosed, Unterminated };

    // An element still open, with its last child so far, so that a new child is linked in
    // without a walk along its siblings.
    struct Open {
        std::int32_t node;
        std::int32_t lastChild;
    };

    // A comment, processing instruction, declaration or CDATA section, or a closing tag, which
    // closes the innermost open element whatever its name. An unterminated one ends the reading.
    Step skipMarkup(std::size_t k) {
        std::string_view terminator = ">";
        if (text_.compare(k, 3, "!--") == 0)
            terminator = "-->";
        else if (text_.compare(k, 8, "![CDATA[") == 0)
            terminator = "]]>";
        const std::size_t close = text_.find(terminator, k);
        if (close == kNone) return Step::End;
        next_ = close + terminator.size();
        if (text_[k] == '/' && open_.size() > 1) open_.pop_back();
        return Step::Next;
    }

    // A start tag: the element's name and attributes, linked into the table as a node.
    Step readElement(std::size_t k) {
        std::size_t q = k;
        while (q < end_ && text_[q] != '>' && text_[q] != '/' && !isSpace(text_[q]))
            ++q;
        if (q >= end_) return Step::Failed;
        XmlNode node;
        node.name = span(k, q - k);
        node.parent = open_.back().node;
        node.firstAttribute = attributeCount();
        const TagEnd tagEnd = readAttributes(q);
        if (tagEnd == TagEnd::Unterminated) return Step::Failed;
        node.attributeCount = attributeCount() - node.firstAttribute;
        if (!addNode(node, tagEnd == TagEnd::Open)) return Step::Failed;
        return next_ >= end_ ? Step::End : Step::Next;
    }

    // The attributes from `q` to the end of the start tag, after which reading goes on.
    TagEnd readAttributes(std::size_t q) {
        for (;;) {
            if (q >= end_) return TagEnd::Unterminated;
            const char c = text_[q];
            if (isSpace(c)) {
                ++q;
                continue;
            }
            if (c == '>') {
                next_ = q + 1;
                return TagEnd::Open;
            }
            if (c == '/') {
                const std::size_t close = text_.find('>', q);
                if (close == kNone) return TagEnd::Unterminated;
                next_ = close + 1;
                return TagEnd::SelfClosed;
            }
            if (!readAttribute(q)) return TagEnd::Unterminated;
        }
    }

    // One attribute at `q`, which moves past what was read. Only a quoted value is recorded;
    // after "=" anything else is read again as the start of the next attribute. False when a
    // quoted value has no closing quote.
    bool readAttribute(std::size_t& q) {
        std::size_t nameEnd = q;
        while (nameEnd < end_ && text_[nameEnd] != '=' && text_[nameEnd] != '>' &&
               text_[nameEnd] != '/' && !isSpace(text_[nameEnd]))
            ++nameEnd;
        const XmlSpan name = span(q, nameEnd - q);
        q = skipSpaces(nameEnd);
        if (q >= end_ || text_[q] != '=') return true;
        q = skipSpaces(q + 1);
        if (q >= end_) return true;
        const char quote = text_[q];
        if (quote != '"' && quote != '\'') return true;
        const std::size_t close = text_.find(quote, q + 1);
        if (close == kNone) return false;
        document_.attributes.push_back(XmlAttribute{name, span(q + 1, close - q - 1)});
        q = close + 1;
        return true;
    }

    // Links the node in as the last child of the innermost open element. False when the table
    // would exceed kMaxXmlNodes.
    bool addNode(const XmlNode& node, bool isOpen) {
        std::vector<XmlNode>& nodes = document_.nodes;
        const auto index = static_cast<std::int32_t>(nodes.size());
        Open& parent = open_.back();
        if (parent.lastChild < 0)
            nodes[parent.node].firstChild = index;
        else
            nodes[parent.lastChild].nextSibling = index;
        parent.lastChild = index;
        nodes.push_back(node);
        if (nodes.size() > kMaxXmlNodes) return false;
        if (isOpen) open_.push_back(Open{index, -1});
        return true;
    }

    std::size_t skipSpaces(std::size_t q) const {
        while (q < end_ && isSpace(text_[q]))
            ++q;
        return q;
    }

    std::uint32_t attributeCount() const {
        return static_cast<std::uint32_t>(document_.attributes.size());
    }

    std::string_view text_;
    std::size_t end_;
    XmlDocument& document_;
    // The open elements from the root down.
    std::vector<Open> open_{{0, -1}};
    // Where the search for the next "<" starts.
    std::size_t next_ = 0;
};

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
    document.text = text;
    document.nodes.clear();
    document.attributes.clear();
    if (text.size() < std::numeric_limits<std::uint32_t>::max()) {
        document.nodes.reserve(kReservedNodes);
        document.nodes.push_back(XmlNode{});
        if (DocumentReader(text, document).read()) return true;
    }
    std::vector<XmlNode>().swap(document.nodes);
    std::vector<XmlAttribute>().swap(document.attributes);
    return false;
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
