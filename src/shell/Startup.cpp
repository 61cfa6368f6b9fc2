#include "Startup.h"

#include "UiCommon.h"
#include "frmLogin.h"
#include "mdiFrm.h"

#include <QApplication>

namespace velmora {

int runProgram(QApplication &app)
{
    initUi();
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
    return app.exec();
}

}  // namespace velmora
