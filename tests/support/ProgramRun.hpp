#pragma once

#include <string>
#include <vector>

namespace vesk {

// One run of an outside program, started directly (no shell) with its standard input empty; its standard error
// passes through to the test's.
struct ProgramRun {
    int exitStatus = -1;  // -1 when it could not be started or did not exit normally
    std::string standardOutput;

    static ProgramRun run(const std::vector<std::string>& arguments);
};

}  // namespace vesk
