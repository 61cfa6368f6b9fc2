// SQLite and PostgreSQL answer alike where the program relies on it: whole-number columns refuse
// fractions, year() and month() compare with a number or a string of digits, date and time
// parameters compare with the stored dates, and a table's rows (a pick list) come in the order
// they were entered.

#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QTest>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::TestDb;
namespace col = velmora::schema::col;
namespace tbl = velmora::schema::tbl;

namespace {

void addPurchases(TestDb &db)
{
    for (const auto &[quantity, date] : QList<std::pair<int, QString>>{{5, QStringLiteral("2009-03-01 00:00:00")},
                                                                     {7, QStringLiteral("2009-03-31 23:59:00")},
                                                                     {4, QStringLiteral("2010-01-01 08:30:00")}})
        db.insert(tbl::Purchase, {{col::Quantity, quantity}, {col::MemberName, QStringLiteral("甲")}, {col::PurchaseDate, date}});
}

}  // namespace

class TstEnginesAgree : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { CloseDatabase(); }

    // A fraction into a whole-number column is refused by the engine itself, whoever writes it:
    // SQLite's strict tables refuse it, and so does the server (which would otherwise round it).
    void wholeNumberColumnsRefuseFractions_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::newRow("literal") << "UPDATE 物流 SET 采购数量 = 12.5" << QVariantList{};
        QTest::newRow("expression") << "UPDATE 物流 SET 采购数量 = 采购数量 * 1.5" << QVariantList{};
        QTest::newRow("parameter") << "UPDATE 物流 SET 采购数量 = ?" << QVariantList{12.5};
        QTest::newRow("a new user's level") << "INSERT INTO tblUser (UserName, UserLevel) VALUES ('x', 1.5)" << QVariantList{};
    }
    void wholeNumberColumnsRefuseFractions()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        QVERIFY(!errorOf([&] { c->ExeSql(sql, params); }).isEmpty());
        QCOMPARE(db.independentQuery(QStringLiteral("select sum(采购数量) from 物流")), QStringLiteral("16"));
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from tblUser")), QStringLiteral("0"));
        // Whole numbers, also written as 12.0, are taken.
        c->ExeSql(QStringLiteral("UPDATE 物流 SET 采购数量 = 12"));
        QCOMPARE(db.independentQuery(QStringLiteral("select sum(采购数量) from 物流")), QStringLiteral("36"));
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        QCOMPARE(rs->Value(col::Quantity).typeId(), QMetaType::LongLong);
        QCOMPARE(rs->fieldKind(rs->fieldIndex(col::Quantity)), Recordset::ColumnKind::Integer);
    }

    // A server database of an earlier version, whose whole-number columns are bigint (rounding
    // 12.5 to 13): velmora-admin upgrade makes them refuse fractions and keeps the rows.
    void upgradeMakesServerColumnsRefuseFractions()
    {
        if (!TestDb::onPostgres())
            QSKIP("about server databases");
        TestDb db;
        addPurchases(db);
        for (const QString &view : {QStringLiteral("v物流Log"), QStringLiteral("v物流成员"), QStringLiteral("v成员评价")})
            db.exec(QStringLiteral("DROP VIEW IF EXISTS \"%1\"").arg(view));
        const QStringList triggers = db.independentQuery(QStringLiteral("select tgname from pg_trigger where not tgisinternal"
                                                                               " and tgrelid = CAST('物流' AS regclass)"))
                                         .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString &trigger : triggers)
            db.exec(QStringLiteral("DROP TRIGGER \"%1\" ON \"物流\"").arg(trigger));
        db.exec(QStringLiteral("ALTER TABLE \"物流\" ALTER COLUMN \"采购数量\" TYPE bigint"));
        db.exec(QStringLiteral("ALTER TABLE \"tblUser\" ALTER COLUMN \"UserLevel\" TYPE bigint"));
        db.exec(QStringLiteral("DROP TABLE \"数据库版本\""));
        const velmora::testing::ProcessRun r = velmora::testing::runAdmin({QStringLiteral("upgrade"), db.path()});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("refuse fractions")), qPrintable(r.out + r.err));
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*), sum(采购数量) from v物流Log")), QStringLiteral("3|16"));
        auto c = db.connect();
        QVERIFY(!errorOf([&] { c->ExeSql(QStringLiteral("UPDATE 物流 SET 采购数量 = 12.5")); }).isEmpty());
        QCOMPARE(db.independentQuery(QStringLiteral("select sum(采购数量) from 物流")), QStringLiteral("16"));
    }

    // year() and month() compared with a number or with a string of digits, as a literal or a
    // parameter, find the same rows.
    void yearAndMonthCompareWithDigits_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("count");
        const QString byYear = QStringLiteral("select count(*) from 物流 where year(进货日期) = %1");
        const QString byMonth = QStringLiteral("select count(*) from 物流 where year(进货日期) = %1 and month(进货日期) = %2");
        QTest::newRow("year, number") << byYear.arg(QStringLiteral("2009")) << QVariantList{} << 2;
        QTest::newRow("year, digit string") << byYear.arg(QStringLiteral("'2009'")) << QVariantList{} << 2;
        QTest::newRow("year, number parameter") << byYear.arg(QStringLiteral("?")) << QVariantList{2009} << 2;
        QTest::newRow("year, digit string parameter") << byYear.arg(QStringLiteral("?")) << QVariantList{QStringLiteral("2009")} << 2;
        QTest::newRow("month, digit strings with a zero") << byMonth.arg(QStringLiteral("'2009'"), QStringLiteral("'03'")) << QVariantList{} << 2;
        QTest::newRow("month, parameters as text") << byMonth.arg(QStringLiteral("?"), QStringLiteral("?"))
                                                   << QVariantList{QStringLiteral("2010"), QStringLiteral("1")} << 1;
        QTest::newRow("inside a sum") << QStringLiteral("select sum(采购数量) from 物流 where (year(进货日期)) = '2010'")
                                      << QVariantList{} << 4;
        QTest::newRow("a literal that only looks like a call") << QStringLiteral("select count(*) from 物流 where 成员名称 <> 'year(x)'")
                                                               << QVariantList{} << 3;
    }
    void yearAndMonthCompareWithDigits()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, count);
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(sql, params);
        QCOMPARE(rs->Value(0).toLongLong(), qlonglong(count));
    }

    // Date and time parameters compare with the stored dates: a QDateTime as that moment, a QDate
    // as its midnight.
    void dateParametersCompareWithStoredDates_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QVariantList>("params");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("equalToFirst");  // purchases at the moment of the first parameter
        const QDateTime first(QDate(2009, 3, 1), QTime(0, 0));
        QTest::newRow("a moment") << "select count(*) from 物流 where 进货日期 = ?" << QVariantList{first} << 1 << 1;
        QTest::newRow("a day") << "select count(*) from 物流 where 进货日期 = ?" << QVariantList{QDate(2009, 3, 1)} << 1 << 1;
        QTest::newRow("between moments") << "select count(*) from 物流 where 进货日期 between ? and ?"
                                         << QVariantList{first, QDateTime(QDate(2009, 3, 31), QTime(23, 59))} << 2 << 1;
        QTest::newRow("after a moment") << "select count(*) from 物流 where 进货日期 > ?"
                                        << QVariantList{QDateTime(QDate(2009, 3, 31), QTime(12, 0))} << 2 << 0;
    }
    void dateParametersCompareWithStoredDates()
    {
        QFETCH(QString, sql);
        QFETCH(QVariantList, params);
        QFETCH(int, count);
        QFETCH(int, equalToFirst);
        TestDb db;
        addPurchases(db);
        auto c = db.connect();
        auto rs = c->OpenRecordset(sql, params);
        QCOMPARE(rs->Value(0).toLongLong(), qlonglong(count));
        // The same through a statement that writes.
        QVERIFY(errorOf([&] { c->ExeSql(QStringLiteral("UPDATE 物流 SET 采购数量 = 9 WHERE 进货日期 = ?"), {params.first()}); }).isEmpty());
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 物流 where 采购数量 = 9")), QString::number(equalToFirst));
    }

    // A pick list's query reads a table's names in the order they were entered, also after one
    // of them was changed (which moves the row on the server's disk).
    void pickListsComeInTheOrderOfEntry()
    {
        TestDb db;
        const QStringList entered{QStringLiteral("银牌"), QStringLiteral("金牌"), QStringLiteral("Beta"),
                                  QStringLiteral("alpha"), QStringLiteral("铜牌")};
        for (const QString &name : entered)
            db.insert(tbl::Structure, {{col::StructureName, name}});
        db.exec(QStringLiteral("UPDATE \"渠道结构\" SET \"每台利润\" = 1 WHERE \"渠道结构\" = ?"), {QStringLiteral("银牌")});
        auto c = db.connect();
        for (const QString &sql : {QStringLiteral("Select 渠道结构 from 渠道结构"), QStringLiteral("select * from 渠道结构")}) {
            auto rs = c->OpenRecordset(sql);
            QStringList read;
            for (int i = 0; i < rs->RecordCount(); ++i)
                read << rs->valueAt(i, rs->fieldIndex(col::StructureName)).toString();
            QCOMPARE(read, entered);
        }
    }

    // A profit per unit is money: at most four decimal places, refused otherwise by the engine
    // itself whoever writes it (here another program), and by the program before the save.
    void moneyColumnRefusesFinerAmounts_data()
    {
        QTest::addColumn<double>("profit");
        QTest::addColumn<bool>("stored");
        QTest::newRow("33.33") << 33.33 << true;
        QTest::newRow("12.345") << 12.345 << true;
        QTest::newRow("the least unit") << 0.0001 << true;
        QTest::newRow("five decimals") << 1.23456 << false;
        QTest::newRow("10^11") << 1e11 << false;
    }
    void moneyColumnRefusesFinerAmounts()
    {
        QFETCH(double, profit);
        QFETCH(bool, stored);
        TestDb db;
        const QString text = QString::number(profit, 'g', 17);
        const QString out = db.independentQuery(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润) VALUES ('x', %1)").arg(text));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT count(*) FROM 渠道结构")), stored ? QStringLiteral("1") : QStringLiteral("0"));
        if (!stored)
            QVERIFY2(out.contains(QStringLiteral("最多有四位小数")), qPrintable(out));
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 渠道结构"));
        rs->AddNew();
        const QString error = errorOf([&] {
            rs->SetValue(col::ProfitPerUnit, profit);
            rs->UpdateBatch();
        });
        QCOMPARE(error.isEmpty(), stored);
        if (!stored)
            QVERIFY2(error.contains(QStringLiteral("“每台利润”是金额")), qPrintable(error));
    }

    // Names compare without regard to the letter case of A to Z only, on both engines: "Acme" and
    // "ACME" are one member, "É" and "é", "Ｍ全角" and "ｍ全角" (full-width) two, in a search, a
    // like, the log's join and the statistics' sums per member and year. Names sort alike.
    void namesCompareByOneRule_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("oneMember");
        QTest::newRow("ASCII letters") << "Acme" << "ACME" << true;
        QTest::newRow("accented Latin letters") << "É" << "é" << false;
        QTest::newRow("full-width letters") << "Ｍ全角" << "ｍ全角" << false;
        QTest::newRow("Greek letters") << "Σοφία" << "σοφία" << false;
    }
    void namesCompareByOneRule()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, oneMember);
        TestDb db;
        db.insert(tbl::Structure, {{col::StructureName, QStringLiteral("金牌")}, {col::YearlyFloor, 100}});
        for (const QString &name : {first, second}) {
            db.insert(tbl::Member, {{col::MemberName, name}, {col::MemberStructure, QStringLiteral("金牌")}});
            db.insert(tbl::Purchase, {{col::Quantity, name == first ? 10 : 20}, {col::MemberName, name},
                                      {col::PurchaseDate, QStringLiteral("2010-05-01 00:00:00")}});
        }
        auto c = db.connect();
        const auto count = [&](const QString &sql) { return c->OpenRecordset(sql, {second})->Value(0).toLongLong(); };
        const qint64 members = oneMember ? 2 : 1;
        QCOMPARE(count(QStringLiteral("select count(*) from 成员 where 成员名称 = ?")), members);
        QCOMPARE(count(QStringLiteral("select count(*) from 成员 where 成员名称 like ?")), members);
        // The log joins each purchase to the first member of its name.
        QCOMPARE(count(QStringLiteral("select count(*) from v物流Log where 成员名称 = ? and 结构名称 is not null")), members);
        // The sums the elimination list judges each member by.
        QStringList sums;
        for (const QString &name : {first, second})
            sums << db.independentQuery(QStringLiteral("select 采购数量 from 成员年度采购 where 成员名称 = '%1' and 年 = 2010").arg(name));
        QCOMPARE(sums, oneMember ? (QStringList{"30", "30"}) : (QStringList{"10", "20"}));
    }

    // Names sort by their characters, A to Z as a to z, the same on both engines.
    void namesSortAlike()
    {
        TestDb db;
        for (const char *name : {"Ｍ全角", "abd", "É", "ABC", "_x", "é", "Abc", "a"})
            db.insert(tbl::Member, {{col::MemberName, QString::fromUtf8(name)}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select 成员名称 from 成员 order by 成员名称, ID"));
        QStringList read;
        for (int i = 0; i < rs->RecordCount(); ++i)
            read << rs->valueAt(i, 0).toString();
        QCOMPARE(read, (QStringList{"_x", "a", "ABC", "Abc", "abd", "É", "é", "Ｍ全角"}));
    }
};

VELMORA_TEST_CLASS(TstEnginesAgree)
#include "tst_enginesagree.moc"
