#pragma once

#include <QTemporaryDir>

namespace velmora::testing {

// What a test program sets up before its application object exists: a temporary per-user
// configuration folder (where an installed copy keeps its settings), so that no test reads or
// writes the settings of the user running it. Lives for the whole program.
class TestEnvironment {
public:
    TestEnvironment();

private:
    QTemporaryDir configHome_;
};

// Runs every registered test class under the strict prompt and returns the program's exit code.
// "-class NAME" (repeatable) limits the run to those classes and fails when one of them does not
// exist; every other argument goes to QTest unchanged (test function names, -v2, ...).
int runRegisteredTests();

}  // namespace velmora::testing
