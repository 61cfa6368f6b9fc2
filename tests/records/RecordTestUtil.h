#pragma once

#include "CurrentDb.h"
#include "LoginGlobals.h"
#include "ScriptedPrompt.h"
#include "RecordForms.h"
#include "Recordset.h"
#include "TestDb.h"
#include "UiCommon.h"
#include "WidgetHelpers.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <memory>

namespace velmora::testing {

// A database file made by the schema code, a logged-in user and a scripted prompt for one test.
struct RecordFixture {
    explicit RecordFixture(const QString &level = QStringLiteral("1"))
    {
        CloseDatabase();
        gLoginOk = true;
        gUserName = QStringLiteral("admin");
        gUserLevel = level;
    }
    ~RecordFixture()
    {
        CloseDatabase();
        gLoginOk = false;
        gUserName.clear();
        gUserLevel.clear();
    }

    TestDb db;
    ScopedScriptedPrompt prompt;

    int beepCount() const { return const_cast<ScopedScriptedPrompt &>(prompt)->count(ScriptedPrompt::Kind::Beep); }
    // The next question is an error box whose text contains part (any text for an empty part).
    void expectErrorBox(const QString &part = QString()) { prompt->expectMessageContaining(part); }
    // The error boxes shown: message boxes captioned "Velmora" with only OK.
    QStringList errorBoxes()
    {
        QStringList out;
        for (const auto &c : prompt->calls)
            if (c.kind == ScriptedPrompt::Kind::Message && c.caption == QLatin1String("Velmora") && c.style == MsgStyle::OkOnly)
                out << c.text;
        return out;
    }
};

// Builds the window W (its Load runs), shows it and makes it active.
template <typename W>
std::unique_ptr<W> openWindow()
{
    auto w = std::make_unique<W>(nullptr);
    if (!w->loadFailed()) {
        w->show();
        QApplication::setActiveWindow(w.get());
        if (!QTest::qWaitForWindowActive(w.get()))
            qWarning("record window did not become active");
    }
    return w;
}

inline QPushButton *button(QWidget *w, const char *name) { return w->findChild<QPushButton *>(QLatin1String(name)); }

inline QWidget *field(QWidget *w, int index)
{
    return w->findChild<QWidget *>(QStringLiteral("txtFields_%1").arg(index));
}

inline QString fieldText(QWidget *w, int index)
{
    QWidget *box = field(w, index);
    if (auto *line = qobject_cast<QLineEdit *>(box))
        return line->text();
    if (auto *plain = qobject_cast<QPlainTextEdit *>(box))
        return plain->toPlainText();
    return QString();
}

inline QString status(QWidget *w) { return w->findChild<QLabel *>(QStringLiteral("lblStatus"))->text(); }

inline void click(QWidget *w, const char *name)
{
    QPushButton *b = button(w, name);
    QVERIFY2(b, name);
    QTest::mouseClick(b, Qt::LeftButton);
}

inline qint64 position(RecordWindow *w) { return qint64(w->recordset()->AbsolutePosition()); }

}  // namespace velmora::testing
