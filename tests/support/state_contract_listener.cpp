// Linked into every test program that calls a module through the headless host: the host checks
// the GL state contract around every call (see state_contract.h) and a breach fails the test
// that is running. A test that leaves GL errors pending for the module on purpose is named below
// and runs without the checks, which would otherwise clear its errors before the call. Every test
// adds its count of checked calls, and of calls with a breach, to the fault table.
#include "fault_log.h"
#include "state_contract.h"

#include <algorithm>
#include <cstdint>
#include <gtest/gtest.h>
#include <iterator>
#include <set>
#include <string>

namespace {

const char* const kLeavesErrorsPending[] = {"EndToEnd.ToleratesHostLeftovers"};

class StateContractListener : public ::testing::EmptyTestEventListener {
    void OnTestStart(const ::testing::TestInfo& test) override {
        const std::string name = std::string(test.test_suite_name()) + "." + test.name();
        const bool optedOut =
            std::find(std::begin(kLeavesErrorsPending), std::end(kLeavesErrorsPending), name) !=
            std::end(kLeavesErrorsPending);
        callsAtStart_ = qxhost::checkedCalls();
        breached_.clear();
        if (optedOut) return;
        qxhost::setStateContractHandler([this](const std::string& breach) {
            breached_.insert(qxhost::checkedCalls());
            ADD_FAILURE() << "GL state contract, " << breach;
        });
    }

    void OnTestEnd(const ::testing::TestInfo&) override {
        qxhost::setStateContractHandler({});
        const auto calls = static_cast<long>(qxhost::checkedCalls() - callsAtStart_);
        if (calls == 0) return;
        testsupport::logFault("Module calls in the host's tests, GL state checked around each",
                              "handed back the host's state, no GL error pending", calls,
                              calls - static_cast<long>(breached_.size()));
    }

    std::uint64_t callsAtStart_ = 0;
    std::set<std::uint64_t> breached_;
};

const bool registered = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new StateContractListener());
    return true;
}();

} // namespace
