/*
 * Builds, checks and upgrades the database's tables, views, indexes, triggers and routines from
 * the one description that model() returns, on SQLite or PostgreSQL. A new database runs the list
 * from statements() in one transaction; an existing one goes through upgrade(), which compares the
 * model with what the engine reports and makes what is missing or has changed since the stored
 * version. The per-member-per-year sums are kept by triggers and can be rebuilt from, or compared
 * with, a full scan of the purchases. Failed statements surface as DbError, so a multi-step change
 * leaves before its commit.
 */
#include "Schema.h"

#include "DbError.h"
#include "Engine.h"
#include "SchemaModel.h"
#include "SchemaStatements.h"
#include "ServerRights.h"
#include "SqlDialect.h"
#include "Translations.h"
#include "WriteTransaction.h"

#include <QCoreApplication>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>

namespace velmora::schema {
namespace {

// Gives the free functions below a tr() in the translation context "Schema"; the lines that
// upgrade() reports go through it.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(Schema)
};

}  // namespace

const QStringList &tbl::required()
{
    // Built on the first call and kept for the life of the process, so the returned reference
    // stays valid.
    static const QStringList tables = [] {
        QStringList names;
        for (const Table &t : model().tables)
            if (t.required)
                names << t.name;
        return names;
    }();
    return tables;
}

namespace {

using sqldialect::quoteIdentifier;

// Throws DbError with the engine's message and the SQL when execution fails, so callers use the
// returned query without checking it. A SELECT comes back positioned before its first row: next()
// must be called first.
QSqlQuery run(const QSqlDatabase &db, const QString &sql, const QVariantList &params = {})
{
    QSqlQuery q(db);
    if (!sqldialect::execute(db, q, sql, params))
        throw DbError(trChinese("Schema", "数据库操作失败: %1\n%2").arg(q.lastError().text(), sql));
    return q;
}

// Runs the statements in order and without parameters. The first failure throws and the rest are
// not run.
void runAll(const QSqlDatabase &db, const QStringList &statements)
{
    for (const QString &sql : statements)
        run(db, sql);
}

bool has(const QSqlDatabase &db, const char *kind, const QString &name)
{
    return sqldialect::engineOf(db).hasSchemaObject(db, QString::fromLatin1(kind), name);
}

bool hasRoutine(const QSqlDatabase &db, const Routine &r)
{
    // The kinds are listed without a default, so a compiler can warn when a new one is not
    // handled. The return after the switch serves only a value outside the enumeration.
    switch (r.kind) {
    case Routine::Kind::Extension: return has(db, "EXTENSION", r.name);
    case Routine::Kind::Domain: return has(db, "DOMAIN", r.name);
    case Routine::Kind::Function: return has(db, "FUNCTION", r.name);
    }
    return false;
}

// A trigger's keeps field names the table it maintains. upgrade() uses these two tests to decide
// whether a remade trigger calls for a refill, counts towards the history or gets a line of its
// own.
bool keepsMemberYearTotals(const Trigger &t) { return t.keeps == tbl::MemberYearTotals; }
bool recordsChanges(const Trigger &t) { return t.keeps == tbl::History; }
// The change history's own objects, which upgrade names together.
bool ofHistory(const QString &table) { return table == tbl::History || table == tbl::HistoryPending; }

// The per-member-per-year sums as a full scan of 物流 finds them, grouped as the table's key
// compares names.
QString scanOfPurchases(const QSqlDatabase &db)
{
    // Both %1 become the same year expression, so the selected year and the grouped one agree.
    // count(采购数量) skips nulls and count(*) does not: quantities 5, null and 3 of one member in one
    // year give sum 8, 2 with a quantity and 3 purchases. If all are null the sum is null, not 0.
    // Purchases without a member or a date belong to no group.
    return QStringLiteral(
               "SELECT 成员名称, %1 AS 年, sum(采购数量) AS 采购数量, count(采购数量) AS 有数量笔数, count(*) AS 笔数"
               " FROM 物流 WHERE 成员名称 IS NOT NULL AND 进货日期 IS NOT NULL"
               " GROUP BY 成员名称, %1")
        .arg(sqldialect::engineOf(db).yearOfSql(QStringLiteral("进货日期")));
}

// The tables of the per-member-per-year sums on db's engine.
QStringList memberYearTables(EngineKind kind)
{
    // The pending table joins the list only where the model has it and it exists on this engine;
    // callers must cope with one name or two.
    QStringList names{tbl::MemberYearTotals};
    if (const Table *pending = model().table(tbl::MemberYearPending); pending && existsOn(pending->on, kind))
        names << pending->name;
    return names;
}

// Empties the table of sums, and the pending one where there is one, before inserting the result
// of the full scan; rows left standing would be there beside the new ones. Returns the number of
// rows inserted as the driver reports it.
qint64 fillMemberYearTotals(const QSqlDatabase &db)
{
    for (const QString &t : memberYearTables(sqldialect::engineOf(db).kind()))
        run(db, QStringLiteral("DELETE FROM %1").arg(quoteIdentifier(t)));
    QSqlQuery q = run(db, QStringLiteral("INSERT INTO 成员年度采购 (成员名称, 年, 采购数量, 有数量笔数, 笔数) ") + scanOfPurchases(db));
    return q.numRowsAffected();
}


// On a server database made by an earlier version, the whole-number columns are bigint, which
// rounds a fraction: they become the domain "整数". The views and triggers that read them go first;
// upgrade() makes them again (and fills the per-member-per-year table anew).
void wholeNumberColumnsOnServer(QSqlDatabase &db, QStringList &done)
{
    // Entries have the form "table.column", which the ALTER statements below split again.
    QStringList toChange;
    for (const Table &t : model().tables) {
        if (!existsOn(t.on, EngineKind::Postgres))
            continue;
        for (const Column &c : t.columns) {
            if (c.type != ColumnType::WholeNumber)
                continue;
            // A column without a domain yields an empty string and so is listed for change. A
            // table or column that is not in the current schema yields no row and is passed over.
            QSqlQuery q = run(db, QStringLiteral("SELECT coalesce(domain_name, '') FROM information_schema.columns"
                                                 " WHERE table_schema = current_schema() AND table_name = ? AND column_name = ?"),
                              {t.name, c.name});
            if (q.next() && q.value(0).toString() != QStringLiteral("整数"))
                toChange << t.name + QLatin1Char('.') + c.name;
        }
    }
    if (toChange.isEmpty())
        return;
    // The domain has to exist before a column can take it as its type, and upgrade() reaches its
    // own loop over the routines only after this function.
    for (const Routine &r : model().routines)
        if (r.kind == Routine::Kind::Domain && r.name == QStringLiteral("整数") && !hasRoutine(db, r))
            run(db, r.create);
    // PostgreSQL refuses to change the type of a column that a view uses, or that a trigger's
    // definition names.
    for (const View &v : model().views)
        run(db, ddl::dropView(v));
    for (const Trigger &t : model().triggers)
        if (existsOn(t.on, EngineKind::Postgres))
            run(db, ddl::dropTrigger(EngineKind::Postgres, t));
    // The name is split at its first dot: "A.B.C" gives table "A" and column "B.C".
    for (const QString &c : toChange)
        run(db, QStringLiteral("ALTER TABLE %1 ALTER COLUMN %2 TYPE \"整数\"")
                    .arg(quoteIdentifier(c.section(QLatin1Char('.'), 0, 0)), quoteIdentifier(c.section(QLatin1Char('.'), 1))));
    done << Text::tr("whole-number columns %1 refuse fractions now (they rounded them)").arg(toChange.join(QStringLiteral(", ")));
}

}  // namespace

// The order follows what each object depends on: routines before the tables and triggers that may
// use them, tables before the views, indexes and triggers built on them. The version stamp comes
// last. This only builds the list; create() runs it.
QStringList statements(const QSqlDatabase &db)
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const EngineKind kind = engine.kind();
    const Model &m = model();
    QStringList s;
    for (const Routine &r : m.routines)
        if (existsOn(r.on, kind))
            s << r.create;
    for (const Table &t : m.tables)
        if (existsOn(t.on, kind))
            s << ddl::createTable(kind, t);
    for (const View &v : m.views)
        s << ddl::createView(engine, v);
    for (const Index &i : m.indexes)
        if (existsOn(i.on, kind))
            s << ddl::createIndex(kind, i);
    for (const Trigger &t : m.triggers)
        if (existsOn(t.on, kind))
            s << ddl::createTrigger(kind, t);
    s << ddl::stampVersion(kind, m.version);
    return s;
}

void create(QSqlDatabase &db)
{
    if (!db.isOpen())
        throw DbError(trChinese("Schema", "数据库没有打开,无法建立数据表"));
    const QStringList all = statements(db);  // throws for an engine Velmora does not use
    // The list is complete before the transaction begins, so an unsupported engine throws with
    // nothing started. A failing statement or a failure to set the rights leaves before commit()
    // is reached.
    WriteTransaction tx(db);
    tx.begin();
    for (const QString &sql : all) {
        QSqlQuery q(db);
        if (!q.exec(sql))
            throw DbError(trChinese("Schema", "建立数据表失败: %1\n%2").arg(q.lastError().text(), sql));
    }
    serverrights::apply(db, serverrights::Mode::NewDatabase);
    tx.commit();
}

// Compares without regard to case and returns an empty string for a name that is neither of the
// two views.
QString baseTableOfView(const QString &view)
{
    if (view.compare(view::PurchaseLog, Qt::CaseInsensitive) == 0)
        return tbl::Purchase;
    if (view.compare(view::Evaluations, Qt::CaseInsensitive) == 0)
        return tbl::Evaluation;
    return QString();
}

QStringList ownColumnsOfView(const QString &view)
{
    if (view.compare(view::PurchaseLog, Qt::CaseInsensitive) == 0)
        return {col::ID, col::MemberName, col::Quantity, col::PurchaseDate};
    if (view.compare(view::Evaluations, Qt::CaseInsensitive) == 0)
        return {col::ID, col::MemberName, col::EvaluationDate, col::EvaluationText};
    return {};
}

// The listed columns are not stored in the view's base table; the row's member name determines
// them, so that is the column returned. The view's own columns, such as the ID, and unknown names
// give an empty string.
QString tableColumnOfViewColumn(const QString &view, const QString &column)
{
    const auto is = [&column](const QString &name) { return column.compare(name, Qt::CaseInsensitive) == 0; };
    if (view.compare(view::PurchaseLog, Qt::CaseInsensitive) == 0
        && (is(col::MemberStructure) || is(col::Region) || is(col::ProfitPerUnit)))
        return col::MemberName;
    if (view.compare(view::Evaluations, Qt::CaseInsensitive) == 0 && is(col::MemberStructure))
        return col::MemberName;
    return {};
}

bool hasVelmoraTables(QSqlDatabase &db) { return sqldialect::engineOf(db).hasVelmoraTables(db); }

// SQLite holds the version in the file's user_version, which is 0 until set. On the server it is
// the highest number in the version table; a missing table, or an empty one whose max is null,
// also gives 0. upgrade() reads 0 as a database from before versions were kept.
int storedVersion(const QSqlDatabase &db)
{
    if (sqldialect::engineOf(db).kind() == EngineKind::Sqlite) {
        QSqlQuery q = run(db, QStringLiteral("PRAGMA user_version"));
        return q.next() ? q.value(0).toInt() : 0;
    }
    if (!has(db, "TABLE", tbl::SchemaVersion))
        return 0;
    QSqlQuery q = run(db, QStringLiteral("SELECT max(%1) FROM %2").arg(quoteIdentifier(col::Version), quoteIdentifier(tbl::SchemaVersion)));
    return q.next() ? q.value(0).toInt() : 0;
}

// True only when the tables and the triggers that keep the sums are all there; one missing trigger
// is enough for false, since changes could then pass uncounted.
bool hasMemberYearTotals(const QSqlDatabase &db)
{
    const EngineKind kind = sqldialect::engineOf(db).kind();
    for (const QString &t : memberYearTables(kind))
        if (!has(db, "TABLE", t))
            return false;
    for (const Trigger &t : model().triggers)
        if (keepsMemberYearTotals(t) && existsOn(t.on, kind) && !has(db, "TRIGGER", t.name))
            return false;
    return true;
}

QStringList upgrade(QSqlDatabase &db)
{
    const sqldialect::Engine &engine = sqldialect::engineOf(db);
    const EngineKind kind = engine.kind();
    const Model &m = model();
    // The version and the rights are read inside the transaction that makes the changes. The
    // rights are noted before the first change because apply() at the end is given that earlier
    // state.
    WriteTransaction tx(db);
    tx.begin();
    const QString rightsBefore = serverrights::rightsState(db);
    const int from = storedVersion(db);
    // A newer database is refused before anything in it is altered.
    if (from > m.version)
        throw DbError(trChinese("Schema", "数据库的结构版本是 %1,本程序只认识到版本 %2:它由较新的 Velmora 建立或升级,"
                                          "请用那个版本的 velmora-admin 升级它")
                          .arg(from)
                          .arg(m.version));
    // A database of version 0 (made before versions were kept) has the entries of version 1, as
    // far as they are there: they are looked at, not assumed.
    const int known = std::max(from, 1);
    // With stored version 3, an entry with since 4 is made again and one with since 3 is left if
    // present. With version 0, known is 1, so entries from version 2 on are made again.
    const auto changed = [known](int since) { return since > known; };
    QStringList done;
    bool refill = false;
    bool tableMade = false;
    int historyObjects = 0;

    // Runs before the loops below because it drops views and triggers, which those loops then find
    // missing and make again.
    if (from == 0 && kind == EngineKind::Postgres)
        wholeNumberColumnsOnServer(db, done);

    for (const Routine &r : m.routines) {
        if (!existsOn(r.on, kind) || (hasRoutine(db, r) && !changed(r.since)))
            continue;
        run(db, r.create);
        done << Text::tr("%1 made").arg(r.signature);
    }
    // A table that exists is left as it is, whatever its since says. A missing required table
    // stops the upgrade; other missing tables are created.
    for (const Table &t : m.tables) {
        if (!existsOn(t.on, kind) || has(db, "TABLE", t.name))
            continue;
        if (t.required)
            throw DbError(trChinese("Schema", "数据库缺少数据表 %1,不能升级").arg(t.name));
        runAll(db, ddl::createTable(kind, t));
        if (memberYearTables(kind).contains(t.name))
            refill = tableMade = true;
        else if (ofHistory(t.name))
            ++historyObjects;
        else if (t.name != tbl::SchemaVersion)
            done << Text::tr("table %1 created").arg(t.name);
    }
    for (const View &v : m.views) {
        const QString sql = ddl::createView(engine, v);
        const QString before = engine.viewDefinition(db, v.name);
        // On a version 0 database a view is made again unless the engine keeps the view's text and
        // that text equals today's. An empty definition means the view is not there.
        const bool examined = from == 0 && !(engine.keepsViewText() && before == sql);
        if (!before.isEmpty() && !changed(v.since) && !examined)
            continue;
        if (!before.isEmpty())
            run(db, ddl::dropView(v));
        run(db, sql);
        // Definitions are compared as the engine gives them back, so a view that was remade but
        // came out the same is not reported.
        if (engine.viewDefinition(db, v.name) != before)
            done << Text::tr("view %1 made again with today's definition").arg(v.name);
    }
    for (const Index &i : m.indexes) {
        if (!existsOn(i.on, kind))
            continue;
        const bool there = has(db, "INDEX", i.name);
        if (there && !changed(i.since))
            continue;
        if (there)
            run(db, ddl::dropIndex(i));
        run(db, ddl::createIndex(kind, i));
        // History objects are only counted here and reported together in one line after the loops.
        if (ofHistory(i.table)) {
            ++historyObjects;
            continue;
        }
        done << (there ? Text::tr("index %1 built again with today's definition") : Text::tr("index %1 built")).arg(i.name);
    }
    for (const Trigger &t : m.triggers) {
        if (!existsOn(t.on, kind))
            continue;
        const bool there = has(db, "TRIGGER", t.name);
        if (there && !changed(t.since))
            continue;
        if (there)
            run(db, ddl::dropTrigger(kind, t));
        runAll(db, ddl::createTrigger(kind, t));
        // Purchases may have changed while the trigger was missing or had an older definition, so
        // the sums are computed anew once the triggers are in place.
        if (keepsMemberYearTotals(t))
            refill = true;
        else if (recordsChanges(t))
            ++historyObjects;
        else
            done << Text::tr("trigger %1 made").arg(t.name);
    }
    if (historyObjects > 0)
        done << Text::tr("change history %1 made (its table, indexes and the triggers that record every change of %2: "
                         "%3 objects); changes are recorded from now on")
                    .arg(tbl::History, recordedTables().join(QStringLiteral(", ")))
                    .arg(historyObjects);
    // After a refill the sums come from a fresh scan and need no comparison. Otherwise they are
    // compared with limit 0, which counts the differences without collecting them, and one
    // difference is enough to fill the table again.
    if (refill) {
        const qint64 rows = fillMemberYearTotals(db);
        done << (tableMade ? Text::tr("table %1 (each member's purchases of each year) and its triggers created, "
                                      "%2 rows filled in from every purchase")
                           : Text::tr("triggers of table %1 (each member's purchases of each year) made again, "
                                      "%2 rows filled in from every purchase"))
                    .arg(tbl::MemberYearTotals)
                    .arg(rows);
    } else if (const qint64 differing = compareMemberYearTotals(db, 0).count; differing > 0) {
        const qint64 rows = fillMemberYearTotals(db);
        done << Text::tr("table %1 differed from the purchases in %2 member-years: filled again (%3 rows)")
                    .arg(tbl::MemberYearTotals)
                    .arg(differing)
                    .arg(rows);
    }
    done << serverrights::apply(db, serverrights::Mode::Existing, rightsBefore);
    // The stamp comes after the other changes and in the same transaction, so the recorded version
    // and the objects are committed together. A database already at this version gets no new
    // stamp.
    if (from != m.version) {
        runAll(db, ddl::stampVersion(kind, m.version));
        done << (from == 0 ? Text::tr("schema version %1 recorded (the database had none: it was made before versions were kept)")
                                 .arg(m.version)
                           : Text::tr("schema version %1 recorded (it was %2)").arg(m.version).arg(from));
    }
    tx.commit();
    return done;
}

// upgrade() names these tables in its report; which triggers record changes is decided by their
// keeps field in the model, so the two have to agree.
const QStringList &recordedTables()
{
    static const QStringList tables{tbl::Structure, tbl::Member, tbl::Purchase, tbl::Evaluation, tbl::Region};
    return tables;
}

// False while the history is suspended: its triggers are gone then, although the table and its
// rows stay.
bool hasChangeHistory(const QSqlDatabase &db)
{
    const EngineKind kind = sqldialect::engineOf(db).kind();
    if (!has(db, "TABLE", tbl::History))
        return false;
    for (const Trigger &t : model().triggers)
        if (recordsChanges(t) && existsOn(t.on, kind) && !has(db, "TRIGGER", t.name))
            return false;
    return true;
}

namespace {

// Drops, or makes again, the triggers of db's engine that keep table.
void setTriggersKeeping(const QSqlDatabase &db, const QString &table, bool made)
{
    const EngineKind kind = sqldialect::engineOf(db).kind();
    for (const Trigger &t : model().triggers)
        if (t.keeps == table && existsOn(t.on, kind))
            runAll(db, made ? ddl::createTrigger(kind, t) : QStringList{ddl::dropTrigger(kind, t)});
}

}  // namespace

// Does nothing in a database without the history table, as does resumeChangeHistory(), so the pair
// can be called there too.
void suspendChangeHistory(QSqlDatabase &db)
{
    if (has(db, "TABLE", tbl::History))
        setTriggersKeeping(db, tbl::History, false);
}

void resumeChangeHistory(QSqlDatabase &db)
{
    if (has(db, "TABLE", tbl::History))
        setTriggersKeeping(db, tbl::History, true);
}

void suspendMemberYearTotals(QSqlDatabase &db) { setTriggersKeeping(db, tbl::MemberYearTotals, false); }

void resumeMemberYearTotals(QSqlDatabase &db)
{
    // Changes made during the suspension were not counted by the triggers, so bringing them back
    // is not enough: the sums are filled again from the full scan.
    setTriggersKeeping(db, tbl::MemberYearTotals, true);
    fillMemberYearTotals(db);
}

// Lists the stored amounts that moneyFitsSql() rejects, one text per value with its table, ID and
// column. Null amounts are passed over. A table without a key column selects NULL in place of the
// ID, which keeps the amount in the second result column either way.
QStringList unfitAmounts(const QSqlDatabase &db)
{
    const EngineKind kind = sqldialect::engineOf(db).kind();
    QStringList out;
    for (const Table &t : model().tables) {
        const bool hasId = std::any_of(t.columns.begin(), t.columns.end(), [](const Column &c) { return c.type == ColumnType::Key; });
        for (const Column &c : t.columns) {
            if (c.type != ColumnType::Money || !existsOn(t.on, kind))
                continue;
            const QString column = quoteIdentifier(c.name);
            QSqlQuery q = run(db, QStringLiteral("SELECT %1, %2 FROM %3 WHERE %2 IS NOT NULL AND NOT %4")
                                      .arg(hasId ? quoteIdentifier(col::ID) : QStringLiteral("NULL"), column,
                                           quoteIdentifier(t.name), moneyFitsSql(kind, column)));
            while (q.next())
                out << QStringLiteral("%1 %2%3: %4 %5")
                           .arg(t.name, hasId ? QStringLiteral("ID ") : QString(), q.value(0).toString(), c.name,
                                QString::number(q.value(1).toDouble(), 'g', 15));
        }
    }
    return out;
}

// For PostgreSQL only; returns the statements without running them. Tables go first, and CASCADE
// takes their triggers and dependent views along; after that the trigger functions, named like
// their triggers, and the domains are no longer in use by them. IF EXISTS lets the list run on a
// partly built database. Extensions are left in place.
QStringList discardStatements()
{
    QStringList s;
    for (const Table &t : model().tables)
        if (existsOn(t.on, EngineKind::Postgres))
            s << QStringLiteral("DROP TABLE IF EXISTS %1 CASCADE").arg(quoteIdentifier(t.name));
    for (const Trigger &t : model().triggers)
        if (existsOn(t.on, EngineKind::Postgres))
            s << QStringLiteral("DROP FUNCTION IF EXISTS %1()").arg(quoteIdentifier(t.name));
    for (const Routine &r : model().routines) {
        if (r.kind == Routine::Kind::Function)
            s << QStringLiteral("DROP FUNCTION IF EXISTS %1").arg(r.signature);
        else if (r.kind == Routine::Kind::Domain)
            s << QStringLiteral("DROP DOMAIN IF EXISTS %1").arg(quoteIdentifier(r.name));
    }
    return s;
}

MemberYearComparison compareMemberYearTotals(const QSqlDatabase &db, int limit)
{
    // The first half finds stored rows that the scan lacks or contradicts, the second finds
    // scanned groups with no stored row. The test for a missing partner is 笔数 IS NULL, which works
    // because count(*) is not null in a scanned group. The quantity needs a null-safe comparison:
    // null <> 5 yields null, and the row would slip through.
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
        throw DbError(trChinese("Schema", "无法比较汇总表与进货记录: %1").arg(q.lastError().text()));
    MemberYearComparison result;
    // Describes three columns starting at from: quantity, purchases with a quantity, purchases.
    // Columns 2 to 4 are the stored side and 5 to 7 the scanned one; a null third column means
    // that side has no row.
    const auto sums = [&q](int from) {
        if (q.value(from + 2).isNull())
            return Text::tr("none");
        return Text::tr("quantity %1 from %2 of %3 purchases")
            .arg(q.value(from).isNull() ? QStringLiteral("null") : q.value(from).toString(), q.value(from + 1).toString(),
                 q.value(from + 2).toString());
    };
    // The limit bounds the details, not the count: with 12 differences and limit 5, five are
    // described and count is 12.
    while (q.next()) {
        if (result.differences.size() < limit)
            result.differences.push_back({q.value(0).toString(), q.value(1).toInt(), sums(2), sums(5)});
        ++result.count;
    }
    // next() also returns false on an error, so without this check a read that broke off would
    // pass for a complete comparison.
    if (q.lastError().isValid())
        throw DbError(trChinese("Schema", "无法比较汇总表与进货记录: %1").arg(q.lastError().text()));
    QSqlQuery rows = run(db, QStringLiteral("SELECT count(*) FROM 成员年度采购"));
    if (rows.next())
        result.rows = rows.value(0).toLongLong();
    return result;
}

}  // namespace velmora::schema
