#include "TestRun.h"

#include "ScriptedPrompt.h"
#include "TestPlatform.h"
#include "TestRegistry.h"

#include <QCoreApplication>
#include <QStringList>
#include <QTest>
#include <cstdio>
#include <exception>
#include <memory>
#include <vector>

namespace velmora::testing {

struct Entry {
    const char *name;
    std::function<QObject *()> factory;
};
std::vector<Entry> &registry();

TestEnvironment::TestEnvironment() { qputenv(kUserConfigVariable, configHome_.path().toLocal8Bit()); }

int runRegisteredTests()
{
    const QStringList args = QCoreApplication::arguments();
    QStringList only;
    QStringList passOn{args.value(0)};
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-class") && i + 1 < args.size())
            only << args[++i];
        else
            passOn << args[i];
    }
    // No test shows a real box or ends the process: what no test expects fails it.
    setPrompt(&StrictPrompt::instance());
    int failedClasses = 0;
    int ran = 0;
    for (auto &e : registry()) {
        if (!only.isEmpty() && !only.contains(QString::fromLatin1(e.name)))
            continue;
        std::unique_ptr<QObject> obj(e.factory());
        ++ran;
        // An exception out of a test function fails its class at once; left to terminate, it
        // would end in the crash handler and hang the run until its time-out.
        try {
            if (QTest::qExec(obj.get(), passOn) != 0)
                ++failedClasses;
        } catch (const std::exception &ex) {
            std::printf("FAIL!  : %s threw: %s\n", e.name, ex.what());
            ++failedClasses;
        } catch (...) {
            std::printf("FAIL!  : %s threw an exception\n", e.name);
            ++failedClasses;
        }
        if (!StrictPrompt::installed()) {
            std::printf("FAIL!  : %s left another prompt installed\n", e.name);
            setPrompt(&StrictPrompt::instance());
            ++failedClasses;
        }
    }
    // A class named on the command line but not registered (renamed, say) would otherwise pass unseen.
    if (!only.isEmpty() && ran != only.size()) {
        std::printf("FAIL!  : only %d of the %d classes named on the command line exist\n", ran,
                    static_cast<int>(only.size()));
        ++failedClasses;
    }
    std::printf("%d passed, %d failed\n", ran - failedClasses, failedClasses);
    if (const int stray = StrictPrompt::strayOutsideTests()) {
        std::printf("FAIL!  : %d unexpected questions outside the test functions\n", stray);
        return 1;
    }
    return failedClasses == 0 ? 0 : 1;
}

}  // namespace velmora::testing
