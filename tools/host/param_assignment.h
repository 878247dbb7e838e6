// "Name=value" as a person writes a parameter setting, resolved against a module's parameter
// table: names as the host shows them, option values by label, booleans as words.
#pragma once

#include "module.h"

#include <string>
#include <vector>

namespace qxhost {

enum class AssignmentProblem { None, Syntax, UnknownName, BadValue };

struct Assignment {
    const ParamInfo* param = nullptr;
    float value = 0;  // numeric types
    std::string text; // text and file types
};

// Resolves nameAndValue against params. Names match exactly, else ignoring case. Options take a
// label (exact, else ignoring case) or the label's number; booleans and events on/off,
// true/false, yes/no or 1/0; standard and integer parameters a number within their range; text
// types the rest of the text. On a problem, error says what is wrong and names the nearest valid
// names or the valid values.
AssignmentProblem resolveAssignment(const std::vector<ParamInfo>& params,
                                    const std::string& nameAndValue, Assignment* assignment,
                                    std::string* error);

// Up to count of candidates closest to wanted, closest first: those containing it (ignoring
// case) before the rest, then by edit distance ignoring case.
std::vector<std::string> nearestNames(const std::string& wanted,
                                      const std::vector<std::string>& candidates, size_t count = 3);

} // namespace qxhost
