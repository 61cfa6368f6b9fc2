// The main of the test programs that need no GUI: a QCoreApplication, so a widget or a window
// created by the code under test fails at once.
#include "TestRun.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    velmora::testing::TestEnvironment environment;
    QCoreApplication app(argc, argv);
    return velmora::testing::runRegisteredTests();
}
