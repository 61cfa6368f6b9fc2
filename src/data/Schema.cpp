#include "Schema.h"

#include "DbError.h"
#include "SqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

namespace velmora::schema {
namespace {

// Rolls the transaction back when it goes out of scope without commit().
class TransactionGuard {
public:
    explicit TransactionGuard(QSqlDatabase &db) : db_(db)
    {
        if (!db_.transaction())
            throw DbError(QStringLiteral("无法开始事务: %1").arg(db_.lastError().text()));
    }
    ~TransactionGuard()
    {
        if (!done_)
            db_.rollback();
    }
    TransactionGuard(const TransactionGuard &) = delete;
    TransactionGuard &operator=(const TransactionGuard &) = delete;

    void commit()
    {
        if (!db_.commit())
            throw DbError(QStringLiteral("无法提交事务: %1").arg(db_.lastError().text()));
        done_ = true;
    }

private:
    QSqlDatabase &db_;
    bool done_ = false;
};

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

    // References between tables are by name and nothing keeps names unique. A purchase takes the
    // first member of its name (lowest ID) and that member the first structure of its name, so the
    // log has exactly one row per purchase; an unknown name leaves structure, region and profit
    // null.
    s << QStringLiteral(
        "CREATE VIEW v物流Log AS"
        " SELECT l.ID AS ID, l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
        " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
        " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
        " FROM 物流 AS l"
        " LEFT JOIN 成员 AS m"
        "  ON m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = l.成员名称)"
        " LEFT JOIN 渠道结构 AS s"
        "  ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)");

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
    return s;
}

// The PostgreSQL schema: the same tables, columns in the same order, views and indexes. Text is
// citext, so that = and like ignore letter case; dates are timestamp(0) (whole seconds, as the
// SQLite text holds them); whole numbers bigint, fractions double precision. Every name is quoted
// in its exact spelling, so that a result's column names read as on SQLite ("ID", "UserName").
// year() and month() are SQL functions of the schema, for the forms' queries by year and month.
// The views give their rows in the order SQLite gives them (by the IDs of the tables they read),
// which PostgreSQL keeps only when asked: the forms ask for no order.
QStringList postgresStatements()
{
    QStringList s;
    s << QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext");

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
        " \"UserLevel\" bigint"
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
        " \"采购数量\" bigint,"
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

    // As on SQLite: a purchase takes the first member of its name and that member the first
    // structure of its name, so the log has exactly one row per purchase.
    s << QStringLiteral(
        "CREATE VIEW \"v物流Log\" AS"
        " SELECT l.\"ID\" AS \"ID\", l.\"成员名称\" AS \"成员名称\", l.\"采购数量\" AS \"采购数量\","
        " l.\"进货日期\" AS \"进货日期\", m.\"结构名称\" AS \"结构名称\", m.\"地区\" AS \"地区\","
        " s.\"每台利润\" AS \"每台利润\", l.\"采购数量\" * s.\"每台利润\" AS \"总利润\""
        " FROM \"物流\" AS l"
        " LEFT JOIN \"成员\" AS m"
        "  ON m.\"ID\" = (SELECT min(m1.\"ID\") FROM \"成员\" AS m1 WHERE m1.\"成员名称\" = l.\"成员名称\")"
        " LEFT JOIN \"渠道结构\" AS s"
        "  ON s.\"ID\" = (SELECT min(s1.\"ID\") FROM \"渠道结构\" AS s1 WHERE s1.\"渠道结构\" = m.\"结构名称\")"
        " ORDER BY l.\"ID\"");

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
    return s;
}

}  // namespace

QStringList statements(const QSqlDatabase &db)
{
    return sqldialect::isPostgres(db) ? postgresStatements() : sqliteStatements();
}

void create(QSqlDatabase &db)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库没有打开,无法建立数据表"));
    if (db.driverName() != QLatin1String("QSQLITE") && db.driverName() != QLatin1String("QPSQL"))
        throw DbError(QStringLiteral("不支持的数据库类型: %1").arg(db.driverName()));

    TransactionGuard tx(db);
    for (const QString &sql : statements(db)) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(QStringLiteral("建立数据表失败: %1\n%2").arg(q.lastError().text(), sql));
    }
    tx.commit();
}

bool hasVelmoraTables(QSqlDatabase &db) { return sqldialect::hasVelmoraTables(db); }

}  // namespace velmora::schema
