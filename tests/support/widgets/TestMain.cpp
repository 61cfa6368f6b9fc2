// The main of the widget test programs: a QApplication on the platform CTest names (offscreen).
#include "TestRun.h"

#include <QApplication>

int main(int argc, char **argv)
{
    velmora::testing::TestEnvironment environment;
    QApplication app(argc, argv);
    return velmora::testing::runRegisteredTests();
}
