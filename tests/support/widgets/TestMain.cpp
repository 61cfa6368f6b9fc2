// The main of the widget test programs: a QApplication on the platform CTest names (offscreen).
#include "BackgroundJob.h"
#include "TestPlatform.h"
#include "TestRun.h"

#include <QApplication>

int main(int argc, char **argv)
{
    int code = 0;
    {
        velmora::testing::TestEnvironment environment;
        QApplication app(argc, argv);
        // Work a window hands to a worker is waited for, so a test reads its result right after
        // the click on any machine; the tests of background work turn this off where they need to.
        velmora::BackgroundJob::setInlineWaitMs(-1);
        code = velmora::testing::runRegisteredTests();
    }
    return velmora::testing::endTestProcess(code);
}
