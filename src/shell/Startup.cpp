#include "Startup.h"

#include "UiCommon.h"

#include <QApplication>
#include <QMainWindow>

namespace velmora {

int runProgram(QApplication &app)
{
    initUi();
    QMainWindow window;
    window.setObjectName(QStringLiteral("mdiFrm"));
    window.setWindowTitle(QStringLiteral("Velmora"));
    window.resize(800, 600);
    window.show();
    return app.exec();
}

}  // namespace velmora
