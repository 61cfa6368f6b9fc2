#include "WindowShown.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWidget>
#include <QWindow>

namespace velmora::bench {

WindowShown::WindowShown(QString objectName, Handler handler) : name_(std::move(objectName)), handler_(std::move(handler))
{
    qApp->installEventFilter(this);
}

WindowShown::~WindowShown()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool WindowShown::eventFilter(QObject *watched, QEvent *event)
{
    if (done_ || event->type() != QEvent::Expose || !watched->isWindowType())
        return false;
    auto *window = static_cast<QWindow *>(watched);
    if (!window->isExposed())
        return false;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->windowHandle() == window && w->objectName() == name_) {
            done_ = true;
            // The widget window draws its first frame while it handles this expose; the handler
            // runs right after that.
            QTimer::singleShot(0, this, [this, w] { handler_(w); });
            break;
        }
    }
    return false;
}

}  // namespace velmora::bench
