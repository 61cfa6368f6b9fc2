#pragma once

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QString>
#include <QStringList>
#include <QTest>
#include <QWidget>

namespace velmora::testing {

// Names the windows still alive after a test; empty when none is left.
inline QString strayWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets())
        names << QStringLiteral("%1 \"%2\"%3")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(),
                          w->isVisible() ? QStringLiteral(" (visible)") : QString());
    return names.join(QStringLiteral(", "));
}

// Shows window and makes it the active window, so that focus changes reach its widgets.
inline bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

// Types a key into whatever has the focus, as the keyboard does; events queued meanwhile (a
// queued Tab) wait until the test processes events.
inline void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    if (QWidget *target = QApplication::focusWidget())
        QTest::keyClick(target, key, modifiers);
}

// Types text character by character; characters beyond Latin-1 arrive as a key without a code,
// as a keyboard layout delivers them.
inline void typeText(const QString &text)
{
    for (QChar c : text) {
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return;
        if (c.unicode() < 0x100) {
            QTest::keyClick(target, c.toLatin1());
        } else {
            QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
        }
    }
}

}  // namespace velmora::testing

#define VELMORA_VERIFY_NO_STRAY_WINDOWS()                                                         \
    do {                                                                                          \
        const QString stray = ::velmora::testing::strayWindows();                                 \
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("windows left: ") + stray));         \
    } while (false)
