#pragma once

#include <QObject>
#include <QPointer>

class QKeyEvent;
class QWidget;

namespace velmora {

// Lets a window see every key press in it before the control that has the focus, exactly once per
// key press: a key that the control passes on to its parents is not seen again, even when the
// window's handling showed a message box in between. The key is never consumed. Keys of popups
// (a pick list's open list) and of windows it raised (a message box) are not the window's.
class KeyPreview : public QObject {
    Q_OBJECT
public:
    // Watches window and every control in it, also those added later (owned by window).
    explicit KeyPreview(QWidget *window);

signals:
    // A key press in the window; receiver is the control it was sent to.
    void keyPressed(const QKeyEvent *key, QWidget *receiver);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void watch(QWidget *w);

    QWidget *window_;
    // The key press last seen and the control it was sent to: the same event arriving at a parent
    // of that control is the key travelling on, not a new key.
    const QEvent *seen_ = nullptr;
    int seenKey_ = 0;
    Qt::KeyboardModifiers seenModifiers_;
    QPointer<QWidget> seenAt_;
};

}  // namespace velmora
