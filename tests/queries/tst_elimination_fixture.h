#pragma once

// Helpers of the statistics tests: a database with structures, members and purchases made by the
// schema code, windows left behind, typing, and the command-line tool.

#include "TestDb.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QProcess>
#include <QTest>
#include <QWidget>

namespace velmora::testing {

class StatsDb : public TestDb {
public:
    void structure(const QString &name, const QVariant &floor, const QVariant &profitPerUnit = 1.0)
    {
        insert(QStringLiteral("渠道结构"),
               {{QStringLiteral("渠道结构"), name}, {QStringLiteral("每台利润"), profitPerUnit},
                {QStringLiteral("年销售底线"), floor}});
    }
    void member(const QString &name, const QVariant &structure, const QVariant &region = QStringLiteral("华东"),
                const QVariant &telephone = QStringLiteral("021-5550101"),
                const QVariant &contact = QStringLiteral("联系人: 王"))
    {
        insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), name},
                                       {QStringLiteral("结构名称"), structure},
                                       {QStringLiteral("地区"), region},
                                       {QStringLiteral("电话"), telephone},
                                       {QStringLiteral("联系方式"), contact}});
    }
    void region(const QString &name) { insert(QStringLiteral("地区"), {{QStringLiteral("地区"), name}}); }
    void purchase(const QString &member, qint64 quantity, const QString &date)
    {
        insert(QStringLiteral("物流"), {{QStringLiteral("成员名称"), member},
                                       {QStringLiteral("采购数量"), quantity},
                                       {QStringLiteral("进货日期"), date}});
    }
};

// Names the top-level windows still alive; empty when none is left.
inline QString strayWindows()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QStringList names;
    for (QWidget *w : QApplication::topLevelWidgets())
        names << QStringLiteral("%1 \"%2\"").arg(QString::fromLatin1(w->metaObject()->className()), w->windowTitle());
    return names.join(QStringLiteral(", "));
}

// Types text into widget character by character, as a keyboard layout delivers Chinese letters.
inline void typeInto(QWidget *widget, const QString &text)
{
    for (QChar c : text) {
        if (c.unicode() < 0x80)
            QTest::keyClick(widget, c.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

struct ToolRun {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs the built velmora-admin (from VELMORA_BIN, else beside the test) with args.
inline ToolRun runAdmin(const QStringList &args)
{
    QString bin = qEnvironmentVariable("VELMORA_BIN");
    if (bin.isEmpty())
        bin = QCoreApplication::applicationDirPath();
    QProcess p;
    p.start(bin + QStringLiteral("/velmora-admin"), args);
    ToolRun r;
    if (!p.waitForFinished(60000)) {
        r.err = "velmora-admin did not finish: " + p.errorString().toUtf8();
        p.kill();
        p.waitForFinished();
        return r;
    }
    r.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}

}  // namespace velmora::testing

#define STATS_VERIFY_NO_STRAY_WINDOWS()                                                           \
    do {                                                                                          \
        const QString stray = ::velmora::testing::strayWindows();                                 \
        QVERIFY2(stray.isEmpty(), qPrintable(QStringLiteral("windows left: ") + stray));         \
    } while (false)
