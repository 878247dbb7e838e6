// The fault table of README.md is made from what the tests report here: for each fault a test
// tries, how many times it tried and how many times the module answered soundly.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>

namespace testsupport {

// Appends "fault<TAB>sound answer<TAB>tries<TAB>sound tries" to the file PANEFILL_FAULT_LOG
// names, when it is set; scripts/fault-table.sh adds the lines of every test program up. One
// write per line in append mode, so that test programs running side by side may share the file.
inline void logFault(const std::string& fault, const std::string& soundAnswer, long tries,
                     long soundTries) {
    const char* path = std::getenv("PANEFILL_FAULT_LOG");
    if (!path || !*path) return;
    const std::string line = fault + "\t" + soundAnswer + "\t" + std::to_string(tries) + "\t" +
                             std::to_string(soundTries) + "\n";
    if (std::FILE* file = std::fopen(path, "a")) {
        std::fputs(line.c_str(), file);
        std::fclose(file);
    }
}

} // namespace testsupport
