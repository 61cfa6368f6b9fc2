// Velmora's schema, declared once: the statements of both engines are made from these entries.

#include "Schema.h"
#include "SchemaModel.h"
#include "HistorySchema.h"

namespace velmora::schema {
namespace {

Column key() { return {col::ID, ColumnType::Key}; }
Column text(const QString &name) { return {name, ColumnType::Text}; }

QList<Routine> routines()
{
    return {
        {Routine::Kind::Extension, QStringLiteral("citext"), QStringLiteral("citext"),
         QStringLiteral("CREATE EXTENSION IF NOT EXISTS citext")},
        // Whole numbers on the server: a numeric that is whole and in the range of a 64-bit
        // integer. An integer type would take 12.5 and store 13.
        {Routine::Kind::Domain, QStringLiteral("整数"), QStringLiteral("整数"),
         QStringLiteral("CREATE DOMAIN \"整数\" AS numeric CHECK (VALUE = trunc(VALUE)"
                        " AND VALUE BETWEEN -9223372036854775808 AND 9223372036854775807)")},
        // year() and month() for the forms' queries by year and month (SQLite: registered on
        // every connection).
        {Routine::Kind::Function, QStringLiteral("year"), QStringLiteral("year(timestamp)"),
         QStringLiteral("CREATE OR REPLACE FUNCTION year(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE"
                        " AS 'SELECT CAST(extract(year FROM $1) AS integer)'")},
        {Routine::Kind::Function, QStringLiteral("month"), QStringLiteral("month(timestamp)"),
         QStringLiteral("CREATE OR REPLACE FUNCTION month(timestamp) RETURNS integer LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE"
                        " AS 'SELECT CAST(extract(month FROM $1) AS integer)'")},
    };
}

QList<Table> tables()
{
    QList<Table> t;
    // The password is compared exactly (a hash, or the plain text of an older installation).
    t << Table{tbl::User,
               {text(col::UserName), {col::Password, ColumnType::ExactText}, {col::UserLevel, ColumnType::WholeNumber}},
               {},
               true};
    t << Table{tbl::Structure,
               {key(), text(col::StructureName), {col::ProfitPerUnit, ColumnType::Money},
                {col::YearlyFloor, ColumnType::Fraction}, text(col::Description)},
               {},
               true};
    t << Table{tbl::Member,
               {key(), text(col::MemberName), text(col::Region), text(col::Telephone), text(col::MemberStructure),
                text(col::Contact)},
               {},
               true};
    t << Table{tbl::Purchase,
               {key(), {col::Quantity, ColumnType::WholeNumber}, text(col::MemberName),
                {col::PurchaseDate, ColumnType::DateTime}},
               {},
               true};
    t << Table{tbl::Evaluation,
               {key(), text(col::MemberName), {col::EvaluationDate, ColumnType::DateTime}, text(col::EvaluationText)},
               {},
               true};
    t << Table{tbl::Region, {text(col::Region)}, {}, true};

    // The purchases of one member in one calendar year, summed: the yearly totals and the
    // elimination list read these instead of every purchase. A member is its name as the
    // statistics compare names (without regard to letter case), so all spellings of a name share
    // one row; purchases without a name or a date are in no row. The rows of a year lie together
    // (the key begins with the year). 采购数量 is the sum of the quantities given (null when none
    // is), 有数量笔数 counts those, 笔数 counts the purchases; a row whose 笔数 falls to 0 goes.
    t << Table{tbl::MemberYearTotals,
               {{col::MemberName, ColumnType::Text, true},
                {col::Year, ColumnType::Year, true},
                {col::Quantity, ColumnType::Count},
                {col::QuantityRows, ColumnType::Count, true},
                {col::Rows, ColumnType::Count, true}},
               {col::Year, col::MemberName}};

    // SQLite: the members and years whose sums the triggers count again from the purchases, at the
    // end of the write that marked them (see memberYearTriggers()); empty between writes.
    t << Table{tbl::MemberYearPending,
               {{col::MemberName, ColumnType::Text, true}, {col::Year, ColumnType::Year, true}},
               {},
               false,
               On::Sqlite,
               2};

    // The schema version of a server database, in its one row (SQLite keeps it in the file's
    // header, PRAGMA user_version).
    t << Table{tbl::SchemaVersion, {{col::Version, ColumnType::Count, true}}, {}, false, On::Postgres};
    return t;
}

// References between tables are by name and nothing keeps names unique. A purchase takes the
// first member of its name (lowest ID) and that member the first structure of its name, so the
// log has exactly one row per purchase; an unknown name leaves structure, region and profit null.
// The member is joined on its name as well as on being the first of it: a query by structure or
// region then starts at that structure's or region's members and reaches their purchases through
// the index on name and date, while a query by date alone, or by a purchase's ID, still starts at
// the purchases.
//
// The views use only built-in SQL, so that the file reads the same in any SQLite program, which
// knows nothing of the year() and month() the application registers.
//
// On PostgreSQL "the first of its name" is said as "no member of that name before it" instead: the
// server turns that into an anti-join of the members with themselves, which a query by structure
// or region starts at that structure's members (their index) and joins to the purchases by name,
// and a query of the whole log joins once by hash; a lookup of the least ID, correlated with
// each purchase, would run once per purchase. Both forms give the same member (names compared
// as the engine compares them: citext on the server), so both engines give the same rows.
// SQLite keeps its own form, whose plans its files were measured with.
QString firstOfNameSql(const QString &table, const QString &alias, const QString &column)
{
    return QStringLiteral("NOT EXISTS (SELECT 1 FROM %1 AS %2_1 WHERE %2_1.%3 = %2.%3 AND %2_1.ID < %2.ID)")
        .arg(table, alias, column);
}

QString purchaseLog(const sqldialect::Engine &e)
{
    if (e.kind() == EngineKind::Postgres)
        return QStringLiteral(
                   "SELECT l.ID AS ID, l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
                   " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
                   " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
                   " FROM 物流 AS l"
                   " LEFT JOIN 成员 AS m ON m.成员名称 = l.成员名称 AND %1"
                   " LEFT JOIN 渠道结构 AS s ON s.渠道结构 = m.结构名称 AND %2")
            .arg(firstOfNameSql(QStringLiteral("成员"), QStringLiteral("m"), QStringLiteral("成员名称")),
                 firstOfNameSql(QStringLiteral("渠道结构"), QStringLiteral("s"), QStringLiteral("渠道结构")));
    return QStringLiteral(
        "SELECT l.ID AS ID, l.成员名称 AS 成员名称, l.采购数量 AS 采购数量,"
        " l.进货日期 AS 进货日期, m.结构名称 AS 结构名称, m.地区 AS 地区,"
        " s.每台利润 AS 每台利润, l.采购数量 * s.每台利润 AS 总利润"
        " FROM 物流 AS l"
        " LEFT JOIN 成员 AS m"
        "  ON m.成员名称 = l.成员名称"
        "  AND m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = l.成员名称)"
        " LEFT JOIN 渠道结构 AS s"
        "  ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)");
}

// Every member with every year that has any purchase, so that a member who bought nothing in a
// year is still judged for it. The years are found by hopping along the date index from one year
// to the next, a few lookups instead of a pass over every purchase.
QString memberYears(const sqldialect::Engine &e)
{
    return QStringLiteral(
               "WITH RECURSIVE 购买年份(年) AS ("
               "  SELECT %1 FROM 物流"
               "  UNION ALL"
               "  SELECT (SELECT %2 FROM 物流 AS p"
               "          WHERE p.进货日期 >= %3)"
               "  FROM 购买年份 AS y WHERE y.年 IS NOT NULL)"
               " SELECT m.成员名称 AS 成员名称, m.结构名称 AS 结构名称, s.年销售底线 AS 年销售底线,"
               " m.地区 AS 地区, m.电话 AS 电话, m.联系方式 AS 联系方式, y.年 AS 年"
               " FROM 成员 AS m"
               " CROSS JOIN 购买年份 AS y"
               " LEFT JOIN 渠道结构 AS s"
               "  ON s.ID = (SELECT min(s1.ID) FROM 渠道结构 AS s1 WHERE s1.渠道结构 = m.结构名称)"
               " WHERE y.年 IS NOT NULL")
        .arg(e.yearOfSql(QStringLiteral("min(进货日期)")), e.yearOfSql(QStringLiteral("min(p.进货日期)")),
             e.yearStartSql(QStringLiteral("y.年 + 1")));
}

QString evaluations(const sqldialect::Engine &e)
{
    if (e.kind() == EngineKind::Postgres)
        return QStringLiteral(
                   "SELECT e.ID AS ID, e.成员名称 AS 成员名称, e.日期 AS 日期, e.评价信息 AS 评价信息,"
                   " m.结构名称 AS 结构名称"
                   " FROM 成员评价 AS e"
                   " LEFT JOIN 成员 AS m ON m.成员名称 = e.成员名称 AND %1")
            .arg(firstOfNameSql(QStringLiteral("成员"), QStringLiteral("m"), QStringLiteral("成员名称")));
    return QStringLiteral(
        "SELECT e.ID AS ID, e.成员名称 AS 成员名称, e.日期 AS 日期, e.评价信息 AS 评价信息,"
        " m.结构名称 AS 结构名称"
        " FROM 成员评价 AS e"
        " LEFT JOIN 成员 AS m"
        "  ON m.ID = (SELECT min(m1.ID) FROM 成员 AS m1 WHERE m1.成员名称 = e.成员名称)");
}

QList<View> views()
{
    // The views give their rows in the order SQLite gives them (by the IDs of the tables they
    // read), which PostgreSQL keeps only when asked: the forms ask for no order.
    return {
        {view::PurchaseLog, purchaseLog, QStringLiteral("l.ID"), 4},
        {view::MemberYears, memberYears, QStringLiteral("m.ID, y.年"), 2},
        {view::Evaluations, evaluations, QStringLiteral("e.ID"), 4},
    };
}

QList<Index> indexes()
{
    // The yearly totals of one member, the date ranges of the logs, the pick lists and searches,
    // and the by-name lookups of the views.
    return {
        {QStringLiteral("物流_成员_日期"), tbl::Purchase, {col::MemberName, col::PurchaseDate}},
        {QStringLiteral("物流_日期"), tbl::Purchase, {col::PurchaseDate}},
        {QStringLiteral("成员_结构"), tbl::Member, {col::MemberStructure}},
        {QStringLiteral("成员_地区"), tbl::Member, {col::Region}},
        {QStringLiteral("成员_名称"), tbl::Member, {col::MemberName}},
        {QStringLiteral("渠道结构_名称"), tbl::Structure, {col::StructureName}},
        {QStringLiteral("成员评价_成员"), tbl::Evaluation, {col::MemberName}},
    };
}

// Triggers on 物流 keep 成员年度采购 exact for every write, also by other programs. On SQLite they
// use only built-in SQL and no conflict clause of their own (a conflict clause of the statement
// that fires them would replace it), so any SQLite program can write the file.
//
// A write of another SQLite program may replace a purchase: INSERT OR REPLACE of an ID that is
// there, UPDATE OR REPLACE of an ID onto another. SQLite deletes the purchase replaced without
// its delete trigger (unless recursive_triggers is on), so its sums cannot simply be taken away.
// Instead, the trigger before each row's write marks the member and year of the purchase that
// holds the ID (in 成员年度待算, whose marks of an earlier row it drops first). After the write,
// when nothing is marked (every ordinary write) the sums change by the row alone; when something
// is, the marked members and years and the row's own are counted again from the purchases. The
// two triggers after the write exclude each other whatever order SQLite runs them in, since
// neither changes the marks the other tests. A mark whose purchase stays (OR IGNORE) only costs
// a count that finds the same sums.
QList<Trigger> memberYearTriggers()
{
    const sqldialect::Engine &sqlite = sqldialect::sqliteEngine();
    const auto year = [](const char *row) {
        return QStringLiteral("CAST(substr(%1.进货日期, 1, 4) AS INTEGER)").arg(QLatin1String(row));
    };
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
    // The purchase that holds the ID the row is written with, when there is one and it is another.
    const auto markHolder = [&](const QString &other) {
        return QStringLiteral(" DELETE FROM 成员年度待算;"
                              " INSERT INTO 成员年度待算 (成员名称, 年)"
                              "  SELECT p.成员名称, %1 FROM 物流 AS p WHERE p.ID = NEW.ID%2 AND %3;")
            .arg(year("p"), other, counted("p"));
    };
    const auto mark = [&](const char *row) {
        return QStringLiteral(" INSERT INTO 成员年度待算 (成员名称, 年) SELECT %1.成员名称, %2 WHERE %3;")
            .arg(QLatin1String(row), year(row), counted(row));
    };
    const QString countMarked =
        QStringLiteral(" DELETE FROM 成员年度采购 WHERE (年, 成员名称) IN (SELECT 年, 成员名称 FROM 成员年度待算);"
                       " INSERT INTO 成员年度采购 (成员名称, 年, 采购数量, 有数量笔数, 笔数)"
                       "  SELECT d.成员名称, d.年, sum(l.采购数量), count(l.采购数量), count(*)"
                       "  FROM (SELECT DISTINCT 成员名称, 年 FROM 成员年度待算) AS d"
                       "  CROSS JOIN 物流 AS l ON l.成员名称 = d.成员名称 AND l.进货日期 >= %1 AND l.进货日期 < %2"
                       "  GROUP BY d.成员名称, d.年;")
            .arg(sqlite.yearStartSql(QStringLiteral("d.年")), sqlite.yearStartSql(QStringLiteral("d.年 + 1")));
    const QString marked = QStringLiteral("EXISTS (SELECT 1 FROM 成员年度待算)");
    const QString nothingMarked = QStringLiteral("NOT ") + marked;

    // On PostgreSQL one function for every row change; concurrent writers of one member and year
    // meet in the upsert.
    const QString postgres = QStringLiteral(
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
        " END ");

    QList<Trigger> t;
    const auto onSqlite = [&t](const char *name, const char *events, const QString &body, const QString &when, int since) {
        t << Trigger{QString::fromUtf8(name), tbl::Purchase, QString::fromUtf8(events), body, when, tbl::MemberYearTotals,
                     false, On::Sqlite, since};
    };
    const char *changes = "AFTER UPDATE OF 采购数量, 成员名称, 进货日期, ID";
    onSqlite("物流_成员年度_插入前", "BEFORE INSERT", markHolder(QString()), QString(), 2);
    onSqlite("物流_成员年度_插入", "AFTER INSERT", add, nothingMarked, 2);
    onSqlite("物流_成员年度_插入重算", "AFTER INSERT", mark("NEW") + countMarked, marked, 2);
    onSqlite("物流_成员年度_修改前", "BEFORE UPDATE", markHolder(QStringLiteral(" AND NEW.ID IS NOT OLD.ID")), QString(), 2);
    onSqlite("物流_成员年度_修改", changes, remove + add, nothingMarked, 2);
    onSqlite("物流_成员年度_修改重算", changes, mark("OLD") + mark("NEW") + countMarked, marked, 2);
    onSqlite("物流_成员年度_删除", "AFTER DELETE", remove, QString(), 1);
    t << Trigger{QStringLiteral("物流_成员年度"), tbl::Purchase,
                 QStringLiteral("AFTER INSERT OR DELETE OR UPDATE OF \"采购数量\", \"成员名称\", \"进货日期\""), postgres, {},
                 tbl::MemberYearTotals};
    // TRUNCATE deletes without row triggers.
    t << Trigger{QStringLiteral("物流_成员年度_清空"), tbl::Purchase, QStringLiteral("AFTER TRUNCATE"),
                 QStringLiteral(" BEGIN DELETE FROM \"成员年度采购\"; RETURN NULL; END "), {}, tbl::MemberYearTotals, true};
    for (qsizetype i = t.size() - 2; i < t.size(); ++i)
        t[i].on = On::Postgres;
    return t;
}

// Every money column refuses an amount it cannot hold exactly, whoever writes it: a trigger before
// each write raises the rule (SQLite: only built-in SQL, as every SQLite program has it).
QList<Trigger> moneyTriggers(const QList<Table> &tables)
{
    QList<Trigger> out;
    for (const Table &t : tables) {
        for (const Column &c : t.columns) {
            if (c.type != ColumnType::Money)
                continue;
            const QString refused = QStringLiteral("NEW.%1 IS NOT NULL AND NOT %2").arg(c.name, moneyFitsSql(EngineKind::Sqlite, QStringLiteral("NEW.") + c.name));
            const QString sqlite = QStringLiteral(" SELECT RAISE(ABORT, '%1') WHERE %2;").arg(moneyRule(c.name), refused);
            const QString name = QStringLiteral("%1_%2_金额").arg(t.name, c.name);
            out << Trigger{name + QStringLiteral("_插入"), t.name, QStringLiteral("BEFORE INSERT"), sqlite, {}, {}, false, On::Sqlite,
                           2};
            out << Trigger{name + QStringLiteral("_修改"), t.name, QStringLiteral("BEFORE UPDATE OF %1").arg(c.name), sqlite, {}, {},
                           false, On::Sqlite, 2};
            const QString column = QStringLiteral("NEW.\"%1\"").arg(c.name);
            const QString postgres = QStringLiteral(" BEGIN IF %1 IS NOT NULL AND NOT %2 THEN RAISE EXCEPTION '%3'"
                                                    " USING ERRCODE = 'check_violation'; END IF; RETURN NEW; END ")
                                         .arg(column, moneyFitsSql(EngineKind::Postgres, column), moneyRule(c.name));
            out << Trigger{name, t.name, QStringLiteral("BEFORE INSERT OR UPDATE OF \"%1\"").arg(c.name), postgres, {}, {},
                           false, On::Postgres, 2};
        }
    }
    return out;
}

Model makeModel()
{
    Model m;
    m.version = kSchemaVersion;
    m.routines = routines();
    m.tables = tables();
    m.views = views();
    m.indexes = indexes();
    m.tables += history::tables();
    m.indexes += history::indexes();
    m.triggers = memberYearTriggers() + moneyTriggers(m.tables) + history::triggers(m.tables);
    return m;
}

}  // namespace

bool existsOn(On on, EngineKind engine)
{
    switch (on) {
    case On::Both: return true;
    case On::Sqlite: return engine == EngineKind::Sqlite;
    case On::Postgres: return engine == EngineKind::Postgres;
    }
    return false;
}

const Table *Model::table(const QString &name) const
{
    for (const Table &t : tables)
        if (t.name.compare(name, Qt::CaseInsensitive) == 0)
            return &t;
    return nullptr;
}

const Model &model()
{
    static const Model m = makeModel();
    return m;
}

}  // namespace velmora::schema
