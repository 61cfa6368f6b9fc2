/*
 * Gives a PostgreSQL database two group roles, one per user level, and sets what each may do with
 * the owner's objects. apply() creates the groups, takes the rights on the schema's own objects
 * from PUBLIC and both groups, and then grants back what its object list names. It tells whether
 * anything changed by comparing a text snapshot of the catalogs from before and after. Users are
 * managed through SQL functions generated here, which run as the owner and change a server role
 * and its tblUser row together. The group names are computed from the database name on each use,
 * so apply(), discard() and loginKind() must all get them from groupsOf().
 */
#include "ServerRights.h"

#include "DbError.h"
#include "Engine.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QSqlQuery>

namespace velmora::serverrights {
namespace {

// Free functions have no class to take a translation context from, so this one supplies tr() with
// the context "ServerRights".
struct Text {
    Q_DECLARE_TR_FUNCTIONS(ServerRights)
};

using Kind = ProtectedObject::Kind;

// PostgreSQL's limit for an identifier, counted in bytes of the server's encoding and not in
// characters. The server cuts a longer name short, which could make the groups of two databases
// fall together.
constexpr int kMaxRoleNameBytes = 63;

// Runs one statement and returns the query with its rows still to be read by next(). A failure
// becomes a DbError, so callers need no check of their own.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    bool ok = false;
    // PostgreSQL takes no bound parameters in statements such as GRANT or CREATE ROLE. Their
    // callers write the names into the text with quoted() or literal() and pass no params, which
    // leads to the direct exec here.
    if (params.isEmpty()) {
        ok = q.exec(sql);
    } else {
        ok = q.prepare(sql);
        for (const QVariant &p : params)
            q.addBindValue(p);
        // After a failed prepare the exec is skipped, so lastError() below still holds the reason
        // for the first failure.
        ok = ok && q.exec();
    }
    if (!ok) {
        // A lack of rights is answered with the advice about CREATEROLE and the server's own text
        // in brackets. Other failures quote the statement, so no statement run through here should
        // carry a password.
        if (isPermissionDenied(q.lastError()))
            throw DbError(QStringLiteral("%1 (%2)").arg(needsCreateRoleText(), q.lastError().databaseText()));
        throw DbError(trChinese("ServerRights", "无法设置数据库服务器上的权限: %1\n%2").arg(q.lastError().text(), sql));
    }
    return q;
}

// The first column of all rows, with NULL as an empty string. The rows are copied out before the
// return, so a caller can run further statements on the same connection while it loops over the
// list.
QStringList column(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = run(db, sql, params);
    QStringList out;
    while (q.next())
        out << q.value(0).toString();
    return out;
}

// The first value of the first row. No row and a NULL both give an empty string, which apply()
// uses to recognise an object that does not exist. A boolean arrives as "true" or "false", the
// words the callers compare with.
QString scalar(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q = run(db, sql, params);
    return q.next() ? q.value(0).toString() : QString();
}

// Group names follow the database's name, capitals and signs included, and a shortened one
// contains '~', so they are valid in a statement only when quoted.
QString quoted(const QString &name) { return sqldialect::quoteIdentifier(name); }

// A text as an SQL string literal (the names of roles and schemas written into function bodies).
QString literal(const QString &text)
{
    // Doubling the quote keeps it inside the literal: O'Neil becomes 'O''Neil'. Backslashes stay
    // as they are, which fits PostgreSQL's default of standard-conforming strings.
    QString s = text;
    s.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + s + QLatin1Char('\'');
}

// The table privileges behind an access level. An empty list means that apply() issues no GRANT at
// all. SELECT goes with each writing level because an UPDATE or DELETE that reads columns in its
// WHERE needs it too.
QStringList privilegesOf(Access a)
{
    switch (a) {
    case Access::None: return {};
    case Access::Read: return {QStringLiteral("SELECT")};
    case Access::Write: return {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE")};
    case Access::WriteAndDelete:
        return {QStringLiteral("SELECT"), QStringLiteral("INSERT"), QStringLiteral("UPDATE"), QStringLiteral("DELETE")};
    case Access::Execute: return {QStringLiteral("EXECUTE")};
    }
    return {};
}

// The functions the user operations call (see UserAccounts.h). They run as the owner, who may
// create roles, and touch only the logins of this database's users: a member of one of its two
// groups and of nothing else, with no right of its own beyond logging in, and not the owner.
// Error codes: VU001 the name is taken, VU002 no such user, VU003 no level of a server, VU004 no
// user of this database, VU005 the last level-1 user, VU006 no possible login name, VU007 not a
// password secret, VU008 the owner may not create roles, VU009 a user without a server login.
QStringList userFunctions(const Groups &g, const QString &schemaName)
{
    // The names go into the bodies, which $velmora$ delimits.
    for (const QString &name : {g.level1, g.level2, schemaName})
        if (name.contains(QLatin1String("$velmora$")))
            throw DbError(trChinese("ServerRights", "数据库或模式的名字中不能有“$velmora$”"));
    // The part shared by all the functions. The fixed search_path makes their names mean the same
    // whatever the caller has set. pg_temp is named last on purpose: when it is left out,
    // PostgreSQL searches it first for tables, and a caller's temporary table could stand in for
    // tblUser.
    const QString head = QStringLiteral(" SECURITY DEFINER SET search_path = pg_catalog, %1, pg_temp AS $velmora$").arg(quoted(schemaName));
    // Declarations for the DECLARE part of a body. The ids are looked up by name at each call, so
    // a group that was dropped and made again is still found. arg() with two arguments fills both
    // places in one pass, so a percent sign in a database name is not taken for a placeholder.
    const QString groupIds = QStringLiteral(
                                 " g1 oid := (SELECT oid FROM pg_roles WHERE rolname = %1);"
                                 " g2 oid := (SELECT oid FROM pg_roles WHERE rolname = %2);")
                                 .arg(literal(g.level1), literal(g.level2));
    // Shared by the functions that set a password. It looks at the prefix, so a plain text such as
    // 'hello' raises VU007 before it can reach a CREATE ROLE or ALTER ROLE statement.
    const QString checkSecret = QStringLiteral(
        "  IF p_secret IS NULL OR p_secret NOT LIKE 'SCRAM-SHA-256$%' THEN"
        "   RAISE EXCEPTION 'the password must come as a SCRAM-SHA-256 secret' USING ERRCODE = 'VU007';"
        "  END IF;");
    // Builds an SQL expression, not a value: level is the name of a variable in the body. For
    // p_level and a database shop it gives CASE p_level WHEN 1 THEN 'shop_level1' ELSE
    // 'shop_level2' END. Anything but 1 falls to level 2, so the bodies must have made sure of 1
    // or 2 before they use it.
    const auto groupOf = [&g](const QString &level) {
        return QStringLiteral("CASE ") + level + QStringLiteral(" WHEN 1 THEN ") + literal(g.level1) + QStringLiteral(" ELSE ")
            + literal(g.level2) + QStringLiteral(" END");
    };
    QStringList s;
    // The gate that the password and level functions pass before they touch a role. A name without
    // a role is split into VU009 (tblUser has it) and VU002 (nobody has it). A privileged role,
    // the owner, or a role that belongs to other groups raises VU004. Inside a SECURITY DEFINER
    // function current_user is the owner, not the caller. A login in both groups counts as level
    // 1. This function is not in velmoraObjects(), so apply() grants it to neither group; its
    // callers reach it as the owner.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora_user_level_of(p_name text) RETURNS integer LANGUAGE plpgsql STABLE%1"
             " DECLARE r record;%2"
             " BEGIN"
             "  SELECT oid, * INTO r FROM pg_roles WHERE rolname = p_name;"
             "  IF NOT FOUND THEN"
             "   IF EXISTS (SELECT 1 FROM \"tblUser\" WHERE CAST(\"UserName\" AS text) = p_name) THEN"
             "    RAISE EXCEPTION 'the user % has no server login', p_name USING ERRCODE = 'VU009';"
             "   END IF;"
             "   RAISE EXCEPTION 'there is no user named %', p_name USING ERRCODE = 'VU002';"
             "  END IF;"
             "  IF r.rolsuper OR r.rolcreaterole OR r.rolcreatedb OR r.rolreplication OR r.rolbypassrls"
             "   OR r.rolname = current_user"
             "   OR r.oid = (SELECT datdba FROM pg_database WHERE datname = current_database())"
             "   OR EXISTS (SELECT 1 FROM pg_auth_members WHERE roleid = r.oid)"
             "   OR EXISTS (SELECT 1 FROM pg_auth_members WHERE member = r.oid AND roleid NOT IN (g1, g2))"
             "   OR NOT EXISTS (SELECT 1 FROM pg_auth_members WHERE member = r.oid AND roleid IN (g1, g2)) THEN"
             "   RAISE EXCEPTION 'the server login % is no user of this database', p_name USING ERRCODE = 'VU004';"
             "  END IF;"
             "  RETURN CASE WHEN EXISTS (SELECT 1 FROM pg_auth_members WHERE member = r.oid AND roleid = g1) THEN 1 ELSE 2 END;"
             " END $velmora$")
             .arg(head, groupIds);
    // Cheap checks come first, then the lock, then the search for the name. SHARE ROW EXCLUSIVE
    // conflicts with itself, so two calls cannot both find a name free, while plain reading goes
    // on. Names are compared without regard to case: with a login Anna, adding anna raises VU001
    // with "Anna" as its text. The inner block covers the role statement alone, so VU008 is raised
    // for that refusal and not for one from the INSERT. Role and row belong to one transaction: if
    // the INSERT fails, the role is gone too.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora_user_add(p_name text, p_level integer, p_secret text) RETURNS void"
             " LANGUAGE plpgsql%1"
             " DECLARE taken text;"
             " BEGIN"
             "  IF p_name IS NULL OR btrim(p_name) = '' OR octet_length(p_name) > 63 OR p_name LIKE 'pg\\_%' THEN"
             "   RAISE EXCEPTION 'the name % cannot be a server login', coalesce(p_name, '') USING ERRCODE = 'VU006';"
             "  END IF;"
             "  IF p_level IS NULL OR p_level NOT IN (1, 2) THEN"
             "   RAISE EXCEPTION 'a level on a server is 1 or 2' USING ERRCODE = 'VU003';"
             "  END IF;"
             "%2"
             "  LOCK TABLE \"tblUser\" IN SHARE ROW EXCLUSIVE MODE;"
             "  SELECT string_agg(n, ', ' ORDER BY n) INTO taken FROM ("
             "   SELECT CAST(rolname AS text) AS n FROM pg_roles WHERE lower(rolname) = lower(p_name)"
             "   UNION SELECT CAST(\"UserName\" AS text) FROM \"tblUser\" WHERE \"UserName\" = CAST(p_name AS citext)) AS t;"
             "  IF taken IS NOT NULL THEN"
             "   RAISE EXCEPTION '%', taken USING ERRCODE = 'VU001';"
             "  END IF;"
             "  BEGIN"
             "   EXECUTE format('CREATE ROLE %I LOGIN NOSUPERUSER NOCREATEDB NOCREATEROLE NOREPLICATION NOBYPASSRLS"
             " INHERIT PASSWORD %L IN ROLE %I', p_name, p_secret, %3);"
             "  EXCEPTION WHEN insufficient_privilege THEN"
             "   RAISE EXCEPTION 'the owner login may not create roles' USING ERRCODE = 'VU008';"
             "  END;"
             "  INSERT INTO \"tblUser\" (\"UserName\", \"Password\", \"UserLevel\") VALUES (p_name, NULL, p_level);"
             " END $velmora$")
             .arg(head, checkSecret, groupOf(QStringLiteral("p_level")));
    // velmora_user_level_of() is called for its exceptions, and its result is dropped. Without
    // that call the function would change the password of whatever role the owner can alter. Just
    // the password changes: an expiry date or a missing login right stays as it was.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora_user_password(p_name text, p_secret text) RETURNS void"
             " LANGUAGE plpgsql%1"
             " BEGIN"
             "%2"
             "  PERFORM velmora_user_level_of(p_name);"
             "  BEGIN"
             "   EXECUTE format('ALTER ROLE %I PASSWORD %L', p_name, p_secret);"
             "  EXCEPTION WHEN insufficient_privilege THEN"
             "   RAISE EXCEPTION 'the owner login may not change roles' USING ERRCODE = 'VU008';"
             "  END;"
             " END $velmora$")
             .arg(head, checkSecret);
    // The lock is taken before the old level is read; otherwise two calls could each count two
    // level-1 logins and both lower one. With a count of 1, going from 1 to 2 raises VU005. For a
    // change from 2 to 1 the level-2 group is revoked first and the level-1 group granted next.
    // When the level stays the same the role is left alone, but tblUser is still written, which
    // corrects a differing level there and adds a row for a group member that has none.
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora_user_set_level(p_name text, p_level integer) RETURNS void"
             " LANGUAGE plpgsql%1"
             " DECLARE old integer; ones bigint;%2"
             " BEGIN"
             "  IF p_level IS NULL OR p_level NOT IN (1, 2) THEN"
             "   RAISE EXCEPTION 'a level on a server is 1 or 2' USING ERRCODE = 'VU003';"
             "  END IF;"
             "  LOCK TABLE \"tblUser\" IN SHARE ROW EXCLUSIVE MODE;"
             "  old := velmora_user_level_of(p_name);"
             "  IF old = 1 AND p_level <> 1 THEN"
             "   SELECT count(*) INTO ones FROM pg_auth_members AS m JOIN pg_roles AS r ON r.oid = m.member"
             "    WHERE m.roleid = g1 AND r.rolcanlogin;"
             "   IF ones <= 1 THEN"
             "    RAISE EXCEPTION 'the last user of level 1' USING ERRCODE = 'VU005';"
             "   END IF;"
             "  END IF;"
             "  IF old <> p_level THEN"
             "   BEGIN"
             "    EXECUTE format('REVOKE %I FROM %I', %3, p_name);"
             "    EXECUTE format('GRANT %I TO %I', %4, p_name);"
             "   EXCEPTION WHEN insufficient_privilege THEN"
             "    RAISE EXCEPTION 'the owner login may not change roles' USING ERRCODE = 'VU008';"
             "   END;"
             "  END IF;"
             "  UPDATE \"tblUser\" SET \"UserLevel\" = p_level WHERE CAST(\"UserName\" AS text) = p_name;"
             "  IF NOT FOUND THEN"
             "   INSERT INTO \"tblUser\" (\"UserName\", \"Password\", \"UserLevel\") VALUES (p_name, NULL, p_level);"
             "  END IF;"
             " END $velmora$")
             .arg(head, groupIds, groupOf(QStringLiteral("old")), groupOf(QStringLiteral("p_level")));
    // The users: the members of the groups and the rows of tblUser, by name. State: login (may
    // log in), locked (may not, or its password has expired), none (a row without a server
    // login), foreign (a row whose name is a server login that is no user of this database).
    s << QStringLiteral(
             "CREATE OR REPLACE FUNCTION velmora_users() RETURNS TABLE (\"UserName\" text, \"UserLevel\" bigint, \"State\" text)"
             " LANGUAGE sql STABLE%1"
             " WITH g AS (SELECT (SELECT oid FROM pg_roles WHERE rolname = %2) AS g1,"
             "                   (SELECT oid FROM pg_roles WHERE rolname = %3) AS g2),"
             " m AS (SELECT CAST(r.rolname AS text) AS name, CASE WHEN bool_or(a.roleid = g.g1) THEN 1 ELSE 2 END AS level,"
             "       bool_and(r.rolcanlogin AND (r.rolvaliduntil IS NULL OR r.rolvaliduntil > now())) AS usable"
             "       FROM pg_roles AS r JOIN pg_auth_members AS a ON a.member = r.oid CROSS JOIN g"
             "       WHERE a.roleid IN (g.g1, g.g2) GROUP BY r.rolname),"
             " u AS (SELECT CAST(t.\"UserName\" AS text) AS name, CAST(t.\"UserLevel\" AS bigint) AS level"
             "       FROM \"tblUser\" AS t WHERE t.\"UserName\" IS NOT NULL)"
             " SELECT coalesce(m.name, u.name), coalesce(m.level, u.level),"
             "  CASE WHEN m.name IS NOT NULL THEN CASE WHEN m.usable THEN 'login' ELSE 'locked' END"
             "   WHEN EXISTS (SELECT 1 FROM pg_roles WHERE rolname = u.name) THEN 'foreign' ELSE 'none' END"
             " FROM m FULL JOIN u ON u.name = m.name"
             " ORDER BY coalesce(m.name, u.name) COLLATE \"C\""
             " $velmora$")
             .arg(head, literal(g.level1), literal(g.level2));
    // CREATE OR REPLACE refuses a changed return type, so new columns for velmora_users() need a
    // DROP FUNCTION first. Changed parameters would make a second function beside the old one, and
    // the signatures in velmoraObjects() have to follow.
    return s;
}

// Everything the server keeps about the rights of the database's objects and its groups, as
// one text: equal before and after apply() when apply changed nothing.
QString rightsSnapshot(const QSqlDatabase &db, const Groups &g)
{
    // Each line starts with its kind and the lines are sorted, so the text does not depend on the
    // order in which the catalogs return rows. A NULL access list, which means built-in default
    // rights, becomes an empty text. For functions the settings and a hash of the body count too,
    // so a new body shows as a change. The members of the groups are left out: adding a user is no
    // change of rights.
    return scalar(db, QStringLiteral(
                          "SELECT coalesce(string_agg(x, E'\\n' ORDER BY x), '') FROM ("
                          " SELECT 'rel ' || c.relname || ' ' || coalesce(CAST(c.relacl AS text), '') FROM pg_class AS c"
                          "  WHERE c.relnamespace = CAST(current_schema() AS regnamespace)"
                          " UNION ALL SELECT 'fn ' || CAST(CAST(p.oid AS regprocedure) AS text) || ' ' || coalesce(CAST(p.proacl AS text), '')"
                          "  || ' ' || CAST(p.prosecdef AS text) || ' ' || coalesce(CAST(p.proconfig AS text), '') || ' ' || md5(p.prosrc)"
                          "  FROM pg_proc AS p WHERE p.pronamespace = CAST(current_schema() AS regnamespace)"
                          " UNION ALL SELECT 'type ' || t.typname || ' ' || coalesce(CAST(t.typacl AS text), '') FROM pg_type AS t"
                          "  WHERE t.typnamespace = CAST(current_schema() AS regnamespace)"
                          " UNION ALL SELECT 'schema ' || coalesce(CAST(n.nspacl AS text), '') FROM pg_namespace AS n"
                          "  WHERE n.oid = CAST(current_schema() AS regnamespace)"
                          " UNION ALL SELECT 'db ' || coalesce(CAST(d.datacl AS text), '') FROM pg_database AS d"
                          "  WHERE d.datname = current_database()"
                          " UNION ALL SELECT 'default ' || CAST(a.defaclacl AS text) FROM pg_default_acl AS a"
                          " UNION ALL SELECT 'group ' || rolname FROM pg_roles WHERE rolname IN (?, ?)"
                          ") AS s(x)"),
                  {g.level1, g.level2});
}

// The groups, made where missing. A role of a group's name must be a group: a login of that
// name is refused, and for a new database a group that has members (left by an earlier database
// of the same name) too.
QStringList ensureGroups(const QSqlDatabase &db, const Groups &g, const QString &database, Mode mode)
{
    // Collects a line for each group made in this call; a group that was already there adds none.
    QStringList done;
    const std::pair<QString, int> groups[] = {{g.level1, 1}, {g.level2, 2}};
    for (const auto &[name, level] : groups) {
        // string_agg gives NULL when the group has no members, which reads as an empty text below.
        QSqlQuery q = run(db, QStringLiteral("SELECT rolcanlogin, (SELECT string_agg(CAST(m.rolname AS text), ', ' ORDER BY m.rolname)"
                                             " FROM pg_auth_members AS a JOIN pg_roles AS m ON m.oid = a.member WHERE a.roleid = r.oid)"
                                             " FROM pg_roles AS r WHERE rolname = ?"),
                          {name});
        if (q.next()) {
            // Roles belong to the whole server and not to one database, so the name may already be
            // in use by a login that has nothing to do with this database.
            if (q.value(0).toBool())
                throw DbError(trChinese("ServerRights", "数据库服务器上已有一个名为 %1 的登录名,它不能作为数据库 %2 的用户组。"
                                                        "请删去或改名这个登录名后重试。")
                                  .arg(name, database));
            const QString members = q.value(1).toString();
            // Outside NewDatabase members are expected, since they are the users of this database.
            if (mode == Mode::NewDatabase && !members.isEmpty())
                throw DbError(trChinese("ServerRights", "数据库服务器上已有用户组 %1(以前一个同名数据库留下的),成员有 %2;它们会进入新的数据库。"
                                                        "请先由服务器管理员删去这些登录名和用户组(DROP ROLE),或给新数据库另起名字。")
                                  .arg(name, members));
            continue;
        }
        // NOLOGIN is what the check above relies on at the next run to recognise the role as a
        // group.
        run(db, QStringLiteral("CREATE ROLE %1 NOLOGIN").arg(quoted(name)));
        // The level is filled in before the database name. In the other order a "%1" or "%2"
        // within the name could be taken for the next placeholder.
        run(db, QStringLiteral("COMMENT ON ROLE %1 IS %2")
                    .arg(quoted(name), literal(QStringLiteral("Velmora: the users of level %1 of the database %2").arg(level).arg(database))));
        done << Text::tr("group role %1 (the users of level %2) created").arg(name).arg(level);
    }
    return done;
}

}  // namespace

// The rights of level 1, then of level 2, for each object. apply() first takes all rights on the
// owner's objects away, so a new table that is missing here is closed to both levels. Tables and
// views stand by their plain names, which apply() quotes; functions stand as signatures that the
// server parses. The prefix velmora_ matters as well: discard() drops the functions that carry it
// and leaves year and month alone.
const QList<ProtectedObject> &velmoraObjects()
{
    using namespace schema;
    static const QList<ProtectedObject> objects{
        {Kind::Table, tbl::Structure, Access::WriteAndDelete, Access::Write},
        {Kind::Table, tbl::Member, Access::WriteAndDelete, Access::Write},
        {Kind::Table, tbl::Purchase, Access::WriteAndDelete, Access::Write},
        {Kind::Table, tbl::Evaluation, Access::WriteAndDelete, Access::Write},
        {Kind::Table, tbl::Region, Access::WriteAndDelete, Access::Write},
        // Written by the triggers on 物流 alone.
        {Kind::Table, tbl::MemberYearTotals, Access::Read, Access::Read},
        // Written by velmora-admin alone; read by the backup and the check.
        {Kind::Table, tbl::SchemaVersion, Access::Read, Access::Read},
        // Written by the triggers of the channel tables alone; its row security shows a login
        // that may not delete only its own changes.
        {Kind::Table, tbl::History, Access::Read, Access::Read},
        // Names and levels only on a server (the server keeps the passwords); read by the backup.
        {Kind::Table, tbl::User, Access::Read, Access::Read},
        {Kind::View, view::PurchaseLog, Access::Read, Access::Read},
        {Kind::View, view::MemberYears, Access::Read, Access::Read},
        {Kind::View, view::Evaluations, Access::Read, Access::Read},
        {Kind::Function, QStringLiteral("year(timestamp)"), Access::Execute, Access::Execute},
        {Kind::Function, QStringLiteral("month(timestamp)"), Access::Execute, Access::Execute},
        // The user operations: level 1 manages the users.
        {Kind::Function, QStringLiteral("velmora_users()"), Access::Execute, Access::None},
        {Kind::Function, QStringLiteral("velmora_user_add(text, integer, text)"), Access::Execute, Access::None},
        {Kind::Function, QStringLiteral("velmora_user_password(text, text)"), Access::Execute, Access::None},
        {Kind::Function, QStringLiteral("velmora_user_set_level(text, integer)"), Access::Execute, Access::None},
    };
    return objects;
}

// The names are not stored anywhere by this code. A change to the rule would leave the groups of
// existing databases, with their members, unknown to the program wherever the new rule gives
// another name.
Groups groupsOf(const QString &database)
{
    const auto name = [&database](const QString &suffix) {
        const QString plain = database + suffix;
        // The suffix takes 7 bytes, so database names of up to 56 bytes are kept whole. One of 20
        // Chinese characters (60 bytes) would come to 67 bytes and has to be shortened.
        if (plain.toUtf8().size() <= kMaxRoleNameBytes)
            return plain;
        // A prefix of whole characters, a mark and a hash of the whole name keep it unique.
        const QString mark = QLatin1Char('~')
            + QString::fromLatin1(QCryptographicHash::hash(database.toUtf8(), QCryptographicHash::Sha256).toHex().left(8));
        QString prefix;
        // Code points instead of UTF-16 units, so a character made of a surrogate pair is never
        // cut in two.
        const QList<uint> chars = database.toUcs4();
        for (uint c : chars) {
            const QString next = prefix + QString::fromUcs4(reinterpret_cast<const char32_t *>(&c), 1);
            // The mark takes 9 bytes and the suffix 7, which leaves 47 for the prefix. With
            // Chinese characters of 3 bytes each 15 fit, and the full name comes to 45 + 9 + 7 =
            // 61 bytes. The hash covers the database name without the suffix, so both groups get
            // the same prefix and mark.
            if ((next + mark + suffix).toUtf8().size() > kMaxRoleNameBytes)
                break;
            prefix = next;
        }
        return prefix + mark + suffix;
    };
    return {name(QStringLiteral("_level1")), name(QStringLiteral("_level2"))};
}

Groups groupsOf(const QSqlDatabase &db) { return groupsOf(scalar(db, QStringLiteral("SELECT current_database()"))); }

QString needsCreateRoleText()
{
    return trChinese("ServerRights", "数据库所有者的登录名不能建立登录名(缺少 CREATEROLE 权限),无法管理 Velmora 的用户。"
                                     "请由服务器管理员执行 ALTER ROLE 所有者 CREATEROLE(新建时用 createuser --createrole)");
}

// 42501 is PostgreSQL's SQLSTATE for insufficient privilege. Unlike the message text it does not
// change with the server's language.
bool isPermissionDenied(const QSqlError &error) { return error.nativeErrorCode() == QLatin1String("42501"); }

// Taken before other changes to the database and handed to apply() as stateBefore, it makes those
// changes count in the report too. It is empty for an engine other than PostgreSQL.
QString rightsState(const QSqlDatabase &db)
{
    if (sqldialect::engineOf(db).kind() != sqldialect::Engine::Kind::Postgres)
        return {};
    return rightsSnapshot(db, groupsOf(db));
}

// Returns lines that describe what was done. On a second run without changes just the warning
// about the schema can appear, as it is tested each time. Only objects owned by the connected
// login are stripped of their rights, so db should be logged in as the owner. No transaction is
// begun here: whether a failure midway undoes the earlier statements depends on the caller.
QStringList apply(QSqlDatabase &db, Mode mode, const QString &stateBefore, const QList<ProtectedObject> &objects)
{
    if (sqldialect::engineOf(db).kind() != sqldialect::Engine::Kind::Postgres)
        return {};
    // Tested before the first change, so a login that cannot manage roles fails with nothing
    // altered.
    if (scalar(db, QStringLiteral("SELECT rolsuper OR rolcreaterole FROM pg_roles WHERE rolname = current_user"))
        != QLatin1String("true"))
        throw DbError(needsCreateRoleText());
    const QString database = scalar(db, QStringLiteral("SELECT current_database()"));
    const QString schemaName = scalar(db, QStringLiteral("SELECT current_schema()"));
    const Groups g = groupsOf(database);
    const QString both = quoted(g.level1) + QStringLiteral(", ") + quoted(g.level2);
    const QString everyone = QStringLiteral("PUBLIC, ") + both;

    // Must come before ensureGroups(): the snapshot lists the group roles, and groups made first
    // would not show as a change.
    const QString before = stateBefore.isEmpty() ? rightsSnapshot(db, g) : stateBefore;
    QStringList done = ensureGroups(db, g, database, mode);

    // By default PostgreSQL lets PUBLIC connect to a database and create temporary tables in it.
    // Both rights go, and the groups get CONNECT alone back.
    run(db, QStringLiteral("REVOKE ALL ON DATABASE %1 FROM %2").arg(quoted(database), everyone));
    run(db, QStringLiteral("GRANT CONNECT ON DATABASE %1 TO %2").arg(quoted(database), both));
    // Only the schema's owner can change its rights (public belongs to the superuser before
    // PostgreSQL 15: it keeps PUBLIC's rights, see the warning below).
    if (scalar(db, QStringLiteral("SELECT pg_has_role(current_user, nspowner, 'USAGE') FROM pg_namespace"
                                  " WHERE oid = CAST(current_schema() AS regnamespace)"))
        == QLatin1String("true")) {
        // The groups get USAGE without CREATE, so users can reach the objects but add none of
        // their own.
        run(db, QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM %2").arg(quoted(schemaName), everyone));
        run(db, QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(quoted(schemaName), both));
    }
    // Functions and types made later (a new trigger function, say) are not PUBLIC's either.
    run(db, QStringLiteral("ALTER DEFAULT PRIVILEGES REVOKE EXECUTE ON FUNCTIONS FROM PUBLIC"));
    // There is no IN SCHEMA here because PostgreSQL cannot take a built-in PUBLIC default away for
    // a single schema. The rule applies to what the current login creates in this database.
    run(db, QStringLiteral("ALTER DEFAULT PRIVILEGES REVOKE USAGE ON TYPES FROM PUBLIC"));

    // The functions have to exist before the revokes below, which find them in the catalog and
    // close them to PUBLIC; the grants at the end then open the listed ones to level 1.
    for (const QString &sql : userFunctions(g, schemaName))
        run(db, sql);

    // Every right on the schema's own objects goes; then the list's are granted.
    const QString mine = QStringLiteral("(SELECT oid FROM pg_roles WHERE rolname = current_user)");
    // Tables, partitioned tables, views, materialized views, foreign tables and sequences. The
    // cast through regclass returns names already quoted, and with their schema where needed, so
    // they go into the statements as they are.
    QSqlQuery rels = run(db, QStringLiteral("SELECT CAST(CAST(c.oid AS regclass) AS text), c.relkind FROM pg_class AS c"
                                            " WHERE c.relnamespace = CAST(current_schema() AS regnamespace) AND c.relowner = %1"
                                            " AND c.relkind IN ('r', 'p', 'v', 'm', 'f', 'S')")
                                 .arg(mine));
    QList<std::pair<QString, bool>> relations;
    while (rels.next())
        relations.push_back({rels.value(0).toString(), rels.value(1).toString() == QLatin1String("S")});
    // The names are copied and the result released before the REVOKE statements use the same
    // connection.
    rels.finish();
    for (const auto &[name, sequence] : relations)
        run(db, QStringLiteral("REVOKE ALL ON %1 %2 FROM %3")
                    .arg(sequence ? QStringLiteral("SEQUENCE") : QStringLiteral("TABLE"), name, everyone));
    // Functions that belong to an extension (dependency type 'e') are left out. The comparisons of
    // citext, for one, are such functions, and users need them to run. The text ends inside its
    // WHERE clause so that a further AND can be appended, as is done below for the trigger
    // functions.
    const QString ownFunctions = QStringLiteral(
                                     "SELECT CAST(CAST(p.oid AS regprocedure) AS text) FROM pg_proc AS p"
                                     " WHERE p.pronamespace = CAST(current_schema() AS regnamespace) AND p.proowner = %1"
                                     " AND NOT EXISTS (SELECT 1 FROM pg_depend AS d WHERE d.classid = CAST('pg_proc' AS regclass)"
                                     " AND d.objid = p.oid AND d.deptype = 'e')")
                                     .arg(mine);
    for (const QString &f : column(db, ownFunctions))
        run(db, QStringLiteral("REVOKE ALL ON ROUTINE %1 FROM %2").arg(f, everyone));
    // Trigger functions run as the owner: their writes (the statistics' table, a history) are
    // not the user's, and no search_path of the user's can change what their names mean.
    for (const QString &f : column(db, ownFunctions + QStringLiteral(" AND p.prorettype = CAST('trigger' AS regtype)")))
        run(db, QStringLiteral("ALTER FUNCTION %1 SECURITY DEFINER SET search_path = pg_catalog, %2, pg_temp")
                    .arg(f, quoted(schemaName)));
    // Domains, enums and range types, again without those of an extension. They are not in the
    // object list, so both groups get USAGE back at once.
    for (const QString &t : column(db, QStringLiteral("SELECT CAST(CAST(t.oid AS regtype) AS text) FROM pg_type AS t"
                                                      " WHERE t.typnamespace = CAST(current_schema() AS regnamespace)"
                                                      " AND t.typowner = %1 AND t.typtype IN ('d', 'e', 'r')"
                                                      " AND t.typrelid = 0 AND NOT EXISTS (SELECT 1 FROM pg_depend AS d"
                                                      " WHERE d.classid = CAST('pg_type' AS regclass) AND d.objid = t.oid"
                                                      " AND d.deptype = 'e')")
                                                   .arg(mine))) {
        run(db, QStringLiteral("REVOKE ALL ON TYPE %1 FROM %2").arg(t, everyone));
        run(db, QStringLiteral("GRANT USAGE ON TYPE %1 TO %2").arg(t, both));
    }

    for (const ProtectedObject &o : objects) {
        const std::pair<QString, Access> levels[] = {{g.level1, o.level1}, {g.level2, o.level2}};
        if (o.kind == Kind::Function) {
            // to_regprocedure gives NULL instead of an error for an unknown function, so a listed
            // one that this database lacks is passed over. A misspelt signature in the list is
            // passed over just as quietly.
            const QString f = scalar(db, QStringLiteral("SELECT CAST(to_regprocedure(?) AS text)"), {o.name});
            if (f.isEmpty())
                continue;
            for (const auto &[group, access] : levels)
                if (access == Access::Execute)
                    run(db, QStringLiteral("GRANT EXECUTE ON ROUTINE %1 TO %2").arg(f, quoted(group)));
            continue;
        }
        // The name is quoted because to_regclass reads its argument as SQL would and turns
        // unquoted capitals into small letters: tblUser would be looked up as tbluser.
        const QString rel = scalar(db, QStringLiteral("SELECT CAST(to_regclass(?) AS text)"), {quoted(o.name)});
        if (rel.isEmpty())
            continue;
        // The sequences behind the table's columns, found by dependency: 'a' for a serial column,
        // 'i' for an identity column.
        const QStringList sequences = column(
            db, QStringLiteral("SELECT CAST(CAST(d.objid AS regclass) AS text) FROM pg_depend AS d"
                               " JOIN pg_class AS s ON s.oid = d.objid AND s.relkind = 'S'"
                               " WHERE d.classid = CAST('pg_class' AS regclass) AND d.refobjid = to_regclass(?)"
                               " AND d.deptype IN ('a', 'i')"),
            {quoted(o.name)});
        for (const auto &[group, access] : levels) {
            const QStringList privileges = privilegesOf(access);
            if (privileges.isEmpty())
                continue;
            run(db, QStringLiteral("GRANT %1 ON TABLE %2 TO %3").arg(privileges.join(QStringLiteral(", ")), rel, quoted(group)));
            const bool writes = privileges.contains(QStringLiteral("INSERT"));
            // An INSERT that takes its number from a serial default calls nextval, which needs
            // USAGE on the sequence. A level with Write therefore gets SELECT and USAGE, one with
            // Read gets SELECT, and one with None was skipped above.
            for (const QString &seq : sequences)
                run(db, QStringLiteral("GRANT %1 ON SEQUENCE %2 TO %3")
                            .arg(writes ? QStringLiteral("SELECT, USAGE") : QStringLiteral("SELECT"), seq, quoted(group)));
        }
    }

    // The revokes and grants above run every time, so only the comparison tells a real change from
    // a repetition that ended in the same rights.
    if (rightsSnapshot(db, g) != before)
        done << Text::tr("rights on the server set: each user logs in as a server login of its own; level 1 (%1) "
                         "may read, add, change and delete the channel's data, level 2 (%2) the same without "
                         "deleting; the schema, tblUser and the statistics' table are the owner's")
                    .arg(g.level1, g.level2);
    // A schema the owner does not own (public before PostgreSQL 15) keeps PUBLIC's right to create
    // objects in it, which only its owner can take away.
    if (scalar(db, QStringLiteral("SELECT EXISTS (SELECT 1 FROM pg_namespace AS n, aclexplode(coalesce(n.nspacl,"
                                  " acldefault('n', n.nspowner))) AS a WHERE n.oid = CAST(current_schema() AS regnamespace)"
                                  " AND a.grantee = 0 AND a.privilege_type = 'CREATE')"))
        == QLatin1String("true"))
        done << Text::tr("warning: every server login may still create objects in the schema %1, which the owner "
                         "login does not own; the server's superuser takes that right away with: REVOKE CREATE ON "
                         "SCHEMA %1 FROM PUBLIC")
                    .arg(quoted(schemaName));
    return done;
}

// Takes back the roles, functions and database and schema rights of apply() as far as it can. It
// may follow an apply() that stopped halfway, so results of the single statements are not looked
// at and a DbError ends it silently. PostgreSQL refuses to drop a role that an object still grants
// rights to. That is why the revokes come first, and why tables that hold grants to the groups
// must be gone before the call.
void discard(QSqlDatabase &db)
{
    try {
        const Groups g = groupsOf(db);
        const QString database = scalar(db, QStringLiteral("SELECT current_database()"));
        const QString schemaName = scalar(db, QStringLiteral("SELECT current_schema()"));
        const QString both = quoted(g.level1) + QStringLiteral(", ") + quoted(g.level2);
        QSqlQuery q(db);
        q.exec(QStringLiteral("REVOKE ALL ON DATABASE %1 FROM %2").arg(quoted(database), both));
        q.exec(QStringLiteral("REVOKE ALL ON SCHEMA %1 FROM %2").arg(quoted(schemaName), both));
        for (const ProtectedObject &o : velmoraObjects())
            if (o.kind == Kind::Function && o.name.startsWith(QLatin1String("velmora_")))
                q.exec(QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(o.name));
        q.exec(QStringLiteral("DROP FUNCTION IF EXISTS velmora_user_level_of(text)"));
        // Only logins whose groups are all this database's own. One that is in shop_level1 and
        // also in crm_level2 is kept, since the other database still needs it. The list is read
        // before the groups are dropped, because membership is the only thing that ties a login to
        // this database.
        const QStringList members = column(
            db, QStringLiteral("SELECT CAST(m.rolname AS text) FROM pg_roles AS m WHERE EXISTS (SELECT 1 FROM pg_auth_members AS a"
                               " JOIN pg_roles AS r ON r.oid = a.roleid WHERE a.member = m.oid AND r.rolname IN (?, ?))"
                               " AND NOT EXISTS (SELECT 1 FROM pg_auth_members AS a JOIN pg_roles AS r ON r.oid = a.roleid"
                               " WHERE a.member = m.oid AND r.rolname NOT IN (?, ?))"),
            {g.level1, g.level2, g.level1, g.level2});
        for (const QString &m : members)
            q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted(m)));
        q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted(g.level1)));
        q.exec(QStringLiteral("DROP ROLE IF EXISTS %1").arg(quoted(g.level2)));
    } catch (const DbError &) {
    }
}

// The SQL reads PostgreSQL's catalogs and there is no test of the engine as in apply(), so db must
// be a PostgreSQL connection. Throws DbError when the login cannot be read.
LoginKind loginKind(const QSqlDatabase &db)
{
    const Groups g = groupsOf(db);
    QSqlQuery q(db);
    // For a group that does not exist the inner SELECT is NULL, and so is the answer of
    // pg_has_role; coalesce turns that into false. A database without groups thus knows only
    // Administrative and NotAUser. 'MEMBER' counts indirect membership as well.
    q.prepare(QStringLiteral(
        "SELECT r.rolsuper OR r.rolcreaterole OR d.datdba = r.oid,"
        " coalesce(pg_has_role(r.oid, (SELECT oid FROM pg_roles WHERE rolname = ?), 'MEMBER'), false),"
        " coalesce(pg_has_role(r.oid, (SELECT oid FROM pg_roles WHERE rolname = ?), 'MEMBER'), false)"
        " FROM pg_roles AS r, pg_database AS d WHERE r.rolname = current_user AND d.datname = current_database()"));
    q.addBindValue(g.level1);
    q.addBindValue(g.level2);
    if (!q.exec() || !q.next())
        throw DbError(trChinese("ServerRights", "无法读取登录名的级别: %1").arg(q.lastError().text()));
    // Must be asked first: PostgreSQL counts a superuser as a member of every role, so the tests
    // below would report one as Level1.
    if (q.value(0).toBool())
        return LoginKind::Administrative;
    // Asked before level 2, so a login in both groups is Level1, the same answer that
    // velmora_user_level_of() gives.
    if (q.value(1).toBool())
        return LoginKind::Level1;
    if (q.value(2).toBool())
        return LoginKind::Level2;
    return LoginKind::NotAUser;
}

}  // namespace velmora::serverrights
