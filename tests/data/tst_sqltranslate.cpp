/*
 * Passes the same SQL to both engines: the PostgreSQL one must give the expected text, the SQLite
 * one the input itself. PostgreSQL folds unquoted names to lower case, so tblUser would be looked
 * up as tbluser without its quotes. Its like also takes a backslash as escape character unless
 * ESCAPE '' turns that off.
 */
#include "Engine.h"
#include "TestRegistry.h"

#include <QTest>

using namespace velmora;

// The forms' SQL as PostgreSQL gets it: the schema's mixed-case names quoted, like without an
// escape character (as on SQLite), literals and comments untouched. SQLite gets it unchanged.
class TstSqlTranslate : public QObject {
    Q_OBJECT
private slots:
    void postgres_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<QString>("expected");
        QTest::newRow("mixed-case names") << "select * from tblUser where UserName = ?"
                                          << "select * from \"tblUser\" where \"UserName\" = ?";
        // One capital is enough to need quotes, as in v物流Log; 成员 in the next row has no letter
        // case and stays bare.
        QTest::newRow("ID of a view") << "select ID from v物流Log" << "select \"ID\" from \"v物流Log\"";
        QTest::newRow("like with a parameter") << "select * from 成员 where 成员名称 like ? and 电话 = ?"
                                               << "select * from 成员 where 成员名称 like ? ESCAPE '' and 电话 = ?";
        QTest::newRow("LIKE in capitals, no blank") << "where a LIKE?" << "where a LIKE? ESCAPE ''";
        QTest::newRow("an escape of its own stays") << "where a like ? escape '!'" << "where a like ? escape '!'";
        // UserName would be quoted as a name, but here it is part of a string.
        QTest::newRow("a literal pattern stays") << "where a like '%UserName%'" << "where a like '%UserName%'";
        QTest::newRow("a comment stays") << "select 1 -- UserName like ?" << "select 1 -- UserName like ?";
    }
    void postgres()
    {
        QFETCH(QString, sql);
        QFETCH(QString, expected);
        QCOMPARE(sqldialect::postgresEngine().translate(sql), expected);
        QCOMPARE(sqldialect::sqliteEngine().translate(sql), sql);
    }
};

VELMORA_TEST_CLASS(TstSqlTranslate)
#include "tst_sqltranslate.moc"
