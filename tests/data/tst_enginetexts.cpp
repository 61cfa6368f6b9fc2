// What a failing database says reaches the user as a Chinese description of the cause and of what
// to do, never as the engine's own text; and a name too long for an index is refused before the
// save, with the same limit on both engines.

#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::TestDb;
namespace col = velmora::schema::col;
namespace tbl = velmora::schema::tbl;

namespace {

bool hasHan(const QString &s)
{
    for (QChar c : s)
        if (c.unicode() >= 0x4e00 && c.unicode() <= 0x9fff)
            return true;
    return false;
}

}  // namespace

class TstEngineTexts : public QObject {
    Q_OBJECT
private slots:
    // Every column that names a member, structure or region takes at most 255 characters, counted
    // as characters (a four-byte emoji is one), on both engines; longer is refused naming the
    // field, before anything is written.
    void longNamesAreRefusedBeforeTheSave_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::newRow("成员.成员名称") << tbl::Member << col::MemberName;
        QTest::newRow("成员.结构名称") << tbl::Member << col::MemberStructure;
        QTest::newRow("成员.地区") << tbl::Member << col::Region;
        QTest::newRow("物流.成员名称") << tbl::Purchase << col::MemberName;
        QTest::newRow("成员评价.成员名称") << tbl::Evaluation << col::MemberName;
        QTest::newRow("渠道结构.渠道结构") << tbl::Structure << col::StructureName;
        QTest::newRow("地区.地区") << tbl::Region << col::Region;
    }
    void longNamesAreRefusedBeforeTheSave()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from %1").arg(table));
        QString longest;
        for (int i = 0; i < schema::kMaxNameLength; ++i)
            longest += QString::fromUcs4(U"\U0001F600");
        rs->AddNew();
        rs->SetValue(column, longest);
        rs->UpdateBatch();
        QCOMPARE(db.independentQuery(QStringLiteral("select length(%1) from %2").arg(column, table)),
                 QString::number(schema::kMaxNameLength));

        rs->AddNew();
        rs->SetValue(column, QString(schema::kMaxNameLength + 1, QChar(0x540D)));
        const QString why = errorOf([&] { rs->UpdateBatch(); });
        QVERIFY2(why.contains(QStringLiteral("“%1”").arg(column)) && why.contains(QStringLiteral("255")), qPrintable(why));
        QVERIFY(rs->hasPendingChange());
        rs->SetValue(column, QString(10000, QChar(0x540D)));
        QVERIFY(errorOf([&] { rs->UpdateBatch(); }).contains(QStringLiteral("“%1”").arg(column)));
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from %1").arg(table)), QStringLiteral("1"));
    }

    // Text columns that name nothing keep taking long text.
    void otherTextTakesLongText()
    {
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->AddNew();
        rs->SetValue(col::Contact, QString(20000, QChar(0x540D)));
        rs->UpdateBatch();
        QCOMPARE(db.independentQuery(QStringLiteral("select length(联系方式) from 成员")), QStringLiteral("20000"));
    }

    // A search text beyond what SQLite's like takes (50,000 bytes) gives a Chinese description; the
    // server searches with it.
    void aVeryLongSearchTextIsExplained()
    {
        TestDb db;
        db.insert(tbl::Member, {{col::MemberName, QStringLiteral("张三")}});
        auto c = db.connect();
        const QString pattern = QLatin1Char('%') + QString(60000, QLatin1Char('a')) + QLatin1Char('%');
        std::unique_ptr<Recordset> rs;
        const QString why = errorOf([&] {
            rs = c->OpenRecordset(QStringLiteral("select * from 成员 where 成员名称 like ?"), {pattern});
        });
        if (TestDb::onPostgres()) {
            QCOMPARE(why, QString());
            QCOMPARE(rs->RecordCount(), 0);
            return;
        }
        QVERIFY2(why.contains(QStringLiteral("查找的文字太长")) && !why.contains(QLatin1String("pattern")), qPrintable(why));
    }

    // A full disk: the save is refused with the cause in Chinese, the change stays pending, and
    // the file is unchanged.
    void aFullDiskIsExplained()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        const velmora::testing::SmallFileSystem disk(QStringLiteral("512k"));
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString file = disk.filePath(QStringLiteral("Data.mdb"));
        TestDb::createDatabase(file);
        QVERIFY(disk.fillUp());
        const QString why = [&] {
            clsCurrentDb c(file, QStringLiteral("full-disk"));
            auto rs = c.OpenRecordset(QStringLiteral("select * from 成员"));
            rs->AddNew();
            rs->SetValue(col::Contact, QString(100000, QChar(0x540D)));
            const QString e = errorOf([&] { rs->UpdateBatch(); });
            if (!rs->hasPendingChange())
                return QStringLiteral("the change was dropped");
            return e;
        }();
        QVERIFY2(why.contains(QStringLiteral("磁盘已满")) && hasHan(why) && !why.contains(QLatin1String("disk is full")),
                 qPrintable(why));
        QCOMPARE(TestDb::sqlite3(file, QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }
};

VELMORA_TEST_CLASS(TstEngineTexts)
#include "tst_enginetexts.moc"
