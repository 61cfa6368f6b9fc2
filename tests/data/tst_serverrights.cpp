// On a server the server keeps the rights: tried through libpq as the user logins themselves,
// not through the program (which refuses what it may not do before the server is asked); and the
// user commands of velmora-admin on a server, the upgrade of a server database of today included.

#include "ChangeHistory.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Passwords.h"
#include "Recordset.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "ServerRights.h"
#include "SqlDialect.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUuid>

using namespace velmora;
using velmora::testing::errorOf;
using velmora::testing::ProcessRun;
using velmora::testing::runAdmin;
using velmora::testing::runProgram;
using velmora::testing::TestDb;
using velmora::testing::writeBytes;

namespace {

void skipUnlessServer()
{
    if (!TestDb::onPostgres())
        QSKIP("needs the PostgreSQL server of VELMORA_TEST_PG");
}

// Runs sql on db; the server's error code, empty when it ran.
QString refusalOf(QSqlDatabase db, const QString &sql)
{
    QSqlQuery q(db);
    if (q.exec(sql))
        return QString();
    const QString code = q.lastError().nativeErrorCode();
    return code.isEmpty() ? QStringLiteral("?") : code;
}

// A connection as a login of the fixture's database, removed again with the object.
class Login {
public:
    Login(const TestDb &db, const QString &user, const QString &password)
        : name_(QStringLiteral("login-") + QUuid::createUuid().toString(QUuid::Id128)),
          db_(db.connectAs(name_, user, password))
    {
    }
    ~Login()
    {
        db_.close();
        db_ = QSqlDatabase();
        QSqlDatabase::removeDatabase(name_);
    }
    QSqlDatabase db() const { return db_; }
    QString refusalOf(const QString &sql) const { return ::refusalOf(db_, sql); }

private:
    QString name_;
    QSqlDatabase db_;
};

void addChannel(TestDb &db)
{
    db.exec(QStringLiteral("INSERT INTO 渠道结构 (渠道结构, 每台利润, 年销售底线) VALUES ('金牌', 10, 100)"));
    db.exec(QStringLiteral("INSERT INTO 成员 (成员名称, 结构名称, 地区) VALUES ('张三', '金牌', '华东'), ('李四', '金牌', '华北')"));
    db.exec(QStringLiteral("INSERT INTO 成员评价 (成员名称, 日期, 评价信息) VALUES ('张三', '2010-01-02 00:00:00', 'x')"));
    db.exec(QStringLiteral("INSERT INTO 地区 (地区) VALUES ('华东')"));
    db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (5, '张三', '2010-03-01 00:00:00'),"
                           " (7, '李四', '2010-04-01 00:00:00'), (9, '张三', '2011-01-01 00:00:00')"));
}

}  // namespace

class TstServerRights : public QObject {
    Q_OBJECT
private slots:
    void init() { skipUnlessServer(); }
    void cleanup() { CloseDatabase(); }

    // What the logins of each level may not do, tried directly on the server. Each row is
    // refused (SQLSTATE 42501, insufficient privilege) for the levels it names.
    void loginsAreRefused_data()
    {
        QTest::addColumn<QString>("sql");
        QTest::addColumn<bool>("refusedToLevel1");
        QTest::addColumn<bool>("refusedToLevel2");
        const auto row = [](const char *name, const QString &sql, bool one, bool two) {
            QTest::newRow(name) << sql << one << two;
        };
        for (const char *t : {"渠道结构", "成员", "物流", "成员评价", "地区"})
            row(qPrintable(QStringLiteral("delete from %1").arg(QString::fromUtf8(t))),
                QStringLiteral("DELETE FROM \"%1\"").arg(QString::fromUtf8(t)), false, true);
        row("raise its own level", QStringLiteral("UPDATE \"tblUser\" SET \"UserLevel\" = 1 WHERE \"UserName\" = current_user"), true, true);
        row("add a user row", QStringLiteral("INSERT INTO \"tblUser\" VALUES ('x', NULL, 1)"), true, true);
        row("remove the user rows", QStringLiteral("DELETE FROM \"tblUser\""), true, true);
        row("the server's password hashes", QStringLiteral("SELECT rolpassword FROM pg_authid"), true, true);
        row("the server's shadow table", QStringLiteral("SELECT passwd FROM pg_shadow"), true, true);
        row("alter a table", QStringLiteral("ALTER TABLE \"物流\" ADD COLUMN x integer"), true, true);
        row("disable the triggers", QStringLiteral("ALTER TABLE \"物流\" DISABLE TRIGGER ALL"), true, true);
        row("drop a table", QStringLiteral("DROP TABLE \"成员\""), true, true);
        row("drop a view", QStringLiteral("DROP VIEW \"v物流Log\""), true, true);
        row("create a table", QStringLiteral("CREATE TABLE x (a integer)"), true, true);
        row("replace a trigger function",
            QStringLiteral("CREATE OR REPLACE FUNCTION \"物流_成员年度\"() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN RETURN NULL; END $$"),
            true, true);
        row("write the statistics' table", QStringLiteral("INSERT INTO \"成员年度采购\" VALUES ('x', 2010, 1, 1, 1)"), true, true);
        row("change the statistics' table", QStringLiteral("UPDATE \"成员年度采购\" SET \"采购数量\" = 0"), true, true);
        row("empty the statistics' table", QStringLiteral("DELETE FROM \"成员年度采购\""), true, true);
        row("truncate the purchases", QStringLiteral("TRUNCATE \"物流\""), true, true);
        row("list the users", QStringLiteral("SELECT * FROM velmora_users()"), false, true);
        row("add a change to the history",
            QStringLiteral("INSERT INTO \"变更记录\" (\"时间\", \"用户\", \"表名\", \"操作\") VALUES (now(), 'x', '物流', '删除')"), true, true);
        row("rewrite the history", QStringLiteral("UPDATE \"变更记录\" SET \"用户\" = 'x'"), true, true);
        row("delete the history", QStringLiteral("DELETE FROM \"变更记录\""), true, true);
        row("truncate the history", QStringLiteral("TRUNCATE \"变更记录\""), true, true);
        row("replace a trigger of the history",
            QStringLiteral("CREATE OR REPLACE FUNCTION \"物流_变更记录\"() RETURNS trigger LANGUAGE plpgsql AS"
                           " $$ BEGIN RETURN NULL; END $$"),
            true, true);
        row("take rights of its own", QStringLiteral("ALTER ROLE CURRENT_USER CREATEROLE"), true, true);
    }
    void loginsAreRefused()
    {
        QFETCH(QString, sql);
        QFETCH(bool, refusedToLevel1);
        QFETCH(bool, refusedToLevel2);
        TestDb db;
        addChannel(db);
        const QString two = db.addUser(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        // Each in a transaction rolled back: a row allowed to one level does not change what the
        // other level meets.
        const std::pair<QString, QString> logins[] = {{db.loginUser(), db.loginPassword()}, {two, QStringLiteral("pw-two")}};
        const bool refused[] = {refusedToLevel1, refusedToLevel2};
        for (int level = 0; level < 2; ++level) {
            Login login(db, logins[level].first, logins[level].second);
            QVERIFY(login.db().transaction());
            const QString code = login.refusalOf(sql);
            login.db().rollback();
            QCOMPARE(code, refused[level] ? QStringLiteral("42501") : QString());
        }
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT count(*) FROM 物流")), QStringLiteral("3"));
    }

    // The change history on a server: a login of level 2 reads only its own changes (the table's
    // row security) and undoes only its own edits; the server refuses an undo of another user's
    // change and of an add (a delete) whatever the program lets through. Level 1 reads every change.
    void historyOfLevelTwoIsItsOwn()
    {
        TestDb db;
        addChannel(db);
        const qint64 othersChange = db.scalar(QStringLiteral("SELECT max(ID) FROM 变更记录")).toLongLong();
        const QString two = db.addUser(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        Login level2(db, two, QStringLiteral("pw-two"));
        QSqlDatabase c = level2.db();
        QCOMPARE(level2.refusalOf(QStringLiteral("UPDATE \"物流\" SET \"采购数量\" = 6 WHERE \"ID\" = 1")), QString());
        const qint64 ownEdit = db.scalar(QStringLiteral("SELECT max(ID) FROM 变更记录")).toLongLong();
        const auto seen = [](QSqlDatabase on) {
            QSqlQuery q(on);
            return q.exec(QStringLiteral("SELECT count(*) FROM \"变更记录\"")) && q.next() ? q.value(0).toInt() : -1;
        };
        QCOMPARE(seen(c), 1);
        {
            Login level1(db, db.loginUser(), db.loginPassword());
            QCOMPARE(seen(level1.db()), int(ownEdit));
        }
        const history::Undoer asTwo{two, false};
        const history::UndoOutcome hidden = history::undo(c, othersChange, asTwo);
        QVERIFY2(!hidden.done && hidden.message.contains(QStringLiteral("没有第")), qPrintable(hidden.message));
        // The mark of an undo of another user's change, set by hand, is refused by the triggers.
        QVERIFY(c.transaction());
        QCOMPARE(level2.refusalOf(QStringLiteral("SELECT set_config('velmora.undo', '%1', true)").arg(othersChange)), QString());
        QCOMPARE(level2.refusalOf(QStringLiteral("UPDATE \"物流\" SET \"采购数量\" = 5 WHERE \"ID\" = 1")), QStringLiteral("42501"));
        c.rollback();
        const history::UndoOutcome own = history::undo(c, ownEdit, asTwo);
        QVERIFY2(own.done, qPrintable(own.message));
        QCOMPARE(db.scalar(QStringLiteral("SELECT 采购数量 FROM 物流 WHERE ID = 1")).toInt(), 5);
        QCOMPARE(level2.refusalOf(QStringLiteral("INSERT INTO \"物流\" (\"采购数量\") VALUES (1)")), QString());
        const qint64 ownAdd = db.scalar(QStringLiteral("SELECT max(ID) FROM 变更记录 WHERE 操作 = '新增'")).toLongLong();
        QVERIFY(!errorOf([&] { history::undo(c, ownAdd, {two, true}); }).isEmpty());
        QCOMPARE(db.scalar(QStringLiteral("SELECT count(*) FROM 物流")).toInt(), 4);
        QCOMPARE(schema::compareMemberYearTotals(db.raw()).count, 0);
    }

    // A login's own level cannot be raised through the user functions, and the owner, who is
    // no user, cannot be reached through them.
    void userFunctionsTouchOnlyTheDatabasesUsers()
    {
        TestDb db;
        const QString two = db.addUser(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        {
            Login level2(db, two, QStringLiteral("pw-two"));
            QCOMPARE(level2.refusalOf(QStringLiteral("SELECT velmora_user_set_level(current_user, 1)")), QStringLiteral("42501"));
        }
        Login level1(db, db.loginUser(), db.loginPassword());
        const QString secret = sqldialect::serverPasswordSecret(level1.db(), QStringLiteral("x"), QStringLiteral("x"));
        for (const QString &target : {TestDb::ownerName(), QStringLiteral("postgres")})
            QCOMPARE(level1.refusalOf(QStringLiteral("SELECT velmora_user_password('%1', '%2')").arg(target, secret)),
                     QStringLiteral("VU004"));
        // The password must come as the server's secret, never as typed.
        QCOMPARE(level1.refusalOf(QStringLiteral("SELECT velmora_user_password('%1', 'plain-text')").arg(two)),
                 QStringLiteral("VU007"));
        // The last user of level 1 keeps the level.
        QCOMPARE(level1.refusalOf(QStringLiteral("SELECT velmora_user_set_level(current_user, 2)")), QStringLiteral("VU005"));
    }

    // No password and no hash is readable by a user login; PUBLIC has no right on the
    // database's objects; the trigger functions run as the owner with a fixed search_path.
    void theServerKeepsTheSecretsAndTheRights()
    {
        TestDb db;
        db.addUser(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        Login level1(db, db.loginUser(), db.loginPassword());
        QSqlQuery q(level1.db());
        QVERIFY(q.exec(QStringLiteral("SELECT count(*) FILTER (WHERE \"Password\" IS NOT NULL), count(*) FROM \"tblUser\"")));
        QVERIFY(q.next());
        QCOMPARE(q.value(0).toInt(), 0);
        QCOMPARE(q.value(1).toInt(), 1);
        QVERIFY(q.exec(QStringLiteral("SELECT DISTINCT rolpassword FROM pg_roles")));
        while (q.next())
            QVERIFY2(q.value(0).isNull() || q.value(0).toString() == QLatin1String("********"), qPrintable(q.value(0).toString()));

        const QString publicRights = db.independentQuery(QStringLiteral(
            "SELECT string_agg(what, ', ') FROM ("
            " SELECT c.relname::text AS what FROM pg_class c, aclexplode(coalesce(c.relacl, acldefault('r', c.relowner))) a"
            "  WHERE c.relnamespace = 'public'::regnamespace AND c.relkind IN ('r', 'v', 'S') AND a.grantee = 0"
            " UNION ALL SELECT p.oid::regprocedure::text FROM pg_proc p, aclexplode(coalesce(p.proacl, acldefault('f', p.proowner))) a"
            "  WHERE p.pronamespace = 'public'::regnamespace AND a.grantee = 0 AND NOT EXISTS (SELECT 1 FROM pg_depend d"
            "  WHERE d.objid = p.oid AND d.deptype = 'e')"
            " UNION ALL SELECT t.typname::text FROM pg_type t, aclexplode(coalesce(t.typacl, acldefault('T', t.typowner))) a"
            "  WHERE t.typnamespace = 'public'::regnamespace AND t.typtype = 'd' AND a.grantee = 0"
            " UNION ALL SELECT 'schema public' FROM pg_namespace n, aclexplode(coalesce(n.nspacl, acldefault('n', n.nspowner))) a"
            "  WHERE n.nspname = 'public' AND a.grantee = 0"
            " UNION ALL SELECT 'the database' FROM pg_database d, aclexplode(coalesce(d.datacl, acldefault('d', d.datdba))) a"
            "  WHERE d.datname = current_database() AND a.grantee = 0) AS r"));
        QCOMPARE(publicRights, QString());
        // Every trigger function (the statistics', the change history's) runs so.
        QCOMPARE(db.independentQuery(QStringLiteral(
                     "SELECT string_agg(proname, ', ' ORDER BY proname) FROM pg_proc"
                     " WHERE pronamespace = 'public'::regnamespace AND prorettype = 'trigger'::regtype"
                     " AND NOT (prosecdef AND 'search_path=pg_catalog, public, pg_temp' = ANY (proconfig))")),
                 QString());
        QCOMPARE(db.independentQuery(QStringLiteral(
                     "SELECT count(*) FROM pg_proc WHERE pronamespace = 'public'::regnamespace AND prorettype = 'trigger'::regtype"
                     " AND proname IN ('渠道结构_每台利润_金额', '物流_成员年度', '物流_成员年度_清空', '物流_变更记录', '地区_变更记录')")),
                 QStringLiteral("5"));
        // A search_path of the user's own changes nothing the triggers do.
        QVERIFY(q.exec(QStringLiteral("SET search_path = pg_temp, public")));
        QVERIFY(q.exec(QStringLiteral("INSERT INTO \"物流\" (\"采购数量\", \"成员名称\", \"进货日期\") VALUES (3, 'x', '2012-01-01')")));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT 采购数量 FROM 成员年度采购 WHERE 成员名称 = 'x'")), QStringLiteral("3"));
    }

    // The statistics stay exact whoever writes through the program: a level-2 login adds and
    // changes purchases, a level-1 login deletes them.
    void statisticsStayExactAfterTheLoginsWrites()
    {
        TestDb db;
        addChannel(db);
        const QString two = db.addUser(QStringLiteral("two"), QStringLiteral("pw-two"), 2);
        sqldialect::setServerLogin(two, QStringLiteral("pw-two"));
        {
            auto c = db.connect();
            auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
            rs->AddNew();
            rs->SetValue(schema::col::Quantity, 11);
            rs->SetValue(schema::col::MemberName, QStringLiteral("李四"));
            rs->SetValue(schema::col::PurchaseDate, QStringLiteral("2011-06-01"));
            rs->UpdateBatch();
            rs->MoveFirst();
            rs->SetValue(schema::col::Quantity, 50);
            rs->SetValue(schema::col::PurchaseDate, QStringLiteral("2009-02-02"));
            rs->UpdateBatch();
            QCOMPARE(errorOf([&] { rs->Delete(); }), QStringLiteral("你没有权限删除"));
            QCOMPARE(errorOf([&] { c->ExeSql(QStringLiteral("UPDATE 成员年度采购 SET 采购数量 = 0")); }),
                     QStringLiteral("数据库服务器拒绝了这项操作:你的登录名没有这个权限。"));
        }
        sqldialect::setServerLogin(db.loginUser(), db.loginPassword());
        {
            auto c = db.connect();
            auto rs = c->OpenRecordset(QStringLiteral("select * from 物流 where 成员名称 = ?"), {QStringLiteral("李四")});
            QCOMPARE(rs->RecordCount(), 2);
            rs->MoveFirst();
            rs->Delete();
        }
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT count(*), sum(采购数量) FROM 物流")), QStringLiteral("3|70"));
        QSqlDatabase owner = db.raw();
        const schema::MemberYearComparison compared = schema::compareMemberYearTotals(owner);
        QCOMPARE(compared.count, 0);
        QCOMPARE(compared.rows, 3);
    }

    // A database owner that may not create roles cannot make a server database with users: it is
    // told what to do, and nothing is left behind.
    void anOwnerWithoutCreateroleIsTold()
    {
        TestDb db;
        const QString role = db.userName(QStringLiteral("nocreaterole"));
        const QString database = QStringLiteral("velmora_nocr_") + QUuid::createUuid().toString(QUuid::Id128);
        db.execAsServerAdmin(QStringLiteral("CREATE ROLE \"%1\" LOGIN PASSWORD 'pw-nocr'").arg(role));
        db.execAsServerAdmin(QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(database, role));
        QString why;
        {
            const auto a = sqldialect::parseServerAddress(db.location());
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("nocreaterole"));
            c.setHostName(a->host);
            c.setPort(a->port);
            c.setDatabaseName(database);
            c.setUserName(role);
            c.setPassword(QStringLiteral("pw-nocr"));
            QVERIFY(c.open());
            why = errorOf([&] { schema::create(c); });
            QSqlQuery q(c);
            QVERIFY(q.exec(QStringLiteral("SELECT count(*) FROM pg_class WHERE relnamespace = 'public'::regnamespace")));
            QVERIFY(q.next());
            QCOMPARE(q.value(0).toInt(), 0);
            q.finish();
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("nocreaterole"));
        db.execAsServerAdmin(QStringLiteral("DROP DATABASE \"%1\"").arg(database));
        db.execAsServerAdmin(QStringLiteral("DROP ROLE \"%1\"").arg(role));
        QVERIFY2(why.contains(QStringLiteral("CREATEROLE")), qPrintable(why));
    }
};

// velmora-admin's user commands on a server database: each user a server login of its own.
class TstServerUsers : public QObject {
    Q_OBJECT
private slots:
    void init() { skipUnlessServer(); }
    void cleanup() { CloseDatabase(); }

    void userCommandsMakeAndChangeServerLogins()
    {
        TestDb db;
        const auto address = *sqldialect::parseServerAddress(db.location());
        const QString wang = db.userName(QStringLiteral("Wang"));
        const auto admin = [&](const QStringList &args, const QByteArray &input = {}) {
            QStringList a = args;
            a << db.path();
            return runAdmin(a, input);
        };
        ProcessRun r = admin({QStringLiteral("user"), QStringLiteral("add"), wang, QStringLiteral("--level"), QStringLiteral("2")},
                             "first-Pw1\n");
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        QCOMPARE(sqldialect::checkServerLogin(address, wang, QStringLiteral("first-Pw1")).answer, sqldialect::LoginAnswer::Accepted);
        // The program finds its level in the groups.
        sqldialect::setServerLogin(wang, QStringLiteral("first-Pw1"));
        {
            auto c = db.connect();
            QCOMPARE(serverrights::loginKind(c->connection()), serverrights::LoginKind::Level2);
        }

        struct Refusal {
            QStringList args;
            QString says;
        };
        const Refusal refusals[] = {
            {{QStringLiteral("user"), QStringLiteral("add"), wang.toUpper(), QStringLiteral("--level"), QStringLiteral("1")},
             QStringLiteral("exists already")},
            {{QStringLiteral("user"), QStringLiteral("add"), TestDb::ownerName(), QStringLiteral("--level"), QStringLiteral("1")},
             QStringLiteral("exists already")},
            {{QStringLiteral("user"), QStringLiteral("add"), db.userName(QStringLiteral("three")), QStringLiteral("--level"),
              QStringLiteral("3")},
             QStringLiteral("1 or 2")},
            {{QStringLiteral("user"), QStringLiteral("passwd"), TestDb::ownerName()}, QStringLiteral("no user named")},
            {{QStringLiteral("user"), QStringLiteral("level"), db.loginUser(), QStringLiteral("--level"), QStringLiteral("2")},
             QStringLiteral("last user of level 1")},
        };
        for (const Refusal &refusal : refusals) {
            r = admin(refusal.args, "unused-Pw9\n");
            QCOMPARE(r.exitCode, 1);
            QVERIFY2(r.err.contains(refusal.says), qPrintable(refusal.args.join(' ') + QLatin1String(": ") + r.err));
        }

        // passwd finds the login also in another case; the old password stops working.
        r = admin({QStringLiteral("user"), QStringLiteral("passwd"), wang.toLower()}, "second-Pw2\n");
        QVERIFY2(r.exitCode == 0 && r.out.contains(wang), qPrintable(r.out + r.err));
        QCOMPARE(sqldialect::checkServerLogin(address, wang, QStringLiteral("first-Pw1")).answer,
                 sqldialect::LoginAnswer::WrongPassword);
        QCOMPARE(sqldialect::checkServerLogin(address, wang, QStringLiteral("second-Pw2")).answer, sqldialect::LoginAnswer::Accepted);

        r = admin({QStringLiteral("user"), QStringLiteral("level"), wang, QStringLiteral("--level"), QStringLiteral("1")});
        QVERIFY2(r.exitCode == 0, qPrintable(r.err));
        sqldialect::setServerLogin(wang, QStringLiteral("second-Pw2"));
        {
            auto c = db.connect();
            QCOMPARE(serverrights::loginKind(c->connection()), serverrights::LoginKind::Level1);
        }
        // A locked login shows as such; the fixture's own login, which has no row, is listed too.
        db.exec(QStringLiteral("ALTER ROLE \"%1\" NOLOGIN").arg(wang));
        r = admin({QStringLiteral("user"), QStringLiteral("list")});
        const QList<QStringList> users = velmora::testing::tableLines(r.out);
        QVERIFY2(users.contains(QStringList{wang, "1", "locked (may not log in)"}), qPrintable(r.out));
        QVERIFY2(users.contains(QStringList{db.loginUser(), "1", "may log in"}), qPrintable(r.out));
        QCOMPARE(db.independentQuery(QStringLiteral("SELECT UserName || '|' || UserLevel || '|' || coalesce(Password, '-') FROM tblUser")),
                 wang + QStringLiteral("|1|-"));
        QCOMPARE(sqldialect::checkServerLogin(address, wang, QStringLiteral("second-Pw2")).answer, sqldialect::LoginAnswer::NoLogin);
        sqldialect::setServerLogin(db.loginUser(), db.loginPassword());
    }

    // velmora-admin check works with the rights of a level-1 login (its password in that user's
    // own password file): it reads what it compares.
    void checkRunsAsALevelOneLogin()
    {
        TestDb db;
        db.exec(QStringLiteral("INSERT INTO 物流 (采购数量, 成员名称, 进货日期) VALUES (3, '甲', '2010-01-01 00:00:00')"));
        auto address = *sqldialect::parseServerAddress(db.location());
        address.user = db.loginUser();
        QTemporaryDir home;
        const QString passfile = home.filePath(QStringLiteral("pgpass"));
        writeBytes(passfile, QStringLiteral("%1:%2:*:%3:%4\n").arg(address.host).arg(address.port).arg(db.loginUser(), db.loginPassword()).toUtf8());
        QFile::setPermissions(passfile, QFile::ReadOwner | QFile::WriteOwner);
        const QByteArray saved = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", passfile.toLocal8Bit());
        const ProcessRun r = runAdmin({QStringLiteral("check"), address.uri()});
        qputenv("PGPASSFILE", saved);
        // 3: nothing wrong, but amcheck's part could not run (the test databases have no amcheck).
        QVERIFY2(r.exitCode == 3, qPrintable(r.out + r.err));
        QVERIFY2(r.out.contains(QStringLiteral("agree with the purchases")), qPrintable(r.out));
    }

    // A server database of today (its users in tblUser with argon2id hashes, every right PUBLIC's)
    // is turned into this model in place: a login per user with a new password printed once,
    // levels as memberships, no hash left; a second run changes nothing.
    void upgradeGivesEveryUserALogin()
    {
        TestDb owner;  // the fixture only lends its server connection settings
        const QString database = QStringLiteral("velmora_today_") + QUuid::createUuid().toString(QUuid::Id128);
        owner.execAsServerAdmin(QStringLiteral("CREATE DATABASE \"%1\" OWNER \"%2\"").arg(database, TestDb::ownerName()));
        auto address = *sqldialect::parseServerAddress(owner.location());
        address.database = database;
        const QString location = address.uri();
        const QString tag = database.right(6) + QLatin1Char('.');
        const QString boss = tag + QStringLiteral("老板"), clerk = tag + QStringLiteral("clerk"), zero = tag + QStringLiteral("zero");
        {
            QSqlDatabase c = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), QStringLiteral("today"));
            c.setHostName(address.host);
            c.setPort(address.port);
            c.setDatabaseName(database);
            c.setUserName(TestDb::ownerName());
            QVERIFY(c.open());
            // Today's schema: the statements alone, without the rights of the user logins.
            QSqlQuery q(c);
            for (const QString &sql : schema::statements(c))
                QVERIFY2(q.exec(sql), qPrintable(q.lastError().text()));
            const QString add = QStringLiteral("INSERT INTO \"tblUser\" VALUES (?, ?, ?)");
            for (const auto &[name, password, level] : {std::tuple{boss, QStringLiteral("old-1"), 1},
                                                        std::tuple{clerk, QStringLiteral("old-2"), 2},
                                                        std::tuple{zero, QStringLiteral("old-0"), 0},
                                                        std::tuple{tag + QStringLiteral("Twin"), QStringLiteral("t"), 2},
                                                        std::tuple{tag + QStringLiteral("TWIN"), QStringLiteral("t"), 2}}) {
                QVERIFY(q.prepare(add));
                q.addBindValue(name);
                q.addBindValue(hashPassword(password));
                q.addBindValue(level);
                QVERIFY2(q.exec(), qPrintable(q.lastError().text()));
            }
            q.finish();
            c.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("today"));

        ProcessRun r = runAdmin({QStringLiteral("upgrade"), location});
        QVERIFY2(r.exitCode == 0, qPrintable(r.out + r.err));
        QMap<QString, QString> passwords;
        static const QRegularExpression line(QStringLiteral("^    (\\S+) \\(level ([12])\\) password: (\\S+)$"),
                                             QRegularExpression::MultilineOption);
        for (auto it = line.globalMatch(r.out); it.hasNext();) {
            const auto m = it.next();
            passwords.insert(m.captured(1), m.captured(2) + QLatin1Char(' ') + m.captured(3));
        }
        QCOMPARE(passwords.keys(), (QStringList{clerk, zero, boss}));  // in QMap's order
        QVERIFY2(r.out.contains(QStringLiteral("warning: the user \"%1\"").arg(tag + QStringLiteral("Twin"))), qPrintable(r.out));
        QVERIFY(!r.out.contains(QStringLiteral("old-")));
        for (const QString &name : {boss, clerk, zero}) {
            const QString password = passwords.value(name).section(QLatin1Char(' '), 1);
            QCOMPARE(sqldialect::checkServerLogin(address, name, password).answer, sqldialect::LoginAnswer::Accepted);
        }
        QCOMPARE(passwords.value(boss).left(1), QStringLiteral("1"));
        QCOMPARE(passwords.value(zero).left(1), QStringLiteral("2"));  // a server knows levels 1 and 2
        const QString psqlRows = runProgram(QStringLiteral("psql"),
                                            {QStringLiteral("-X"), QStringLiteral("-At"), QStringLiteral("-d"), location,
                                             QStringLiteral("-c"),
                                             QStringLiteral("SELECT count(*) FILTER (WHERE \"Password\" IS NOT NULL)"
                                                            " || '|' || (SELECT \"UserLevel\" FROM \"tblUser\" WHERE \"UserName\" = '%1')"
                                                            " FROM \"tblUser\"").arg(zero)})
                                     .out.trimmed();
        QCOMPARE(psqlRows, QStringLiteral("0|2"));

        r = runAdmin({QStringLiteral("upgrade"), location});
        QVERIFY2(r.exitCode == 0 && !r.out.contains(QStringLiteral("password:")) && !r.out.contains(QStringLiteral("rights on")),
                 qPrintable(r.out));
        runProgram(QStringLiteral("psql"), {QStringLiteral("-X"), QStringLiteral("-d"),
                                            sqldialect::parseServerAddress(qEnvironmentVariable("VELMORA_TEST_PG"))->uri(),
                                            QStringLiteral("-c"), QStringLiteral("DROP DATABASE \"%1\" WITH (FORCE)").arg(database)});
        TestDb::dropRolesOf(database);
    }
};

VELMORA_TEST_CLASS(TstServerRights)
VELMORA_TEST_CLASS(TstServerUsers)
#include "tst_serverrights.moc"
