// The 65 parameters as a host reads them, against a table written independently of the module.
#include "module_fixture.h"

#include <cmath>
#include <string>
#include <vector>

namespace {

using hosttest::ModuleInstance;
using hosttest::ModuleTest;

// Defaults are kept for every type, but minimum and maximum are only compared for standard and
// integer parameters. Labels are empty for everything that is not an option.
struct ExpectedParam {
    std::string name;
    uint32_t type;
    std::string group;
    float minimum; // standard and integer only
    float maximum;
    float defaultValue;
    std::vector<std::string> labels;
};

// The 17 fixed parameters come first and are followed by 12 frames of four each, giving 17 + 48 =
// 65. The order here must match the module's index order.
std::vector<ExpectedParam> expectedTable() {
    const uint32_t standard = ffgl::kTypeStandard, option = ffgl::kTypeOption;
    const uint32_t boolean = ffgl::kTypeBoolean, event = ffgl::kTypeEvent;
    const uint32_t integer = ffgl::kTypeInteger;
    std::vector<ExpectedParam> t = {
        {"Opacity", standard, "", 0, 1, 1, {}},
        {"Window From", option, "Detect", 0, 0, 0, {"Alpha", "Black", "White", "Green"}},
        {"Threshold", standard, "Detect", 0.02f, 0.98f, 0.5f, {}},
        {"Min Area", standard, "Detect", 0, 0.2f, 0.004f, {}},
        {"High Detail", boolean, "Detect", 0, 0, 0, {}},
        {"Stability", standard, "Detect", 0, 1, 0.5f, {}},
        {"Follow Rotation", boolean, "Detect", 0, 0, 1, {}},
        {"3D Follow", boolean, "Detect", 0, 0, 1, {}},
        {"Edge Windows", boolean, "Detect", 0, 0, 0, {}},
        {"Reset IDs", event, "Detect", 0, 0, 0, {}},
        {"Show Numbers", boolean, "Detect", 0, 0, 0, {}},
        {"Fit", option, "Video", 0, 0, 0, {"Cover", "Contain", "Stretch"}},
        {"Mapping", option, "Video", 0, 0, 0, {"Each Window", "Across Frame", "Split Source"}},
        {"Outside", option, "Video", 0, 0, 0, {"Transparent", "Video Below", "Black"}},
        {"All Scale", standard, "Video", 0.1f, 4, 1, {}},
        {"Split Columns", integer, "Video", 1, 6, 4, {}},
        {"Split Rows", integer, "Video", 1, 6, 3, {}},
    };
    // Each frame n adds Scale, X, Y and Source, all in the group "Frame n". So frame 1 starts at
    // index 17 and frame 12's Source is index 64.
    for (int n = 1; n <= 12; ++n) {
        const std::string group = "Frame " + std::to_string(n);
        t.push_back({group + " Scale", standard, group, 0.1f, 4, 1, {}});
        t.push_back({group + " X", standard, group, -1, 1, 0, {}});
        t.push_back({group + " Y", standard, group, -1, 1, 0, {}});
        t.push_back({group + " Source", integer, group, 0, 36, 0, {}});
    }
    return t;
}

TEST_F(ModuleTest, ParameterTableMatchesTheHostView) {
    std::string error;
    // This test reads the table after initialise, the order a host uses; ParameterNamesAreUnique
    // below reads it without initialise.
    ASSERT_TRUE(module->initialise(&error)) << error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;

    const std::vector<ExpectedParam> expected = expectedTable();
    // The count is checked against 65 on its own as well, so a mistake in expectedTable() cannot
    // hide one in the module.
    ASSERT_EQ(params.size(), 65u);
    ASSERT_EQ(params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const ExpectedParam& want = expected[i];
        const qxhost::ParamInfo& got = params[i];
        // SCOPED_TRACE names the parameter in every failure that follows within this loop pass.
        SCOPED_TRACE("parameter " + std::to_string(i) + " \"" + want.name + "\"");
        EXPECT_EQ(got.name, want.name);
        EXPECT_EQ(got.type, want.type) << qxhost::paramTypeName(got.type);
        EXPECT_EQ(got.group, want.group);
        EXPECT_TRUE(got.visible);
        // Exact float equality is used, so each default must arrive as exactly the float written
        // in the table.
        EXPECT_EQ(got.defaultValue, want.defaultValue);
        if (want.type == ffgl::kTypeStandard || want.type == ffgl::kTypeInteger) {
            EXPECT_EQ(got.minimum, want.minimum);
            EXPECT_EQ(got.maximum, want.maximum);
        }
        EXPECT_EQ(got.labels, want.labels);
        // There must be one element value per label, and element e must carry the value e; for
        // example Fit's "Contain" is 1.
        ASSERT_EQ(got.elementValues.size(), want.labels.size());
        for (size_t e = 0; e < want.labels.size(); ++e) {
            EXPECT_EQ(got.elementValues[e], static_cast<float>(e)) << "element " << e;
        }
    }
}

// Parameter names are what hosts store values by, so each must be unique.
TEST_F(ModuleTest, ParameterNamesAreUnique) {
    std::string error;
    std::vector<qxhost::ParamInfo> params;
    ASSERT_TRUE(module->readParameters(&params, &error)) << error;
    // Every pair is compared once: 65 × 64 / 2 = 2080 comparisons, each naming both indices if the
    // names collide.
    for (size_t i = 0; i < params.size(); ++i) {
        for (size_t j = i + 1; j < params.size(); ++j) {
            EXPECT_NE(params[i].name, params[j].name) << "indices " << i << " and " << j;
        }
    }
}

// Instantiation applies every default; reading them back through code 9 gives the table.
TEST_F(ModuleInstance, NewInstanceHoldsEveryDefault) {
    // The fixture read the table before making the instance. The values are read back from the
    // instance itself, not from the table.
    const std::vector<ExpectedParam> expected = expectedTable();
    ASSERT_EQ(params.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(instance->param(static_cast<uint32_t>(i)), expected[i].defaultValue)
            << "parameter " << i << " \"" << expected[i].name << "\"";
    }
}

// Display texts of the frame: options show their label, integers a whole number, the rest
// three decimals.
TEST_F(ModuleInstance, DisplayTextFollowsTheType) {
    // Option values round to the nearest label and are clamped at the ends: 0.5 gives "Black"
    // (index 1), 7 gives the last label, "Green", and -0.4 gives "Alpha". Integers round halves
    // away from zero (2.5 gives 3, -2.5 gives -3). All Scale shows 7.000 even though 7 is above
    // its maximum of 4.
    struct Case {
        const char* name;
        float value;
        const char* display;
    };
    const Case cases[] = {
        {"Opacity", 1.0f, "1.000"},       {"Opacity", 0.0004f, "0.000"},
        {"Window From", 0.5f, "Black"},   {"Window From", 7.0f, "Green"},
        {"Window From", -0.4f, "Alpha"},  {"Split Columns", 2.5f, "3"},
        {"Split Columns", -2.5f, "-3"},   {"Fit", 2.0f, "Stretch"},
        {"Frame 12 Source", 36.0f, "36"}, {"All Scale", 7.0f, "7.000"},
    };
    for (const Case& c : cases) {
        std::string error;
        ASSERT_TRUE(instance->setParam(c.name, c.value, &error)) << error;
        // The display is asked by index, so the name is looked up in the module's table first.
        const int index = module->paramIndex(c.name);
        EXPECT_EQ(instance->display(index), c.display) << c.name << " = " << c.value;
    }
}

// Values are stored as sent, outside the range too; non-finite values are refused and the
// stored value stays.
TEST_F(ModuleInstance, SetParameterByNameKeepsOldValueOnNonFinite) {
    std::string error;
    // Threshold is first set to 0.3 so that each refused value can be checked against a known
    // earlier value.
    ASSERT_TRUE(instance->setParam("Threshold", 0.3f, &error)) << error;
    const uint32_t threshold = module->paramIndex("Threshold");
    const float refused[] = {std::nanf(""), INFINITY, -INFINITY};
    for (float value : refused) {
        EXPECT_FALSE(instance->setParam("Threshold", value, &error)) << value;
        EXPECT_EQ(instance->param(threshold), 0.3f) << "after sending " << value;
    }
    // 7 is above All Scale's maximum of 4 and is still stored unchanged, since only non-finite
    // values are refused.
    ASSERT_TRUE(instance->setParam("All Scale", 7.0f, &error)) << error;
    EXPECT_EQ(instance->param(module->paramIndex("All Scale")), 7.0f);
    // An unknown name fails instead of being ignored.
    EXPECT_FALSE(instance->setParam("No Such Parameter", 1.0f, &error));
}

TEST_F(ModuleInstance, AssignAcceptsLabelsNumbersAndSwitchWords) {
    struct Case {
        const char* assignment;
        const char* name;
        float stored;
    };
    const Case cases[] = {
        {"Fit=Contain", "Fit", 1.0f},
        {"Mapping=2", "Mapping", 2.0f},
        {"Show Numbers=on", "Show Numbers", 1.0f},
        {"3D Follow=off", "3D Follow", 0.0f},
        {"Frame 3 X=-0.25", "Frame 3 X", -0.25f},
    };
    for (const Case& c : cases) {
        std::string error;
        // assign takes the whole "Name=value" text. A label, an option index ("Mapping=2" stores
        // 2), a switch word and a negative number are all accepted.
        ASSERT_TRUE(instance->assign(c.assignment, &error)) << c.assignment << ": " << error;
        EXPECT_EQ(instance->param(module->paramIndex(c.name)), c.stored) << c.assignment;
    }
    std::string error;
    // An unknown label, a text with no '=', and a number with trailing characters are each
    // refused.
    EXPECT_FALSE(instance->assign("Fit=Sideways", &error));
    EXPECT_FALSE(instance->assign("Opacity", &error));
    EXPECT_FALSE(instance->assign("Opacity=1x", &error));
}

} // namespace
