// velmora-admin import of CSV folders and workbooks, run as a user runs it, into a database made
// by the schema code on the engine of the run (SQLite, or PostgreSQL with VELMORA_TEST_PG). On a
// server the imported users become server logins of their own names, which belong to the whole
// server: the class takes the server's logins for itself while it runs (RESOURCE_LOCK).

#include "Passwords.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "CodePage936.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

#include <array>
#include <optional>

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

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// bytes read as GBK, or nothing when they are not GBK.
// The text of GBK bytes, as the system converts them (Qt's codec on Linux, code page 936 on Windows).
std::optional<QString> gbkText(const QByteArray &bytes) { return velmora::platform::decodeCp936(bytes); }
// The GBK bytes of text, as the system converts it; "?" for what GBK cannot hold.
QByteArray gbkBytes(const QString &text) { return velmora::platform::encodeCp936(text).value_or(QByteArray("?")); }

// Writes a workbook with openpyxl: sheets is a Python list of (name, rows), then the Python
// statement more runs on the workbook wb. Each edit (part, pattern, replacement) then replaces
// the first match of a regular expression in a part of the file, for cells as other spreadsheet
// programs write them and openpyxl cannot (more digits than a double holds, a cell twice).
ProcessRun writeWorkbook(const QString &file, const char *sheets, const char *more,
                         const QList<std::array<QString, 3>> &edits = {})
{
    QStringList args{QStringLiteral("-c"), QStringLiteral(
        "import datetime, json, openpyxl, re, sys, zipfile\n"
        "wb = openpyxl.Workbook(); wb.remove(wb.active)\n"
        "for name, rows in %1:\n"
        "    ws = wb.create_sheet(name)\n"
        "    for r in rows: ws.append(r)\n"
        "%2\n"
        "wb.save(sys.argv[1])\n"
        "src = zipfile.ZipFile(sys.argv[1]); parts = {n: src.read(n) for n in src.namelist()}; src.close()\n"
        "for part, pattern, replacement in json.loads(sys.argv[2]):\n"
        "    parts[part], n = re.subn(pattern.encode(), replacement.encode(), parts[part], count=1, flags=re.S)\n"
        "    assert n == 1, pattern\n"
        "with zipfile.ZipFile(sys.argv[1], 'w') as z:\n"
        "    for n, b in parts.items(): z.writestr(n, b)\n").arg(QString::fromUtf8(sheets), QString::fromUtf8(more)), file};
    QJsonArray list;
    for (const auto &e : edits)
        list.append(QJsonArray{e[0], e[1], e[2]});
    args << QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact));
    return runProgram(QStringLiteral("/usr/bin/python3"), args);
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

QString sqliteCsv(const QString &file, const QString &table)
{
    return velmora::testing::runSqlite3(
               {QStringLiteral("-csv"), QStringLiteral("-header"), file, QStringLiteral("SELECT * FROM %1").arg(table)})
        .out;
}

// An imported user with the password oldPassword of the old database, stored as stored: in a file
// its hash, which checks against it. On a server the user became a login of its own with a new
// password, printed once by the import, and tblUser holds no password.
void checkImportedUser(const ProcessRun &r, TestDb &db, const QString &name, const QVariant &stored,
                       const QString &oldPassword)
{
    if (!TestDb::onPostgres()) {
        QCOMPARE(checkPassword(stored, oldPassword), PasswordCheck::Match);
        return;
    }
    QVERIFY(stored.isNull());
    const QRegularExpression printed(QStringLiteral("^  %1 \\(level [12]\\) password: (\\S+)$").arg(QRegularExpression::escape(name)),
                                     QRegularExpression::MultilineOption);
    const QString password = printed.match(r.out).captured(1);
    QVERIFY2(!password.isEmpty(), qPrintable(r.out));
    QCOMPARE(sqldialect::checkServerLogin(*sqldialect::parseServerAddress(db.location()), name, password).answer,
             sqldialect::LoginAnswer::Accepted);
    QCOMPARE(sqldialect::checkServerLogin(*sqldialect::parseServerAddress(db.location()), name, oldPassword).answer,
             sqldialect::LoginAnswer::WrongPassword);
}

}  // namespace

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
        const QString src = folder(QStringLiteral("source.mdb"));
        TestDb::createDatabase(src);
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
        const int usersBefore = db.scalar(QStringLiteral("SELECT count(*) FROM tblUser")).toInt();
        const ProcessRun r = import({csv, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("the %1 user(s) of the new database were replaced by the 2 imported; 2 "
                                               "plain-text password(s)").arg(usersBefore)),
                 qPrintable(r.out));

        // sqlite3 writes the NULL of the one-column table 地区 as an empty line, and a line
        // without any field is no row: it is left out and counted.
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("\n地区\\s+3\\s+3\\s+0\\s+1  地区.csv, UTF-8\n"))),
                 qPrintable(r.out));
        TestDb::sqlite3(src, QStringLiteral("DELETE FROM 地区 WHERE 地区 IS NULL"));
        QSqlDatabase source = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("import-source"));
        source.setDatabaseName(src);
        QVERIFY(source.open());
        for (const TableOrder &t : kChannelTables)
            QCOMPARE(rowsOf(db.raw(), t.table, t.order), rowsOf(source, t.table, t.order));
        source.close();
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
        checkImportedUser(r, db, QStringLiteral("admin"), users[0][1], QStringLiteral("Secret-Plain-1"));
        checkImportedUser(r, db, QStringLiteral("李经理"), users[1][1], QStringLiteral("Zweites-Plain-2"));
        QCOMPARE(users[1][2].toLongLong(), 2);
        QVERIFY(!(r.out + r.err).contains(QStringLiteral("Plain-")));
        if (!TestDb::onPostgres()) {
            QFile file(db.path());
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("Plain-"));
        }

        // The ID sequences continue after the largest imported ID.
        QCOMPARE(db.insert(QStringLiteral("渠道结构"), {{QStringLiteral("渠道结构"), QStringLiteral("新")}}).toLongLong(), 10);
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
        const QVariant adminBefore = db.scalar(QStringLiteral("SELECT Password FROM tblUser"));
        ProcessRun r = import({folder(QStringLiteral("bad")), db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 2, 采购数量 \"3.5\": not a whole number")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 3, 进货日期 \"2010-13-01 00:00:00\": not a date")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 4, ID \"1\": the ID occurs in an earlier row")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("物流 row 5: the row has 3 fields where the heading has 4")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("tblUser row 1, UserLevel \"一级\": not a whole number")), qPrintable(r.out));
        QVERIFY2(r.err.contains(QStringLiteral("nothing was imported: 5 row(s) do not fit")), qPrintable(r.err));
        QVERIFY(!(r.out + r.err).contains(QStringLiteral("Top-Secret")));
        QCOMPARE(channelRows(db), 0);
        QCOMPARE(db.scalar(QStringLiteral("SELECT Password FROM tblUser")), adminBefore);

        r = import({QStringLiteral("--skip-bad-rows"), folder(QStringLiteral("bad")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("Skipped rows (not imported):")), qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("物流 row 2, 采购数量 \"3.5\"")));
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("物流\\s+6\\s+2\\s+4\\s+0  物流.csv"))), qPrintable(r.out));
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 2);
        QCOMPARE(db.scalar(QStringLiteral("SELECT sum(采购数量) FROM 物流")).toInt(), 13);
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
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        const QString book = folder(QStringLiteral("old.xlsx"));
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
        QVERIFY2(w.exitCode == 0, qPrintable(w.err));
        TestDb db;
        const ProcessRun r = import({book, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY(r.out.contains(QStringLiteral("Skipped tables (not Velmora's): 备注")));
        const QList<QVariantList> s = rowsOf(db.raw(), QStringLiteral("渠道结构"), QStringLiteral("ID"));
        QCOMPARE(s.size(), 2);
        QCOMPARE(s[0][2].toDouble(), 12.75);
        QCOMPARE(s[0][3].toDouble(), 1000.0);
        QVERIFY(!s[0][4].isNull() && s[0][4].toString().isEmpty());
        QVERIFY(s[1][2].isNull() && s[1][4].isNull());
        QCOMPARE(s[1][3].toDouble(), 0.5);
        const QList<QVariantList> m = rowsOf(db.raw(), QStringLiteral("成员"), QStringLiteral("ID"));
        QCOMPARE(m[0][3], QVariant(QStringLiteral("13800138000")));
        QCOMPARE(m[0][5], QVariant(QStringLiteral("多行\n文字")));
        const QList<QVariantList> p = rowsOf(db.raw(), QStringLiteral("物流"), QStringLiteral("ID"));
        QCOMPARE(p.size(), 3);
        QCOMPARE(p[0][3], QVariant(QStringLiteral("2010-03-01 08:05:30")));
        QCOMPARE(p[1][1].toLongLong(), 3);
        QCOMPARE(p[1][3], QVariant(QStringLiteral("1999-12-31 00:00:00")));
        QCOMPARE(p[2][3], QVariant(QStringLiteral("2011-01-02 03:04:05")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 日期 FROM 成员评价")).toString(), QStringLiteral("2009-05-09 00:00:00"));
        QCOMPARE(db.scalar(QStringLiteral("SELECT UserLevel FROM tblUser")).toLongLong(), 1);
        checkImportedUser(r, db, QStringLiteral("admin"), db.scalar(QStringLiteral("SELECT Password FROM tblUser")),
                          QStringLiteral("Book-Secret"));
    }

    // Files that cannot be read as they stand are refused by name, even with --skip-bad-rows,
    // and nothing is imported: a quote never closed (the rest of the file would be one field), a
    // file whose bytes are not all UTF-8 or all GBK (one stray byte would turn every name of a
    // UTF-8 file into other characters), two files or sheets for one table.
    void unreadableFilesAreRefused_data()
    {
        QTest::addColumn<Files>("changed");  // over the baseline; an empty value removes the file
        QTest::addColumn<QStringList>("says");
        QByteArray rows;
        for (int i = 3; i <= 1002; ++i)
            rows += QByteArray::number(i) + ",1,甲,2010-03-01 00:00:00\n";
        QTest::newRow("a quote never closed")
            << Files{{QStringLiteral("物流"), "ID,采购数量,成员名称,进货日期\n1,5,甲,2010-03-01\n2,\"7,甲,2010-03-02\n" + rows}}
            << QStringList{"物流.csv: the quoted field that begins on line 3 is never closed"};
        QTest::newRow("a quoted field beyond a sane size")
            << Files{{QStringLiteral("成员评价"), "ID,成员名称,日期,评价信息\n1,甲,2010-03-05,\"" + QByteArray(1100000, 'x')
                                                    + "\n2,甲,2010-03-06,\"好\"\n"}}
            << QStringList{"成员评价.csv: the quoted field that begins on line 2 goes on for more than 1048576 characters"};
        QTest::newRow("UTF-8 with one stray byte")
            << Files{{QStringLiteral("tblUser"), "UserName,Password,UserLevel\n管理,密码,1\n李经,密码二\x80,2\n"}}
            << QStringList{"tblUser.csv is UTF-8 text, but line 3 holds bytes that are not UTF-8"};
        QTest::newRow("a byte-order mark before bytes that are not UTF-8")
            << Files{{QStringLiteral("地区"), "\xEF\xBB\xBF地区\n银川\n\xd2\xf8\xb4\xa8\n"}}
            << QStringList{"地区.csv begins with a UTF-8 byte-order mark, but line 3 holds bytes that are not UTF-8"};
        QTest::newRow("neither UTF-8 nor GBK")
            << Files{{QStringLiteral("地区"), "\xb5\xd8\xc7\xf8\n\xd2\xf8\xb4\xa8\n\xff\xfe\n"}}
            << QStringList{"地区.csv is neither UTF-8 nor GBK text: line 1 holds bytes that are not UTF-8, line 3 bytes "
                           "that are not GBK"};
        QTest::newRow("two files for one table, extensions in two cases")
            << Files{{QStringLiteral("物流.csv"), "ID,采购数量,成员名称,进货日期\n"},
                     {QStringLiteral("物流.CSV"), "ID,采购数量,成员名称,进货日期\n9,1,甲,2010-01-01\n"}}
            << QStringList{"物流.CSV", "物流.csv", "are two files for one table 物流"};
        QTest::newRow("two files for one table, names in two cases")
            << Files{{QStringLiteral("TBLUSER.csv"), "UserName,Password,UserLevel\nboss,Other-1,1\n"}}
            << QStringList{"tblUser.csv", "TBLUSER.csv", "are two tables for tblUser"};
    }
    void unreadableFilesAreRefused()
    {
        QFETCH(Files, changed);
        QFETCH(QStringList, says);
        if (kOnWindows && QString::fromLatin1(QTest::currentDataTag()).contains(QLatin1String("in two cases")))
            QSKIP("Windows: file names that differ in letter case only name one file");
        Files f = baseline();
        QString name = QUuid::createUuid().toString(QUuid::WithoutBraces);
        const QString dir = folder(name);
        for (auto it = changed.begin(); it != changed.end(); ++it) {
            if (it.key().contains(QLatin1Char('.')))
                f.remove(QFileInfo(it.key()).completeBaseName());
            else
                f[it.key()] = it.value();
        }
        writeFolder(dir, f);
        for (auto it = changed.begin(); it != changed.end(); ++it)
            if (it.key().contains(QLatin1Char('.')))
                writeFile(dir + QLatin1Char('/') + it.key(), it.value());
        TestDb db;
        const ProcessRun r = import({QStringLiteral("--skip-bad-rows"), dir, db.path()});
        QCOMPARE(r.exitCode, 1);
        for (const QString &part : says)
            QVERIFY2(r.err.contains(part), qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("nothing was imported")), qPrintable(r.err));
        QCOMPARE(channelRows(db), 0);
    }

    // The encoding is decided per file on the whole file and named in the summary; a file that
    // decodes both ways is UTF-8 unless --encoding gbk says otherwise.
    void encodingPerFile()
    {
        Files f = baseline();
        const QByteArray both("\xe4\xb8\xad\xe6\x96\x87");  // 中文 in UTF-8, and three GBK characters
        QVERIFY(gbkText(both));
        f[QStringLiteral("成员")] = "ID,成员名称,地区,电话,结构名称,联系方式\n1," + both + ",,,,\n";
        f[QStringLiteral("地区")] = "\xEF\xBB\xBF地区\n银川\n";
        f[QStringLiteral("成员评价")] = QByteArray("ID,\xb3\xc9\xd4\xb1\xc3\xfb\xb3\xc6,\xc8\xd5\xc6\xda,"
                                                   "\xc6\xc0\xbc\xdb\xd0\xc5\xcf\xa2\n1,\xd5\xc5\xc8\xfd,,\n");
        writeFolder(folder(QStringLiteral("encodings")), f);
        TestDb db;
        ProcessRun r = import({folder(QStringLiteral("encodings")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("成员.csv, UTF-8\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("地区.csv, UTF-8 with a byte-order mark\n")), qPrintable(r.out));
        QVERIFY2(r.out.contains(QStringLiteral("成员评价.csv, GBK\n")), qPrintable(r.out));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 成员名称 FROM 成员")), QVariant(QStringLiteral("中文")));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 成员名称 FROM 成员评价")), QVariant(QStringLiteral("张三")));

        // Told GBK: every file is read as GBK, and one with a byte-order mark is refused.
        f[QStringLiteral("地区")] = "地区\n银川\n";
        f[QStringLiteral("成员评价")] = "ID,成员名称,日期,评价信息\n";
        writeFolder(folder(QStringLiteral("encodings-gbk")), f);
        TestDb told;
        r = import({QStringLiteral("--encoding"), QStringLiteral("gbk"), folder(QStringLiteral("encodings-gbk")), told.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("was to be read as GBK (--encoding gbk), but line 1 holds bytes that are "
                                               "not GBK")),
                 qPrintable(r.err));  // the Chinese column names of the UTF-8 files
        Files gbk;
        for (auto it = f.begin(); it != f.end(); ++it)
            gbk[it.key()] = gbkBytes(QString::fromUtf8(it.value()));
        gbk[QStringLiteral("成员")] = gbkBytes(QStringLiteral("ID,成员名称,地区,电话,结构名称,联系方式\n1,")) + both + ",,,,\n";
        writeFolder(folder(QStringLiteral("encodings-gbk2")), gbk);
        r = import({QStringLiteral("--encoding"), QStringLiteral("gbk"), folder(QStringLiteral("encodings-gbk2")), told.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("成员.csv, GBK\n")), qPrintable(r.out));
        QCOMPARE(told.scalar(QStringLiteral("SELECT 成员名称 FROM 成员")), QVariant(*gbkText(both)));
    }

    // A line without any field is no row: left out and counted, in every table (a blank line of
    // 地区 was a NULL region, one of 物流 a row with too few fields).
    void blankLinesAreLeftOut()
    {
        Files f = baseline();
        f[QStringLiteral("地区")] = "地区\r\n银川\r\n\r\n宁波\r\n\r\n";
        f[QStringLiteral("物流")] = "ID,采购数量,成员名称,进货日期\n\n1,5,甲,2010-03-01\n\n\n2,7,甲,2010-03-02\n";
        writeFolder(folder(QStringLiteral("blank")), f);
        TestDb db;
        const ProcessRun r = import({folder(QStringLiteral("blank")), db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("\n地区\\s+2\\s+2\\s+0\\s+2  地区.csv"))), qPrintable(r.out));
        QVERIFY2(r.out.contains(QRegularExpression(QStringLiteral("\n物流\\s+2\\s+2\\s+0\\s+3  物流.csv"))), qPrintable(r.out));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT count(*), count(地区) FROM 地区")), QStringLiteral("2|2"));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT sum(采购数量) FROM 物流")), QStringLiteral("12"));
    }

    // IDs beyond those of an Access AutoNumber are refused (one such ID left no room for new
    // rows); so is a purchase that would take its member's year beyond what the statistics hold,
    // by row, where the whole import failed without naming one. Report lines are whole, whatever
    // the value holds (a NUL cut them).
    void valuesTheDatabaseCannotTakeAreNamed_data()
    {
        QTest::addColumn<QByteArray>("purchases");
        QTest::addColumn<QStringList>("says");
        QTest::addColumn<QString>("keptWithSkip");  // the IDs --skip-bad-rows imports
        const QByteArray head = "ID,采购数量,成员名称,进货日期\n";
        QTest::newRow("the largest 64-bit ID") << head + "1,1,甲,2010-01-01\n9223372036854775807,1,甲,2010-01-02\n"
                                               << QStringList{"物流 row 2, ID \"9223372036854775807\": the ID lies outside "
                                                              "-2147483648 to 2147483647"}
                                               << "1";
        QTest::newRow("an ID below the smallest") << head + "-2147483649,1,甲,2010-01-02\n2147483647,2,甲,2010-01-02\n"
                                                  << QStringList{"物流 row 1, ID \"-2147483649\": the ID lies outside"}
                                                  << "2147483647";
        QTest::newRow("a year's sum beyond 64 bits")
            << head + "1,9223372036854775000,甲,2010-01-01\n2,9223372036854775000,乙,2010-01-01\n"
                      "3,807,甲,2010-12-31\n4,808,甲,2010-12-31\n5,808,甲,2011-01-01\n6,-9223372036854775000,丙,2011-01-01\n"
                      "7,-809,丙,2011-02-01\n"
            << QStringList{"物流 row 4, 采购数量 \"808\": with the earlier purchases of 甲 in 2010 the year's quantity goes "
                           "beyond 9223372036854775807",
                           "物流 row 7, 采购数量 \"-809\": with the earlier purchases of 丙 in 2011 the year's quantity goes "
                           "beyond -9223372036854775808"}
            << "1\n2\n3\n5\n6";
        QTest::newRow("a NUL and an escape in a value")
            << head + QByteArray("1,1\0x\x1b[2J,甲,2010-01-01\n2,2,甲,2010-01-01\n", 44)
            << QStringList{"物流 row 1, 采购数量 \"1\\0x\\x1b[2J\": not a whole number\n"} << "2";
    }
    void valuesTheDatabaseCannotTakeAreNamed()
    {
        QFETCH(QByteArray, purchases);
        QFETCH(QStringList, says);
        QFETCH(QString, keptWithSkip);
        Files f = baseline();
        f[QStringLiteral("物流")] = purchases;
        const QString dir = folder(QUuid::createUuid().toString(QUuid::WithoutBraces));
        writeFolder(dir, f);
        TestDb db;
        ProcessRun r = import({dir, db.path()});
        QCOMPARE(r.exitCode, 1);
        for (const QString &part : says)
            QVERIFY2(r.out.contains(part), qPrintable(r.out + r.err));
        QVERIFY2(r.err.contains(QStringLiteral("nothing was imported: %1 row(s) do not fit").arg(says.size())), qPrintable(r.err));
        QCOMPARE(channelRows(db), 0);

        r = import({QStringLiteral("--skip-bad-rows"), dir, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT ID FROM 物流 ORDER BY ID")), keptWithSkip);
        // New rows can follow the largest ID, and the statistics agree with the purchases.
        db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 1}});
        const ProcessRun check = runAdmin({QStringLiteral("check"), db.path()});
        QVERIFY2(check.out.contains(QStringLiteral("agree with the purchases")), qPrintable(check.out + check.err));
    }

    // An import that does not finish leaves nothing under the new file's name: it is written
    // under a temporary name beside it and renamed at the end (a killed import left an empty
    // database without users there).
    void aKilledImportLeavesNoNewFile()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        Files f = baseline();
        QByteArray rows = "ID,采购数量,成员名称,进货日期\n";
        for (int i = 1; i <= 300000; ++i)
            rows += QByteArray::number(i) + ",1,甲,2010-03-01 00:00:00\n";
        f[QStringLiteral("物流")] = rows;
        writeFolder(folder(QStringLiteral("large")), f);
        QTemporaryDir out;
        const QString target = out.filePath(QStringLiteral("new.mdb"));
        QProcess p;
        p.start(binFolder() + QStringLiteral("/velmora-admin"),
                {QStringLiteral("import"), folder(QStringLiteral("large")), target});
        QVERIFY(p.waitForStarted());
        // Killed once the import has begun to write.
        QTRY_VERIFY_WITH_TIMEOUT(!QDir(out.path()).entryList(QDir::Files).isEmpty() || p.state() == QProcess::NotRunning,
                                 60000);
        p.kill();
        p.waitForFinished();
        QVERIFY2(!QFileInfo::exists(target), qPrintable(QDir(out.path()).entryList(QDir::Files).join(QLatin1Char(' '))));

        // Left alone, the same import makes the file, and nothing else beside it.
        const ProcessRun r = import({folder(QStringLiteral("large")), target});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(TestDb::sqlite3(target, QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("300000"));
        QStringList left = QDir(out.path()).entryList(QDir::Files);
        left.removeIf([](const QString &name) { return name.contains(QLatin1String(".part")); });  // of the killed run
        QCOMPARE(left, QStringList{QStringLiteral("new.mdb")});
    }

    // Workbook numbers are taken from the cell's text: whole numbers beyond 2^53 keep every digit
    // in number and text columns (a double rounded 9007199254740993 to ...992). The serial date
    // 60, a 29 February 1900 that never was, is imported as 1900-02-28 and the summary says so.
    void aWorkbookKeepsEveryDigit()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        const QString book = folder(QStringLiteral("digits.xlsx"));
        const ProcessRun w = writeWorkbook(
            book,
            "[('渠道结构', [['ID','渠道结构','每台利润','年销售底线','简介'], [1,'金牌',12.75,1000,None]]),"
            " ('成员', [['ID','成员名称','地区','电话','结构名称','联系方式'], [1,'张三','银川',111,'金牌',333]]),"
            " ('物流', [['ID','采购数量','成员名称','进货日期'], [5,111,'张三',datetime.datetime(2010,3,1)],"
            "  [6,222,'张三',60], [7,1,'张三',61.5]]),"
            " ('成员评价', [['ID','成员名称','日期','评价信息'], [2,'张三',None,'好']]),"
            " ('地区', [['地区'], ['银川']]), ('tblUser', [['UserName','Password','UserLevel'], ['admin','Book-Secret',1]])]",
            "wb['物流']['D3'].number_format = 'yyyy-mm-dd'; wb['物流']['D4'].number_format = 'yyyy-mm-dd hh:mm'",
            {{"xl/worksheets/sheet2.xml", "<v>111</v>", "<v>9007199254740993</v>"},
             {"xl/worksheets/sheet2.xml", "<v>333</v>", "<v>123456789012345678901</v>"},
             {"xl/worksheets/sheet3.xml", "<v>111</v>", "<v>9007199254740993</v>"},
             {"xl/worksheets/sheet3.xml", "<v>222</v>", "<v>-9007199254740995</v>"}});
        QVERIFY2(w.exitCode == 0, qPrintable(w.err));
        TestDb db;
        const ProcessRun r = import({book, db.path()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 采购数量, 进货日期 FROM 物流 ORDER BY ID")),
                 QStringLiteral("9007199254740993|2010-03-01 00:00:00\n-9007199254740995|1900-02-28 00:00:00\n"
                                "1|1900-03-01 12:00:00"));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 电话, 联系方式 FROM 成员")),
                 QStringLiteral("9007199254740993|123456789012345678901"));
        QVERIFY2(r.out.contains(QStringLiteral("Values imported otherwise than the old database holds them:\n  物流 row 2, "
                                               "进货日期 \"1900-02-28 00:00:00\": the date number 60 stands for 29 February "
                                               "1900, a day that never was")),
                 qPrintable(r.out));
        QVERIFY(r.out.contains(QStringLiteral("imported as 1900-02-28\n")));
    }

    // A cell, a row or a sheet that a workbook holds twice: which of the two a spreadsheet shows
    // is not certain, so the row does not fit, or the workbook is refused (the later cell
    // silently won, the later sheet was silently left out).
    void aWorkbookWithSomethingTwice_data()
    {
        QTest::addColumn<QString>("part");
        QTest::addColumn<QString>("pattern");  // its first match is replaced by replacement
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QString>("says");
        QTest::newRow("a cell twice") << "xl/worksheets/sheet4.xml" << "(<c r=\"D2\".*?</c>)" << "\\1\\1"
                                      << "成员评价 row 1: the row holds the cell D2 twice";
        QTest::newRow("a row twice") << "xl/worksheets/sheet4.xml" << "(<row r=\"2\".*?</row>)" << "\\1\\1"
                                     << "成员评价 row 2: the row has the row number 2, which an earlier row of the sheet "
                                        "has already";
        QTest::newRow("a sheet name twice") << "xl/workbook.xml" << "name=\"成员评价\"" << "name=\"物流\""
                                            << "holds two sheets named 物流";
    }
    void aWorkbookWithSomethingTwice()
    {
        VELMORA_SKIP_WITHOUT_LINUX_READERS();
        QFETCH(QString, part);
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QString, says);
        const QString book = folder(QUuid::createUuid().toString(QUuid::WithoutBraces) + QStringLiteral(".xlsx"));
        const ProcessRun w = writeWorkbook(
            book,
            "[('渠道结构', [['ID','渠道结构','每台利润','年销售底线','简介']]), ('成员', [['ID','成员名称','地区','电话','结构名称','联系方式']]),"
            " ('物流', [['ID','采购数量','成员名称','进货日期']]),"
            " ('成员评价', [['ID','成员名称','日期','评价信息'], [2,'张三',None,'好'], [3,'张三',None,'差']]),"
            " ('地区', [['地区']]), ('tblUser', [['UserName','Password','UserLevel']])]",
            "", {{part, pattern, replacement}});
        QVERIFY2(w.exitCode == 0, qPrintable(w.err));
        TestDb db;
        const ProcessRun r = import({book, db.path()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2((r.out + r.err).contains(says), qPrintable(r.out + r.err));
        QCOMPARE(channelRows(db), 0);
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
