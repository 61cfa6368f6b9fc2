#include "Startup.h"

#include "CurrentDb.h"
#include "DatabaseCommands.h"
#include "UiCommon.h"
#include "frmLogin.h"
#include "mdiFrm.h"

#include <QApplication>
#include <QLoggingCategory>

namespace velmora {
namespace {
// Start-up milestones, silent unless asked for (QT_LOGGING_RULES="velmora.startup.info=true").
Q_LOGGING_CATEGORY(lcStartup, "velmora.startup", QtWarningMsg)
}  // namespace

int runProgram(QApplication &app)
{
    installQtPrompt();
    initUi();
    setDatabaseLocator(&AskForDatabase);
    auto *login = new frmLogin;
    login->setAttribute(Qt::WA_DeleteOnClose);
    if (!login->Load())
        return 0;
    QObject::connect(login, &frmLogin::loggedIn, [] {
        auto *frame = new mdiFrm;
        frame->setAttribute(Qt::WA_DeleteOnClose);
        frame->show();
    });
    login->show();
    qCInfo(lcStartup, "login window shown");
    const int code = app.exec();
    // The connection goes before the program's statics do: closed later, at exit, it would reach
    // into the SQL module's connection list after that list is gone.
    CloseDatabase();
    return code;
}

}  // namespace velmora
