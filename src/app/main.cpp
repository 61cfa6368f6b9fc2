#include "Startup.h"

#include <QApplication>
#include <QIcon>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Drawn from the SVG by Qt's SVG icon engine; every window shows it.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/velmora.svg")));
    return velmora::runProgram(app);
}
