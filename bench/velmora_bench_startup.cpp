// The program's start as the user sees it: the program's own start-up shows the login window, the
// bench types the password and logs in as the OK button does, and the program shows its main
// window. Reports the moments the two windows were on the screen, then ends.
//
//   velmora-bench-startup FOLDER PASSWORD [--login-only]
//
// FOLDER stands for the program's folder: it holds Data.mdb and receives UserDefault.ini.
// With --login-only the bench ends as soon as the login window is shown.

#include "BenchSupport.h"
#include "Passwords.h"
#include "Settings.h"
#include "Startup.h"
#include "WindowShown.h"
#include "frmLogin.h"

#include <QApplication>
#include <QLineEdit>

#include <cstdio>

using namespace velmora;
using namespace velmora::bench;

int main(int argc, char **argv)
{
    QElapsedTimer timer;
    timer.start();
    if (argc < 3) {
        std::fputs("usage: velmora-bench-startup FOLDER PASSWORD [--login-only]\n", stderr);
        return 2;
    }
    const QString folder = QString::fromLocal8Bit(argv[1]);
    const QString password = QString::fromLocal8Bit(argv[2]);
    const bool loginOnly = argc > 3 && qstrcmp(argv[3], "--login-only") == 0;

    QApplication app(argc, argv);
    setAppFolderOverride(folder);

    QElapsedTimer sinceLoginShown;
    WindowShown loginShown(QStringLiteral("frmLogin"), [&](QWidget *w) {
        reportMoment("login_shown_ns");
        reportMs("login_ms", timer);
        sinceLoginShown.start();
        if (loginOnly) {
            report("peak_rss_kb", peakRssKb());
            app.exit(0);
            return;
        }
        auto *login = static_cast<frmLogin *>(w);
        login->txtPws()->setText(password);
        QElapsedTimer call;
        call.start();
        login->Login();
        reportMs("login_call_ms", call);
    });
    WindowShown mainShown(QStringLiteral("mdiFrm"), [&](QWidget *w) {
        reportMoment("main_shown_ns");
        reportMs("main_ms", timer);
        reportMs("login_to_main_ms", sinceLoginShown);
        report("peak_rss_kb", peakRssKb());
        // What the password check alone costs: the stored hash's work, at the same parameters.
        const QString hash = hashPassword(password);
        QElapsedTimer check;
        check.start();
        const bool matches = checkPassword(hash, password) != PasswordCheck::NoMatch;
        reportMs("password_check_ms", check);
        report("password_matches", matches ? 1 : 0);
        // Ends as the user ends it with the main window's close box.
        w->close();
    });
    return runProgram(app);
}
