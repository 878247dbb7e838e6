// Linked into every test program that calls a module through the headless host: the host checks
// the GL state contract around every call (see state_contract.h) and a breach fails the test
// that is running. A test that leaves GL errors pending for the module on purpose is named below
// and runs without the checks, which would otherwise clear its errors before the call.
#include "state_contract.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <iterator>
#include <string>

namespace {

const char* const kLeavesErrorsPending[] = {"EndToEnd.ToleratesHostLeftovers"};

class StateContractListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        const bool optedOut =
            std::find(std::begin(kLeavesErrorsPending), std::end(kLeavesErrorsPending), name) !=
            std::end(kLeavesErrorsPending);
        qxhost::setStateContractHandler(
            optedOut ? qxhost::StateContractHandler() : [](const std::string& breach) {
                ADD_FAILURE() << "GL state contract, " << breach;
            });
    }
    void OnTestEnd(const ::testing::TestInfo&) override { qxhost::setStateContractHandler({}); }
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateContractListener());
    return true;
}();

} // namespace
