/*
 * Runs the built velmora-admin program as a separate process and judges it by its exit status, its
 * two output streams and the databases it leaves behind; password and backup functions are also
 * called directly. The first class works on SQLite files that it mostly makes with the tool itself
 * and reads back through the sqlite3 shell, so a result does not rest on the tool's own word. The
 * second class takes its databases from TestDb, which can also be on a PostgreSQL server. Tests
 * with a _data function write placeholders such as DB in their argument lists and swap in real
 * paths just before the run. The exit statuses tell the outcomes apart: 0 for success, 1 for a
 * refusal or damage, 2 for wrong arguments, 3 for a check that could not be made.
 */
#include "Backup.h"
#include "Passwords.h"
#include "ServerAddress.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using velmora::testing::binFolder;
using velmora::testing::builtProgram;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::runProgram;
using velmora::testing::writeBytes;

namespace {

// Runs one SQL text or dot command in the sqlite3 shell, outside the code under test. A statement
// that yields no rows gives an empty string, so tests compare an INSERT with QString() to see that
// it went through; Qt treats null and empty strings as equal.
QString sqlite3(const QString &file, const QString &sql)
{
    const velmora::testing::ProcessRun r = velmora::testing::runSqlite3({QStringLiteral("-batch"), file, sql});
    // A failure comes back as a marker text, so the caller's QCOMPARE fails and shows the shell's
    // own message. Where a caller uses toInt(), the marker turns into 0, which is why numbers read
    // this way are tested against a lower bound.
    if (r.exitCode != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(r.err.trimmed());
    // Trimming takes off the shell's last newline, and with it blanks at either end of the value
    // itself: a stored "bob " would come back as "bob".
    return r.out.trimmed();
}

// Gives an empty string when the output has no such line; the tests of a refused init use that to
// show that no password was printed.
QString printedPassword(const QString &out)
{
    // With the multiline option ^ and $ match at each line of the output; without it the line
    // would be found only if it were the whole output.
    static const QRegularExpression line(QStringLiteral("^admin password: (\\S+)$"), QRegularExpression::MultilineOption);
    return line.match(out).captured(1);
}

}  // namespace

// Each test takes new names from one temporary directory, which is removed with the object, so no
// test meets a database that another one changed.
class TstAdmin : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    // Goes up before it is used, so the first name is admin1.mdb, and runs on through all tests
    // and data rows of the object.
    int counter = 0;
    // Gives a name only and creates nothing. The tests depend on that: init refuses a file that
    // exists, and the case of a missing database needs a path with nothing behind it.
    QString fresh() { return dir.filePath(QStringLiteral("admin%1.mdb").arg(++counter)); }

    // A database made by init; its admin password in *password.
    QString initialised(QString *password = nullptr)
    {
        // The two steps init needs: a path that does not exist yet, then the tool's own command to
        // fill it.
        const QString path = fresh();
        const ProcessRun r = runAdmin({QStringLiteral("init"), path});
        // The QVERIFY family leaves the calling function without a value, so a helper that returns
        // a QString cannot use it. A failed init is therefore only a warning here, and the test
        // fails at its first look into the database.
        if (r.exitCode != 0)
            qWarning("init failed: %s", qPrintable(r.err));
        if (password)
            *password = printedPassword(r.out);
        return path;
    }

    // Reads the Password column past the tool. The user name goes into the SQL text as it is, so
    // it must not contain a single quote.
    QVariant storedPassword(const QString &path, const QString &user)
    {
        // The shell prints nothing for NULL, for an empty string and for a user who does not
        // exist. All three become a null QVariant here; a test that must tell them apart has to
        // ask with its own SQL.
        const QString s = sqlite3(path, QStringLiteral("SELECT Password FROM tblUser WHERE UserName = '%1'").arg(user));
        return s.isEmpty() ? QVariant() : QVariant(s);
    }

private slots:
    // Database files; the server's init is tested in tst_server. (A skip in initTestCase would
    // end the test classes that run after this one in the same program too.)
    void init() { VELMORA_SKIP_UNLESS_SQLITE(); }

    // When this fails, Qt Test leaves out the test functions of the class, so a program that was
    // not built gives one clear message and not a failure in every test.
    void initTestCase()
    {
        QVERIFY2(QFile::exists(builtProgram(QStringLiteral("velmora-admin"))),
                 "VELMORA_BIN must name the folder of the built velmora-admin");
    }

    // Covers the three results a check can have: Match for a hash, MatchLegacyPlain for a password
    // stored as plain text, NoMatch for the rest. The plain result is kept apart so that a caller
    // can see that the stored value is not a hash yet.
    void checkPassword_data()
    {
        // A QVariant and not a QString, so that a row can hold a null as the database column can.
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("result");
        // The rows share one hash, as Argon2 is costly by design. The password has Latin letters
        // for the test of letter case and Chinese ones for the encoding.
        const QString hash = hashPassword(QStringLiteral("Geheim-密码"));
        QTest::newRow("hash, right password") << QVariant(hash) << "Geheim-密码" << int(PasswordCheck::Match);
        QTest::newRow("hash, other case") << QVariant(hash) << "geheim-密码" << int(PasswordCheck::NoMatch);
        QTest::newRow("hash, empty typed") << QVariant(hash) << "" << int(PasswordCheck::NoMatch);
        // Whoever has read the stored hash must not be able to log in with it. A check that fell
        // back to comparing texts would find the two equal and answer MatchLegacyPlain.
        QTest::newRow("hash typed as the password") << QVariant(hash) << hash << int(PasswordCheck::NoMatch);
        // Three characters short, the value still starts like a hash. The right password must not
        // match it, and it must not be taken for a plain password either.
        QTest::newRow("damaged hash") << QVariant(hash.left(hash.size() - 3)) << "Geheim-密码" << int(PasswordCheck::NoMatch);
        QTest::newRow("plain, exact") << QVariant(QStringLiteral("abc123")) << "abc123" << int(PasswordCheck::MatchLegacyPlain);
        QTest::newRow("plain, other case") << QVariant(QStringLiteral("abc123")) << "ABC123" << int(PasswordCheck::NoMatch);
        QTest::newRow("plain, trailing blank") << QVariant(QStringLiteral("abc123")) << "abc123 " << int(PasswordCheck::NoMatch);
        // Here the stored and the typed text are both empty, so a mere comparison would let in a
        // user without a password by typing nothing. The next row asks the same of an empty
        // string.
        QTest::newRow("null never matches") << QVariant() << "" << int(PasswordCheck::NoMatch);
        QTest::newRow("empty never matches") << QVariant(QString()) << "" << int(PasswordCheck::NoMatch);
    }
    void checkPassword()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, typed);
        QFETCH(int, result);
        // The namespace must be written out: inside this slot the plain name means the slot
        // itself, which hides the function. Both sides are compared as int, the type of the
        // table's column.
        QCOMPARE(int(velmora::checkPassword(stored, typed)), result);
    }

    // A random salt goes into each hash, so two hashes of one password differ. A password can
    // therefore be checked only by the check function, never by hashing the typed text and
    // comparing the strings.
    void hashesAreSaltedArgon2id()
    {
        const QString a = hashPassword(QStringLiteral("same"));
        const QString b = hashPassword(QStringLiteral("same"));
        QVERIFY(a.startsWith(QStringLiteral("$argon2id$")));
        QVERIFY(isPasswordHash(a));
        QVERIFY(a != b);
        // Plain text must not be taken for a hash, since rehash has to find the passwords that are
        // still plain.
        QVERIFY(!isPasswordHash(QStringLiteral("same")));
        QCOMPARE(randomPassword().size(), 12);
        QVERIFY(randomPassword() != randomPassword());
    }

    // The admin password is printed once and is in the file only as a hash.
    void initStoresAdminAsHash()
    {
        const QString path = fresh();
        const ProcessRun r = runAdmin({QStringLiteral("init"), path});
        QCOMPARE(r.exitCode, 0);
        const QString password = printedPassword(r.out);
        QCOMPARE(password.size(), 12);
        // Exactly one occurrence in the whole output, so that no hint or summary repeats the
        // password further down.
        QCOMPARE(r.out.count(password), 1);
        // The shell prints the text '1' and the number 1 alike; typeof shows that the level is
        // stored as an integer.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT UserName || '|' || UserLevel || '|' || typeof(UserLevel) FROM tblUser")),
                 QStringLiteral("admin|1|integer"));
        const QVariant stored = storedPassword(path, QStringLiteral("admin"));
        QVERIFY(stored.toString().startsWith(QStringLiteral("$argon2id$")));
        QCOMPARE(velmora::checkPassword(stored, password), PasswordCheck::Match);
        // Searches the raw bytes of the whole file and not just the table, so a password left in a
        // page that no query reads would be found too.
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains(password.toUtf8()));
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("0"));
    }

    // The files that hold the password hashes are their owner's alone (mode 600), whatever the
    // umask lets through: made by init, generate and import, and the backup copy.
    void newFilesAreTheirOwnersOnly()
    {
        // Three new names, one for each command that makes a database; the fourth file, the
        // backup, is made from the first one below.
        const QString made = fresh(), generated = fresh(), imported = fresh();
        QCOMPARE(runAdmin({QStringLiteral("init"), made}).exitCode, 0);
        QCOMPARE(runAdmin({QStringLiteral("generate"), QStringLiteral("--members"), QStringLiteral("2"), QStringLiteral("--purchases"),
                           QStringLiteral("3"), QStringLiteral("--years"), QStringLiteral("1"), generated})
                     .exitCode,
                 0);
        // The import reads a folder with one CSV file per table, named after the table.
        const QString csv = dir.filePath(QStringLiteral("csv"));
        QVERIFY(QDir().mkpath(csv));
        // The one file with a data row; its password is plain text, and the import has to accept
        // it.
        writeBytes(csv + QStringLiteral("/tblUser.csv"), "UserName,Password,UserLevel\nold,Plain-1,1\n");
        // The other five files hold a header line and no rows. The column names are read from the
        // database that init has just made, joined with commas by group_concat, so the headers
        // follow the schema when it changes.
        for (const char *t : {"渠道结构", "成员", "物流", "成员评价", "地区"})
            writeBytes(csv + QLatin1Char('/') + QString::fromUtf8(t) + QStringLiteral(".csv"),
                       sqlite3(made, QStringLiteral("SELECT group_concat(name, ',') FROM pragma_table_info('%1')").arg(QString::fromUtf8(t)))
                               .toUtf8()
                           + "\n");
        const ProcessRun r = runAdmin({QStringLiteral("import"), csv, imported});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        const QString copy = fresh();
        QString why;
        // The backup is made by calling the library function, not the tool; on failure it gives
        // its reason in the last argument, which becomes the test's message.
        QVERIFY2(backupDatabaseFile(made, copy, &why), qPrintable(why));
        // The skip stands after the commands, so on Windows they still have to succeed and only
        // the look at the modes is left out.
        if (velmora::testing::kOnWindows)
            QSKIP("Windows: the file modes are Linux's (stat); the per-user folders' rights keep files to their owner");
        for (const QString &file : {made, generated, imported, copy}) {
            // With the format %a, stat prints the access rights as an octal number: 600 is read
            // and write for the owner and nothing for the group and others.
            const ProcessRun mode = runProgram(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), file});
            QCOMPARE(mode.out.trimmed(), QStringLiteral("600"));
        }
    }

    // The empty file is a case of its own because SQLite opens a file of zero bytes as a new
    // database. Opening it without an error therefore does not show that the name was free.
    void initRefusesAnExistingFile_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("some file") << QByteArray("not yours to overwrite");
    }
    void initRefusesAnExistingFile()
    {
        QFETCH(QByteArray, content);
        const QString path = fresh();
        {
            // The block closes the file before the tool starts, so the content is on disk and not
            // in a buffer of this process.
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(content);
        }
        // Both forms of init run against the same file, one after the other; the content is
        // compared after both, so neither may have touched it.
        for (const QStringList &args : {QStringList{QStringLiteral("init"), path},
                                        QStringList{QStringLiteral("init"), QStringLiteral("--demo"), path}}) {
            const ProcessRun r = runAdmin(args);
            QVERIFY(r.exitCode != 0);
            QVERIFY2(r.err.contains(QStringLiteral("exists")), qPrintable(r.err));
            // A password on the output would suggest that a database had been made with it.
            QVERIFY(printedPassword(r.out).isEmpty());
        }
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), content);
    }

    // The demo channel: the same rows every time, every purchase by a known member, data in May 2009.
    void demoChannel()
    {
        // Two databases are made in separate runs. The first is examined closely; the second is
        // there for the comparison at the end.
        const QString a = fresh();
        const QString b = fresh();
        QCOMPARE(runAdmin({QStringLiteral("init"), QStringLiteral("--demo"), a}).exitCode, 0);
        QCOMPARE(runAdmin({QStringLiteral("init"), QStringLiteral("--demo"), b}).exitCode, 0);
        QCOMPARE(sqlite3(a, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        const QString counts = QStringLiteral(
            "SELECT (SELECT count(*) FROM 渠道结构), (SELECT count(*) FROM 地区), (SELECT count(*) FROM 成员),"
            " (SELECT count(*) FROM 物流), (SELECT count(*) FROM 成员评价)");
        // The shell puts a | between columns, so one row gives the five counts in the order of the
        // query: n[2] is the number of members, n[3] the number of purchases.
        const QStringList n = sqlite3(a, counts).split(QLatin1Char('|'));
        QCOMPARE(n.size(), 5);
        // Bounds and not exact counts, so the demo data may be adjusted within them. They also
        // catch a failed query, since toInt() then gives 0.
        QVERIFY(n[0].toInt() >= 4 && n[0].toInt() <= 5);
        QVERIFY(n[1].toInt() >= 6 && n[1].toInt() <= 8);
        QVERIFY(n[2].toInt() >= 24 && n[2].toInt() <= 60);
        QVERIFY(n[3].toInt() >= 200 && n[3].toInt() <= 900);
        QVERIFY(n[4].toInt() > 0);
        // The first four characters of the date text are the year. The DISTINCT values come in the
        // order in which the rows are read, so the expected text also needs the years to be met in
        // ascending order.
        QCOMPARE(sqlite3(a, QStringLiteral("SELECT group_concat(DISTINCT substr(进货日期, 1, 4)) FROM 物流")),
                 QStringLiteral("2008,2009,2010"));
        // The view must find a structure name and a region for each purchase; a NULL in either
        // would be a purchase whose links lead nowhere.
        QCOMPARE(sqlite3(a, QStringLiteral("SELECT count(*) FROM v物流Log WHERE 结构名称 IS NULL OR 地区 IS NULL")),
                 QStringLiteral("0"));
        // Dates are stored as text with the year first, so comparing them as text is comparing
        // them by time, and BETWEEN works without a conversion.
        QVERIFY(sqlite3(a, QStringLiteral("SELECT count(*) FROM 物流 WHERE 进货日期 BETWEEN '2009-05-01 00:00:00' "
                                          "AND '2009-05-31 23:59:00'"))
                    .toInt() > 0);
        // Some members stay below their floor in 2009 and some do not.
        const int below = sqlite3(a, QStringLiteral(
                                         "SELECT count(*) FROM v物流成员 AS v WHERE 年 = 2009 AND coalesce((SELECT sum(采购数量)"
                                         " FROM 物流 AS p WHERE p.成员名称 = v.成员名称 AND p.进货日期 LIKE '2009%'), 0)"
                                         " < v.年销售底线"))
                              .toInt();
        // Both ends are strict: with 30 members, 1 to 29 may be below their floor. In the query,
        // coalesce turns the missing sum of a member without purchases into 0, so that member is
        // counted as well if the floor is above 0; a NULL would drop out of the comparison.
        QVERIFY(below > 0 && below < n[2].toInt());
        // The dump names its tables and leaves out tblUser, whose admin password and salt are
        // random and differ from run to run. The rest has to agree to the last character.
        const QString rows = QStringLiteral(".dump 渠道结构 地区 成员 物流 成员评价");
        QCOMPARE(sqlite3(a, rows), sqlite3(b, rows));
    }

    void generateMakesTheAskedSizes()
    {
        const QString path = fresh();
        // All sizes are given, and a seed with them; the path comes last.
        const ProcessRun r = runAdmin({QStringLiteral("generate"), QStringLiteral("--members"), QStringLiteral("50"),
                             QStringLiteral("--purchases"), QStringLiteral("2000"), QStringLiteral("--years"),
                             QStringLiteral("4"), QStringLiteral("--seed"), QStringLiteral("7"), path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!printedPassword(r.out).isEmpty());
        // The third number counts different names: 50 of 50 means that no two members share a
        // name, which the purchases need as they refer to members by name.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT (SELECT count(*) FROM 成员) || ',' || (SELECT count(*) FROM 物流)"
                                              " || ',' || (SELECT count(DISTINCT 成员名称) FROM 成员)")),
                 QStringLiteral("50,2000,50"));
        // Four years from 2008 end with 2011. As text, '2008-01-01' is not less than '2008', and
        // '2012-01-01' is greater than '2012', so the bounds take in the first day and shut out
        // the day after the last. SQL gives 1 when both hold.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT min(进货日期) >= '2008' AND max(进货日期) < '2012' FROM 物流")),
                 QStringLiteral("1"));
    }

    // Follows one user through add, passwd and list on the same database; each step builds on the
    // one before. Passwords go in as a line on standard input.
    void userAddPasswdAndList()
    {
        const QString path = initialised();
        ProcessRun r = runAdmin({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("李经理"), QStringLiteral("--level"),
                       QStringLiteral("2"), path},
                      "erstes Passwort\n");
        QCOMPARE(r.exitCode, 0);
        // Neither stream may echo the password, not even its first word.
        QVERIFY(!r.out.contains(QStringLiteral("erstes")) && !r.err.contains(QStringLiteral("erstes")));
        QVariant stored = storedPassword(path, QStringLiteral("李经理"));
        // The password contains a blank, so a match shows that the whole line was taken and not
        // just the first word.
        QCOMPARE(velmora::checkPassword(stored, QStringLiteral("erstes Passwort")), PasswordCheck::Match);
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT UserLevel FROM tblUser WHERE UserName = '李经理'")), QStringLiteral("2"));

        // The line ends as on Windows. If the carriage return stayed in the password, the check
        // against "zweites" below would not match.
        r = runAdmin({QStringLiteral("user"), QStringLiteral("passwd"), QStringLiteral("李经理"), path}, "zweites\r\n");
        QCOMPARE(r.exitCode, 0);
        stored = storedPassword(path, QStringLiteral("李经理"));
        QCOMPARE(velmora::checkPassword(stored, QStringLiteral("zweites")), PasswordCheck::Match);
        // The new password replaces the old one; the old one must stop working.
        QCOMPARE(velmora::checkPassword(stored, QStringLiteral("erstes Passwort")), PasswordCheck::NoMatch);

        r = runAdmin({QStringLiteral("user"), QStringLiteral("list"), path});
        QCOMPARE(r.exitCode, 0);
        // The listing gives name, level and the kind of password stored. The word "hashed" stands
        // in place of the hash, which must not appear in the output.
        const QList<QStringList> users = velmora::testing::tableLines(r.out);
        QVERIFY2(users.contains(QStringList{"admin", "1", "hashed"}) && users.contains(QStringList{"李经理", "2", "hashed"}),
                 qPrintable(r.out));
        QVERIFY(!r.out.contains(QStringLiteral("$argon2")));
    }

    // Each row gives the arguments, the standard input and a part of the expected message. The
    // messages differ per cause, so a command that fails for another reason than the one meant
    // does not pass.
    void userCommandsRefuse_data()
    {
        QTest::addColumn<QStringList>("args");  // "DB" stands for an initialised database
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<QString>("says");
        // The database has "admin" from init; "ADMIN" counts as the same name.
        QTest::newRow("existing name, other case") << QStringList{"user", "add", "ADMIN", "--level", "1", "DB"} << QByteArray("pw\n") << "exists";
        // An empty line and no input at all are told apart: the single newline is a password of
        // length 0, while the next row ends the input before any line came.
        QTest::newRow("empty password") << QStringList{"user", "add", "bob", "--level", "1", "DB"} << QByteArray("\n") << "empty";
        QTest::newRow("no password at all") << QStringList{"user", "add", "bob", "--level", "1", "DB"} << QByteArray() << "no password";
        QTest::newRow("passwd of an unknown user") << QStringList{"user", "passwd", "nobody", "DB"} << QByteArray("pw\n") << "no user";
        // These two rows fail at opening: one path has no file, the other a file that is no
        // database. The commands before them open the database and fail on their own terms.
        QTest::newRow("missing database") << QStringList{"user", "list", "MISSING"} << QByteArray() << "cannot open";
        QTest::newRow("not a database") << QStringList{"user", "list", "GARBAGE"} << QByteArray() << "cannot open";
    }
    // Each refusal names the problem, exits non-zero and changes nothing.
    void userCommandsRefuse()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, input);
        QFETCH(QString, says);
        const QString path = initialised();
        const QString missing = fresh();
        const QString garbage = fresh();
        {
            QFile f(garbage);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Longer than the 100 bytes of SQLite's file header but without its opening text, so
            // the file cannot be taken for a database or for an empty one.
            f.write(QByteArray(4096, 'g'));
        }
        // The whole table as text, hashes included: a password set again to the same value would
        // show, as its salt would be new.
        const QString usersBefore = sqlite3(path, QStringLiteral("SELECT * FROM tblUser"));
        // The anchors limit the replacement to an argument that is exactly the placeholder.
        // Without them a path put in by one of these lines could itself be changed if it happened
        // to contain a placeholder's letters.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), path);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^MISSING$")), missing);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^GARBAGE$")), garbage);
        const ProcessRun r = runAdmin(args, input);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(says), qPrintable(r.err));
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT * FROM tblUser")), usersBefore);
        // SQLite's default way of opening creates a file that is not there, which would turn a
        // mistyped path into a new empty database.
        QVERIFY2(!QFile::exists(missing), "opening a missing database must not create it");
    }

    // Mistakes that can be seen from the arguments alone. The names such as x.mdb need no file
    // behind them, as the usage message has to come before any database is touched.
    void wrongArgumentsShowUsage_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::newRow("nothing") << QStringList{};
        QTest::newRow("unknown command") << QStringList{"drop", "x.mdb"};
        QTest::newRow("init without path") << QStringList{"init"};
        QTest::newRow("init with two paths") << QStringList{"init", "a.mdb", "b.mdb"};
        QTest::newRow("user alone") << QStringList{"user"};
        QTest::newRow("add without level") << QStringList{"user", "add", "bob", "x.mdb"};
        QTest::newRow("level not a number") << QStringList{"user", "add", "bob", "--level", "high", "x.mdb"};
        // Arguments can be read in the system's process list, so the tool has no option for a
        // password: --password is refused as a wrong argument, not ignored.
        QTest::newRow("password on the command line") << QStringList{"user", "add", "bob", "--level", "1", "--password", "pw", "x.mdb"};
        QTest::newRow("generate without sizes") << QStringList{"generate", "x.mdb"};
    }
    void wrongArgumentsShowUsage()
    {
        QFETCH(QStringList, args);
        const ProcessRun r = runAdmin(args);
        // Status 2 keeps a wrongly written command apart from one that was understood but refused,
        // which gives 1.
        QCOMPARE(r.exitCode, 2);
        QVERIFY2(r.err.contains(QStringLiteral("Usage:")), qPrintable(r.err));
        // The names are relative, so a file made by mistake would turn up in the working
        // directory.
        QVERIFY(!QFile::exists(QStringLiteral("x.mdb")) && !QFile::exists(QStringLiteral("a.mdb")));
    }

    // Plain-text passwords of an older installation become hashes of the same passwords in one
    // run; the users concerned are listed; a second run finds none.
    void rehashTurnsPlainTextIntoHashes()
    {
        const QString path = initialised();
        // Kept to show later that a password that is a hash already is left as it is.
        const QString adminHash = storedPassword(path, QStringLiteral("admin")).toString();
        // One user for each kind of value: plain ASCII text, plain Chinese text, NULL and the
        // empty string. The last two hold no password to hash, and since neither matches anything
        // typed, hashing them would change who can log in.
        QCOMPARE(sqlite3(path, QStringLiteral("INSERT INTO tblUser VALUES ('old1', 'Secret1', 2), ('old2', '旧密码', 1),"
                                              " ('nopw', NULL, 2), ('blank', '', 2)")),
                 QString());
        ProcessRun r = runAdmin({QStringLiteral("user"), QStringLiteral("rehash"), path});
        QCOMPARE(r.exitCode, 0);
        // Names stand on lines of their own, indented by two blanks. The passwords just converted
        // must not appear, nor a user who had none.
        QVERIFY2(r.out.contains(QStringLiteral("  old1\n")) && !r.out.contains(QStringLiteral("旧密码"))
                     && r.out.contains(QStringLiteral("  old2\n")) && !r.out.contains(QStringLiteral("nopw"))
                     && !r.out.contains(QStringLiteral("Secret1")),
                 qPrintable(r.out));
        QCOMPARE(velmora::checkPassword(storedPassword(path, QStringLiteral("old1")), QStringLiteral("Secret1")), PasswordCheck::Match);
        QCOMPARE(velmora::checkPassword(storedPassword(path, QStringLiteral("old2")), QStringLiteral("旧密码")), PasswordCheck::Match);
        // Equal to the last character. Hashing the hash would lock the admin out, since the
        // password would no longer match.
        QCOMPARE(storedPassword(path, QStringLiteral("admin")).toString(), adminHash);
        // nopw and blank, still without a password.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*) FROM tblUser WHERE Password IS NULL OR Password = ''")),
                 QStringLiteral("2"));

        // The first run left nothing to convert, so running the command again does no harm.
        r = runAdmin({QStringLiteral("user"), QStringLiteral("rehash"), path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY(!r.out.contains(QStringLiteral("old1")));
    }

    // A damaged index: check names it and fails, a backup refuses the file and names repair, and
    // repair keeps a copy of the damaged file, builds the indexes again and leaves a database that
    // passes the check.
    void checkAndRepairADamagedIndex()
    {
        // The index is damaged by changing only its stored definition, not its entries. By bytes
        // 'B' (0x42) comes before 'a' (0x61), so the new definition wants B, a, c, while the
        // entries still lie in the order a, B, c of the old one. Searches by the new rule then
        // miss entries that are there. writable_schema is what lets an UPDATE reach sqlite_schema.
        const QString path = initialised();
        QCOMPARE(sqlite3(path, QStringLiteral("INSERT INTO 成员 (成员名称) VALUES ('a'), ('B'), ('c');"
                                              "PRAGMA writable_schema = ON;"
                                              "UPDATE sqlite_schema SET sql = 'CREATE INDEX 成员_名称 ON 成员 (成员名称 COLLATE BINARY)'"
                                              " WHERE name = '成员_名称'")),
                 QString());
        ProcessRun r = runAdmin({QStringLiteral("check"), path});
        // Damage gives status 1, and the output names the index and the command to run next.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("missing from index 成员_名称")) && r.out.contains(QStringLiteral("velmora-admin repair")),
                 qPrintable(r.out));

        QString why;
        // The name is the database's path with a time stamp and a suffix added. A backup of a
        // damaged file could push the damage into the copy one would restore from, so the function
        // returns false and explains itself in why.
        QVERIFY(!backupDatabaseFile(path, path + QStringLiteral("20100101000000数据库备份.mdb"), &why));
        QVERIFY2(why.contains(QStringLiteral("已损坏")) && why.contains(QStringLiteral("velmora-admin repair")), qPrintable(why));

        r = runAdmin({QStringLiteral("repair"), path});
        QCOMPARE(r.exitCode, 0);
        static const QRegularExpression backupLine(QStringLiteral("^Backup of the database as it was: (.+)$"),
                                                   QRegularExpression::MultilineOption);
        // The path of the copy is known only from the output. Without the line, captured(1) is
        // empty and the check for the file fails, showing the output.
        const QString copy = backupLine.match(r.out).captured(1);
        QVERIFY2(QFile::exists(copy), qPrintable(r.out));
        // The copy must still show the damage: that proves it was taken before the repair began.
        QVERIFY(sqlite3(copy, QStringLiteral("PRAGMA integrity_check")).contains(QStringLiteral("missing from index")));
        QCOMPARE(sqlite3(path, QStringLiteral("PRAGMA integrity_check")), QStringLiteral("ok"));
        // Building an index again reads the table and must not lose rows: three went in, three are
        // there.
        QCOMPARE(sqlite3(path, QStringLiteral("SELECT count(*) FROM 成员")), QStringLiteral("3"));
        r = runAdmin({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("integrity ok")), qPrintable(r.out));
    }

    // Damage beyond the indexes (a table's page overwritten): repair says it is still damaged.
    void repairOfADamagedTableFails()
    {
        // Unlike a bad index, a damaged table cannot be built again from something else, so repair
        // has to fail openly here.
        const QString path = initialised();
        // The shell brings generate_series with it. 400 rows give the table enough content for the
        // overwritten bytes to matter.
        QCOMPARE(sqlite3(path, QStringLiteral("INSERT INTO 成员 (成员名称) SELECT printf('成员%d', value) FROM generate_series(1, 400)")),
                 QString());
        // SQLite counts pages from 1, and page 1 holds the schema, so the root page of a table is
        // 2 or higher. The check below also catches a failed query, which gives 0.
        const int page = sqlite3(path, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '成员'")).toInt();
        const int pageSize = sqlite3(path, QStringLiteral("PRAGMA page_size")).toInt();
        QVERIFY(page > 1 && pageSize > 0);
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            // Page n starts at (n - 1) * page size: with pages of 4096 bytes, page 5 starts at
            // 16384 and the write goes to 16392. The first 8 bytes, which hold the page's type and
            // cell count, are spared; the 64 bytes after them take in pointers to the page's
            // cells, and with 0xff in them these lead nowhere.
            QVERIFY(f.seek(qint64(page - 1) * pageSize + 8));
            f.write(QByteArray(64, '\xff'));
        }
        const ProcessRun r = runAdmin({QStringLiteral("repair"), path});
        QCOMPARE(r.exitCode, 1);
        // The rebuild may stop with an error, or finish and be followed by a failed check; the two
        // ways give different words, on either stream.
        QVERIFY2((r.out + r.err).contains(QStringLiteral("damaged")) || (r.out + r.err).contains(QStringLiteral("could not")),
                 qPrintable(r.out + r.err));
    }

    // One byte of a name changed in a table's page: the index still holds the name as it was.
    // Rebuilding the index makes the changed row permanent, so repair runs the whole check
    // (statistics included) before it claims anything, says the rows may be damaged, keeps the
    // copy and points to a comparison with the last backup, which names the row. It reported
    // "integrity ok" with exit status 0 while the statistics differed.
    void repairOfADamagedRow_data()
    {
        // The same byte is changed in either table, but the outcome differs: status 1 when another
        // check contradicts the changed row, status 0 with a warning when nothing does.
        QTest::addColumn<QString>("table");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        // The yearly statistics are kept by member name. A purchase of "Lisi" that now says "Misi"
        // leaves them out of step with the purchases.
        QTest::newRow("a purchase's member: the statistics differ")
            << "物流" << 1 << "The statistics differ from the purchases after the repair: the rows of the purchases may "
                            "themselves be damaged (an index disagreed with its table before the repair)";
        QTest::newRow("a member's name: no other check sees it")
            << "成员" << 0 << "The database passes every check now, but an index disagreed with its table before the "
                            "repair: the rows may themselves be damaged";
    }
    // Makes a sound database, copies it, changes one byte in the original, then runs check, repair
    // and compare in that order. The copy made first is the only record of the right name once the
    // index has been built again.
    void repairOfADamagedRow()
    {
        QFETCH(QString, table);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        const QString path = initialised();
        // "Lisi" is the second row in both tables, so one expected text with ID 2 serves both data
        // rows at the end.
        QCOMPARE(sqlite3(path, QStringLiteral("INSERT INTO 成员 (成员名称) VALUES ('Zhangsan'), ('Lisi');"
                                              "INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (5, 'Zhangsan', "
                                              "'2010-03-01 00:00:00'), (7, 'Lisi', '2010-03-02 00:00:00')")),
                 QString());
        const QString lastBackup = path + QStringLiteral("20100101000000数据库备份.mdb");
        // No process has the database open at this point, so a plain file copy is complete. The
        // name follows the pattern of a backup beside the database, and repair, which is not told
        // of it, has to find it there.
        QVERIFY(QFile::copy(path, lastBackup));
        // A table this small lies in its root page: "Lisi" there becomes "Misi".
        const int page = sqlite3(path, QStringLiteral("SELECT rootpage FROM sqlite_schema WHERE name = '%1'").arg(table)).toInt();
        const int pageSize = sqlite3(path, QStringLiteral("PRAGMA page_size")).toInt();
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite) && f.seek(qint64(page - 1) * pageSize));
            QByteArray bytes = f.read(pageSize);
            const qsizetype at = bytes.indexOf("Lisi");
            // The name must occur exactly once in the page, so that the changed byte surely
            // belongs to the row and the test does not depend on where the row lies.
            QVERIFY(at >= 0 && bytes.indexOf("Lisi", at + 1) < 0);
            // Reading moved the file position to the end of the page, so it has to be set again,
            // now to the name itself.
            QVERIFY(f.seek(qint64(page - 1) * pageSize + at));
            // The new name is as long as the old one. The page stays well formed, and the damage
            // shows only because the index, which lies in another page, still says "Lisi".
            f.write("M", 1);
        }
        ProcessRun r = runAdmin({QStringLiteral("check"), path});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("missing from index")), qPrintable(r.out));

        r = runAdmin({QStringLiteral("repair"), path});
        // The status alone is not enough for the member's row, where it is 0; the text tested next
        // has to carry the warning.
        QCOMPARE(r.exitCode, exitCode);
        QVERIFY2(r.out.contains(says), qPrintable(r.out + r.err));
        static const QRegularExpression copyLine(QStringLiteral("^The copy of the database as it was before the repair is (.+): keep it\\.$"),
                                                 QRegularExpression::MultilineOption);
        // This line is worded differently from the one that repair prints for its backup, and it
        // is the one that asks the user to keep the file.
        const QString copy = copyLine.match(r.out).captured(1);
        QVERIFY2(QFile::exists(copy), qPrintable(r.out));
        QVERIFY(sqlite3(copy, QStringLiteral("PRAGMA integrity_check")).contains(QStringLiteral("missing from index")));
        // The advice has to name the earlier backup and not the copy that repair has just made:
        // that copy already contains the changed name.
        const QString compare = QStringLiteral("velmora-admin compare %1 %2").arg(path, QDir::toNativeSeparators(lastBackup));
        QVERIFY2(r.out.contains(QStringLiteral("Compare the database with your last backup before relying on it: ") + compare),
                 qPrintable(r.out));

        // The comparison names the row.
        r = runAdmin({QStringLiteral("compare"), path, lastBackup});
        // Status 1 here means that the databases differ. The first path is the one shown first in
        // the message, so "Misi" is the present value and "Lisi" the one in the backup.
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.out.contains(QStringLiteral("%1: 1 row(s) differ, 0 only in the first database, 0 only in the second:\n"
                                               "  ID 2: 成员名称 \"Misi\" against \"Lisi\"\n")
                                    .arg(table)),
                 qPrintable(r.out + r.err));
        // A file compared with itself gives the other outcome, status 0, even though this copy has
        // a damaged index.
        r = runAdmin({QStringLiteral("compare"), copy, copy});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("The two databases hold the same rows.")), qPrintable(r.out + r.err));
    }

    // Every file the tool writes is made new, by one rule: a name that exists, a symbolic link
    // that points nowhere included, is refused and nothing is created (--pdf followed such a link
    // and created its target, where the spreadsheet's path refused it).
    void outputsAreMadeNew_data()
    {
        QTest::addColumn<QStringList>("args");  // OUT stands for the file, DB for the database
        QTest::newRow("export --pdf") << QStringList{"export", "purchases", "--pdf", "OUT", "DB"};
        QTest::newRow("export, spreadsheet") << QStringList{"export", "purchases", "OUT", "DB"};
        // The spreadsheet's name is free and only the PDF's is taken. The command must refuse as a
        // whole and not leave a new.xlsx behind.
        QTest::newRow("export, both") << QStringList{"export", "purchases", "new.xlsx", "--pdf", "OUT", "DB"};
        QTest::newRow("report --pdf") << QStringList{"report", "yearly", "--all", "--year", "2010", "--pdf", "OUT", "DB"};
    }
    void outputsAreMadeNew()
    {
        QFETCH(QStringList, args);
        const QString db = initialised();
        QTemporaryDir out;
        const QString link = out.filePath(QStringLiteral("out"));
        const QString target = out.filePath(QStringLiteral("nowhere"));
        // The target is never created. A test for existence that follows links says "no" for such
        // a link, and opening it for writing would create the file it points to.
        QVERIFY(QFile::link(target, link));
        args.replaceInStrings(QRegularExpression(QStringLiteral("^OUT$")), link);
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), db);
        // Moves the spreadsheet into the same folder, where the listing at the end would show it.
        args.replaceInStrings(QRegularExpression(QStringLiteral("^new.xlsx$")), out.filePath(QStringLiteral("new.xlsx")));
        const ProcessRun r = runAdmin(args);
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("%1 exists already; give a new file name").arg(link)), qPrintable(r.err));
        // Nothing may have been written through the link.
        QVERIFY(!QFileInfo::exists(target));
        // QDir::Files alone leaves out links that point nowhere; QDir::System brings them into the
        // list. The link must be the only entry, which also rules out a new.xlsx.
        QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::System), QStringList{QStringLiteral("out")});
    }
};

VELMORA_TEST_CLASS(TstAdmin)

// The user commands on a database of either engine: they change exactly the user they name, and
// user names, which the login compares without regard to letter case, are never made ambiguous.
class TstAdminUsers : public QObject {
    Q_OBJECT
private slots:
    // Each row sets the stored users, runs one command and says which of them have a new password
    // and which names exist afterwards.
    void usersAreNamedExactly_data()
    {
        QTest::addColumn<QStringList>("users");      // stored before the command
        QTest::addColumn<QStringList>("args");       // "DB" stands for the database
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("says");
        QTest::addColumn<QStringList>("changed");    // users whose password the command changed
        QTest::addColumn<QStringList>("usersAfter");
        const QStringList bobs{"bob", "BOB"};
        // "bob" is there letter for letter, yet "BOB" matches it too when case is disregarded. The
        // command refuses, names both and changes neither.
        QTest::newRow("passwd of a name held in two cases") << bobs << QStringList{"user", "passwd", "bob", "DB"} << 1
                                                            << "\"bob\", \"BOB\"" << QStringList{} << bobs;
        // Only one stored name fits, so the command goes ahead, and its message gives the name as
        // stored, not as typed.
        QTest::newRow("passwd in another case than stored") << QStringList{"bob", "alice"}
                                                            << QStringList{"user", "passwd", "BOB", "DB"} << 0
                                                            << "Changed the password of \"bob\"" << QStringList{"bob"}
                                                            << QStringList{"bob", "alice"};
        // Letter case is disregarded but a blank is not: "bob " is another user and must keep its
        // password.
        QTest::newRow("passwd of one of two names alike but for a blank") << QStringList{"bob", "bob "}
                                                            << QStringList{"user", "passwd", "bob", "DB"} << 0
                                                            << "Changed the password of \"bob\"" << QStringList{"bob"}
                                                            << QStringList{"bob", "bob "};
        QTest::newRow("add a name held in another case") << bobs << QStringList{"user", "add", "Bob", "--level", "1", "DB"} << 1
                                                         << "\"bob\", \"BOB\" exists already" << QStringList{} << bobs;
        // "changed" covers the users stored before the command, so it is empty here, and the new
        // name shows up only in the last column.
        QTest::newRow("add a new name") << QStringList{"bob"} << QStringList{"user", "add", "bobby", "--level", "1", "DB"} << 0
                                        << "Added bobby" << QStringList{} << QStringList{"bob", "bobby"};
    }
    void usersAreNamedExactly()
    {
        QFETCH(QStringList, users);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QString, says);
        QFETCH(QStringList, changed);
        QFETCH(QStringList, usersAfter);
        VELMORA_SKIP_ON_SERVER("the users of a database file (a server's: TstServerUsers)");
        velmora::testing::TestDb db;
        // The users are put into the table directly, past the tool, because the tool itself would
        // refuse to make a pair such as "bob" and "BOB".
        for (const QString &u : users)
            db.insert(QStringLiteral("tblUser"), {{QStringLiteral("UserName"), u},
                                                  {QStringLiteral("Password"), velmora::hashPassword(QStringLiteral("old"))},
                                                  {QStringLiteral("UserLevel"), 1}});
        // Takes the stored passwords by user name at the moment it is called. The map's keys are
        // case-sensitive, so "bob" and "BOB" are two entries.
        const auto passwords = [&db] {
            QMap<QString, QString> byName;
            QSqlQuery q(db.raw());
            q.exec(QStringLiteral("SELECT \"UserName\", \"Password\" FROM \"tblUser\""));
            while (q.next())
                byName.insert(q.value(0).toString(), q.value(1).toString());
            return byName;
        };
        const auto before = passwords();
        args.replaceInStrings(QRegularExpression(QStringLiteral("^DB$")), db.path());
        // Every row gets the same input, also those that are refused before a password is needed.
        const ProcessRun r = runAdmin(args, "new password\n");
        QCOMPARE(r.exitCode, exitCode);
        // Success is reported on standard output, a refusal on standard error; looking in the
        // right stream tests that too.
        QVERIFY2((exitCode == 0 ? r.out : r.err).contains(says), qPrintable(r.out + r.err));
        const auto after = passwords();
        QStringList namesAfter = after.keys();
        // QMap gives its keys in sorted order, so the expected names have to be sorted before the
        // two lists can be compared.
        std::sort(usersAfter.begin(), usersAfter.end());
        QCOMPARE(namesAfter, usersAfter);
        for (const QString &u : users) {
            // Because of the salt, any new hash differs from the old one. An unchanged text
            // therefore means that the user's row was not rewritten.
            const bool wasChanged = after.value(u) != before.value(u);
            QVERIFY2(wasChanged == changed.contains(u), qPrintable(u));
            if (wasChanged)
                QCOMPARE(velmora::checkPassword(after.value(u), QStringLiteral("new password")), PasswordCheck::Match);
        }
    }

    // A superuser adds amcheck as the README says, and PostgreSQL revokes its functions from
    // PUBLIC: for the database's owner login, check says "not checked", why and the GRANT that
    // allows it, with an exit status of its own, and still compares the statistics; repair says
    // the same, never "restore a backup". With the GRANT given, both check. (check called the
    // database damaged, exit status 1, and compared nothing.)
    void checkWithoutTheRightToRunAmcheck()
    {
        if (!velmora::testing::TestDb::onPostgres())
            QSKIP("about the server's amcheck");
        velmora::testing::TestDb db;
        db.insert(QStringLiteral("物流"), {{QStringLiteral("采购数量"), 3}, {QStringLiteral("成员名称"), QStringLiteral("甲")},
                                          {QStringLiteral("进货日期"), QStringLiteral("2010-03-01 00:00:00")}});
        // Statements of the superuser, the test's own login, as they stand.
        const auto superuser = [&db](const QString &sql) {
            // Returns whether the statement worked and leaves the message as a warning, so it can
            // serve both in a QVERIFY and in the clean-up, where a failure must not stop the
            // statements that follow.
            QSqlQuery q(db.serverAdminConnection());
            if (!q.exec(sql))
                qWarning("%s: %s", qPrintable(sql), qPrintable(q.lastError().text()));
            return !q.lastError().isValid();
        };
        // Roles belong to the whole server, not to one database, so a fixed name would collide
        // with one left by another run. The time in milliseconds keeps them apart.
        const QString login = QStringLiteral("velmora_owner_") + QString::number(QDateTime::currentMSecsSinceEpoch());
        const QString password = velmora::randomPassword(16);
        // Role statements take no bound values, so name and password go into the text itself.
        QVERIFY(superuser(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD '%2'").arg(login, password)));
        // Runs however the test ends, also when a QVERIFY returns early. The order matters:
        // PostgreSQL refuses to drop a role that owns objects or holds rights, so the objects go
        // back first, then the rights are removed, then the role. db was declared earlier and is
        // destroyed later, so its connection is still open here.
        const auto dropLogin = qScopeGuard([&] {
            superuser(QStringLiteral("REASSIGN OWNED BY %1 TO CURRENT_USER").arg(login));
            superuser(QStringLiteral("DROP OWNED BY %1").arg(login));
            superuser(QStringLiteral("DROP ROLE %1").arg(login));
        });
        // The login owns the database and the tables, as the one that ran init does (on a server
        // only the database's owner and its users' groups may connect to it).
        QVERIFY(superuser(QStringLiteral("ALTER DATABASE %1 OWNER TO %2")
                              .arg(velmora::sqldialect::quoteIdentifier(velmora::sqldialect::parseServerAddress(db.path())->database),
                                   login)));
        QVERIFY(superuser(QStringLiteral("DO $$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE "
                                         "schemaname = current_schema() LOOP EXECUTE format('ALTER TABLE %I OWNER TO %2', t);"
                                         " END LOOP; END $$")
                              .arg(login)));
        // Made by the superuser after the tables changed hands, so the functions do not belong to
        // the login, and it has no right to run them.
        QVERIFY(superuser(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck")));
        auto address = velmora::sqldialect::parseServerAddress(db.path());
        QVERIFY(address);
        // The same server and database, with only the user exchanged. The password is not put into
        // the address.
        address->user = login;
        const QString owner = address->uri();
        // The login's password, beside the test server's in a password file of the test's own.
        QTemporaryDir dir;
        const QString passFile = dir.filePath(QStringLiteral("pgpass"));
        {
            QFile mine(passFile);
            QFile theirs(qEnvironmentVariable("PGPASSFILE"));
            QVERIFY(mine.open(QIODevice::WriteOnly) && theirs.open(QIODevice::ReadOnly));
            // One line of a libpq password file: host, port, database, user, password, with * for
            // any database. The test server's own lines stay in front, so its login still works;
            // the line break ahead of the new line is needed if that file does not end with one.
            mine.write(theirs.readAll() + QStringLiteral("\n%1:%2:*:%3:%4\n").arg(address->host).arg(address->port).arg(login, password).toUtf8());
            // On Unix libpq ignores a password file that the group or others can read, so it must
            // be the owner's alone.
            mine.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        }
        const QByteArray savedPassFile = qgetenv("PGPASSFILE");
        // The tool inherits the environment of this process, so the variable has to be set before
        // the first run.
        qputenv("PGPASSFILE", passFile.toLocal8Bit());
        const auto restorePassFile = qScopeGuard([&] { qputenv("PGPASSFILE", savedPassFile); });

        ProcessRun r = runAdmin({QStringLiteral("check"), owner});
        // Neither 0 nor 1: nothing was found wrong, but the pages and indexes were not looked at
        // either.
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.contains(QStringLiteral("integrity not checked: the login %1 may not run amcheck's functions").arg(login)),
                 qPrintable(r.out + r.err));
        // Captures the whole statement with its semicolon, as it is carried out below just as
        // printed.
        static const QRegularExpression grantLine(QStringLiteral("^  A superuser allows the check with: (GRANT EXECUTE ON FUNCTION "
                                                                 ".*verify_heapam.* TO %1;)$").arg(login),
                                                  QRegularExpression::MultilineOption);
        const QString grant = grantLine.match(r.out).captured(1);
        QVERIFY2(!grant.isEmpty(), qPrintable(r.out));
        // The purchase inserted at the start gives one row of yearly statistics: one member, one
        // year. The comparison needs no amcheck and has to be made all the same.
        QVERIFY2(r.out.contains(QStringLiteral("the 1 rows of 成员年度采购 agree with the purchases")), qPrintable(r.out));
        QVERIFY(!r.out.contains(QStringLiteral("damaged")));

        r = runAdmin({QStringLiteral("repair"), owner});
        QCOMPARE(r.exitCode, 3);
        QVERIFY2(r.out.contains(QStringLiteral("whether the pages and indexes are sound is not known")), qPrintable(r.out + r.err));
        QVERIFY(!r.out.contains(QStringLiteral("Restore a backup")));
        static const QRegularExpression backupLine(QStringLiteral("^Backup of the database as it was: (.+)$"),
                                                   QRegularExpression::MultilineOption);
        // The tool chose where this copy goes, so it is not in the test's temporary directory and
        // has to be removed by hand.
        QFile::remove(backupLine.match(r.out).captured(1));

        // Running the printed statement unchanged shows that it is valid and that it is enough:
        // the check that gave 3 must now give 0.
        QVERIFY(superuser(grant));
        r = runAdmin({QStringLiteral("check"), owner});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("integrity ok")), qPrintable(r.out + r.err));
    }

    // check and repair on a sound database of either engine: nothing to report, exit status 0.
    void checkAndRepairASoundDatabase()
    {
        // On a server, the rights that the test above withholds are granted here first, since a
        // check without them cannot end with status 0.
        velmora::testing::TestDb db;
        db.insert(QStringLiteral("成员"), {{QStringLiteral("成员名称"), QStringLiteral("甲")}});
        // The server's superuser adds amcheck and lets the owner login run its checks.
        if (velmora::testing::TestDb::onPostgres())
            db.execAsServerAdmin(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck;"
                                                " GRANT EXECUTE ON FUNCTION bt_index_check(regclass, boolean),"
                                                " verify_heapam(regclass, boolean, boolean, text, bigint, bigint) TO %1")
                                     .arg(velmora::testing::TestDb::ownerName()));
        ProcessRun r = runAdmin({QStringLiteral("check"), db.path()});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.contains(QStringLiteral("integrity ok")), qPrintable(r.out + r.err));
        // The repair runs even though there is nothing to mend, and must neither fail nor change
        // the data.
        r = runAdmin({QStringLiteral("repair"), db.path()});
        QCOMPARE(r.exitCode, 0);
        static const QRegularExpression backupLine(QStringLiteral("^Backup of the database as it was: (.+)$"),
                                                   QRegularExpression::MultilineOption);
        const QString copy = backupLine.match(r.out).captured(1);
        // A copy is made for a sound database too, as it is taken before the repair. It is removed
        // at once, since its place is the tool's choice.
        QVERIFY2(QFile::exists(copy), qPrintable(r.out + r.err));
        QFile::remove(copy);
        QVERIFY2(r.out.contains(QStringLiteral("integrity ok")), qPrintable(r.out));
        // Read outside the tool once more: the one member is still there after the repair.
        QCOMPARE(db.independentQuery(QStringLiteral("select 成员名称 from 成员")), QStringLiteral("甲"));
    }
};

VELMORA_TEST_CLASS(TstAdminUsers)
#include "tst_admin.moc"
