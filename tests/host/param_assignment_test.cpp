// Settings as people write them, resolved against a parameter table as a host shows it.
#include "param_assignment.h"

#include <gtest/gtest.h>

namespace {

using qxhost::AssignmentProblem;
using qxhost::ParamInfo;

// A six-entry table with one parameter of each kind the resolver handles: standard, option,
// boolean, event, text, and a standard with its own range of 0.1 to 4. Each index is set to its
// position, so a resolved parameter's index names the table row it came from.
std::vector<ParamInfo> table() {
    std::vector<ParamInfo> params(6);
    params[0].name = "Opacity";
    params[0].type = ffgl::kTypeStandard;
    params[0].hasRange = true;
    params[1].name = "Fit";
    params[1].type = ffgl::kTypeOption;
    params[1].labels = {"Cover", "Contain", "Stretch"};
    params[1].elementValues = {0, 1, 2};
    params[2].name = "Show Numbers";
    params[2].type = ffgl::kTypeBoolean;
    params[3].name = "Reset IDs";
    params[3].type = ffgl::kTypeEvent;
    params[4].name = "Frame 3 Scale";
    params[4].type = ffgl::kTypeStandard;
    params[4].hasRange = true;
    params[4].minimum = 0.1f;
    params[4].maximum = 4;
    params[5].name = "Caption";
    params[5].type = ffgl::kTypeText;
    for (uint32_t i = 0; i < params.size(); ++i)
        params[i].index = i;
    return params;
}

// Names and labels match without regard to case ("fit=stretch" gives 2). An option also takes its
// index as a number ("Fit=2"). A boolean takes words such as on, OFF, true and yes, or the digits
// 0 and 1.
TEST(HostParamAssignment, ResolvesNamesLabelsAndSwitchWords) {
    struct Case {
        const char* text;
        uint32_t index;
        float value;
    };
    const Case cases[] = {
        {"Fit=Contain", 1, 1},         {"fit=stretch", 1, 2},      {"Fit=2", 1, 2},
        {"Show Numbers=on", 2, 1},     {"Show Numbers=OFF", 2, 0}, {"Show Numbers=true", 2, 1},
        {"Show Numbers=0", 2, 0},      {"Show Numbers=yes", 2, 1}, {"Reset IDs=1", 3, 1},
        {"Frame 3 Scale=1.5", 4, 1.5}, {"Opacity=0", 0, 0},        {"opacity=1", 0, 1},
    };
    const std::vector<ParamInfo> params = table();
    for (const Case& c : cases) {
        qxhost::Assignment a;
        std::string error;
        ASSERT_EQ(qxhost::resolveAssignment(params, c.text, &a, &error), AssignmentProblem::None)
            << c.text << ": " << error;
        EXPECT_EQ(a.param->index, c.index) << c.text;
        EXPECT_EQ(a.value, c.value) << c.text;
    }
    // For a text parameter everything after the first '=' is the value, so "Caption=a=b" stores
    // "a=b". A null error pointer is allowed when nothing goes wrong.
    qxhost::Assignment text;
    ASSERT_EQ(qxhost::resolveAssignment(params, "Caption=a=b", &text, nullptr),
              AssignmentProblem::None);
    EXPECT_EQ(text.text, "a=b");
}

// Each problem kind comes with a message that points the user on. An unknown name suggests the
// nearest real one, even for a missing letter, a missing leading word or swapped letters. A bad
// option value lists the labels, in a different order from the table.
TEST(HostParamAssignment, ProblemsNameTheNearestValidChoices) {
    struct Case {
        const char* text;
        AssignmentProblem problem;
        const char* says;
    };
    // Fractions like 0.7 are refused for a boolean, and so are "1x" and "nan" for a number. 9 is
    // outside Frame 3 Scale's range of 0.1 to 4, so the message quotes that range.
    const Case cases[] = {
        {"Opacity", AssignmentProblem::Syntax, "Name=value"},
        {"Show Number=on", AssignmentProblem::UnknownName, "did you mean \"Show Numbers\""},
        {"Numbers=on", AssignmentProblem::UnknownName, "\"Show Numbers\""},
        {"Frame 3 Scael=1", AssignmentProblem::UnknownName, "\"Frame 3 Scale\""},
        {"Fit=Contian", AssignmentProblem::BadValue,
         "choose \"Contain\", \"Cover\" or \"Stretch\""},
        {"Fit=7", AssignmentProblem::BadValue, "no choice \"7\""},
        {"Show Numbers=maybe", AssignmentProblem::BadValue, "on or off"},
        {"Show Numbers=0.7", AssignmentProblem::BadValue, "on or off"},
        {"Opacity=1x", AssignmentProblem::BadValue, "takes a number"},
        {"Opacity=nan", AssignmentProblem::BadValue, "takes a number"},
        {"Frame 3 Scale=9", AssignmentProblem::BadValue, "0.1 to 4"},
    };
    const std::vector<ParamInfo> params = table();
    for (const Case& c : cases) {
        qxhost::Assignment a;
        std::string error;
        // Only a substring of the message is checked, so its wording around the quoted choice may
        // change freely.
        EXPECT_EQ(qxhost::resolveAssignment(params, c.text, &a, &error), c.problem) << c.text;
        EXPECT_NE(error.find(c.says), std::string::npos) << c.text << ": " << error;
    }
}

} // namespace
