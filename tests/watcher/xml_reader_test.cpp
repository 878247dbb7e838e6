/*
 * Tests the XML reader, whose readXml fills an XmlDocument with one flat node table. Index 0 is a
 * root with an empty name and parent -1, and nodes link through firstChild and nextSibling
 * indices, where a negative index ends a list. Each node's attributes are a contiguous run of
 * attributeCount entries in a separate table, starting at firstAttribute. The helpers childrenOf
 * and describe walk these links to render a tree as text for a parameterised set of lenient-parse
 * cases. Other tests cover failure inside a start tag, lookups by name, reference decoding, the
 * node limit and deep nesting.
 */
#include "watcher/xml_reader.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

using qx::XmlDocument;
using qx::XmlNode;

// Follows firstChild, then nextSibling, until an index is negative, so children come out in
// document order and a leaf gives an empty vector.
std::vector<std::int32_t> childrenOf(const XmlDocument& doc, std::int32_t index) {
    std::vector<std::int32_t> children;
    for (std::int32_t c = doc.nodes[index].firstChild; c >= 0; c = doc.nodes[c].nextSibling)
        children.push_back(c);
    return children;
}

// The tree below the root as "name{attr=value,...}(child,...)", siblings separated by ",",
// values decoded.
std::string describe(const XmlDocument& doc, std::int32_t index) {
    std::string out;
    const std::vector<std::int32_t> children = childrenOf(doc, index);
    // Example: for "<a><b/><c x=\"1\"></c></a><d/>" the root's children a and d are joined by ",",
    // and a's own children are rendered recursively inside parentheses, giving "a(b,c{x=1}),d".
    for (std::size_t i = 0; i < children.size(); ++i) {
        const XmlNode& node = doc.nodes[children[i]];
        if (i) out += ",";
        out += doc.name(children[i]);
        if (node.attributeCount) {
            out += "{";
            for (std::uint32_t a = 0; a < node.attributeCount; ++a) {
                // The document keeps only raw views of names and values, so entity references are
                // decoded here, not by readXml.
                const qx::XmlAttribute& attr = doc.attributes[node.firstAttribute + a];
                if (a) out += ",";
                out += std::string(doc.view(attr.name)) + "=" +
                       qx::decodeAttribute(doc.view(attr.value));
            }
            out += "}";
        }
        // Recursion depth equals nesting depth, which is small in the tree cases; the deep-nesting
        // test below never calls describe.
        if (node.firstChild >= 0) out += "(" + describe(doc, children[i]) + ")";
    }
    return out;
}

struct TreeCase {
    const char* label;
    std::string text;
    std::string tree;
};

class XmlReaderTree : public ::testing::TestWithParam<TreeCase> {};

TEST_P(XmlReaderTree, ReadsElementsAndQuotedAttributes) {
    XmlDocument doc;
    // Every case must parse, and even empty text still yields the root node.
    ASSERT_TRUE(qx::readXml(GetParam().text, doc)) << GetParam().text;
    ASSERT_FALSE(doc.nodes.empty());
    EXPECT_EQ(doc.name(0), "");
    EXPECT_EQ(doc.nodes[0].parent, -1);
    EXPECT_EQ(describe(doc, 0), GetParam().tree) << GetParam().text;
}

// The expected trees show how lenient the reader is. Text, comments, declarations and CDATA add no
// nodes, and a closing tag ends the current element whatever its name. Extra closing tags at top
// level are ignored, unquoted values and bare names add no attribute, and anything after a "/" in
// a tag is skipped. An unterminated comment, CDATA, declaration or closing tag at the end still
// succeeds with what came before it.
INSTANTIATE_TEST_SUITE_P(
    XmlReader, XmlReaderTree,
    ::testing::Values(TreeCase{"Empty", "", ""}, TreeCase{"OnlyText", "no tags at all", ""},
                      TreeCase{"Nested", "<a><b/><c x=\"1\"></c></a><d/>", "a(b,c{x=1}),d"},
                      TreeCase{"TextIgnored", "head <a>body <b/> tail</a> end", "a(b)"},
                      TreeCase{"Comment", "<!-- <b/> --><a/>", "a"},
                      TreeCase{"DeclarationAndInstruction",
                               "<?xml version=\"1.0\"?><!DOCTYPE x><a/>", "a"},
                      TreeCase{"CData", "<a><![CDATA[<b/> ]]> ]]><c/></a>", "a(c)"},
                      TreeCase{"ClosingNameNotChecked", "<a><b></a><c/>", "a(b,c)"},
                      TreeCase{"ExtraClosingTagsAtTopLevel", "</x></y><a></a></a></a><b/>", "a,b"},
                      TreeCase{"UnquotedValueNotRecorded", "<v x=5 y=\"2\"/>", "v{y=2}"},
                      TreeCase{"SingleQuotes", "<v x='1' y='it\"s'/>", "v{x=1,y=it\"s}"},
                      TreeCase{"NameWithoutValue", "<a checked x='1'>", "a{x=1}"},
                      TreeCase{"SpacesAroundEquals", "<a x = '1'\n\ty\r\n=\"2\"/>", "a{x=1,y=2}"},
                      TreeCase{"MarkupInsideValue", "<a x='1>2/3'/><b/>", "a{x=1>2/3},b"},
                      TreeCase{"JunkAfterSlash", "<a / junk='x'><b/>", "a,b"},
                      TreeCase{"RepeatedAttributeKept", "<a x='1' x='2'/>", "a{x=1,x=2}"},
                      TreeCase{"UnterminatedComment", "<a/><!-- <b/>", "a"},
                      TreeCase{"UnterminatedCData", "<a/><![CDATA[ <b/>", "a"},
                      TreeCase{"UnterminatedDeclaration", "<a/><!DOCTYPE <b/", "a"},
                      TreeCase{"UnterminatedClosingTag", "<a><b/></a", "a(b)"},
                      TreeCase{"LoneOpenBracketAtEnd", "<a/><", "a"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(XmlReader, FailsWhenTheTextEndsInsideAStartTag) {
    // Each text ends inside an open start tag, including "<a x=\"1'/>", whose double quote is
    // never closed; failure must leave both tables empty rather than partly filled.
    const std::vector<std::string> truncated = {
        "<a",          "<a/><b",     "<a x",        "<a x=",     "<a x='1",
        "<a x=\"1'/>", "<a x='1' /", "<a><b x='1'", "<a>\n<b\n", "<a x=\"1\" y"};
    for (const std::string& text : truncated) {
        XmlDocument doc;
        EXPECT_FALSE(qx::readXml(text, doc)) << text;
        EXPECT_TRUE(doc.nodes.empty()) << text;
        EXPECT_TRUE(doc.attributes.empty()) << text;
    }
}

TEST(XmlReader, ParentsAndChildrenFormOneFlatTableInDocumentOrder) {
    XmlDocument doc;
    ASSERT_TRUE(qx::readXml("<a><b><c/></b><d/></a><e/>", doc));
    ASSERT_EQ(doc.nodes.size(), 6u);
    // Nodes are numbered in the order their start tags appear, so a=1, b=2, c=3, d=4, e=5, and
    // parents follow the nesting.
    const std::vector<std::string> names = {"", "a", "b", "c", "d", "e"};
    const std::vector<std::int32_t> parents = {-1, 0, 1, 2, 1, 0};
    for (std::size_t i = 0; i < doc.nodes.size(); ++i) {
        EXPECT_EQ(doc.name(static_cast<std::int32_t>(i)), names[i]) << "node " << i;
        EXPECT_EQ(doc.nodes[i].parent, parents[i]) << "node " << i;
    }
    EXPECT_EQ(childrenOf(doc, 0), (std::vector<std::int32_t>{1, 5}));
    EXPECT_EQ(childrenOf(doc, 1), (std::vector<std::int32_t>{2, 4}));
    EXPECT_EQ(childrenOf(doc, 3), (std::vector<std::int32_t>{}));
}

TEST(XmlReader, ChildByNameFindsTheFirstDirectChildOnly) {
    XmlDocument doc;
    ASSERT_TRUE(qx::readXml("<a><x><b/></x><b k='1'/><b k='2'/></a>", doc));
    // Only direct children of node 1 (a) are searched, so the b inside x is skipped and the first
    // match is the b with k='1'; the "B" lookup shows matching is case-sensitive.
    const std::int32_t b = qx::childByName(doc, 1, "b");
    ASSERT_GE(b, 0);
    EXPECT_EQ(qx::attribute(doc, b, "k"), "1");
    EXPECT_EQ(qx::childByName(doc, 1, "B"), -1);
    EXPECT_EQ(qx::childByName(doc, 1, "missing"), -1);
}

struct ReferenceCase {
    std::string raw;
    std::string decoded;
};

TEST(XmlReader, DecodesReferencesInAttributeValues) {
    // Only the five named entities and decimal or hex character references are decoded, with code
    // points written as UTF-8 of up to four bytes. An unknown name, a lone "&" or a span that is
    // too long stays literal, as with eight digits decoding but nine not. Decoding resumes after
    // such a literal, so the final "&lt;" still becomes "<".
    const std::vector<ReferenceCase> cases = {
        {"plain", "plain"},
        {"a&amp;b", "a&b"},
        {"&lt;&gt;&quot;&apos;", "<>\"'"},
        {"&amp;amp;", "&amp;"},
        {"&#65;&#x41;&#X41;", "AAA"},
        {"&#xE9;", "\xC3\xA9"},
        {"&#x20AC;", "\xE2\x82\xAC"},
        {"&#8364;", "\xE2\x82\xAC"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#12a;", "\x0C"},
        {"&#;", std::string(1, '\0')},
        {"&nbsp;", "&nbsp;"},
        {"&;", "&;"},
        {"a & b", "a & b"},
        {"&&amp;", "&&amp;"},
        {"&#00000065;", "A"},
        {"&#000000065;", "&#000000065;"},
        {"&abcdefghi;", "&abcdefghi;"},
        {"&abcdefghij;x&lt;", "&abcdefghij;x<"},
    };
    for (const ReferenceCase& c : cases)
        EXPECT_EQ(qx::decodeAttribute(c.raw), c.decoded) << "raw: " << c.raw;
}

TEST(XmlReader, AttributeValuesAreDecodedWhenLookedUp) {
    XmlDocument doc;
    // The name "name" appears twice, and the lookup must return the first value.
    ASSERT_TRUE(qx::readXml("<a name='Fl&#xE4;che &amp; Wand' name='second' e=''/>", doc));
    // The literal is split because "c" is a hex digit and would otherwise join the "\xA4" escape.
    EXPECT_EQ(qx::attribute(doc, 1, "name"), "Fl\xC3\xA4"
                                             "che & Wand");
    // An empty value gives "", which differs from std::nullopt for a missing attribute.
    EXPECT_EQ(qx::attribute(doc, 1, "e"), "") << "present but empty";
    EXPECT_EQ(qx::attribute(doc, 1, "missing"), std::nullopt);
}

TEST(XmlReader, LongRunsOfAmpersandsDecodeInLinearTime) {
    // Every "&" looks for a ";" only within its reference span; a scan to the end of the value
    // per "&" would take minutes here.
    const std::string raw(4'000'000, '&');
    EXPECT_EQ(qx::decodeAttribute(raw), raw);
}

TEST(XmlReader, NodeTableIsLimitedToFourMillionNodes) {
    std::string text;
    // The root counts toward kMaxXmlNodes, so kMaxXmlNodes - 1 elements fill the table exactly.
    text.reserve((qx::kMaxXmlNodes + 1) * 4);
    for (std::size_t i = 1; i < qx::kMaxXmlNodes; ++i)
        text += "<a/>";
    XmlDocument doc;
    ASSERT_TRUE(qx::readXml(text, doc));
    EXPECT_EQ(doc.nodes.size(), qx::kMaxXmlNodes);

    // One more element goes past the limit; reusing doc shows that the failed read also clears the
    // earlier, successful result.
    text += "<a/>";
    EXPECT_FALSE(qx::readXml(text, doc));
    EXPECT_TRUE(doc.nodes.empty());
}

TEST(XmlReader, DeepNestingNeedsNoRecursion) {
    const int depth = 1'000'000;
    std::string text;
    // None of the tags is ever closed, yet the text still parses.
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    XmlDocument doc;
    ASSERT_TRUE(qx::readXml(text, doc));
    ASSERT_EQ(doc.nodes.size(), static_cast<std::size_t>(depth) + 1);
    // Each "<a>" is a child of the one before it, so the last node's parent is depth - 1.
    EXPECT_EQ(doc.nodes.back().parent, depth - 1);
}

} // namespace
