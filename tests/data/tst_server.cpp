#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "ScriptedPrompt.h"
#include "Schema.h"
#include "Settings.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerClient.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace velmora;
using namespace velmora::testing;
using velmora::testing::TestDb;
using velmora::testing::errorOf;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::runProgram;

namespace {

// psql on address: rows on lines, fields joined by "|".
QString psql(const QString &address, const QString &sql)
{
    const ProcessRun r = runProgram(QStringLiteral("psql"),
                             {QStringLiteral("-X"), QStringLiteral("-q"), QStringLiteral("-A"), QStringLiteral("-t"),
                              QStringLiteral("-w"), QStringLiteral("-v"), QStringLiteral("ON_ERROR_STOP=1"),
                              QStringLiteral("-d"), address, QStringLiteral("-c"), sql});
    if (r.exitCode != 0)
        return QStringLiteral("<psql failed: %1>").arg(r.err.trimmed());
    return r.out.trimmed();
}

// An empty database of its own on the test server, made as the set-up of a server makes it
// (createdb --owner, the owner login in the address), dropped again with the object, its group
// roles and their logins too.
class EmptyServerDatabase {
public:
    // locale: the database's LC_COLLATE and LC_CTYPE; C as the README tells an administrator.
    explicit EmptyServerDatabase(const QString &locale = QStringLiteral("C"))
    {
        const auto server = sqldialect::parseServerAddress(qEnvironmentVariable("VELMORA_TEST_PG"));
        name_ = QStringLiteral("velmora_empty_") + QUuid::createUuid().toString(QUuid::Id128);
        sqldialect::ServerAddress a = *server;
        maintenance_ = a.uri();
        runProgram(QStringLiteral("createdb"), {QStringLiteral("-w"), QStringLiteral("-h"), a.host, QStringLiteral("-p"),
                                                QString::number(a.port), QStringLiteral("-U"), a.user,
                                                QStringLiteral("--owner"), TestDb::ownerName(), QStringLiteral("--template=template0"),
                                                QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=") + locale, name_});
        a.database = name_;
        a.user = TestDb::ownerName();
        address_ = a.uri();
    }
    ~EmptyServerDatabase()
    {
        psql(maintenance_, QStringLiteral("DROP DATABASE IF EXISTS \"%1\" WITH (FORCE)").arg(name_));
        TestDb::dropRolesOf(name_);
    }
    QString address() const { return address_; }
    QString name() const { return name_; }
    QString maintenance() const { return maintenance_; }

private:
    QString name_, address_, maintenance_;
};

}  // namespace

// Server addresses where a path may stand: parsed, found by LocateDatabase, refused with a reason.
// Needs no server (only a closed loopback port), so it runs on both engines.
class TstAddresses : public QObject {
    Q_OBJECT

private slots:
    void cleanup()
    {
        CloseDatabase();
    }

    void parse_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("parses");
        QTest::addColumn<QString>("display");  // or a part of the reason
        QTest::addColumn<bool>("hasPassword");
        QTest::newRow("full") << "postgresql://velmora@db.example:5433/channel" << true
                              << "velmora@db.example:5433/channel" << false;
        QTest::newRow("default port") << "postgresql://velmora@127.0.0.1/channel" << true
                                      << "velmora@127.0.0.1:5432/channel" << false;
        QTest::newRow("short scheme, no user") << "postgres://127.0.0.1:54329/渠道" << true
                                               << "127.0.0.1:54329/渠道" << false;
        QTest::newRow("sslmode prefer") << "postgresql://u@h:1/d?sslmode=prefer" << true << "u@h:1/d" << false;
        // An encrypted connection is asked for: refused, saying so, where libpq has no SSL.
        const bool ssl = platform::serverClientHasSsl();
        QTest::newRow("sslmode require") << "postgresql://u@h:1/d?sslmode=require" << ssl
                                         << (ssl ? QStringLiteral("u@h:1/d") : QStringLiteral("不支持加密连接")) << false;
        QTest::newRow("password") << "postgresql://u:secret@h:1/d" << true << "u@h:1/d" << true;
        QTest::newRow("password option") << "postgresql://u@h:1/d?password=secret" << true << "u@h:1/d" << true;
        QTest::newRow("percent-encoded colon and password") << "postgresql://u%3Asecret@h:1/d" << true << "u@h:1/d" << true;
        QTest::newRow("percent-encoded password option") << "postgresql://u@h:1/d?pass%77ord=secret" << true << "u@h:1/d" << true;
        QTest::newRow("no database") << "postgresql://u@h:1/" << false << QStringLiteral("数据库名") << false;
        QTest::newRow("no host") << "postgresql:///d" << false << QStringLiteral("服务器名") << false;
        QTest::newRow("other option") << "postgresql://u@h:1/d?passfile=/x" << false << QStringLiteral("passfile") << false;
        QTest::newRow("bad sslmode") << "postgresql://u@h:1/d?sslmode=x%20host=evil" << false << QStringLiteral("sslmode") << false;
        QTest::newRow("path") << "/srv/Data.mdb" << false << QStringLiteral("postgresql://") << false;
    }
    void parse()
    {
        QFETCH(QString, address);
        QFETCH(bool, parses);
        QFETCH(QString, display);
        QFETCH(bool, hasPassword);
        QString why;
        const auto a = sqldialect::parseServerAddress(address, &why);
        QCOMPARE(a.has_value(), parses);
        if (!a) {
            QVERIFY2(why.contains(display), qPrintable(why));
            return;
        }
        QCOMPARE(a->display(), display);
        QCOMPARE(a->hasPassword, hasPassword);
        QVERIFY(!a->uri().contains(QLatin1String("secret")));
        QVERIFY(!sqldialect::describeLocation(address).contains(QLatin1String("secret")));
        QVERIFY(!sqldialect::withoutPassword(address).contains(QLatin1String("secret")));
    }

    void openingRefusesWithAReason_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("reasonPart");
        QTest::newRow("password in the address") << "postgresql://u:secret@127.0.0.1:1/d" << QStringLiteral("密码文件");
        QTest::newRow("percent-encoded password") << "postgresql://u%3Asecret@127.0.0.1:1/d" << QStringLiteral("密码文件");
        QTest::newRow("nothing listens") << "postgresql://u@127.0.0.1:1/d" << QStringLiteral("连接不上服务器");
        QTest::newRow("not an address") << "postgresql://u@127.0.0.1:1/" << QStringLiteral("数据库名");
    }
    void openingRefusesWithAReason()
    {
        QFETCH(QString, address);
        QFETCH(QString, reasonPart);
        clsCurrentDb c(address, QStringLiteral("refused-address"));
        QVERIFY(!c.isOpen());
        const QString why = errorOf([&] { c.OpenRecordset(QStringLiteral("select * from 成员")); });
        QVERIFY2(why.startsWith(QStringLiteral("无法打开数据库服务器 ")), qPrintable(why));
        QVERIFY2(why.contains(reasonPart), qPrintable(why));
        QVERIFY2(!why.contains(QLatin1String("secret")), qPrintable(why));
    }
};

// What only a server has: init in an empty database, the dump as backup, the password file.
class TstServer : public QObject {
    Q_OBJECT

private slots:
    // Per test: a skip in initTestCase would end the test classes that run after this one too.
    void init()
    {
        if (!TestDb::onPostgres())
            QSKIP("needs the PostgreSQL server of VELMORA_TEST_PG");
    }

    void cleanup()
    {
        CloseDatabase();
    }

    void initCreatesTheSchemaAndAdmin()
    {
        EmptyServerDatabase empty;
        ProcessRun r = runAdmin({QStringLiteral("init"), QStringLiteral("--demo"), QStringLiteral("--server"), empty.address()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        static const QRegularExpression printed(QStringLiteral("^admin password: (\\S+)$"), QRegularExpression::MultilineOption);
        const QString password = printed.match(r.out).captured(1);
        QVERIFY2(!password.isEmpty(), qPrintable(r.out));
        // The server keeps the password: tblUser holds the name and the level only, and admin is a
        // server login of its own, of level 1.
        QCOMPARE(psql(empty.address(), QStringLiteral("SELECT \"UserName\" || '|' || \"UserLevel\" || '|' || "
                                                      "coalesce(\"Password\", '-') FROM \"tblUser\"")),
                 QStringLiteral("admin|1|-"));
        auto admin = *sqldialect::parseServerAddress(empty.address());
        QCOMPARE(sqldialect::checkServerLogin(admin, QStringLiteral("admin"), password).answer, sqldialect::LoginAnswer::Accepted);
        QCOMPARE(sqldialect::checkServerLogin(admin, QStringLiteral("admin"), password + QLatin1Char('x')).answer,
                 sqldialect::LoginAnswer::WrongPassword);
        QCOMPARE(psql(empty.address(), QStringLiteral("SELECT pg_has_role('admin', '%1_level1', 'MEMBER')").arg(empty.name())),
                 QStringLiteral("t"));
        QCOMPARE(psql(empty.address(), QStringLiteral("SELECT count(*) > 20, count(DISTINCT year(\"进货日期\")) FROM \"物流\"")),
                 QStringLiteral("t|3"));
        // Every row of the log has its member's structure; the views answer as the forms ask.
        QCOMPARE(psql(empty.address(), QStringLiteral("SELECT count(*) FROM \"v物流Log\" WHERE \"结构名称\" IS NULL")),
                 QStringLiteral("0"));

        // A database that is not empty is left alone.
        r = runAdmin({QStringLiteral("init"), QStringLiteral("--server"), empty.address()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("is not empty")), qPrintable(r.err));

        // The user commands take the address where they take a path.
        r = runAdmin({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("李经理"), QStringLiteral("--level"),
                   QStringLiteral("2"), empty.address()},
                  "Geheim-123\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        r = runAdmin({QStringLiteral("user"), QStringLiteral("list"), empty.address()});
        QVERIFY2(velmora::testing::tableLines(r.out).contains(QStringList{"李经理", "2", "may log in"}), qPrintable(r.out));
        QCOMPARE(sqldialect::checkServerLogin(admin, QStringLiteral("李经理"), QStringLiteral("Geheim-123")).answer,
                 sqldialect::LoginAnswer::Accepted);
        // A server keeps no passwords in tblUser: there is nothing to rehash.
        r = runAdmin({QStringLiteral("user"), QStringLiteral("rehash"), empty.address()});
        QVERIFY2(r.exitCode == 1 && r.err.contains(QStringLiteral("upgrade")), qPrintable(r.out + r.err));
    }

    void initRefuses_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("password in the address") << "password";
        QTest::newRow("database missing") << "missing";
    }
    void initRefuses()
    {
        QFETCH(QString, kind);
        EmptyServerDatabase empty;
        auto a = *sqldialect::parseServerAddress(empty.address());
        QString address;
        if (kind == QLatin1String("password"))
            address = QStringLiteral("postgresql://%1:secret@%2:%3/%4").arg(a.user, a.host).arg(a.port).arg(a.database);
        else
            address = QStringLiteral("postgresql://%1@%2:%3/%4_none").arg(a.user, a.host).arg(a.port).arg(a.database);
        const ProcessRun r = runAdmin({QStringLiteral("init"), QStringLiteral("--server"), address});
        QCOMPARE(r.exitCode, 1);
        QVERIFY(!r.err.contains(QLatin1String("secret")));
        QVERIFY2(r.err.contains(kind == QLatin1String("password") ? QStringLiteral("password file") : QStringLiteral("has no database")),
                 qPrintable(r.err));
        QCOMPARE(psql(empty.address(), QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")),
                 QStringLiteral("0"));
    }

    // A server database in a locale other than C would compare and sort names otherwise than a
    // database file: init refuses it and says how to make one that fits; check notes it in a
    // database made so all the same.
    void databaseInAnotherLocale()
    {
        EmptyServerDatabase other(QStringLiteral("C.UTF-8"));
        ProcessRun r = runAdmin({QStringLiteral("init"), QStringLiteral("--server"), other.address()});
        QCOMPARE(r.exitCode, 1);
        QVERIFY2(r.err.contains(QStringLiteral("LC_CTYPE C.UTF-8")) && r.err.contains(QStringLiteral("--locale=C")),
                 qPrintable(r.err));
        QCOMPARE(psql(other.address(), QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE table_schema = 'public'")),
                 QStringLiteral("0"));

        {
            const auto a = *sqldialect::parseServerAddress(other.address());
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("other-locale"));
            db.setHostName(a.host);
            db.setPort(a.port);
            db.setDatabaseName(a.database);
            db.setUserName(a.user);
            QVERIFY2(db.open(), qPrintable(db.lastError().text()));
            schema::create(db);
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other-locale"));
        r = runAdmin({QStringLiteral("check"), other.address()});
        QVERIFY2(r.out.contains(QStringLiteral("in the locale LC_CTYPE C.UTF-8, LC_COLLATE C.UTF-8")), qPrintable(r.out + r.err));
    }

    // The backup menu command on a server: pg_dump into the application folder under the name
    // rule with the database's name, reported, the connection open again; the dump restores.
    void backupDumpsTheDatabase()
    {
        TestDb db;
        for (int i = 0; i < 25; ++i)
            db.insert(schema::tbl::Purchase, {{schema::col::Quantity, i},
                                              {schema::col::PurchaseDate, QStringLiteral("2009-05-01 10:00:00")}});
        QVERIFY(gDb().isOpen());
        const QString dbName = sqldialect::parseServerAddress(db.location())->database;
        const BackupResult done = RunBackup(LocateDatabase());
        QVERIFY2(done.done, qPrintable(done.reason));
        QVERIFY(gDb().isOpen());
        QCOMPARE(QueryScalar(QStringLiteral("SELECT count(*) FROM 物流")).toLongLong(), 25LL);
        const QStringList dumps = QDir(db.folder()).entryList({dbName + QStringLiteral("*数据库备份.mdb")}, QDir::Files);
        QCOMPARE(dumps.size(), 1);
        QCOMPARE(dumps.first().size(), dbName.size() + 14 + QStringLiteral("数据库备份.mdb").size());

        EmptyServerDatabase restored;
        const ProcessRun r = runProgram(QStringLiteral("pg_restore"), {QStringLiteral("--no-owner"), QStringLiteral("-d"),
                                                                restored.address(), db.folder() + dumps.first()});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(psql(restored.address(), QStringLiteral("SELECT count(*), sum(\"采购数量\") FROM \"物流\"")), QStringLiteral("25|300"));

        // A server that cannot be reached is reported; the connection is tried again all the same,
        // and the outcome says that it could not be opened again.
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("postgresql://u@127.0.0.1:1/none"));
        CloseDatabase();
        const BackupResult failed = RunBackup(LocateDatabase());
        QVERIFY(!failed.done);
        QVERIFY2(failed.reason.contains(QStringLiteral("pg_dump")), qPrintable(failed.reason));
        QVERIFY(!failed.reopened);
        QVERIFY(!failed.reopenFailure.isEmpty());
        QCOMPARE(QDir(db.folder()).entryList({QStringLiteral("*.part")}, QDir::Files | QDir::Hidden), QStringList());
    }

    // The password comes from libpq's password file and nowhere else.
    void missingPasswordIsExplained()
    {
        TestDb db;
        QTemporaryDir dir;
        const QString emptyFile = dir.filePath(QStringLiteral("pgpass"));
        QFile f(emptyFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QFile::setPermissions(emptyFile, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray saved = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", emptyFile.toLocal8Bit());
        // The tools' way: no user has logged in.
        sqldialect::clearServerLogin();
        clsCurrentDb c(db.location(), QStringLiteral("no-password"));
        sqldialect::setServerLogin(db.loginUser(), db.loginPassword());
        qputenv("PGPASSFILE", saved);
        QVERIFY(!c.isOpen());
        const QString why = errorOf([&] { c.OpenRecordset(QStringLiteral("select * from 成员")); });
        QVERIFY2(why.contains(QStringLiteral("密码文件")), qPrintable(why));
    }
};

VELMORA_TEST_CLASS(TstAddresses)
VELMORA_TEST_CLASS(TstServer)
#include "tst_server.moc"
