#pragma once

class QApplication;

namespace velmora {

// The program's start: installs the window layer and shows the login. Returns the exit code.
int runProgram(QApplication &app);

}  // namespace velmora
