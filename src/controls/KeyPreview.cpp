#include "KeyPreview.h"

#include <QChildEvent>
#include <QKeyEvent>
#include <QWidget>

namespace velmora {

KeyPreview::KeyPreview(QWidget *window) : QObject(window), window_(window) { watch(window); }

void KeyPreview::watch(QWidget *w)
{
    w->installEventFilter(this);
    for (QObject *child : w->children())
        if (child->isWidgetType())
            watch(static_cast<QWidget *>(child));
}

bool KeyPreview::eventFilter(QObject *watched, QEvent *e)
{
    switch (e->type()) {
    case QEvent::ChildAdded: {
        QObject *child = static_cast<QChildEvent *>(e)->child();
        if (child->isWidgetType())
            watch(static_cast<QWidget *>(child));
        break;
    }
    case QEvent::KeyRelease:
        // Keys of another window in it (a message box raised by the window) are not its own.
        if (static_cast<QWidget *>(watched)->window() == window_)
            seen_ = nullptr;
        break;
    case QEvent::KeyPress: {
        auto *w = static_cast<QWidget *>(watched);
        auto *key = static_cast<QKeyEvent *>(e);
        if (w->window() != window_)
            break;
        // Events may share an address (one made on the stack after another), so the key and its
        // modifiers must match too; a repeated key comes after a release.
        if (e == seen_ && key->key() == seenKey_ && key->modifiers() == seenModifiers_ && seenAt_
            && w->isAncestorOf(seenAt_))
            break;  // the same key on its way up to the window
        seen_ = e;
        seenKey_ = key->key();
        seenModifiers_ = key->modifiers();
        seenAt_ = w;
        emit keyPressed(key, w);
        break;
    }
    default:
        break;
    }
    return false;
}

}  // namespace velmora
