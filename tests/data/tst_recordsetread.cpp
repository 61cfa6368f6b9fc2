/*
 * Fills one SQLite database with awkward values, then opens each query twice over a single
 * connection and compares the two record sets by field names, kinds and cells. The queries cover
 * plain tables, views and computed columns, and a failure reports the query that caused it.
 */
#include "CurrentDb.h"
#include "Recordset.h"
#include "TestDb.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;
using velmora::testing::TestDb;

// SQLite sets are read straight from the engine; everything that path does not take goes through
// QtSql. Both must give the same names, kinds and values, cell for cell.
class TstRecordsetRead : public QObject {
    Q_OBJECT

    // The same query twice: a whole-number parameter keeps the direct path, a byte-array
    // parameter (a type the direct path does not bind) sends it through QtSql.
    static void compareBothPaths(clsCurrentDb &c, const QString &sqlWithCondition)
    {
        auto direct = c.OpenRecordset(sqlWithCondition, {1});
        // Both parameters only feed "? is not null", which holds for 1 and for the byte array
        // alike, so the two sets select the same rows.
        auto viaQtSql = c.OpenRecordset(sqlWithCondition, {QByteArray("1")});
        // A failed QCOMPARE returns from this helper, so the loops below never index one set by
        // the larger counts of the other.
        QCOMPARE(direct->FieldCount(), viaQtSql->FieldCount());
        QCOMPARE(direct->RecordCount(), viaQtSql->RecordCount());
        // Two empty sets would agree without comparing a single cell.
        QVERIFY(direct->RecordCount() > 0);
        for (int f = 0; f < direct->FieldCount(); ++f) {
            QCOMPARE(direct->FieldName(f), viaQtSql->FieldName(f));
            QCOMPARE(int(direct->fieldKind(f)), int(viaQtSql->fieldKind(f)));
            for (int r = 0; r < direct->RecordCount(); ++r) {
                const QVariant a = direct->valueAt(r, f);
                const QVariant b = viaQtSql->valueAt(r, f);
                // Equality alone is too weak, since QVariant finds an integer 3 equal to a double
                // 3.0; the type ids must match too.
                QVERIFY2(a.isNull() == b.isNull() && a.typeId() == b.typeId() && a == b,
                         qPrintable(QStringLiteral("%1 row %2: %3 against %4")
                                        .arg(direct->FieldName(f)).arg(r).arg(a.toString(), b.toString())));
            }
        }
    }

private slots:
    void init() { VELMORA_SKIP_UNLESS_SQLITE(); }

    void bothReadingPathsAgree()
    {
        TestDb db;
        db.insert(QStringLiteral("渠道结构"), {{"渠道结构", QStringLiteral("金牌代理")}, {"每台利润", 120.5}, {"年销售底线", 180}});
        // The long text is 5000 characters of three UTF-8 bytes each, 15000 bytes, so byte and
        // character lengths differ.
        db.insert(QStringLiteral("渠道结构"), {{"渠道结构", QString()}, {"每台利润", QVariant()}, {"简介", QString(5000, QChar(0x6e20))}});
        const QVariantList names{QStringLiteral("张三"), QStringLiteral("O'Brien \"x\" ; --"), QString(), QVariant(),
                                 QStringLiteral("😀 עברית")};
        for (const QVariant &n : names)
            db.insert(QStringLiteral("成员"), {{"成员名称", n}, {"结构名称", QStringLiteral("金牌代理")}, {"电话", QStringLiteral("010")}});
        // 5000000000 is above the 32-bit range; cut to 32 bits it would read as 705032704.
        db.insert(QStringLiteral("物流"), {{"采购数量", 5000000000LL}, {"成员名称", QStringLiteral("张三")}, {"进货日期", QStringLiteral("2009-01-01 00:00:00")}});
        db.insert(QStringLiteral("物流"), {{"采购数量", -3}, {"成员名称", QStringLiteral("无名")}, {"进货日期", QStringLiteral("2010-12-31 23:59:59")}});
        db.insert(QStringLiteral("物流"), {{"采购数量", QVariant()}, {"成员名称", QVariant()}, {"进货日期", QVariant()}});

        auto c = db.connect();
        // In the last query 1.5 * 2 gives the real 3.0, a whole value that must stay a double on
        // both paths.
        for (const char *sql : {"select * from 渠道结构 where ? is not null", "select * from 成员 where ? is not null",
                                "select * from 物流 where ? is not null", "select * from v物流Log where ? is not null",
                                "select * from v物流成员 where ? is not null",
                                "select 成员名称 as \"名 称\", length(成员名称) as n, 1.5 * 2 as x from 成员 where ? is not null"}) {
            compareBothPaths(*c, QString::fromUtf8(sql));
            // A failed check leaves only the helper, so the loop has to stop itself here.
            if (QTest::currentTestFailed())
                QFAIL(sql);
        }
    }
};

VELMORA_TEST_CLASS(TstRecordsetRead)
#include "tst_recordsetread.moc"
