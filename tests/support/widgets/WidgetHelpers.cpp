/*
 * Plays a user's keyboard and mouse to widgets under test and lists the windows a test leaves
 * behind. Both forms of typeText send their characters through typeChar, and the replaceText
 * overloads end in the one for a plain widget.
 */
#include "WidgetHelpers.h"

#include "UsrText.h"
#include "usrCombo.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

namespace velmora::testing {
namespace {

void typeChar(QWidget *target, QChar c)
{
    // keyClick takes a Latin-1 char and derives the key code from it, so other characters travel
    // as the text of an unknown key.
    if (c.unicode() < 0x80)
        QTest::keyClick(target, c.toLatin1());
    else
        QTest::sendKeyEvent(QTest::Click, target, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

}  // namespace

bool showActive(QWidget *window)
{
    window->show();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window);
}

void typeText(QWidget *target, const QString &text)
{
    for (QChar c : text)
        typeChar(target, c);
}

void typeText(const QString &text)
{
    for (QChar c : text) {
        // Looked up anew for each character, because the one before may have moved the focus.
        QWidget *target = QApplication::focusWidget();
        if (!target)
            return;
        typeChar(target, c);
    }
}

void typeKey(Qt::Key key, Qt::KeyboardModifiers modifiers)
{
    if (QWidget *target = QApplication::focusWidget())
        QTest::keyClick(target, key, modifiers);
}

void replaceText(QWidget *box, const QString &text)
{
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    // Deleting explicitly matters for an empty text, which types nothing over the selection.
    QTest::keyClick(box, Qt::Key_Delete);
    typeText(box, text);
}

void replaceText(UsrText *box, const QString &text) { replaceText(box->textBox(), text); }

void replaceText(usrCombo *box, const QString &text) { replaceText(box->comboBox()->lineEdit(), text); }

QString strayWindows()
{
    // A widget given to deleteLater() still counts as a top-level window until this event reaches
    // it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets())
        names << QStringLiteral("%1 \"%2\" %3%4")
                     .arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle(), w->objectName(),
                          w->isVisible() ? QStringLiteral(" (visible)") : QString());
    return names.join(QStringLiteral(", "));
}

}  // namespace velmora::testing
