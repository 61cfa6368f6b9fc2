#pragma once

// Helpers of the statistics tests: a database with structures, members and purchases made by the
// schema code, windows left behind, typing, and the command-line tool.

#include "TestDb.h"
#include "TestHelpers.h"
#include "WidgetHelpers.h"

#include <QStringList>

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

// The text velmora-admin prints for "report ARGS" (a warning with its error when it fails).
inline QString adminReport(const QStringList &args)
{
    const ProcessRun r = runAdmin(QStringList{QStringLiteral("report")} + args);
    if (r.exitCode != 0)
        qWarning("velmora-admin: %d %s", r.exitCode, qPrintable(r.err));
    return r.out;
}

}  // namespace velmora::testing
