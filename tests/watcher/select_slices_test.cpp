/*
 * Checks selectSlices and wildcardMatch against a fixed set of five slices on two screens. The
 * table shows how a selection text is split on commas into numbers, inclusive ranges and wildcard
 * patterns. It also shows that chosen slices come back in set order, without repeats, as pointers
 * into the set itself.
 */
#include "watcher/select_slices.h"

#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Indices run 1 to 5 in push order: the three Front slices first, then the two Back LED ones.
qx::SliceSet fiveSlices() {
    qx::SliceSet set;
    const std::vector<std::pair<std::string, std::string>> slices = {{"Left Wall", "Front"},
                                                                     {"Door", "Front"},
                                                                     {"Right Wall", "Front"},
                                                                     {"Roof", "Back LED"},
                                                                     {"Floor", "Back LED"}};
    for (const auto& [name, screen] : slices) {
        qx::Slice slice;
        slice.name = name;
        slice.screen = screen;
        slice.index = static_cast<std::int32_t>(set.slices.size() + 1);
        set.slices.push_back(slice);
    }
    return set;
}

struct SelectionCase {
    std::string selection;
    std::vector<int> indices;
};

TEST(SelectSlices, ChoosesByNumbersRangesAndPatterns) {
    const qx::SliceSet set = fiveSlices();
    // An empty text, "*" or an all word in any ASCII case selects everything. Reversed ranges are
    // swapped and clamped to 1..5, "3-" counts from 1, and "-3" or trailing letters select
    // nothing. An overflowing number still selects. Patterns ignore ASCII case and must match a
    // whole name or screen/name.
    const std::vector<SelectionCase> cases = {
        {"", {1, 2, 3, 4, 5}},
        {"*", {1, 2, 3, 4, 5}},
        {"  ALL\t", {1, 2, 3, 4, 5}},
        {"All", {1, 2, 3, 4, 5}},
        {"tat ca", {1, 2, 3, 4, 5}},
        {"T\xe1\xba\xa5t c\xe1\xba\xa3", {1, 2, 3, 4, 5}},
        // Upper-case letters outside A-Z stay as they are, so this is a pattern that matches
        // nothing.
        {"T\xe1\xba\xa4T C\xe1\xba\xa2", {}},
        {"t\xe1\xba\xa5t c\xe1\xba\xa3", {1, 2, 3, 4, 5}},
        {"2-4", {2, 3, 4}},
        {"4-2", {2, 3, 4}},
        {"2 - 4", {2, 3, 4}},
        {"0-2", {1, 2}},
        {"3-", {1, 2, 3}},
        {"-3", {}},
        {"9", {}},
        {"4-99", {4, 5}},
        {"3,1", {1, 3}},
        {"1,1", {1}},
        {" , 2 ,, ", {2}},
        {"99999999999999999999999-1", {1, 2, 3, 4, 5}},
        {"2a", {}},
        {"door", {2}},
        {"DOOR", {2}},
        {"front/*", {1, 2, 3}},
        {"back led", {4, 5}},
        {"?oor", {2}},
        {"?loor", {5}},
        {"*wall", {1, 3}},
        {"*wall*", {1, 3}},
        {"r*", {3, 4}},
        {"*/r*", {3, 4}},
        {"fr?nt/d*r", {2}},
        {"roof,1-2", {1, 2, 4}},
        {"doo", {}},
        {"door?", {}},
    };
    for (const SelectionCase& c : cases) {
        std::vector<int> got;
        for (const qx::Slice* slice : qx::selectSlices(set, c.selection))
            got.push_back(slice->index);
        EXPECT_EQ(got, c.indices) << "selection \"" << c.selection << "\"";
    }
}

TEST(SelectSlices, PointsIntoTheSet) {
    const qx::SliceSet set = fiveSlices();
    const std::vector<const qx::Slice*> chosen = qx::selectSlices(set, "2");
    ASSERT_EQ(chosen.size(), 1u);
    // The result points at the set's own element.
    EXPECT_EQ(chosen[0], &set.slices[1]);
}

TEST(SelectSlices, EmptySetGivesNothing) {
    const qx::SliceSet empty;
    EXPECT_TRUE(qx::selectSlices(empty, "").empty());
    EXPECT_TRUE(qx::selectSlices(empty, "1-3").empty());
    EXPECT_TRUE(qx::selectSlices(empty, "*x").empty());
}

struct WildcardCase {
    std::string pattern;
    std::string text;
    bool match;
};

// wildcardMatch itself compares case-sensitively, as "a" against "A" shows, so the case folding
// seen above happens in selectSlices.
TEST(SelectSlices, WildcardRule) {
    const std::vector<WildcardCase> cases = {
        {"", "", true},           {"", "a", false},         {"*", "", true},
        {"**", "abc", true},      {"a*", "a", true},        {"a*c", "abbbc", true},
        {"a*c", "abbbcd", false}, {"a?c", "abc", true},     {"a?c", "ac", false},
        {"*b*b", "abcb", true},   {"*b*b", "abc", false},   {"?", "", false},
        {"a", "A", false},        {"*.xml", "a.xml", true}, {"a*b*c", "axbxbxc", true},
    };
    for (const WildcardCase& c : cases)
        EXPECT_EQ(qx::wildcardMatch(c.pattern, c.text), c.match)
            << "pattern \"" << c.pattern << "\" text \"" << c.text << "\"";
}

} // namespace
