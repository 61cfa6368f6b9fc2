#include "ScriptedPrompt.h"
#include "TestRegistry.h"

#include <QApplication>
#include <QByteArray>
#include <QStringList>
#include <QTemporaryDir>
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
}  // namespace velmora::testing

// Runs every registered test class. "-class NAME" (repeatable) limits the run to those classes;
// every other argument goes to QTest unchanged (test function names, -v2, ...).
int main(int argc, char **argv)
{
    // The per-user configuration folder (where an installed copy keeps its settings) is a
    // temporary one, so that no test reads or writes the settings of the user running it.
    QTemporaryDir configHome;
    qputenv("XDG_CONFIG_HOME", configHome.path().toLocal8Bit());
    QApplication app(argc, argv);
    QStringList args = app.arguments();
    QStringList only;
    QStringList passOn{args.value(0)};
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("-class") && i + 1 < args.size())
            only << args[++i];
        else
            passOn << args[i];
    }
    // No test shows a real box or ends the process: what no test expects fails it.
    velmora::setPrompt(&velmora::testing::StrictPrompt::instance());
    int failedClasses = 0;
    int ran = 0;
    for (auto &e : velmora::testing::registry()) {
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
        if (!velmora::testing::StrictPrompt::installed()) {
            std::printf("FAIL!  : %s left another prompt installed\n", e.name);
            velmora::setPrompt(&velmora::testing::StrictPrompt::instance());
            ++failedClasses;
        }
    }
    std::printf("%d passed, %d failed\n", ran - failedClasses, failedClasses);
    if (const int stray = velmora::testing::StrictPrompt::strayOutsideTests()) {
        std::printf("FAIL!  : %d unexpected questions outside the test functions\n", stray);
        return 1;
    }
    return failedClasses == 0 ? 0 : 1;
}
