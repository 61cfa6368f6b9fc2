#include "Schema.h"

#include "DbError.h"
#include "Engine.h"
#include "ServerRights.h"
#include "SqlDialect.h"
#include "WriteTransaction.h"

#include <QRegularExpression>
#include <QSqlError>
#include <QSqlQuery>

namespace velmora::schema {
namespace {

// A stored date is exactly "YYYY-MM-DD HH:MM:SS" and a real moment: the round trip through
// datetime(..., '+0 days') normalises 2010-02-30 or 24:00:00 to another text and gives null for
// month 13, so those are refused ("IS", because a CHECK that yields null passes).
QString dateCheck(const QString &column)
{
    return QStringLiteral(
               "CHECK (%1 IS NULL OR (%1 GLOB "
               "'[0-9][0-9][0-9][0-9]-[0-9][0-9]-[0-9][0-9] [0-9][0-9]:[0-9][0-9]:[0-9][0-9]'"
               " AND datetime(%1, '+0 days') IS %1))")
        .arg(column);
}

// References between tables are by name and nothing keeps names unique. A purchase takes the
// first member of its name (lowest ID) and that member the first structure of its name, so the
// log has exactly one row per purchase; an unknown name leaves structure, region and profit
// null. The member is joined on its name as well as on being the first of it: a query by
// structure or region then starts at that structure's or region's members and reaches their
// purchases through the index on name and date, while a query by date alone, or by a purchase's
// ID, still starts at the purchases.
QString sqliteLogView()
{
    return QStringLiteral(
        "CREATE VIEW v物流Log AS"
        " SELECT l.ID AS ID, l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
        " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
        " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
        " FROM 物流 AS l"
        " LEFT JOIN 成员 AS m"
        "  ON m.成员名称 = l.成员名称"
        "  AND m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = l.成员名称)"
        " LEFT JOIN 渠道结构 AS s"
        "  ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)");
}

// As on SQLite; the rows in the order of the purchases' IDs.
QString postgresLogView()
{
    return QStringLiteral(
        "CREATE VIEW \"v物流Log\" AS"
        " SELECT l.\"ID\" AS \"ID\", l.\"成员名称\" AS \"成员名称\", l.\"采购数量\" AS \"采购数量\","
        " l.\"进货日期\" AS \"进货日期\", m.\"结构名称\" AS \"结构名称\", m.\"地区\" AS \"地区\","
        " s.\"每台利润\" AS \"每台利润\", l.\"采购数量\" * s.\"每台利润\" AS \"总利润\""
        " FROM \"物流\" AS l"
        " LEFT JOIN \"成员\" AS m"
        "  ON m.\"成员名称\" = l.\"成员名称\""
        "  AND m.\"ID\" = (SELECT min(m1.\"ID\") FROM \"成员\" AS m1 WHERE m1.\"成员名称\" = l.\"成员名称\")"
        " LEFT JOIN \"渠道结构\" AS s"
        "  ON s.\"ID\" = (SELECT min(s1.\"ID\") FROM \"渠道结构\" AS s1 WHERE s1.\"渠道结构\" = m.\"结构名称\")"
        " ORDER BY l.\"ID\"");
}

// The purchases of one member in one calendar year, summed: the yearly totals and the elimination
// list read these instead of every purchase. A member is its name as the statistics compare names
// (without regard to letter case), so all spellings of a name share one row; purchases without a
// name or a date are in no row. The rows of a year lie together (the key begins with the year). 采购数量 is the sum of the quantities given (null when none is),
// 有数量笔数 counts those, 笔数 counts the purchases; a row whose 笔数 falls to 0 goes.
//
// Triggers on 物流 keep it exact for every write, also by other programs. On SQLite they use only
// built-in SQL and no conflict clause of their own (a conflict clause of the statement that fires
// them would replace it), so any SQLite program can write the file.
QStringList memberYearStatements(sqldialect::Engine::Kind engine)
{
    QStringList s;
    if (engine == sqldialect::Engine::Kind::Sqlite) {
        s << QStringLiteral(
            "CREATE TABLE 成员年度采购 ("
            " 成员名称 TEXT COLLATE NOCASE NOT NULL,"
            " 年 INTEGER NOT NULL,"
            " 采购数量 INTEGER,"
            " 有数量笔数 INTEGER NOT NULL,"
            " 笔数 INTEGER NOT NULL,"
            " PRIMARY KEY (年, 成员名称)"
            ") STRICT, WITHOUT ROWID");
        const auto year = [](const char *row) { return QStringLiteral("CAST(substr(%1.进货日期, 1, 4) AS INTEGER)").arg(QLatin1String(row)); };
        const auto counted = [](const char *row) {
            return QStringLiteral("%1.成员名称 IS NOT NULL AND %1.进货日期 IS NOT NULL").arg(QLatin1String(row));
        };
        const QString add = QStringLiteral(
                                " INSERT INTO 成员年度采购 (成员名称, 年, 采购数量, 有数量笔数, 笔数)"
                                "  SELECT NEW.成员名称, %1, NULL, 0, 0 WHERE %2 AND NOT EXISTS"
                                "  (SELECT 1 FROM 成员年度采购 WHERE 成员名称 = NEW.成员名称 AND 年 = %1);"
                                " UPDATE 成员年度采购 SET"
                                "  采购数量 = CASE WHEN NEW.采购数量 IS NULL THEN 采购数量 ELSE coalesce(采购数量, 0) + NEW.采购数量 END,"
                                "  有数量笔数 = 有数量笔数 + (NEW.采购数量 IS NOT NULL), 笔数 = 笔数 + 1"
                                "  WHERE %2 AND 成员名称 = NEW.成员名称 AND 年 = %1;")
                                .arg(year("NEW"), counted("NEW"));
        const QString remove = QStringLiteral(
                                   " UPDATE 成员年度采购 SET"
                                   "  采购数量 = CASE WHEN OLD.采购数量 IS NULL THEN 采购数量 WHEN 有数量笔数 = 1 THEN NULL"
                                   "   ELSE 采购数量 - OLD.采购数量 END,"
                                   "  有数量笔数 = 有数量笔数 - (OLD.采购数量 IS NOT NULL), 笔数 = 笔数 - 1"
                                   "  WHERE %2 AND 成员名称 = OLD.成员名称 AND 年 = %1;"
                                   " DELETE FROM 成员年度采购 WHERE %2 AND 成员名称 = OLD.成员名称 AND 年 = %1 AND 笔数 <= 0;")
                                   .arg(year("OLD"), counted("OLD"));
        s << QStringLiteral("CREATE TRIGGER 物流_成员年度_插入 AFTER INSERT ON 物流 BEGIN%1 END").arg(add);
        s << QStringLiteral("CREATE TRIGGER 物流_成员年度_修改 AFTER UPDATE OF 采购数量, 成员名称, 进货日期 ON 物流 BEGIN%1%2 END")
                 .arg(remove, add);
        s << QStringLiteral("CREATE TRIGGER 物流_成员年度_删除 AFTER DELETE ON 物流 BEGIN%1 END").arg(remove);
        return s;
    }

    s << QStringLiteral(
        "CREATE TABLE \"成员年度采购\" ("
        " \"成员名称\" citext NOT NULL,"
        " \"年\" integer NOT NULL,"
        " \"采购数量\" bigint,"
        " \"有数量笔数\" bigint NOT NULL,"
        " \"笔数\" bigint NOT NULL,"
        " PRIMARY KEY (\"年\", \"成员名称\")"
        ")");
    s << QStringLiteral(
        "CREATE FUNCTION \"物流_成员年度\"() RETURNS trigger LANGUAGE plpgsql AS $body$"
        " BEGIN"
        "  IF TG_OP IN ('UPDATE', 'DELETE') AND OLD.\"成员名称\" IS NOT NULL AND OLD.\"进货日期\" IS NOT NULL THEN"
        "   UPDATE \"成员年度采购\" SET"
        "    \"采购数量\" = CASE WHEN OLD.\"采购数量\" IS NULL THEN \"采购数量\" WHEN \"有数量笔数\" = 1 THEN NULL"
        "     ELSE \"采购数量\" - OLD.\"采购数量\" END,"
        "    \"有数量笔数\" = \"有数量笔数\" - CASE WHEN OLD.\"采购数量\" IS NULL THEN 0 ELSE 1 END,"
        "    \"笔数\" = \"笔数\" - 1"
        "    WHERE \"成员名称\" = OLD.\"成员名称\" AND \"年\" = CAST(extract(year FROM OLD.\"进货日期\") AS integer);"
        "   DELETE FROM \"成员年度采购\" WHERE \"成员名称\" = OLD.\"成员名称\""
        "    AND \"年\" = CAST(extract(year FROM OLD.\"进货日期\") AS integer) AND \"笔数\" <= 0;"
        "  END IF;"
        "  IF TG_OP IN ('INSERT', 'UPDATE') AND NEW.\"成员名称\" IS NOT NULL AND NEW.\"进货日期\" IS NOT NULL THEN"
        "   INSERT INTO \"成员年度采购\" AS t (\"成员名称\", \"年\", \"采购数量\", \"有数量笔数\", \"笔数\")"
        "    VALUES (NEW.\"成员名称\", CAST(extract(year FROM NEW.\"进货日期\") AS integer), NEW.\"采购数量\","
        "     CASE WHEN NEW.\"采购数量\" IS NULL THEN 0 ELSE 1 END, 1)"
        "    ON CONFLICT (\"年\", \"成员名称\") DO UPDATE SET"
        "     \"采购数量\" = CASE WHEN EXCLUDED.\"采购数量\" IS NULL THEN t.\"采购数量\""
        "      ELSE coalesce(t.\"采购数量\", 0) + EXCLUDED.\"采购数量\" END,"
        "     \"有数量笔数\" = t.\"有数量笔数\" + EXCLUDED.\"有数量笔数\","
        "     \"笔数\" = t.\"笔数\" + 1;"
        "  END IF;"
        "  RETURN NULL;"
        " END $body$");
    s << QStringLiteral(
        "CREATE TRIGGER \"物流_成员年度\" AFTER INSERT OR DELETE OR UPDATE OF \"采购数量\", \"成员名称\", \"进货日期\""
        " ON \"物流\" FOR EACH ROW EXECUTE FUNCTION \"物流_成员年度\"()");
    // TRUNCATE deletes without row triggers.
    s << QStringLiteral(
        "CREATE FUNCTION \"物流_成员年度_清空\"() RETURNS trigger LANGUAGE plpgsql AS $body$"
        " BEGIN DELETE FROM \"成员年度采购\"; RETURN NULL; END $body$");
    s << QStringLiteral(
        "CREATE TRIGGER \"物流_成员年度_清空\" AFTER TRUNCATE ON \"物流\" FOR EACH STATEMENT"
        " EXECUTE FUNCTION \"物流_成员年度_清空\"()");
    return s;
}

// The SQLite schema, one statement per entry.
//
// Tables are STRICT so that a value that does not fit its column is refused, as a typed engine
// refuses it. Names compare without regard to case (COLLATE NOCASE, ASCII letters only); dates are
// plain TEXT so that they sort and compare as the moments they stand for. The views use only
// built-in SQL, so that the file reads the same in any SQLite program, which knows nothing of the
// year() and month() the application registers.
QStringList sqliteStatements()
{
    QStringList s;

    // The password is compared exactly (a hash, or the plain text of an older installation), so
    // the column keeps the binary collation.
    s << QStringLiteral(
        "CREATE TABLE tblUser ("
        " UserName TEXT COLLATE NOCASE,"
        " Password TEXT,"
        " UserLevel INTEGER"
        ") STRICT");

    s << QStringLiteral(
        "CREATE TABLE 渠道结构 ("
        " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " 渠道结构 TEXT COLLATE NOCASE,"
        " 每台利润 REAL,"
        " 年销售底线 REAL,"
        " 简介 TEXT COLLATE NOCASE"
        ") STRICT");

    s << QStringLiteral(
        "CREATE TABLE 成员 ("
        " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
        " 成员名称 TEXT COLLATE NOCASE,"
        " 地区 TEXT COLLATE NOCASE,"
        " 电话 TEXT COLLATE NOCASE,"
        " 结构名称 TEXT COLLATE NOCASE,"
        " 联系方式 TEXT COLLATE NOCASE"
        ") STRICT");

    s << QStringLiteral(
             "CREATE TABLE 物流 ("
             " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
             " 采购数量 INTEGER,"
             " 成员名称 TEXT COLLATE NOCASE,"
             " 进货日期 TEXT %1"
             ") STRICT")
             .arg(dateCheck(QStringLiteral("进货日期")));

    s << QStringLiteral(
             "CREATE TABLE 成员评价 ("
             " ID INTEGER PRIMARY KEY AUTOINCREMENT,"
             " 成员名称 TEXT COLLATE NOCASE,"
             " 日期 TEXT %1,"
             " 评价信息 TEXT COLLATE NOCASE"
             ") STRICT")
             .arg(dateCheck(QStringLiteral("日期")));

    s << QStringLiteral("CREATE TABLE 地区 (地区 TEXT COLLATE NOCASE) STRICT");

    s << sqliteLogView();

    // Every member with every year that has any purchase, so that a member who bought nothing
    // in a year is still judged for it. The years are found by hopping along the date index from
    // one year to the next, a few lookups instead of a pass over every purchase.
    s << QStringLiteral(
        "CREATE VIEW v物流成员 AS"
        " WITH RECURSIVE 购买年份(年) AS ("
        "  SELECT CAST(substr(min(进货日期), 1, 4) AS INTEGER) FROM 物流"
        "  UNION ALL"
        "  SELECT (SELECT CAST(substr(min(p.进货日期), 1, 4) AS INTEGER) FROM 物流 AS p"
        "          WHERE p.进货日期 >= printf('%04d', y.年 + 1))"
        "  FROM 购买年份 AS y WHERE y.年 IS NOT NULL)"
        " SELECT m.成员名称 AS 成员名称, m.结构名称 AS 结构名称, s.年销售底线 AS 年销售底线,"
        " m.地区 AS 地区, m.电话 AS 电话, m.联系方式 AS 联系方式, y.年 AS 年"
        " FROM 成员 AS m"
        " CROSS JOIN 购买年份 AS y"
        " LEFT JOIN 渠道结构 AS s"
        "  ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)"
        " WHERE y.年 IS NOT NULL");

    s << QStringLiteral(
        "CREATE VIEW v成员评价 AS"
        " SELECT e.ID AS ID, e.成员名称 AS 成员名称, e.日期 AS 日期, e.评价信息 AS 评价信息,"
        " m.结构名称 AS 结构名称"
        " FROM 成员评价 AS e"
        " LEFT JOIN 成员 AS m"
        "  ON m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = e.成员名称)");

    // The yearly totals of one member, the date ranges of the logs, the pick lists and searches,
    // and the by-name lookups of the views.
    s << QStringLiteral("CREATE INDEX 物流_成员_日期 ON 物流 (成员名称, 进货日期)");
    s << QStringLiteral("CREATE INDEX 物流_日期 ON 物流 (进货日期)");
    s << QStringLiteral("CREATE INDEX 成员_结构 ON 成员 (结构名称)");
    s << QStringLiteral("CREATE INDEX 成员_地区 ON 成员 (地区)");
    s << QStringLiteral("CREATE INDEX 成员_名称 ON 成员 (成员名称)");
    s << QStringLiteral("CREATE INDEX 渠道结构_名称 ON 渠道结构 (渠道结构)");
    s << QStringLiteral("CREATE INDEX 成员评价_成员 ON 成员评价 (成员名称)");
    s << memberYearStatements(sqldialect::Engine::Kind::Sqlite);
    return s;
}

// The PostgreSQL schema: the same tables, columns in the same order, views and indexes. Text is
// citext, so that = and like ignore letter case; dates are timestamp(0) (whole seconds, as the
// SQLite text holds them); whole numbers of the business columns the domain "整数" (a numeric that
// is whole: the server refuses 12.5 as SQLite's strict tables do, where bigint would round it),
// IDs bigint, fractions double precision. Every name is quoted
// in its exact spelling, so that a result's column names read as on SQLite ("ID", "UserName").
// year() and month() are SQL functions of the schema, for the forms' queries by year and month.
// The views give their rows in the order SQLite gives them (by the IDs of the tables they read),
// which PostgreSQL keeps only when asked: the forms ask for no order.
// Whole numbers on the server: a numeric that is whole and in the range of a 64-bit integer. An
// integer type would take 12.5 and store 13.
QString wholeNumberDomain()
{
    return QStringLiteral("CREATE DOMAIN \"整数\" AS numeric CHECK (VALUE = trunc(VALUE)"
                          " AND VALUE BETWEEN -9223372036854775808 AND 9223372036854775807)");
}

QStringList postgresStatements()
{
    QStringList s;
    s << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext");
    s << wholeNumberDomain();

    s << QStringLiteral(
        "CREATE FUNCTION year(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE"
        " AS 'SELECT CAST(extract(year FROM $1) AS integer)'");
    s << QStringLiteral(
        "CREATE FUNCTION month(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE"
        " AS 'SELECT CAST(extract(month FROM $1) AS integer)'");

    // The password is compared exactly, so it is plain text, not citext.
    s << QStringLiteral(
        "CREATE TABLE \"tblUser\" ("
        " \"UserName\" citext,"
        " \"Password\" text,"
        " \"UserLevel\" \"整数\""
        ")");

    s << QStringLiteral(
        "CREATE TABLE \"渠道结构\" ("
        " \"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " \"渠道结构\" citext,"
        " \"每台利润\" double precision,"
        " \"年销售底线\" double precision,"
        " \"简介\" citext"
        ")");

    s << QStringLiteral(
        "CREATE TABLE \"成员\" ("
        " \"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " \"成员名称\" citext,"
        " \"地区\" citext,"
        " \"电话\" citext,"
        " \"结构名称\" citext,"
        " \"联系方式\" citext"
        ")");

    s << QStringLiteral(
        "CREATE TABLE \"物流\" ("
        " \"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " \"采购数量\" \"整数\","
        " \"成员名称\" citext,"
        " \"进货日期\" timestamp(0)"
        ")");

    s << QStringLiteral(
        "CREATE TABLE \"成员评价\" ("
        " \"ID\" bigint GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,"
        " \"成员名称\" citext,"
        " \"日期\" timestamp(0),"
        " \"评价信息\" citext"
        ")");

    s << QStringLiteral("CREATE TABLE \"地区\" (\"地区\" citext)");

    s << postgresLogView();

    // Every member with every year that has any purchase, the years found by hopping along the
    // date index from one year to the next.
    s << QStringLiteral(
        "CREATE VIEW \"v物流成员\" AS"
        " WITH RECURSIVE \"购买年份\"(\"年\") AS ("
        "  SELECT CAST(extract(year FROM min(\"进货日期\")) AS integer) FROM \"物流\""
        "  UNION ALL"
        "  SELECT (SELECT CAST(extract(year FROM min(p.\"进货日期\")) AS integer) FROM \"物流\" AS p"
        "          WHERE p.\"进货日期\" >= make_timestamp(y.\"年\" + 1, 1, 1, 0, 0, 0))"
        "  FROM \"购买年份\" AS y WHERE y.\"年\" IS NOT NULL)"
        " SELECT m.\"成员名称\" AS \"成员名称\", m.\"结构名称\" AS \"结构名称\", s.\"年销售底线\" AS \"年销售底线\","
        " m.\"地区\" AS \"地区\", m.\"电话\" AS \"电话\", m.\"联系方式\" AS \"联系方式\", y.\"年\" AS \"年\""
        " FROM \"成员\" AS m"
        " CROSS JOIN \"购买年份\" AS y"
        " LEFT JOIN \"渠道结构\" AS s"
        "  ON s.\"ID\" = (SELECT min(s1.\"ID\") FROM \"渠道结构\" AS s1 WHERE s1.\"渠道结构\" = m.\"结构名称\")"
        " WHERE y.\"年\" IS NOT NULL"
        " ORDER BY m.\"ID\", y.\"年\"");

    s << QStringLiteral(
        "CREATE VIEW \"v成员评价\" AS"
        " SELECT e.\"ID\" AS \"ID\", e.\"成员名称\" AS \"成员名称\", e.\"日期\" AS \"日期\","
        " e.\"评价信息\" AS \"评价信息\", m.\"结构名称\" AS \"结构名称\""
        " FROM \"成员评价\" AS e"
        " LEFT JOIN \"成员\" AS m"
        "  ON m.\"ID\" = (SELECT min(m1.\"ID\") FROM \"成员\" AS m1 WHERE m1.\"成员名称\" = e.\"成员名称\")"
        " ORDER BY e.\"ID\"");

    s << QStringLiteral("CREATE INDEX \"物流_成员_日期\" ON \"物流\" (\"成员名称\", \"进货日期\")");
    s << QStringLiteral("CREATE INDEX \"物流_日期\" ON \"物流\" (\"进货日期\")");
    s << QStringLiteral("CREATE INDEX \"成员_结构\" ON \"成员\" (\"结构名称\")");
    s << QStringLiteral("CREATE INDEX \"成员_地区\" ON \"成员\" (\"地区\")");
    s << QStringLiteral("CREATE INDEX \"成员_名称\" ON \"成员\" (\"成员名称\")");
    s << QStringLiteral("CREATE INDEX \"渠道结构_名称\" ON \"渠道结构\" (\"渠道结构\")");
    s << QStringLiteral("CREATE INDEX \"成员评价_成员\" ON \"成员评价\" (\"成员名称\")");
    s << memberYearStatements(sqldialect::Engine::Kind::Postgres);
    return s;
}

}  // namespace

QStringList statements(const QSqlDatabase &db)
{
    switch (sqldialect::engineOf(db).kind()) {
    case sqldialect::Engine::Kind::Sqlite: return sqliteStatements();
    case sqldialect::Engine::Kind::Postgres: return postgresStatements();
    }
    return {};
}

void create(QSqlDatabase &db)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有打开,无法建立数据表"));
    const QStringList all = statements(db);  // throws for an engine Velmora does not use
    WriteTransaction tx(db);
    tx.begin();
    for (const QString &sql : all) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(QStringLiteral("建立数据表失败: %1\n%2").arg(q.lastError().text(), sql));
    }
    serverrights::apply(db, serverrights::Mode::NewDatabase);
    tx.commit();
}

QString baseTableOfView(const QString &view)
{
    if (view.compare(view::PurchaseLog, Qt::CaseInsensitive) == 0)
        return tbl::Purchase;
    if (view.compare(view::Evaluations, Qt::CaseInsensitive) == 0)
        return tbl::Evaluation;
    return QString();
}

bool hasVelmoraTables(QSqlDatabase &db) { return sqldialect::engineOf(db).hasVelmoraTables(db); }

namespace {

struct SchemaObject {
    QString kind;  // VIEW, INDEX, TABLE, TRIGGER, FUNCTION
    QString name;
    QString sql;
};

// The statements of the schema with the kind and name of what each creates.
QList<SchemaObject> schemaObjects(const QSqlDatabase &db)
{
    static const QRegularExpression head(QStringLiteral(R"re(^CREATE (VIEW|INDEX|TABLE|TRIGGER|FUNCTION) "?([^\s"(]+)"?)re"));
    QList<SchemaObject> out;
    for (const QString &sql : statements(db)) {
        const auto m = head.match(sql);
        if (m.hasMatch())
            out.push_back({m.captured(1), m.captured(2), sql});
    }
    return out;
}

bool isMemberYearObject(const SchemaObject &o)
{
    return o.name == tbl::MemberYearTotals || o.name.startsWith(QStringLiteral("物流_成员年度"));
}

QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, sql, params))
        throw DbError(QStringLiteral("数据库操作失败: %1\n%2").arg(q.lastError().text(), sql));
    return q;
}

// The per-member-per-year sums as a full scan of 物流 finds them, grouped as the table's key
// compares names.
QString scanOfPurchases(const QSqlDatabase &db)
{
    return QStringLiteral(
               "SELECT 成员名称, %1 AS 年, sum(采购数量) AS 采购数量, count(采购数量) AS 有数量笔数, count(*) AS 笔数"
               " FROM 物流 WHERE 成员名称 IS NOT NULL AND 进货日期 IS NOT NULL"
               " GROUP BY 成员名称, %1")
        .arg(sqldialect::engineOf(db).yearOfSql(QStringLiteral("进货日期")));
}

qint64 fillMemberYearTotals(const QSqlDatabase &db)
{
    run(db, QStringLiteral("DELETE FROM 成员年度采购"));
    QSqlQuery q = run(db, QStringLiteral("INSERT INTO 成员年度采购 (成员名称, 年, 采购数量, 有数量笔数, 笔数) ") + scanOfPurchases(db));
    return q.numRowsAffected();
}

}  // namespace

bool hasMemberYearTotals(const QSqlDatabase &db)
{
    for (const SchemaObject &o : schemaObjects(db))
        if (isMemberYearObject(o) && !sqldialect::engineOf(db).hasSchemaObject(db, o.kind, o.name))
            return false;
    return true;
}

// On a server database made by an earlier version, the whole-number columns are bigint, which
// rounds a fraction: they become the domain "整数". The views and triggers that read them go first;
// the loop of upgrade() makes them again (and fills the per-member-per-year table anew).
static void wholeNumberColumnsOnServer(QSqlDatabase &db, QStringList &done)
{
    const QList<std::pair<QString, QString>> columns{{tbl::Purchase, col::Quantity}, {tbl::User, col::UserLevel}};
    QStringList toChange;
    for (const auto &[table, column] : columns) {
        QSqlQuery q = run(db, QStringLiteral("SELECT coalesce(domain_name, '') FROM information_schema.columns"
                                             " WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?"),
                          {table, column});
        if (q.next() && q.value(0).toString() != QStringLiteral("整数"))
            toChange << table + QLatin1Char('.') + column;
    }
    if (toChange.isEmpty())
        return;
    if (!run(db, QStringLiteral("SELECT 1 FROM pg_type WHERE typname = '整数' AND typnamespace = current_schema()::regnamespace")).next())
        run(db, wholeNumberDomain());
    for (const SchemaObject &o : schemaObjects(db)) {
        if (o.kind == QLatin1String("VIEW"))
            run(db, QStringLiteral("DROP VIEW IF EXISTS %1").arg(sqldialect::quoteIdentifier(o.name)));
        else if (o.kind == QLatin1String("TRIGGER"))
            run(db, QStringLiteral("DROP TRIGGER IF EXISTS %1 ON %2")
                        .arg(sqldialect::quoteIdentifier(o.name), sqldialect::quoteIdentifier(tbl::Purchase)));
    }
    for (const QString &c : toChange)
        run(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE \"整数\"")
                    .arg(sqldialect::quoteIdentifier(c.section(QLatin1Char('.'), 0, 0)),
                         sqldialect::quoteIdentifier(c.section(QLatin1Char('.'), 1))));
    done << QStringLiteral("whole-number columns %1 refuse fractions now (they rounded them)").arg(toChange.join(QStringLiteral(", ")));
}

QStringList upgrade(QSqlDatabase &db)
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    WriteTransaction tx(db);
    tx.begin();
    const QString rightsBefore = serverrights::rightsState(db);
    QStringList done;
    bool refill = false;
    // A step of the server's schema alone: its whole-number columns of an earlier version.
    if (engine.kind() == sqldialect::Engine::Kind::Postgres)
        wholeNumberColumnsOnServer(db, done);
    for (const SchemaObject &o : schemaObjects(db)) {
        if (o.kind == QLatin1String("VIEW")) {
            const QString before = engine.viewDefinition(db, o.name);
            if (engine.keepsViewText() && before == o.sql)
                continue;
            if (!before.isEmpty())
                run(db, QStringLiteral("DROP VIEW %1").arg(sqldialect::quoteIdentifier(o.name)));
            run(db, o.sql);
            if (engine.viewDefinition(db, o.name) != before)
                done << QStringLiteral("view %1 made again with today's definition (the same rows; faster by structure or region)").arg(o.name);
        } else if (!sqldialect::engineOf(db).hasSchemaObject(db, o.kind, o.name)) {
            if (o.kind == QLatin1String("TABLE") && o.name != tbl::MemberYearTotals)
                throw DbError(QStringLiteral("数据库缺少数据表 %1,不能升级").arg(o.name));
            run(db, o.sql);
            if (isMemberYearObject(o))
                refill = true;
            else
                done << QStringLiteral("index %1 built").arg(o.name);
        }
    }
    if (refill) {
        const qint64 rows = fillMemberYearTotals(db);
        done << QStringLiteral("table %1 (each member's purchases of each year) and its triggers created, %2 rows filled in from every purchase")
                    .arg(tbl::MemberYearTotals)
                    .arg(rows);
    } else if (const qint64 differing = compareMemberYearTotals(db, 0).count; differing > 0) {
        const qint64 rows = fillMemberYearTotals(db);
        done << QStringLiteral("table %1 differed from the purchases in %2 member-years: filled again (%3 rows)")
                    .arg(tbl::MemberYearTotals)
                    .arg(differing)
                    .arg(rows);
    }
    done << serverrights::apply(db, serverrights::Mode::Existing, rightsBefore);
    tx.commit();
    return done;
}

void suspendMemberYearTotals(QSqlDatabase &db)
{
    for (const SchemaObject &o : schemaObjects(db))
        if (o.kind == QLatin1String("TRIGGER") && isMemberYearObject(o))
            run(db, sqldialect::engineOf(db).dropTriggerSql(o.name, tbl::Purchase));
}

void resumeMemberYearTotals(QSqlDatabase &db)
{
    for (const SchemaObject &o : schemaObjects(db))
        if (o.kind == QLatin1String("TRIGGER") && isMemberYearObject(o))
            run(db, o.sql);
    fillMemberYearTotals(db);
}

MemberYearComparison compareMemberYearTotals(const QSqlDatabase &db, int limit)
{
    const QString sql =
        QStringLiteral(
            "WITH scan AS (%1)"
            " SELECT t.成员名称, t.年, t.采购数量, t.有数量笔数, t.笔数, s.采购数量, s.有数量笔数, s.笔数"
            " FROM 成员年度采购 AS t LEFT JOIN scan AS s ON s.成员名称 = t.成员名称 AND s.年 = t.年"
            " WHERE s.笔数 IS NULL OR %2 OR t.有数量笔数 <> s.有数量笔数 OR t.笔数 <> s.笔数"
            " UNION ALL"
            " SELECT s.成员名称, s.年, NULL, NULL, NULL, s.采购数量, s.有数量笔数, s.笔数"
            " FROM scan AS s LEFT JOIN 成员年度采购 AS t ON t.成员名称 = s.成员名称 AND t.年 = s.年"
            " WHERE t.笔数 IS NULL")
            .arg(scanOfPurchases(db),
                 sqldialect::engineOf(db).nullSafeDiffers(QStringLiteral("t.采购数量"), QStringLiteral("s.采购数量")));
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!sqldialect::execute(db, q, sql, {}))
        throw DbError(QStringLiteral("无法比较汇总表与进货记录: %1").arg(q.lastError().text()));
    MemberYearComparison result;
    const auto sums = [&q](int from) {
        if (q.value(from + 2).isNull())
            return QStringLiteral("none");
        return QStringLiteral("quantity %1 from %2 of %3 purchases")
            .arg(q.value(from).isNull() ? QStringLiteral("null") : q.value(from).toString(), q.value(from + 1).toString(),
                 q.value(from + 2).toString());
    };
    while (q.next()) {
        if (result.differences.size() < limit)
            result.differences.push_back({q.value(0).toString(), q.value(1).toInt(), sums(2), sums(5)});
        ++result.count;
    }
    if (q.lastError().isValid())
        throw DbError(QStringLiteral("无法比较汇总表与进货记录: %1").arg(q.lastError().text()));
    QSqlQuery rows = run(db, QStringLiteral("SELECT count(*) FROM 成员年度采购"));
    if (rows.next())
        result.rows = rows.value(0).toLongLong();
    return result;
}

}  // namespace velmora::schema
