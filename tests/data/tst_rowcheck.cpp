// The check that a row is unchanged before a save or delete writes it (the optimistic lock), on
// either engine: it compares exactly what was read, so a change of letter case by another user is
// a conflict, and every value any program stored can be edited and deleted. Text the engines
// cannot store exactly is refused before anything is written.

#include "CurrentDb.h"
#include "Recordset.h"
#include "Schema.h"
#include "StoredText.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::TestDb;
namespace col = velmora::schema::col;
namespace tbl = velmora::schema::tbl;

namespace {

const QString kConflictPart = QStringLiteral("已被其他用户修改或删除");

// The stored bytes of column in the row of table with the given ID, in upper-case hex, as the
// independent reader (sqlite3 or psql) sees them.
QString storedHex(TestDb &db, const QString &table, const QString &column, const QVariant &id)
{
    const QString bytes = TestDb::onPostgres()
                              ? QStringLiteral("upper(encode(convert_to(CAST(%1 AS text), 'UTF8'), 'hex'))").arg(column)
                              : QStringLiteral("hex(%1)").arg(column);
    return db.independentQuery(QStringLiteral("select %1 from %2 where ID = %3").arg(bytes, table, id.toString()));
}

// Stores the UTF-8 bytes hex in column of the row with the given ID as another program would:
// the sqlite3 command (which takes any bytes as text), or psql.
void storeBytes(TestDb &db, const QString &table, const QString &column, const QVariant &id, const QByteArray &hex)
{
    const QString value = TestDb::onPostgres()
                              ? QStringLiteral("convert_from(decode('%1', 'hex'), 'UTF8')").arg(QString::fromLatin1(hex))
                              : QStringLiteral("CAST(X'%1' AS TEXT)").arg(QString::fromLatin1(hex));
    const QString out = db.independentQuery(
        QStringLiteral("update %1 set %2 = %3 where ID = %4").arg(table, column, value, id.toString()));
    QVERIFY2(!out.contains(QStringLiteral("failed")), qPrintable(out));
}

// The current row of rs moved to the row with the given ID.
void moveToId(Recordset &rs, const QVariant &id)
{
    rs.MoveFirst();
    while (!rs.AtEOF() && rs.Value(col::ID) != id)
        rs.MoveNext();
    QVERIFY(!rs.AtEOF());
}

}  // namespace

class TstRowCheck : public QObject {
    Q_OBJECT
private slots:
    // Another user changes only the letter case (or a letter the case-blind rule folds) of a value
    // the set has read: an edit of that value, or a delete of the row, must not go through.
    void aChangeOfLetterCaseIsAChange_data()
    {
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("column");
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("byOther");
        QTest::addColumn<bool>("deleting");
        QTest::newRow("edit after a change of case") << tbl::Member << col::MemberName << "A-change" << "a-CHANGE" << false;
        QTest::newRow("delete after a change of case") << tbl::Member << col::MemberName << "A-change" << "a-CHANGE" << true;
        QTest::newRow("edit after a change of a non-ASCII letter's case")
            << tbl::Member << col::Region << "Émile" << "émile" << false;
        QTest::newRow("delete in a table without ID") << tbl::Region << col::Region << "North" << "NORTH" << true;
        QTest::newRow("edit in a table without ID") << tbl::Region << col::Region << "North" << "NORTH" << false;
    }
    void aChangeOfLetterCaseIsAChange()
    {
        QFETCH(QString, table);
        QFETCH(QString, column);
        QFETCH(QString, before);
        QFETCH(QString, byOther);
        QFETCH(bool, deleting);
        TestDb db;
        db.insert(table, {{column, before}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from %1").arg(table));
        QCOMPARE(rs->RecordCount(), 1);
        db.exec(QStringLiteral("UPDATE \"%1\" SET \"%2\" = ?").arg(table, column), {byOther});

        const QString why = errorOf([&] {
            if (deleting) {
                rs->Delete();
            } else {
                rs->SetValue(column, QStringLiteral("mine"));
                rs->UpdateBatch();
            }
        });
        QVERIFY2(why.contains(kConflictPart), qPrintable(why));
        QCOMPARE(db.independentQuery(QStringLiteral("select %1 from %2").arg(column, table)), byOther);
    }

    // Values another program stored, which the program itself might never write: each reads back
    // as the same bytes, and the row stays editable and deletable (the check compares what was
    // read).
    void everyStoredValueCanBeEditedAndDeleted_data()
    {
        QTest::addColumn<QByteArray>("hex");      // the stored UTF-8 bytes
        QTest::addColumn<QString>("reads");       // the text read, where it is valid UTF-8
        QTest::addColumn<bool>("validUtf8");
        QTest::newRow("noncharacter U+FFFF") << QByteArray("41EFBFBF42") << QStringLiteral("A\uFFFFB") << true;
        QTest::newRow("noncharacter U+FFFE") << QByteArray("EFBFBE") << QStringLiteral("\uFFFE") << true;
        QTest::newRow("noncharacter U+FDD0") << QByteArray("E6B08FEFB790") << QStringLiteral("氏\uFDD0") << true;
        QTest::newRow("noncharacter U+10FFFF") << QByteArray("F48FBFBF") << QString::fromUcs4(U"\U0010FFFF") << true;
        QTest::newRow("a byte that is no UTF-8") << QByteArray("41FF42") << QString() << false;
        QTest::newRow("an encoded surrogate") << QByteArray("EDA080") << QString() << false;
        QTest::newRow("an overlong form") << QByteArray("C080C1BF") << QString() << false;
        QTest::newRow("a cut sequence") << QByteArray("41E4B8") << QString() << false;
        QTest::newRow("Latin-1 text") << QByteArray("436166E9") << QString() << false;
    }
    void everyStoredValueCanBeEditedAndDeleted()
    {
        QFETCH(QByteArray, hex);
        QFETCH(QString, reads);
        QFETCH(bool, validUtf8);
        if (!validUtf8 && TestDb::onPostgres())
            QSKIP("the server stores valid UTF-8 only");
        TestDb db;
        const QVariant edited = db.insert(tbl::Member, {{col::MemberName, QStringLiteral("x")}});
        const QVariant kept = db.insert(tbl::Member, {{col::MemberName, QStringLiteral("y")}});
        for (const QVariant &id : {edited, kept}) {
            storeBytes(db, tbl::Member, col::MemberName, id, hex);
            storeBytes(db, tbl::Member, col::Contact, id, hex);
        }
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        moveToId(*rs, kept);
        const QString read = rs->Value(col::MemberName).toString();
        if (validUtf8)
            QCOMPARE(read, reads);
        QCOMPARE(values::storedUtf8OfText(read).value_or(QByteArray()).toHex().toUpper(), hex);

        // The value itself edited: its original bytes name the row.
        moveToId(*rs, edited);
        rs->SetValue(col::MemberName, QStringLiteral("改过"));
        rs->UpdateBatch();
        QCOMPARE(storedHex(db, tbl::Member, col::MemberName, edited), QString::fromLatin1(QStringLiteral("改过").toUtf8().toHex().toUpper()));
        // Another column edited: the stored bytes stay, also after the row is read back.
        moveToId(*rs, kept);
        rs->SetValue(col::Region, QStringLiteral("华东"));
        rs->UpdateBatch();
        QCOMPARE(storedHex(db, tbl::Member, col::MemberName, kept), QString::fromLatin1(hex));
        QCOMPARE(storedHex(db, tbl::Member, col::Contact, kept), QString::fromLatin1(hex));
        rs->SetValue(col::Contact, QStringLiteral("微信"));
        rs->UpdateBatch();
        // And the row deleted: every original value, the stored bytes included, names it.
        rs->Delete();
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 成员 where ID = %1").arg(kept.toString())),
                 QStringLiteral("0"));
        // A set opened afresh deletes a row holding the bytes as well.
        storeBytes(db, tbl::Member, col::MemberName, edited, hex);
        auto again = c->OpenRecordset(QStringLiteral("select * from 成员"));
        moveToId(*again, edited);
        again->Delete();
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 成员")), QStringLiteral("0"));
    }

    // A lone UTF-16 surrogate (from a paste) cannot be stored as it stands: SQLite would join it
    // with the character after it, PostgreSQL would store "?". The save is refused, naming the
    // field, before anything is written, and the change stays pending.
    void textThatCannotBeStoredExactlyIsRefused_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("position");
        QTest::newRow("lone high surrogate before a letter") << QStringLiteral("a") + QChar(0xD83D) + QStringLiteral("b") << "第 2 个字符";
        QTest::newRow("lone low surrogate") << QChar(0xDE00) + QStringLiteral("b") << "第 1 个字符";
        QTest::newRow("high surrogate at the end") << QStringLiteral("ab") + QChar(0xD800) << "第 3 个字符";
        QTest::newRow("two high surrogates") << QString(QChar(0xD83D)) + QChar(0xD83D) + QChar(0xDE00) << "第 1 个字符";
    }
    void textThatCannotBeStoredExactlyIsRefused()
    {
        QFETCH(QString, text);
        QFETCH(QString, position);
        TestDb db;
        const QVariant id = db.insert(tbl::Member, {{col::MemberName, QStringLiteral("张三")}});
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 成员"));
        rs->SetValue(col::Contact, text);
        const QString why = errorOf([&] { rs->UpdateBatch(); });
        QVERIFY2(why.contains(QStringLiteral("“联系方式”")) && why.contains(position), qPrintable(why));
        QVERIFY(rs->hasPendingChange());
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 成员 where 联系方式 is null")), QStringLiteral("1"));
        // A new row with such a text is refused the same way.
        rs->CancelUpdate();
        rs->AddNew();
        rs->SetValue(col::MemberName, text);
        QVERIFY(errorOf([&] { rs->UpdateBatch(); }).contains(QStringLiteral("“成员名称”")));
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 成员")), QStringLiteral("1"));
        // A whole surrogate pair is stored exactly.
        rs->CancelUpdate();
        moveToId(*rs, id);
        rs->SetValue(col::Contact, QString::fromUcs4(U"a\U0001F600b"));
        rs->UpdateBatch();
        QCOMPARE(storedHex(db, tbl::Member, col::Contact, id), QStringLiteral("61F09F988062"));
    }
};

VELMORA_TEST_CLASS(TstRowCheck)
#include "tst_rowcheck.moc"
