/*
 * Turns a typed "Name=value" into an Assignment. The text is split at the first '=' and the name
 * is matched exactly, then ignoring case. resolveValue then reads the value by the parameter's
 * kind: raw text, an option label or its number, an on/off word, or a ranged number. On failure
 * the error names what is wrong and, through nearestNames, the closest names or labels; the output
 * is written only on success.
 */
#include "param_assignment.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <numeric>

namespace qxhost {
namespace {

std::string lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Levenshtein distance with two rolling rows, each cell taking the cheapest of deletion, insertion
// or substitution; "gain" to "grain" costs 1, one insertion.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<size_t> previous(b.size() + 1), current(b.size() + 1);
    std::iota(previous.begin(), previous.end(), 0);
    for (size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (size_t j = 1; j <= b.size(); ++j) {
            current[j] = std::min({previous[j] + 1, current[j - 1] + 1,
                                   previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1)});
        }
        std::swap(previous, current);
    }
    return previous[b.size()];
}

std::string quotedList(const std::vector<std::string>& items, const char* last) {
    std::string out;
    for (size_t i = 0; i < items.size(); ++i) {
        // Items are joined with commas except before the last, which gets last: {"a","b","c"} with
        // " or " gives "a", "b" or "c".
        if (i > 0) out += i + 1 == items.size() ? last : ", ";
        out += "\"" + items[i] + "\"";
    }
    return out;
}

bool parseNumber(const std::string& text, float* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    const float parsed = std::strtof(text.c_str(), &end);
    // Rejects trailing text ("1.5x", "2 "), overflow such as "1e40", and "inf" or "nan", which
    // strtof accepts but isfinite refuses.
    if (end != text.c_str() + text.size() || errno == ERANGE || !std::isfinite(parsed)) {
        return false;
    }
    *value = parsed;
    return true;
}

std::string number(float value) {
    char text[32];
    // %g gives the short form the option match compares against: 2.0 prints as "2", so "2" matches
    // that option but "2.0" does not.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

bool resolveValue(const ParamInfo& p, const std::string& value, Assignment* out,
                  std::string* error) {
    const std::string word = lower(value);
    if (p.isText()) {
        out->text = value;
        return true;
    }
    if (!p.labels.empty()) {
        for (size_t i = 0; i < p.labels.size(); ++i) {
            // Exact labels are tried before case-blind ones and both before the number form, so a
            // label that reads like a number still picks its own option.
            if (p.labels[i] == value) return out->value = p.elementValues[i], true;
        }
        for (size_t i = 0; i < p.labels.size(); ++i) {
            if (lower(p.labels[i]) == word) return out->value = p.elementValues[i], true;
        }
        for (size_t i = 0; i < p.elementValues.size(); ++i) {
            if (value == number(p.elementValues[i])) return out->value = p.elementValues[i], true;
        }
        // All labels are listed, closest first, since count is the label count.
        if (error) {
            *error = "\"" + p.name + "\" has no choice \"" + value + "\"; choose " +
                     quotedList(nearestNames(value, p.labels, p.labels.size()), " or ");
        }
        return false;
    }
    if (p.type == ffgl::kTypeBoolean || p.type == ffgl::kTypeEvent) {
        if (word == "on" || word == "true" || word == "yes" || word == "1") {
            return out->value = 1, true;
        }
        if (word == "off" || word == "false" || word == "no" || word == "0") {
            return out->value = 0, true;
        }
        if (error) *error = "\"" + p.name + "\" is on or off, not \"" + value + "\"";
        return false;
    }
    float parsed = 0;
    if (!parseNumber(value, &parsed)) {
        if (error) *error = "\"" + p.name + "\" takes a number, not \"" + value + "\"";
        return false;
    }
    if (p.hasRange && (parsed < p.minimum || parsed > p.maximum)) {
        if (error) {
            *error = "\"" + p.name + "\" takes " + number(p.minimum) + " to " + number(p.maximum) +
                     ", not " + value;
        }
        return false;
    }
    out->value = parsed;
    return true;
}

} // namespace

std::vector<std::string> nearestNames(const std::string& wanted,
                                      const std::vector<std::string>& candidates, size_t count) {
    const std::string key = lower(wanted);
    std::vector<std::pair<std::pair<int, size_t>, std::string>> ranked;
    for (const std::string& name : candidates) {
        const std::string l = lower(name);
        // An empty key contains nothing, so with nothing typed every candidate ranks by edit
        // distance alone, which is then its length.
        const bool contains = !key.empty() && l.find(key) != std::string::npos;
        ranked.push_back({{contains ? 0 : 1, editDistance(key, l)}, name});
    }
    // Stable, so equal ranks keep candidate order; "blur" against "Blur Amount" and "Bloom" ranks
    // the first 0 by containment and the second 1 with distance 3.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<std::string> out;
    for (size_t i = 0; i < ranked.size() && i < count; ++i)
        out.push_back(ranked[i].second);
    return out;
}

AssignmentProblem resolveAssignment(const std::vector<ParamInfo>& params,
                                    const std::string& nameAndValue, Assignment* assignment,
                                    std::string* error) {
    // Split at the first '=', so "Mode=a=b" carries the value "a=b" and "=5" looks up an empty
    // name.
    const size_t equals = nameAndValue.find('=');
    if (equals == std::string::npos) {
        if (error) *error = "expected Name=value, got \"" + nameAndValue + "\"";
        return AssignmentProblem::Syntax;
    }
    const std::string name = nameAndValue.substr(0, equals);
    const std::string value = nameAndValue.substr(equals + 1);
    const ParamInfo* found = nullptr;
    for (const ParamInfo& p : params) {
        // The exact pass visits every parameter, so among duplicate names the last one wins; the
        // case-blind pass below stops at its first match.
        if (p.name == name) found = &p;
    }
    for (size_t i = 0; found == nullptr && i < params.size(); ++i) {
        if (lower(params[i].name) == lower(name)) found = &params[i];
    }
    if (found == nullptr) {
        if (error) {
            std::vector<std::string> names;
            for (const ParamInfo& p : params)
                names.push_back(p.name);
            *error = "no parameter named \"" + name + "\"; did you mean " +
                     quotedList(nearestNames(name, names), " or ") + "?";
        }
        return AssignmentProblem::UnknownName;
    }
    Assignment out;
    // Points into params, so it stays valid only while that vector is unchanged.
    out.param = found;
    if (!resolveValue(*found, value, &out, error)) return AssignmentProblem::BadValue;
    *assignment = std::move(out);
    return AssignmentProblem::None;
}

} // namespace qxhost
