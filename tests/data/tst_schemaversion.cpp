#include "Engine.h"
#include "Schema.h"
#include "SchemaModel.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::TestDb;

namespace {

schema::EngineKind engineKind() { return TestDb::onPostgres() ? schema::EngineKind::Postgres : schema::EngineKind::Sqlite; }

// The schema version as an independent reader finds it in the database.
QString versionSeenFromOutside(const TestDb &db)
{
    return db.independentQuery(TestDb::onPostgres() ? QStringLiteral("SELECT 版本 FROM 数据库版本")
                                                    : QStringLiteral("PRAGMA user_version"));
}

void setVersion(TestDb &db, int version)
{
    db.exec(TestDb::onPostgres() ? QStringLiteral("UPDATE 数据库版本 SET 版本 = %1").arg(version)
                                 : QStringLiteral("PRAGMA user_version = %1").arg(version));
}

// check's exit status for a sound database: on the test server, whose databases have no amcheck,
// the pages and indexes are "not checked".
int soundCheck() { return TestDb::onPostgres() ? 3 : 0; }

bool has(TestDb &db, const char *kind, const QString &name)
{
    return sqldialect::engineOf(db.raw()).hasSchemaObject(db.raw(), QString::fromLatin1(kind), name);
}

}  // namespace

// The schema's entries, the database made from them, and the version it keeps.
class TstSchemaVersion : public QObject {
    Q_OBJECT
private slots:
    // A new database keeps the version of the schema that made it, where any reader sees it.
    void newDatabaseKeepsItsVersion()
    {
        TestDb db;
        QCOMPARE(schema::storedVersion(db.raw()), schema::kSchemaVersion);
        QCOMPARE(versionSeenFromOutside(db), QString::number(schema::kSchemaVersion));
    }

    // The database holds what the schema's entries declare for its engine: every table with its
    // columns in order, every view, index and trigger.
    void databaseIsWhatTheEntriesDeclare()
    {
        TestDb db;
        const schema::Model &m = schema::model();
        for (const schema::Table &t : m.tables) {
            if (!schema::existsOn(t.on, engineKind()))
                continue;
            QStringList declared;
            for (const schema::Column &c : t.columns)
                declared << c.name;
            QCOMPARE(db.columnNames(t.name), declared);
        }
        for (const schema::View &v : m.views)
            QVERIFY2(has(db, "VIEW", v.name), qPrintable(v.name));
        for (const schema::Index &i : m.indexes)
            QVERIFY2(!schema::existsOn(i.on, engineKind()) || has(db, "INDEX", i.name), qPrintable(i.name));
        for (const schema::Trigger &t : m.triggers)
            QVERIFY2(!schema::existsOn(t.on, engineKind()) || has(db, "TRIGGER", t.name), qPrintable(t.name));
    }

    // A database of a newer version is left as it is: upgrade says why and changes nothing.
    void upgradeRefusesANewerDatabase()
    {
        TestDb db;
        setVersion(db, schema::kSchemaVersion + 1);
        db.exec(QStringLiteral("DROP INDEX 成员_地区"));
        const ProcessRun r = runAdmin({QStringLiteral("upgrade"), db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("schema version %1,").arg(schema::kSchemaVersion + 1)), qPrintable(r.err));
        QVERIFY2(r.err.contains(QStringLiteral("nothing was changed")), qPrintable(r.err));
        QVERIFY(!has(db, "INDEX", QStringLiteral("成员_地区")));
        QCOMPARE(versionSeenFromOutside(db), QString::number(schema::kSchemaVersion + 1));
    }

    // In a database of today's version, what is missing is made again, and the statistics' table
    // filled again when a trigger that keeps it was missing; a second upgrade has nothing to do.
    void upgradeMakesWhatIsMissing_data()
    {
        QTest::addColumn<QString>("drop");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("said");
        const bool pg = TestDb::onPostgres();
        QTest::newRow("an index") << "DROP INDEX 物流_日期" << "INDEX" << "物流_日期" << "index 物流_日期 built";
        QTest::newRow("a view") << "DROP VIEW v成员评价" << "VIEW" << "v成员评价" << "view v成员评价 made again";
        const QString trigger = pg ? QStringLiteral("物流_成员年度") : QStringLiteral("物流_成员年度_删除");
        QTest::newRow("a trigger of the statistics")
            << (pg ? QStringLiteral("DROP TRIGGER 物流_成员年度 ON 物流") : QStringLiteral("DROP TRIGGER ") + trigger)
            << "TRIGGER" << trigger << "3 rows filled in";
        QTest::newRow("the statistics' table") << "DROP TABLE 成员年度采购" << "TABLE" << "成员年度采购"
                                               << "3 rows filled in";
    }
    void upgradeMakesWhatIsMissing()
    {
        QFETCH(QString, drop);
        QFETCH(QString, kind);
        QFETCH(QString, name);
        QFETCH(QString, said);
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (1, '甲', '2010-01-01 00:00:00'),"
                               " (2, '乙', '2010-01-01 00:00:00'), (3, '甲', '2011-01-01 00:00:00')"));
        db.exec(drop);
        QVERIFY(!has(db, qPrintable(kind), name));
        const ProcessRun first = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(first.exitCode == 0, qPrintable(first.err));
        QVERIFY2(first.out.contains(said), qPrintable(first.out));
        QVERIFY(has(db, qPrintable(kind), name));
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
        const ProcessRun second = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(second.out.contains(QStringLiteral("is up to date")), qPrintable(second.out + second.err));
        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        QVERIFY2(check.exitCode == soundCheck(), qPrintable(check.out + check.err));
    }

    // An amount stored before money columns took four decimal places at most: upgrade brings the
    // rule (new amounts like it are refused) and check names the one there.
    void amountsOfAnEarlierVersion()
    {
        TestDb db;
        const bool pg = TestDb::onPostgres();
        for (const schema::Trigger &t : schema::model().triggers)
            if (t.table == schema::tbl::Structure && schema::existsOn(t.on, engineKind()))
                db.exec(pg ? QStringLiteral("DROP TRIGGER %1 ON 渠道结构").arg(t.name) : QStringLiteral("DROP TRIGGER ") + t.name);
        db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润) VALUES ('旧', 0.12345)"));
        setVersion(db, 1);
        const ProcessRun upgrade = runAdmin({QStringLiteral("upgrade"), db.path()});
        QVERIFY2(upgrade.exitCode == 0, qPrintable(upgrade.err));
        QVERIFY2(upgrade.out.contains(QStringLiteral("1 amount(s) hold more than four decimal places")), qPrintable(upgrade.out));
        QVERIFY(db.independentQuery(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润) VALUES ('新', 0.12345)"))
                    .contains(QStringLiteral("最多有四位小数")));
        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        QCOMPARE(check.exitCode, 1);
        QVERIFY2(check.out.contains(QStringLiteral("渠道结构 ID 1: 每台利润 0.12345")), qPrintable(check.out));
    }

    // check says when a database needs an upgrade to today's version.
    void checkNamesAnOlderVersion()
    {
        TestDb db;
        setVersion(db, schema::kSchemaVersion - 1);
        const ProcessRun r = runAdmin({QStringLiteral("check"), db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("schema version %1").arg(schema::kSchemaVersion - 1)), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("run velmora-admin upgrade")), qPrintable(r.out));
    }
};

VELMORA_TEST_CLASS(TstSchemaVersion)
#include "tst_schemaversion.moc"
