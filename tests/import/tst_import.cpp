// velmora-admin import of CSV folders and workbooks, run as a user runs it, into a database made
// by the schema code on the engine of the run (SQLite, or PostgreSQL with VELMORA_TEST_PG).

#include "Passwords.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::testing;

namespace {

using Files = QMap<QString, QByteArray>;

// The six tables of a complete export, with a heading and a row or two each.
Files baseline()
{
    // Each call gives a new map, so a test can replace or remove single tables and leave the
    // others fitting.
    Files f;
    // The last cell is a quoted empty text. In 成员 below the line just ends after a comma, which is
    // how NULL is written.
    f[QStringLiteral("渠道结构")] = "ID,渠道结构,每台利润,年销售底线,简介\n1,金牌,12.75,1000.5,\"\"\n";
    f[QStringLiteral("成员")] = "ID,成员名称,地区,电话,结构名称,联系方式\n1,甲商行,银川,0951-1234,金牌,\n";
    f[QStringLiteral("物流")] = "ID,采购数量,成员名称,进货日期\n1,5,甲商行,2010-03-01 08:05:30\n2,7,甲商行,2010-03-02 00:00:00\n";
    f[QStringLiteral("成员评价")] = "ID,成员名称,日期,评价信息\n1,甲商行,2010-03-05 00:00:00,按时付款\n";
    f[QStringLiteral("地区")] = "地区\n银川\n";
    f[QStringLiteral("tblUser")] = "UserName,Password,UserLevel\nadmin,Old-Secret-1,1\n";
    return f;
}

// The map's keys become the file names, by which the importer knows the tables. Files already in
// the folder stay, so each test uses a folder name of its own.
void writeFolder(const QString &folder, const Files &files)
{
    QDir().mkpath(folder);
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(folder + QLatin1Char('/') + it.key() + QStringLiteral(".csv"));
        // A failing check returns from this helper alone; QtTest marks the test as failed, but the
        // caller goes on.
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(it.value());
    }
}

// The rows of table as the test's own connection reads them, ordered by ID (or by every column
// for the tables without one), values as the program keeps them on either engine, NULL as an
// invalid QVariant.
QList<QVariantList> rowsOf(QSqlDatabase db, const QString &table, const QString &order)
{
    QSqlQuery q(db);
    // Names cannot be bound as parameters, so table and order are put into the text as they are.
    const QString sql = QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(table, order);
    // A query that fails gives a warning and an empty list, not a failed check at this point.
    if (!sqldialect::prepare(db, q, sql) || !q.exec())
        qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
    QList<QVariantList> rows;
    while (q.next()) {
        QVariantList row;
        for (int i = 0; i < q.record().count(); ++i)
            row << (q.isNull(i) ? QVariant()  // apart from every value, empty text included
                                : sqldialect::engineOf(db).fromDriver(q.value(i), q.record().field(i).metaType().id()));
        rows << row;
    }
    return rows;
}

struct TableOrder {
    QString table;
    QString order;
};
// tblUser is left out because its passwords change on import and its rows cannot be compared one
// to one. 地区 has no ID and may hold NULL, which SQLite sorts first and PostgreSQL last; IS NULL
// DESC puts it first on both.
const QList<TableOrder> kChannelTables{{QStringLiteral("渠道结构"), QStringLiteral("ID")},
                                       {QStringLiteral("成员"), QStringLiteral("ID")},
                                       {QStringLiteral("物流"), QStringLiteral("ID")},
                                       {QStringLiteral("成员评价"), QStringLiteral("ID")},
                                       {QStringLiteral("地区"), QStringLiteral("地区 IS NULL DESC, 地区")}};

// Exports with the sqlite3 command instead of the program's own code. In its CSV mode NULL comes
// out as nothing and empty text as a quoted pair, the difference the import has to keep. The
// heading supplies the column names.
QString sqliteCsv(const QString &file, const QString &table)
{
    QProcess p;
    // The arguments go to the command as a list without a shell, so blanks and Chinese characters
    // need no quoting.
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-csv"), QStringLiteral("-header"), file,
                                        QStringLiteral("SELECT * FROM %1").arg(table)});
    p.waitForFinished(30000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

}  // namespace

// The work folder is shared by the tests and not emptied between them, while each test makes its
// own databases. Tests run the command through import, then look at its exit code, its output and
// the rows in the target.
class TstImport : public QObject {
    Q_OBJECT
    QTemporaryDir work;

    QString folder(const QString &name) const { return work.filePath(name); }

    ProcessRun import(const QStringList &args) { return runAdmin(QStringList{QStringLiteral("import")} + args); }

    // Adds up the rows of the channel tables. Users are left out because a new database already
    // has one, so 0 here means that no channel data was imported.
    qint64 channelRows(TestDb &db)
    {
        qint64 n = 0;
        for (const TableOrder &t : kChannelTables)
            n += db.scalar(QStringLiteral("SELECT count(*) FROM %1").arg(t.table)).toLongLong();
        return n;
    }

private slots:
    // A Velmora database exported table by table with the sqlite3 command comes back row for
    // row: IDs (with gaps), text with every character, NULL apart from empty text, fractions and
    // dates; the passwords come back as hashes, and new rows continue after the largest ID.
    void aCsvExportComesBackRowForRow()
    {
        // The source is a SQLite file whichever engine the target uses.
        const QString src = folder(QStringLiteral("source.mdb"));
        TestDb::createDatabase(src);
        // The rows are chosen for what can get lost on the way: gaps in the IDs, a comma, quotes
        // and a line break in one text, NULL beside empty text in the same column, a negative
        // number, and characters outside GBK.
        TestDb::sqlite3(src, QStringLiteral(
            "INSERT INTO 渠道结构 VALUES (1, '金牌', 12.75, 1000.5, '说明, 含\"引号\"和' || char(10) || '换行'),"
            " (4, 'Silver', 0.1, NULL, ''), (9, '铜牌', -3.0, 250, NULL);"
            "INSERT INTO 成员 VALUES (2, '银川金源通讯', '银川', '0951-6012345', '金牌', NULL),"
            " (7, '宁波 嘉禾', '', NULL, 'Silver', 'QQ: 12345'), (8, NULL, '宁波', '', '铜牌', '😀 ЖЖ');"
            "INSERT INTO 物流 VALUES (3, 5, '银川金源通讯', '2008-01-02 18:25:05'), (10, 1, '宁波 嘉禾', '2010-12-31 23:59:59'),"
            " (11, NULL, NULL, NULL), (12, 100000, '银川金源通讯', '1999-01-01 00:00:00');"
            "INSERT INTO 成员评价 VALUES (5, '银川金源通讯', '2009-05-09 00:00:00', '很好'), (6, '宁波 嘉禾', NULL, '');"
            "INSERT INTO 地区 VALUES ('银川'), ('宁波'), (''), (NULL);"
            "INSERT INTO tblUser VALUES ('admin', 'Secret-Plain-1', 1), ('李经理', 'Zweites-Plain-2', 2);"));
        const QString csv = folder(QStringLiteral("exported"));
        QDir().mkpath(csv);
        for (const QString &t : {QStringLiteral("渠道结构"), QStringLiteral("成员"), QStringLiteral("物流"),
                                 QStringLiteral("成员评价"), QStringLiteral("地区"), QStringLiteral("tblUser")}) {
            QFile f(csv + QLatin1Char('/') + t + QStringLiteral(".csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(sqliteCsv(src, t).toUtf8());
        }

        TestDb db;
        // Counted before the import, which replaces these users; the summary has to name this
        // number.
        const int usersBefore = db.scalar(QStringLiteral("SELECT count(*) FROM tblUser")).toInt();
        const ProcessRun r = import({csv, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("the %1 user(s) of the new database were replaced by the 2 imported; 2 "
                                               "plain-text password(s)").arg(usersBefore)),
                 qPrintable(r.out));

        // A connection with its own name leaves the default connection and that of the target
        // alone.
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("import-source"));
        source.setDatabaseName(src);
        QVERIFY(source.open());
        for (const TableOrder &t : kChannelTables)
            QCOMPARE(rowsOf(db.raw(), t.table, t.order), rowsOf(source, t.table, t.order));
        source.close();
        // The last handle has to be given up before the connection is removed, or Qt warns that it
        // is still in use. That is why the variable is emptied between closing and removing.
        source = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("import-source"));
        if (!TestDb::onPostgres()) {
            // The sqlite3 command sees the same rows in both files.
            for (const TableOrder &t : kChannelTables)
                QCOMPARE(db.sqlite3(QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.order)),
                         TestDb::sqlite3(src, QStringLiteral("SELECT * FROM %1 ORDER BY %2").arg(t.table, t.order)));
        }

        // Hashes that check against the old passwords; the plain text is nowhere.
        const QList<QVariantList> users = rowsOf(db.raw(), QStringLiteral("tblUser"), QStringLiteral("UserName"));
        QCOMPARE(users.size(), 2);
        QCOMPARE(users[0][0].toString(), QStringLiteral("admin"));
        // Columns follow the table's order: 0 is the name, 1 the password, 2 the level. A hash
        // cannot be compared as text, so checkPassword tries the old password on it.
        QCOMPARE(checkPassword(users[0][1], QStringLiteral("Secret-Plain-1")), PasswordCheck::Match);
        QCOMPARE(checkPassword(users[1][1], QStringLiteral("Zweites-Plain-2")), PasswordCheck::Match);
        QCOMPARE(users[1][2].toLongLong(), 2);
        // Both passwords contain Plain-, so one search covers them, in the output as well as in
        // the file.
        QVERIFY(!(r.out + r.err).contains(QStringLiteral("Plain-")));
        if (!TestDb::onPostgres()) {
            // The raw file is searched, not the table, so plain text left in a page that is no
            // longer used would also be found.
            QFile file(db.path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("Plain-"));
        }

        // The ID sequences continue after the largest imported ID.
        QCOMPARE(db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("新")}}).toLongLong(), 10);
        // The largest ID was 8, so the next is 9. Rows inserted with their own ID do not advance a
        // PostgreSQL sequence, so the import has to move it, or new rows would collide with
        // imported ones.
        QCOMPARE(db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("新")}}).toLongLong(), 9);
        QCOMPARE(db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 1}}).toLongLong(), 13);
        QCOMPARE(db.insert(QStringLiteral("成员评价"), {{QStringLiteral("评价信息"), QStringLiteral("新")}}).toLongLong(), 7);
    }

    // What a CSV cell becomes: dates in the forms people type, fractions, NULL against "",
    // GBK and byte-order-marked files, quoting across lines.
    void conversions()
    {
        Files f = baseline();
        // Rows 1 to 3 give the date without a time, without seconds and in full, with and without
        // leading zeros. Row 4 leaves name and date empty, row 5 has quoted empty ones.
        f[QStringLiteral("物流")] = "ID,采购数量,成员名称,进货日期\n"
                                    "1,5,甲,2010-3-1\n"
                                    "2,6,甲,2010/03/01 08:05\n"
                                    "3,7,甲,2010-03-01 23:59:59\n"
                                    "4,8,,\n"
                                    "5,9,\"\",\"\"\n";
        // The comma, the line break and the doubled quotes all lie inside quoted cells, so this is
        // still a heading and two rows of five fields. Splitting at line ends first would break
        // row 1 apart.
        f[QStringLiteral("渠道结构")] = "ID,渠道结构,每台利润,年销售底线,简介\n"
                                      "1,\"金牌,一级\",12.75,1000.5,\"第一行\r\n第二行 \"\"引号\"\"\"\n"
                                      "2,空,-0.5,,\"\"\n";
        // GBK, as the old program's users' spreadsheet program saves CSV on a Chinese system.
        f[QStringLiteral("成员")] = QByteArray("ID,\xb3\xc9\xd4\xb1\xc3\xfb\xb3\xc6,\xb5\xd8\xc7\xf8,\xb5\xe7\xbb\xb0,"
                                               "\xbd\xe1\xb9\xb9\xc3\xfb\xb3\xc6,\xc1\xaa\xcf\xb5\xb7\xbd\xca\xbd\r\n"
                                               "1,\xd5\xc5\xc8\xfd,\xd2\xf8\xb4\xa8,,,\r\n");
        // The byte-order mark has to be dropped; left in place it would become part of the
        // heading, and the column 地区 would not be found.
        f[QStringLiteral("地区")] = QByteArray("\xEF\xBB\xBF地区\r\n银川\r\n");
        writeFolder(folder(QStringLiteral("conversions")), f);
        TestDb db;
        // No encoding is named on the command line although the folder mixes GBK and UTF-8 files,
        // so it has to be found for each file.
        const ProcessRun r = import({folder(QStringLiteral("conversions")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));

        const QList<QVariantList> p = rowsOf(db.raw(), QStringLiteral("物流"), QStringLiteral("ID"));
        QCOMPARE(p.size(), 5);
        // A day without a time is stored as midnight, and a time without seconds gets 00, so 08:05
        // becomes 08:05:00.
        QCOMPARE(p[0][3], QVariant(QStringLiteral("2010-03-01 00:00:00")));
        QCOMPARE(p[1][3], QVariant(QStringLiteral("2010-03-01 08:05:00")));
        QCOMPARE(p[2][3], QVariant(QStringLiteral("2010-03-01 23:59:59")));
        // Nothing between the commas is NULL, for a text as for a date.
        QVERIFY(p[3][2].isNull() && p[3][3].isNull());
        QCOMPARE(p[4][2], QVariant(QString(QLatin1String(""))));  // "" is empty text, not NULL
        QVERIFY(!p[4][2].isNull());
        QVERIFY(p[4][3].isNull());  // an empty date is no date

        const QList<QVariantList> s = rowsOf(db.raw(), QStringLiteral("渠道结构"), QStringLiteral("ID"));
        QCOMPARE(s[0][1], QVariant(QStringLiteral("金牌,一级")));
        QCOMPARE(s[0][2].toDouble(), 12.75);
        QCOMPARE(s[0][3].toDouble(), 1000.5);
        QCOMPARE(s[0][4], QVariant(QStringLiteral("第一行\r\n第二行 \"引号\"")));
        QCOMPARE(s[1][2].toDouble(), -0.5);
        // An empty number is NULL and not 0, while the quoted cell beside it stays an empty text.
        QVERIFY(s[1][3].isNull());
        QVERIFY(!s[1][4].isNull() && s[1][4].toString().isEmpty());

        const QList<QVariantList> m = rowsOf(db.raw(), QStringLiteral("成员"), QStringLiteral("ID"));
        QCOMPARE(m[0][1], QVariant(QStringLiteral("张三")));
        QCOMPARE(m[0][2], QVariant(QStringLiteral("银川")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 地区 FROM 地区")), QVariant(QStringLiteral("银川")));
    }

    // A row that does not fit: reported as table, row, column and value; nothing is imported,
    // not even the users. With --skip-bad-rows the rest goes in and the skipped rows are listed.
    void badRows()
    {
        Files f = baseline();
        // Rows are counted from 1 after the heading. Row 2 has a fraction, row 3 a thirteenth
        // month, row 4 an ID used before and row 5 too few fields; rows 1 and 6 fit.
        f[QStringLiteral("物流")] = "ID,采购数量,成员名称,进货日期\n"
                                    "1,5,甲,2010-03-01 00:00:00\n"
                                    "2,3.5,甲,2010-03-01 00:00:00\n"
                                    "3,4,甲,2010-13-01 00:00:00\n"
                                    "1,6,甲,2010-03-04 00:00:00\n"
                                    "4,7,甲\n"
                                    "5,8,甲,2010-03-05 00:00:00\n";
        f[QStringLiteral("tblUser")] = "UserName,Password,UserLevel\nadmin,Top-Secret-9,一级\nboss,Top-Secret-8,1\n";
        writeFolder(folder(QStringLiteral("bad")), f);
        TestDb db;
        // Kept to show later that the refused import left the existing user's password alone.
        const QVariant adminBefore = db.scalar(QStringLiteral("SELECT Password FROM tblUser"));
        ProcessRun r = import({folder(QStringLiteral("bad")), db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 2, 采购数量 \"3.5\": not a whole number")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 3, 进货日期 \"2010-13-01 00:00:00\": not a date")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 4, ID \"1\": the ID occurs in an earlier row")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 5: the row has 3 fields where the heading has 4")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("tblUser row 1, UserLevel \"一级\": not a whole number")), qPrintable(r.out));
        // Four rows of 物流 and one of tblUser make 5. Bad rows are gathered over all tables before
        // the import gives up, so one run reports them together.
        QVERIFY2(r.err.contains(QStringLiteral("nothing was imported: 5 row(s) do not fit")), qPrintable(r.err));
        // The output quotes the offending values, but passwords must not appear in it, not even
        // from a rejected user row.
        QVERIFY(!(r.out + r.err).contains(QStringLiteral("Top-Secret")));
        QCOMPARE(channelRows(db), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Password FROM tblUser")), adminBefore);

        // The same database can be used again just because the first run left it without channel
        // data; a filled target would be refused.
        r = import({QStringLiteral("--skip-bad-rows"), folder(QStringLiteral("bad")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Skipped rows (not imported):")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("物流 row 2, 采购数量 \"3.5\"")));
        // Of the 6 rows of 物流, 2 were imported and 4 skipped. The pattern allows for columns
        // padded to any width.
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("物流\\s+6\\s+2\\s+4\\n"))), qPrintable(r.out));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 2);
        // Quantities 5 and 8 of rows 1 and 6 make 13, which shows that the right two rows went in.
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(采购数量) FROM 物流")).toInt(), 13);
        // The row for admin was skipped for its level, so boss has taken the place of the user
        // that was there before.
        QCOMPARE(db.scalar(QStringLiteral("SELECT UserName FROM tblUser")), QVariant(QStringLiteral("boss")));
    }

    // Missing tables and columns are named and nothing is imported; extra ones are listed and
    // skipped.
    void tablesAndColumnsByName()
    {
        Files f = baseline();
        // The column 电话 is missing from the heading and the row alike, so the field counts agree
        // and the missing name is the one thing wrong with this table.
        f[QStringLiteral("成员")] = "ID,成员名称,地区,结构名称,联系方式\n1,甲,银川,金牌,\n";
        f.remove(QStringLiteral("地区"));
        writeFolder(folder(QStringLiteral("missing")), f);
        TestDb db;
        ProcessRun r = import({folder(QStringLiteral("missing")), db.path()});
        QCOMPARE(r.exitCode, 1);
        // Both gaps stand in one message, so the user can mend the export in one go.
        QVERIFY2(r.err.contains(QStringLiteral("lacks the table 地区, the column 成员.电话")), qPrintable(r.err));
        QCOMPARE(channelRows(db), 0);

        f = baseline();
        // The heading has id in small letters and one column too many. The last cell is filled, so
        // ignoring it does drop a value.
        f[QStringLiteral("成员")] = "id,成员名称,地区,电话,结构名称,联系方式,备注\n1,甲,银川,1,金牌,,旧备注\n";
        f[QStringLiteral("v物流Log")] = "ID\n1\n";
        // The value is taken out under the old key before it is stored under the new one, so the
        // folder has TBLUSER.csv alone. Its name must match tblUser in spite of the capitals.
        f[QStringLiteral("TBLUSER")] = f.take(QStringLiteral("tblUser"));
        writeFolder(folder(QStringLiteral("extra")), f);
        r = import({folder(QStringLiteral("extra")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Skipped tables (not Velmora's): v物流Log")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("Skipped columns (not Velmora's): 成员.备注")), qPrintable(r.out));
        // The phone number is stored as text although it looks like a number.
        QCOMPARE(db.scalar(QStringLiteral("SELECT 电话 FROM 成员 WHERE ID = 1")), QVariant(QStringLiteral("1")));
    }

    // Users whose names differ only in letter case could never log in: the summary says so.
    void duplicateUsersAreReported()
    {
        Files f = baseline();
        // Admin and admin differ in letter case alone, and 王五 has no password.
        f[QStringLiteral("tblUser")] = "UserName,Password,UserLevel\nAdmin,a1,1\nadmin,a2,2\n王五,,2\n";
        writeFolder(folder(QStringLiteral("dupes")), f);
        TestDb db;
        const ProcessRun r = import({folder(QStringLiteral("dupes")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("the user name Admin occurs 2 times")), qPrintable(r.out));
        // An empty password is not counted as plain text, so three users give 2. All three are
        // imported all the same: the duplicate is reported, not refused.
        QVERIFY(r.out.contains(QStringLiteral("2 plain-text password(s)")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM tblUser")).toInt(), 3);
        QVERIFY(db.scalar(QStringLiteral("SELECT Password FROM tblUser WHERE UserName = '王五'")).toString().isEmpty());
    }

    // A target that holds channel data is refused and left as it is.
    void aDatabaseWithDataIsRefused()
    {
        writeFolder(folder(QStringLiteral("plain")), baseline());
        TestDb db;
        // One row in one table is enough for the target to count as filled.
        db.insert(QStringLiteral("地区"), {{QStringLiteral("地区"), QStringLiteral("已有")}});
        const ProcessRun r = import({folder(QStringLiteral("plain")), db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("holds channel data already: 地区 (1 rows)")), qPrintable(r.err));
        // The count is still that of the row inserted above, so nothing was added or removed.
        QCOMPARE(channelRows(db), 1);
    }

    // A workbook written by openpyxl: dates as date cells, numbers as numbers, None as NULL and
    // "" as empty text; sheets named as the tables, in another letter case.
    void aWorkbook()
    {
        const QString book = folder(QStringLiteral("old.xlsx"));
        // The script gets the book's path as its first argument. It removes the sheet that
        // openpyxl puts into a new workbook, which would otherwise turn up among the skipped
        // tables.
        const ProcessRun w = runProgram(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral(
            "import datetime, openpyxl, sys\n"
            "wb = openpyxl.Workbook(); wb.remove(wb.active)\n"
            "def sheet(name, rows):\n"
            "    ws = wb.create_sheet(name)\n"
            "    for r in rows: ws.append(r)\n"
            "sheet('渠道结构', [['ID','渠道结构','每台利润','年销售底线','简介'], [3,'金牌',12.75,1000,''], [8,'银牌',None,0.5,None]])\n"
            "sheet('成员', [['ID','成员名称','地区','电话','结构名称','联系方式'], [1,'张三','银川',13800138000,'金牌','多行\\n文字']])\n"
            "sheet('物流', [['ID','采购数量','成员名称','进货日期'], [5,2,'张三',datetime.datetime(2010,3,1,8,5,30)],"
            " [6,3.0,'张三',datetime.date(1999,12,31)], [7,4,'张三','2011-01-02 03:04:05']])\n"
            "sheet('成员评价', [['ID','成员名称','日期','评价信息'], [2,'张三',datetime.datetime(2009,5,9),'好']])\n"
            "sheet('地区', [['地区'], ['银川']])\n"
            "sheet('TBLUSER', [['UserName','Password','UserLevel'], ['admin','Book-Secret',True]])\n"
            "sheet('备注', [['x'], [1]])\n"
            "wb.save(sys.argv[1])\n"), book});
        // Without Python or openpyxl the test stops here, so a missing tool is not mistaken for a
        // failed import.
        QVERIFY2(w.exitCode == 0, qPrintable(w.err));
        TestDb db;
        const ProcessRun r = import({book, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains(QStringLiteral("Skipped tables (not Velmora's): 备注")));
        const QList<QVariantList> s = rowsOf(db.raw(), QStringLiteral("渠道结构"), QStringLiteral("ID"));
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0][2].toDouble(), 12.75);
        QCOMPARE(s[0][3].toDouble(), 1000.0);
        // The cell written as '' stays empty text and the one written as None is NULL, as with
        // quoted and bare cells in CSV.
        QVERIFY(!s[0][4].isNull() && s[0][4].toString().isEmpty());
        QVERIFY(s[1][2].isNull() && s[1][4].isNull());
        QCOMPARE(s[1][3].toDouble(), 0.5);
        const QList<QVariantList> m = rowsOf(db.raw(), QStringLiteral("成员"), QStringLiteral("ID"));
        // The phone number is a number cell in a text column: all its digits must come out, with
        // no exponent and no decimal point.
        QCOMPARE(m[0][3], QVariant(QStringLiteral("13800138000")));
        QCOMPARE(m[0][5], QVariant(QStringLiteral("多行\n文字")));
        const QList<QVariantList> p = rowsOf(db.raw(), QStringLiteral("物流"), QStringLiteral("ID"));
        QCOMPARE(p.size(), 3);
        QCOMPARE(p[0][3], QVariant(QStringLiteral("2010-03-01 08:05:30")));
        // The cell holds 3.0, which has no fraction and so counts as a whole number, unlike the
        // 3.5 refused from CSV.
        QCOMPARE(p[1][1].toLongLong(), 3);
        // A date cell without a time becomes midnight, and the text in the next row is read as a
        // date just like one from CSV.
        QCOMPARE(p[1][3], QVariant(QStringLiteral("1999-12-31 00:00:00")));
        QCOMPARE(p[2][3], QVariant(QStringLiteral("2011-01-02 03:04:05")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 日期 FROM 成员评价")).toString(), QStringLiteral("2009-05-09 00:00:00"));
        // The cell holds the truth value True, which is stored as the number 1.
        QCOMPARE(db.scalar(QStringLiteral("SELECT UserLevel FROM tblUser")).toLongLong(), 1);
        QCOMPARE(checkPassword(db.scalar(QStringLiteral("SELECT Password FROM tblUser")), QStringLiteral("Book-Secret")),
                 PasswordCheck::Match);
    }

    // NEW may be a path that does not exist yet: the import creates it, and removes it again
    // when nothing was imported.
    void aNewFile()
    {
        // A path that does not exist yet makes sense for a SQLite file alone, not for a PostgreSQL
        // database.
        VELMORA_SKIP_UNLESS_SQLITE();
        Files f = baseline();
        writeFolder(folder(QStringLiteral("fresh")), f);
        const QString target = folder(QStringLiteral("fresh.mdb"));
        ProcessRun r = import({folder(QStringLiteral("fresh")), target});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        // Counted with the sqlite3 command, so the new file is also shown to open outside the
        // program.
        QCOMPARE(TestDb::sqlite3(target, QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("2"));
        QCOMPARE(TestDb::sqlite3(target, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));

        // The quantity x is no number, so the row is refused and nothing is imported.
        f[QStringLiteral("物流")] = "ID,采购数量,成员名称,进货日期\n1,x,甲,\n";
        writeFolder(folder(QStringLiteral("fresh-bad")), f);
        const QString never = folder(QStringLiteral("never.mdb"));
        r = import({folder(QStringLiteral("fresh-bad")), never});
        QCOMPARE(r.exitCode, 1);
        // The failed import must leave no file at this path, not even an empty database.
        QVERIFY(!QFileInfo::exists(never));
    }
};

VELMORA_TEST_CLASS(TstImport)
#include "tst_import.moc"
