// The reference for the program's start: a Qt program that shows one window and ends as soon as
// the window is on the screen. It prints the time from the start of main to then.

#include "BenchSupport.h"
#include "WindowShown.h"

#include <QApplication>
#include <QLabel>

using namespace velmora::bench;

int main(int argc, char **argv)
{
    QElapsedTimer timer;
    timer.start();
    QApplication app(argc, argv);
    QLabel window(QStringLiteral("窗口"));
    window.setObjectName(QStringLiteral("window"));
    window.resize(400, 120);
    WindowShown shown(QStringLiteral("window"), [&](QWidget *) {
        reportMoment("shown_ns");
        reportMs("time_ms", timer);
        report("peak_rss_kb", peakRssKb());
        app.quit();
    });
    window.show();
    return app.exec();
}
