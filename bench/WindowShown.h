#pragma once

#include <QObject>
#include <functional>

class QWidget;

namespace velmora::bench {

// Calls back once a top-level widget's window has been exposed and its first frame drawn. The
// widgets are found by objectName among the top-level widgets when their window is exposed.
class WindowShown : public QObject {
public:
    using Handler = std::function<void(QWidget *window)>;
    // Watches every window of the application; handler runs from the event loop.
    WindowShown(QString objectName, Handler handler);
    ~WindowShown() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString name_;
    Handler handler_;
    bool done_ = false;
};

}  // namespace velmora::bench
