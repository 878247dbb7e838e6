/*
 * Turns a selection string into slices. selectSlices returns every slice for the catch-all words.
 * Otherwise it splits the string on commas and sends each trimmed piece to chooseRange when it
 * holds only digits, dashes and spaces, or to choosePattern when it does not. Both mark flags in
 * one vector, so each slice is returned once and in set order. wildcardMatch does the pattern
 * test, backtracking only to the latest "*".
 */
#include "select_slices.h"

#include "ascii_text.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>

namespace qx {

namespace {

// "2-4" and "3 -" count as ranges, while any other byte, such as a letter or "*", makes the piece
// a pattern.
bool isRangePiece(std::string_view piece) {
    return std::all_of(piece.begin(), piece.end(),
                       [](char c) { return (c >= '0' && c <= '9') || c == '-' || c == ' '; });
}

// The leading decimal integer as atoi reads it (white space, a sign, digits; none gives 0),
// saturating instead of overflowing on absurdly long numbers.
std::int64_t leadingInteger(std::string_view text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || (text[i] >= '\t' && text[i] <= '\r')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    // Once value reaches kLimit, further digits are ignored, so value * 10 plus a digit cannot
    // overflow.
    constexpr std::int64_t kLimit = std::numeric_limits<std::int64_t>::max() / 10 - 1;
    std::int64_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        if (value < kLimit) value = value * 10 + (text[i] - '0');
    }
    return negative ? -value : value;
}

void chooseRange(std::string_view piece, std::vector<bool>& chosen) {
    std::int64_t lo = leadingInteger(piece);
    std::int64_t hi = lo;
    // The search starts at 1 so that a leading "-" is read as lo's sign rather than as the
    // separator.
    const std::size_t dash = piece.find('-', 1);
    if (dash != std::string_view::npos) hi = leadingInteger(piece.substr(dash + 1));
    // "4-2" becomes 2..4; "3-" reads hi as 0, and after the swap it chooses slices 1 to 3.
    if (hi < lo) std::swap(lo, hi);
    const auto count = static_cast<std::int64_t>(chosen.size());
    // Clamping to 1..count keeps the index in range, and numbers past the last slice choose
    // nothing.
    for (std::int64_t n = std::max<std::int64_t>(lo, 1); n <= std::min(hi, count); ++n)
        chosen[static_cast<std::size_t>(n - 1)] = true;
}

void choosePattern(std::string_view pattern, const SliceSet& set, std::vector<bool>& chosen) {
    for (std::size_t i = 0; i < set.slices.size(); ++i) {
        const std::string name = asciiLower(set.slices[i].name);
        const std::string screen = asciiLower(set.slices[i].screen);
        if (wildcardMatch(pattern, name) || wildcardMatch(pattern, screen + "/" + name) ||
            wildcardMatch(pattern, screen))
            chosen[i] = true;
    }
}

} // namespace

bool wildcardMatch(std::string_view pattern, std::string_view text) {
    std::size_t p = 0;
    std::size_t t = 0;
    // Only the latest "*" and the text position where it was taken are kept for backtracking.
    std::size_t star = std::string_view::npos;
    std::size_t starText = 0;
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == text[t])) {
            ++p;
            ++t;
        } else if (p < pattern.size() && pattern[p] == '*') {
            star = p++;
            starText = t;
        } else if (star != std::string_view::npos) {
            // Back to the latest "*", which swallows one more byte.
            p = star + 1;
            t = ++starText;
        } else {
            return false;
        }
    }
    // Trailing stars match an empty rest, so "ab*" matches "ab".
    while (p < pattern.size() && pattern[p] == '*')
        ++p;
    return p == pattern.size();
}

std::vector<const Slice*> selectSlices(const SliceSet& set, std::string_view selection) {
    const std::string s = normalizeSelector(selection);
    std::vector<const Slice*> result;
    // The last word is "tất cả" in UTF-8.
    if (s.empty() || s == "*" || s == "all" || s == "tat ca" ||
        s == "t\xe1\xba\xa5t c\xe1\xba\xa3") {
        for (const Slice& slice : set.slices)
            result.push_back(&slice);
        return result;
    }

    std::vector<bool> chosen(set.slices.size(), false);
    std::size_t start = 0;
    // `<=` lets the piece after the last comma be read; with no comma left, `comma` is s.size()
    // and start passes the end.
    while (start <= s.size()) {
        const std::size_t comma = std::min(s.find(',', start), s.size());
        const std::string_view piece =
            trimControls(std::string_view(s).substr(start, comma - start));
        start = comma + 1;
        // Empty pieces from ",," or from a trailing comma are skipped.
        if (piece.empty()) continue;
        if (isRangePiece(piece))
            chooseRange(piece, chosen);
        else
            choosePattern(piece, set, chosen);
    }
    // Collecting from the flags removes duplicates and restores set order: "3,1-2" yields slices
    // 1, 2, 3.
    for (std::size_t i = 0; i < set.slices.size(); ++i) {
        if (chosen[i]) result.push_back(&set.slices[i]);
    }
    return result;
}

} // namespace qx
