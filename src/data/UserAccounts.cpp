/*
 * Keeps the users of a database, whose passwords are hashes in tblUser when the database is a file
 * and belong to login roles when it is on a PostgreSQL server. Operations that differ between the
 * two branch on onServer; on the server, adding a user and setting a password or level go through
 * velmora_ SQL functions. Refusals that a user can act on come back as an Outcome with a Problem,
 * which problemText words, while other database errors are thrown as DbError. Changes to an
 * existing user first get the stored spelling from find, then address exactly that spelling. File
 * changes run in a WriteTransaction and return before commit when a check inside it fails.
 */
#include "UserAccounts.h"

#include "DbError.h"
#include "Engine.h"
#include "Passwords.h"
#include "ServerLogin.h"
#include "ServerRights.h"
#include "SqlDialect.h"
#include "Translations.h"
#include "WriteTransaction.h"

#include <QCoreApplication>
#include <QHash>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora::users {
namespace {

// Gives the free functions here a tr() with the translation context UserAccounts;
// giveUsersServerLogins words its reasons for skipping a row with it.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(UserAccounts)
};

// The highest level a database file accepts; isLevel applies it together with the lower bound 0.
constexpr qint64 kMaxFileLevel = 2'000'000'000;
// PostgreSQL's usual limit for a role name, counted in UTF-8 bytes and not characters: 21 Chinese
// characters of three bytes each fit (63), 22 do not (66).
constexpr int kMaxLoginNameBytes = 63;

bool onServer(const QSqlDatabase &db) { return sqldialect::engineOf(db).kind() == sqldialect::Engine::Kind::Postgres; }

// Throws on failure, so callers use the result without checking it. The query stands before its
// first row: next() must be called before a value is read.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, sql, params))
        throw DbError(sqldialect::engineOf(db).describeQueryError(q.lastError()));
    return q;
}

// A statement of the server's own (CREATE ROLE, ALTER ROLE ...), run as written: the schema's
// names are not looked for in it (its PASSWORD is no column).
void runAsWritten(const QSqlDatabase &db, const QString &sql)
{
    QSqlQuery q(db);
    if (!q.exec(sql))
        throw DbError(sqldialect::engineOf(db).describeWriteError(q.lastError()));
}

// Reads q to its end, so its rows cannot be read again afterwards. No rows give an empty list,
// which callers take as "no such name".
QStringList firstColumn(QSqlQuery &q)
{
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// Leaves user empty, in which case problemText falls back on the name its caller passes;
// serverCall fills it in afterwards.
Outcome failed(Problem p, QStringList names = {})
{
    Outcome o;
    o.problem = p;
    o.names = std::move(names);
    return o;
}

// The problem keeps its default, so the result counts as ok. The user given here is the spelling
// that later steps must use, which may differ in case from what was typed.
Outcome done(const QString &user)
{
    Outcome o;
    o.user = user;
    return o;
}

// Applies to new passwords only; verifyOwnPassword deals with the current one. There is no minimum
// length: a single space passes.
std::optional<Problem> passwordProblem(const QString &password)
{
    if (password.isEmpty())
        return Problem::EmptyPassword;
    if (password.contains(QChar(QChar::Null)))
        return Problem::BadPassword;
    return std::nullopt;
}

// The names a new user's name collides with, letter case aside: rows of tblUser, and on a server
// its logins and roles of every kind.
QStringList takenNames(const QSqlDatabase &db, const QString &name)
{
    // On a server the name may exist as a role, as a row or as both; UNION drops the repeat, so
    // role "Li" and row "Li" are reported once. Roles are compared through lower(), rows through
    // citext, so "li" finds both.
    QSqlQuery q = onServer(db)
        ? run(db, QStringLiteral("SELECT n FROM (SELECT CAST(rolname AS text) AS n FROM pg_roles WHERE lower(rolname) = lower(?)"
                                 " UNION SELECT CAST(UserName AS text) FROM tblUser WHERE UserName = CAST(? AS citext)) AS t"
                                 " ORDER BY n"),
              {name, name})
        : run(db, QStringLiteral("SELECT UserName FROM tblUser WHERE UserName = ?"), {name});
    return firstColumn(q);
}

// A failure of a user function of the server as a problem of the operation; other failures throw.
Outcome serverCall(const QSqlDatabase &db, const QString &sql, const QVariantList &params, const QString &user)
{
    // Executed here and not through run, because the error code must be looked at before anything
    // is thrown.
    QSqlQuery q(db);
    if (sqldialect::execute(db, q, sql, params))
        return done(user);
    const QSqlError e = q.lastError();
    const QString code = e.nativeErrorCode();
    // Keyed by SQLSTATE. 42883 is PostgreSQL's "undefined function", read here as a database
    // without the velmora_ functions, and 42501 is "insufficient privilege". A code that is not in
    // this table ends in the DbError below.
    static const QHash<QString, Problem> problems{
        {QStringLiteral("VU001"), Problem::Taken},        {QStringLiteral("VU002"), Problem::NotFound},
        {QStringLiteral("VU003"), Problem::BadLevel},     {QStringLiteral("VU004"), Problem::NotAUser},
        {QStringLiteral("VU005"), Problem::LastLevelOne}, {QStringLiteral("VU006"), Problem::BadName},
        {QStringLiteral("VU008"), Problem::NoCreateRole}, {QStringLiteral("VU009"), Problem::NoServerLogin},
        {QStringLiteral("42883"), Problem::NotUpgraded},  {QStringLiteral("42501"), Problem::NotAllowed},
    };
    if (const auto it = problems.constFind(code); it != problems.constEnd()) {
        Outcome o = failed(*it);
        o.user = user;
        // For this problem the error text is itself the list of colliding names: "Li, LI" becomes
        // two names for problemText to quote.
        if (*it == Problem::Taken)
            o.names = e.databaseText().split(QStringLiteral(", "));
        return o;
    }
    throw DbError(sqldialect::engineOf(db).describeWriteError(e));
}

// Describes the server db is connected to, so that verifyOwnPassword can try a separate login
// there.
sqldialect::ServerAddress addressOf(const QSqlDatabase &db)
{
    sqldialect::ServerAddress a;
    a.host = db.hostName();
    // Qt reports -1 when no port was set; PostgreSQL's default port then stands in.
    a.port = db.port() > 0 ? db.port() : 5432;
    a.database = db.databaseName();
    // Qt keeps the options in one string separated by semicolons: "sslmode=require;
    // connect_timeout=5" gives two options, trimmed of spaces.
    for (const QString &o : db.connectOptions().split(QLatin1Char(';'), Qt::SkipEmptyParts))
        a.options << o.trimmed();
    return a;
}

// The stored form of a new password: a hash in a file, the server's secret on a server.
QString secretFor(const QSqlDatabase &db, const QString &user, const QString &password)
{
    const QString secret = sqldialect::serverPasswordSecret(db, user, password);
    // The form is checked because changeOwnPassword and giveUsersServerLogins put the secret
    // between quotes in a statement without escaping it. Anything of another form must stop here.
    if (!sqldialect::isServerPasswordSecret(secret))
        throw DbError(trChinese("UserAccounts", "服务器密码的格式不对,未做任何修改"));
    return secret;
}

// A server has two levels only. Rows of tblUser may hold others, such as 0 or 7, and these become
// 2, so that no level but 1 itself leads to level 1.
int serverLevel(qint64 level) { return level == 1 ? 1 : 2; }

}  // namespace

// The range depends on the database: 0 and 7 are levels in a file but are refused on a server.
bool isLevel(const QSqlDatabase &db, qint64 level)
{
    return onServer(db) ? (level == 1 || level == 2) : (level >= 0 && level <= kMaxFileLevel);
}

// Both branches give the same three columns in the same order: list reads them by position and
// shownListQuery by name, so a change here must be made in both branches and both readers.
QString listQuery(const QSqlDatabase &db)
{
    if (onServer(db))
        return QStringLiteral("SELECT UserName, UserLevel, \"State\" FROM velmora_users()");
    // The order of the cases matters: null or empty is settled first, then the ten characters of
    // the '$argon2id$' prefix mark a hash, and whatever remains counts as plain text. Only this
    // code leaves the query, not the password. COLLATE BINARY sorts by bytes, whatever collation
    // the column has.
    return QStringLiteral("SELECT UserName, UserLevel, CASE WHEN Password IS NULL OR Password = '' THEN 'none'"
                          " WHEN substr(Password, 1, 10) = '$argon2id$' THEN 'hashed' ELSE 'plain' END AS \"State\""
                          " FROM tblUser WHERE UserName IS NOT NULL ORDER BY UserName COLLATE BINARY");
}

// Wraps listQuery to word the state codes for display. Code that has to act on a state should call
// list, which works from the codes and not from these words.
QString shownListQuery(const QSqlDatabase &db)
{
    return QStringLiteral("SELECT u.UserName AS 用户名, u.UserLevel AS 级别, CASE u.\"State\""
                          " WHEN 'hashed' THEN '已设密码' WHEN 'plain' THEN '明文密码(请重设)' WHEN 'none' THEN '没有密码'"
                          " WHEN 'login' THEN '可以登录' WHEN 'locked' THEN '已停用'"
                          " WHEN 'foreign' THEN '登录名不属于这个数据库' ELSE '没有服务器登录名' END AS 状态"
                          " FROM (%1) AS u")
        .arg(listQuery(db));
}

QList<User> list(QSqlDatabase &db)
{
    // "none" is left out because its meaning depends on the engine; it is settled in the loop
    // below.
    static const QHash<QString, State> states{
        {QStringLiteral("hashed"), State::Hashed}, {QStringLiteral("plain"), State::PlainText},
        {QStringLiteral("login"), State::Login},
        {QStringLiteral("locked"), State::Locked}, {QStringLiteral("foreign"), State::ForeignLogin},
    };
    // Not done through run, so that missing server functions lead to the hint to upgrade instead
    // of a plain query error.
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, listQuery(db), {})) {
        if (q.lastError().nativeErrorCode() == QLatin1String("42883"))
            throw DbError(trChinese("UserAccounts", "服务器上的数据库还没有用户函数,请先运行 velmora-admin upgrade"));
        throw DbError(sqldialect::engineOf(db).describeQueryError(q.lastError()));
    }
    const bool server = onServer(db);
    QList<User> users;
    while (q.next()) {
        const QString code = q.value(2).toString();
        // "none" is a row without a password in a file, a row without a login on a server.
        const State state = code == QLatin1String("none") ? (server ? State::NoServerLogin : State::NoPassword)
                                                           : states.value(code, State::NoPassword);
        // A null level stays null: toLongLong would make it 0, which is a valid level in a file.
        users.push_back({q.value(0).toString(), q.value(1).isNull() ? QVariant() : QVariant(q.value(1).toLongLong()), state});
    }
    return users;
}

// Changes nothing, so it can be called before a password is asked for. The first problem found is
// the one reported, and the tests that need no query of the names come first. Spaces around a name
// are not removed: " Li" is accepted as it stands, while a name of spaces alone is empty.
Outcome checkNew(QSqlDatabase &db, const QString &name, qint64 level)
{
    if (name.trimmed().isEmpty())
        return failed(Problem::EmptyName);
    // PostgreSQL reserves role names that begin with pg_ for itself. A file has neither this limit
    // nor the one on length.
    if (onServer(db) && (name.toUtf8().size() > kMaxLoginNameBytes || name.startsWith(QLatin1String("pg_"))))
        return failed(Problem::BadName);
    if (name.contains(QChar(QChar::Null)))
        return failed(Problem::BadName);
    if (!isLevel(db, level))
        return failed(Problem::BadLevel);
    if (const QStringList taken = takenNames(db, name); !taken.isEmpty())
        return failed(Problem::Taken, taken);
    return done(name);
}

// Repeats checkNew even if the caller has just called it, since the names may have changed in
// between.
Outcome add(QSqlDatabase &db, const QString &name, qint64 level, const QString &password)
{
    if (Outcome o = checkNew(db, name, level); !o.ok())
        return o;
    if (const auto p = passwordProblem(password))
        return failed(*p);
    if (onServer(db))
        return serverCall(db, QStringLiteral("SELECT velmora_user_add(?, ?, ?)"),
                          {name, serverLevel(level), secretFor(db, name, password)}, name);
    // Worked out before the transaction begins, because hashing is slow by design and would
    // otherwise hold the transaction open.
    const QString hash = hashPassword(password);
    // Looked up again in the transaction that adds the row: another add may have come between.
    WriteTransaction tx(db);
    tx.begin();
    if (const QStringList taken = takenNames(db, name); !taken.isEmpty())
        return failed(Problem::Taken, taken);
    run(db, QStringLiteral("INSERT INTO tblUser (UserName, Password, UserLevel) VALUES (?, ?, ?)"), {name, hash, level});
    tx.commit();
    return done(name);
}

// Turns a typed name into the stored one. In a file, several names alike but for case are
// ambiguous even if one matches exactly; on a server an exact match wins. With "Li" and "LI" on a
// server, "Li" finds itself, while "li" is ambiguous and returns both names.
Outcome find(QSqlDatabase &db, const QString &name)
{
    if (!onServer(db)) {
        QSqlQuery q = run(db, QStringLiteral("SELECT UserName FROM tblUser WHERE UserName = ?"), {name});
        const QStringList found = firstColumn(q);
        if (found.isEmpty())
            return failed(Problem::NotFound);
        if (found.size() > 1)
            return failed(Problem::Ambiguous, found);
        return done(found.front());
    }
    QStringList alike;
    for (const User &u : list(db)) {
        if (u.name == name)
            return done(u.name);
        if (u.name.compare(name, Qt::CaseInsensitive) == 0)
            alike << u.name;
    }
    if (alike.size() == 1)
        return done(alike.front());
    return alike.isEmpty() ? failed(Problem::NotFound) : failed(Problem::Ambiguous, alike);
}

// Sets a password without asking for the old one; changeOwnPassword is the way that does ask.
Outcome setPassword(QSqlDatabase &db, const QString &name, const QString &password)
{
    if (const auto p = passwordProblem(password))
        return failed(*p);
    Outcome found = find(db, name);
    if (!found.ok())
        return found;
    // The one user found, named exactly as stored: an update by the case-blind name would change
    // every user whose name differs only in case.
    const QString stored = found.user;
    if (onServer(db))
        return serverCall(db, QStringLiteral("SELECT velmora_user_password(?, ?)"), {stored, secretFor(db, stored, password)},
                          stored);
    const QString hash = hashPassword(password);
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    WriteTransaction tx(db);
    tx.begin();
    QSqlQuery q = run(db, QStringLiteral("UPDATE tblUser SET Password = ? WHERE %1").arg(engine.exactTextEquals(QStringLiteral("UserName"))),
                      {hash, engine.exactTextValue(stored)});
    // find ran before the transaction, so the row may have been renamed or deleted since. No
    // affected row means just that, and the return comes before commit.
    if (q.numRowsAffected() != 1)
        return failed(Problem::Changed);
    tx.commit();
    return done(stored);
}

// Refuses to take level 1 from its last holder, since nobody could then manage users. In a file
// the counts below see to this; on a server the function's code VU005 reports it.
Outcome setLevel(QSqlDatabase &db, const QString &name, qint64 level)
{
    if (!isLevel(db, level))
        return failed(Problem::BadLevel);
    Outcome found = find(db, name);
    if (!found.ok())
        return found;
    const QString stored = found.user;
    if (onServer(db))
        return serverCall(db, QStringLiteral("SELECT velmora_user_set_level(?, ?)"), {stored, serverLevel(level)}, stored);
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    WriteTransaction tx(db);
    tx.begin();
    const QString exact = engine.exactTextEquals(QStringLiteral("UserName"));
    // Counted inside the transaction, so that the counts and the update belong together. A sole
    // level 1 user set to 2 gives others 0 and self 1 and is refused; a user at level 5 set to 3
    // gives self 0 and passes, even when nobody has level 1.
    if (level != 1) {
        QSqlQuery others = run(db, QStringLiteral("SELECT count(*) FROM tblUser WHERE UserLevel = 1 AND NOT (%1)").arg(exact),
                               {engine.exactTextValue(stored)});
        QSqlQuery self = run(db, QStringLiteral("SELECT count(*) FROM tblUser WHERE UserLevel = 1 AND %1").arg(exact),
                             {engine.exactTextValue(stored)});
        if (others.next() && self.next() && self.value(0).toLongLong() > 0 && others.value(0).toLongLong() == 0)
            return failed(Problem::LastLevelOne);
    }
    QSqlQuery q = run(db, QStringLiteral("UPDATE tblUser SET UserLevel = ? WHERE %1").arg(exact), {level, engine.exactTextValue(stored)});
    if (q.numRowsAffected() != 1)
        return failed(Problem::Changed);
    tx.commit();
    return done(stored);
}

namespace {

// The logged-in user's row (file) or login (server), and whether current is its password.
struct OwnUser {
    // On success, user holds the stored name or the server login, which changeOwnPassword then
    // writes to.
    Outcome outcome;
    QVariant stored;  // file: the stored password as read
};

// On a server the user argument is not used: the login of the connection itself is the one
// checked.
OwnUser verifyOwnPassword(QSqlDatabase &db, const QString &user, const QString &current)
{
    OwnUser own;
    if (onServer(db)) {
        QSqlQuery who = run(db, QStringLiteral("SELECT CAST(current_user AS text)"));
        const QString login = who.next() ? who.value(0).toString() : QString();
        // Answered without a login attempt; passwordProblem refuses both kinds as new passwords
        // too.
        if (current.isEmpty() || current.contains(QChar(QChar::Null))) {
            own.outcome = failed(Problem::WrongPassword);
            return own;
        }
        // The server alone knows the password: a login of its own with it tells.
        const sqldialect::LoginCheck check = sqldialect::checkServerLogin(addressOf(db), login, current);
        // Only a plain refusal of the password is the user's mistake. Any other answer but
        // acceptance throws, so that a server out of reach is not reported as a wrong password.
        if (check.answer == sqldialect::LoginAnswer::WrongPassword)
            own.outcome = failed(Problem::WrongPassword);
        else if (check.answer != sqldialect::LoginAnswer::Accepted)
            throw DbError(QStringLiteral("无法向数据库服务器核对原来的密码 (%1)").arg(check.serverText));
        else
            own.outcome = done(login);
        return own;
    }
    const Outcome found = find(db, user);
    if (!found.ok()) {
        checkPassword(QVariant(), current);  // the same work as for a known name
        // Unknown and ambiguous names get the same answer as a wrong password, so the answer does
        // not tell which names exist.
        own.outcome = failed(Problem::WrongPassword);
        return own;
    }
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    QSqlQuery q = run(db, QStringLiteral("SELECT Password FROM tblUser WHERE %1").arg(engine.exactTextEquals(QStringLiteral("UserName"))),
                      {engine.exactTextValue(found.user)});
    own.stored = q.next() ? q.value(0) : QVariant();
    // Every result but NoMatch counts as a match. If the row vanished after find, stored is null
    // and is checked as such.
    own.outcome = checkPassword(own.stored, current) == PasswordCheck::NoMatch ? failed(Problem::WrongPassword) : found;
    return own;
}

}  // namespace

Outcome checkOwnPassword(QSqlDatabase &db, const QString &user, const QString &current)
{
    return verifyOwnPassword(db, user, current).outcome;
}

// The new password is tested first, so an unusable one is reported without the old one being
// checked.
Outcome changeOwnPassword(QSqlDatabase &db, const QString &user, const QString &current, const QString &next)
{
    if (const auto p = passwordProblem(next))
        return failed(*p);
    const OwnUser own = verifyOwnPassword(db, user, current);
    if (!own.outcome.ok())
        return own.outcome;
    const QString name = own.outcome.user;
    if (onServer(db)) {
        // ALTER ROLE takes no parameters: the secret is a literal of letters, digits and + / = $ :.
        runAsWritten(db, QStringLiteral("ALTER ROLE CURRENT_USER PASSWORD '%1'").arg(secretFor(db, name, next)));
        // The login kept by the program would otherwise still hold the old password. It is
        // replaced only when it is for this same login.
        if (const auto stored = sqldialect::serverLogin(); stored && stored->user == name)
            sqldialect::setServerLogin(name, next);
        return done(name);
    }
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const QString hash = hashPassword(next);
    WriteTransaction tx(db);
    tx.begin();
    // Only while the row still holds the password just checked.
    QSqlQuery update = run(db, QStringLiteral("UPDATE tblUser SET Password = ? WHERE %1 AND %2")
                                   .arg(engine.exactTextEquals(QStringLiteral("UserName")),
                                        engine.exactTextEquals(QStringLiteral("Password"))),
                           {hash, engine.exactTextValue(name), engine.exactTextValue(own.stored)});
    // If two sessions have both verified the old password, the first to commit wins; the other
    // finds no row with that password and reports Changed instead of overwriting the new one.
    if (update.numRowsAffected() != 1)
        return failed(Problem::Changed);
    tx.commit();
    return done(name);
}

// Prefers the stored spelling in o.user to the typed name. An Outcome without a problem gives an
// empty text.
QString problemText(const Outcome &o, const QString &name)
{
    const QString who = o.user.isEmpty() ? name : o.user;
    const auto names = [&o] {
        QStringList quoted;
        for (const QString &n : o.names)
            quoted << QStringLiteral("“%1”").arg(n);
        return quoted.join(QStringLiteral("、"));
    };
    switch (o.problem) {
    case Problem::None: return {};
    case Problem::EmptyName: return QStringLiteral("请输入用户名。");
    case Problem::BadName:
        return QStringLiteral("“%1”不能作为数据库服务器的登录名(最长 63 个字节,不能以 pg_ 开头),请换一个名字。").arg(who);
    case Problem::BadLevel: return QStringLiteral("级别不对:数据库服务器上的级别是 1 或 2,数据库文件中是 0 到 2000000000 的整数。");
    case Problem::EmptyPassword: return QStringLiteral("请输入密码。");
    case Problem::BadPassword: return QStringLiteral("密码中不能有空字符(U+0000)。");
    case Problem::Taken: return QStringLiteral("已经有名为%1的用户或登录名(用户名不区分大小写),没有添加。").arg(names());
    case Problem::NotFound: return QStringLiteral("没有名为“%1”的用户。").arg(who);
    case Problem::Ambiguous:
        // The count fills %1 first; the arg call with two values then fills %2 and %3 in one pass,
        // so a user name that itself contains "%3" stays as it is.
        return QStringLiteral("不区分大小写时有 %1 个用户名为“%2”:%3。这样的用户不能登录,没有修改。").arg(o.names.size()).arg(who, names());
    case Problem::NotAUser:
        return QStringLiteral("“%1”是数据库服务器上的登录名,但不是这个数据库的用户(数据库所有者、有其他权限的登录名或别的数据库的用户),"
                              "不能在这里修改。")
            .arg(who);
    case Problem::NoServerLogin:
        return QStringLiteral("用户“%1”在数据库服务器上还没有登录名;管理员运行 velmora-admin upgrade 后才有。").arg(who);
    case Problem::LastLevelOne: return QStringLiteral("“%1”是最后一个一级用户,级别不能改,否则就没有人能管理用户了。").arg(who);
    case Problem::WrongPassword: return QStringLiteral("原来密码错误,请确认!");
    case Problem::Changed: return QStringLiteral("用户“%1”刚被别人修改或删除,没有修改。请刷新后再试。").arg(who);
    case Problem::NoCreateRole:
        return QStringLiteral("数据库所有者的登录名不能建立或修改登录名(缺少 CREATEROLE 权限),请与服务器的管理员联系。");
    case Problem::NotUpgraded:
        return QStringLiteral("服务器上的数据库还没有用户管理的函数,请管理员先运行 velmora-admin upgrade。");
    case Problem::NotAllowed: return QStringLiteral("你没有权限管理用户。");
    }
    // Reached only by a value without a case. The switch has no default, so that a compiler can
    // warn when a new Problem is not worded here.
    return {};
}

// Brings the server's roles in line with tblUser, in one transaction: PostgreSQL undoes CREATE
// ROLE and REVOKE with the rest if it is not committed. For a login already in a group the group
// decides the level; for a new one the row does. Rows that cannot get a login are skipped with a
// reason and do not stop the others. For a file the result is empty.
LoginSync giveUsersServerLogins(QSqlDatabase &db, bool usersReplaced)
{
    LoginSync sync;
    if (!onServer(db))
        return sync;
    const serverrights::Groups g = serverrights::groupsOf(db);
    const auto groupOf = [&g](int level) { return level == 1 ? g.level1 : g.level2; };
    WriteTransaction tx(db);
    tx.begin();
    // Keeps other sessions, a second run of this function included, from writing to tblUser until
    // the transaction ends; they can still read it.
    run(db, QStringLiteral("LOCK TABLE tblUser IN SHARE ROW EXCLUSIVE MODE"));
    struct Row {
        QString name;
        QVariant level;
    };
    // Read in full before the loop, which updates the same table: an update gives a row a new
    // ctid, the very value the query sorts by.
    QList<Row> rows;
    {
        QSqlQuery q = run(db, QStringLiteral("SELECT CAST(UserName AS text), UserLevel FROM tblUser ORDER BY ctid"));
        while (q.next())
            rows.push_back({q.value(0).toString(), q.value(1)});
    }
    QHash<QString, int> spellings;  // lower-case name -> rows
    for (const Row &r : rows)
        ++spellings[r.name.toLower()];
    // The level each member of the groups has.
    QHash<QString, int> members;
    {
        // One row for each member: bool_or is true when any of its groups is the level 1 group, so
        // a login in both groups counts as level 1.
        QSqlQuery q = run(db, QStringLiteral("SELECT CAST(m.rolname AS text), bool_or(r.rolname = ?) FROM pg_auth_members AS a"
                                             " JOIN pg_roles AS r ON r.oid = a.roleid JOIN pg_roles AS m ON m.oid = a.member"
                                             " WHERE r.rolname IN (?, ?) GROUP BY m.rolname"),
                          {g.level1, g.level1, g.level2});
        while (q.next())
            members.insert(q.value(0).toString(), q.value(1).toBool() ? 1 : 2);
    }
    QSet<QString> listed;
    for (const Row &r : rows) {
        if (r.name.trimmed().isEmpty()) {
            sync.skipped.push_back({r.name, Text::tr("no name")});
            continue;
        }
        // Entered before the checks below, so that a row skipped by them still counts as present
        // and its login does not lose its group at the end.
        listed.insert(r.name);
        // "Li" and "LI" both count under "li", which gives 2, and both rows are skipped: neither
        // is preferred.
        if (spellings.value(r.name.toLower()) > 1) {
            sync.skipped.push_back({r.name, Text::tr("the name is held more than once (letter case aside), so "
                                                     "nobody could log in with it; rename all but one")});
            continue;
        }
        // An existing login keeps its role and password; only the row is corrected. A row with
        // level 5 or null whose login is in the level 2 group is set to 2.
        if (const auto it = members.constFind(r.name); it != members.constEnd()) {
            if (r.level.isNull() || r.level.toLongLong() != *it) {
                run(db, QStringLiteral("UPDATE tblUser SET UserLevel = ? WHERE CAST(UserName AS text) = ?"), {*it, r.name});
                sync.levelsWritten << r.name;
            }
            continue;
        }
        if (r.name.toUtf8().size() > kMaxLoginNameBytes || r.name.startsWith(QLatin1String("pg_"))) {
            sync.skipped.push_back({r.name, Text::tr("the name cannot be a server login name (at most 63 bytes, "
                                                     "not beginning with pg_)")});
            continue;
        }
        // Asked beforehand because a failing CREATE ROLE would throw and end the run for every
        // user; this way one row is skipped.
        QSqlQuery exists = run(db, QStringLiteral("SELECT 1 FROM pg_roles WHERE rolname = ?"), {r.name});
        if (exists.next()) {
            sync.skipped.push_back({r.name, Text::tr("the server has a login or role of that name that is no user of "
                                                     "this database (of another database, say); rename the user")});
            continue;
        }
        exists.finish();
        // A row without a level gets 2, so that the right to manage users is not given by default.
        const int level = serverLevel(r.level.isNull() ? 2 : r.level.toLongLong());
        const QString password = randomPassword();
        // Role names cannot be bound as parameters, hence the quoting. IN ROLE puts the login in
        // its group at once, which is how the next run recognises it as a member and leaves it
        // alone.
        runAsWritten(db, QStringLiteral("CREATE ROLE %1 LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS INHERIT"
                               " PASSWORD '%2' IN ROLE %3")
                    .arg(sqldialect::quoteIdentifier(r.name), secretFor(db, r.name, password),
                         sqldialect::quoteIdentifier(groupOf(level))));
        // The row is made to show the level really given: 7 becomes 2, while 1 and 2 need no
        // update.
        if (r.level.isNull() || r.level.toLongLong() != level) {
            run(db, QStringLiteral("UPDATE tblUser SET UserLevel = ? WHERE CAST(UserName AS text) = ?"), {level, r.name});
            sync.levelsWritten << r.name;
        }
        // The server was sent the secret form, so this result is where the password itself can
        // still be read; the caller has to pass it on.
        sync.created.push_back({r.name, level, password});
    }
    // Nothing is revoked unless usersReplaced is set. A login whose name is no longer in tblUser
    // then loses its group, but the role itself is not dropped.
    for (auto it = members.cbegin(); it != members.cend() && usersReplaced; ++it) {
        if (listed.contains(it.key()))
            continue;
        runAsWritten(db, QStringLiteral("REVOKE %1 FROM %2")
                    .arg(sqldialect::quoteIdentifier(groupOf(it.value())), sqldialect::quoteIdentifier(it.key())));
        sync.removed << it.key();
    }
    // Server logins do not use this column: verifyOwnPassword asks the server instead. Skipped
    // rows are cleared as well, so their old passwords are gone too.
    QSqlQuery cleared = run(db, QStringLiteral("UPDATE tblUser SET Password = NULL WHERE Password IS NOT NULL"));
    sync.hashesCleared = cleared.numRowsAffected();
    tx.commit();
    return sync;
}

}  // namespace velmora::users
