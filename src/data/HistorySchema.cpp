// The change history in the schema: the table 变更记录, its indexes and the triggers that
// fill it, made from the columns of the tables they record.

#include "HistorySchema.h"

#include "ChangeHistory.h"
#include "Schema.h"
#include "SqlDialect.h"

#include <algorithm>

namespace velmora::schema::history {
namespace {

using sqldialect::quoteIdentifier;

bool isText(ColumnType t) { return t == ColumnType::Text || t == ColumnType::ExactText || t == ColumnType::DateTime; }
bool isFraction(ColumnType t) { return t == ColumnType::Fraction || t == ColumnType::Money; }

// SQLite names the schema's objects as they are spelled; PostgreSQL's are quoted.
QString name(EngineKind engine, const QString &n) { return engine == EngineKind::Sqlite ? n : quoteIdentifier(n); }

QString field(EngineKind engine, const QString &row, const Column &c) { return row + QLatin1Char('.') + name(engine, c.name); }

// One column's value in the text form. SQLite: json_quote writes integers and text as JSON;
// a fraction is written by quote(), which gives 15 digits where they read back as the same
// number and 20 where they do not (json_quote gives 15 digits always). PostgreSQL: to_json, with
// fractions in their shortest exact form (extra_float_digits, see the triggers' settings).
QString valueSql(EngineKind engine, const QString &row, const Column &c)
{
    const QString f = field(engine, row, c);
    if (engine == EngineKind::Sqlite) {
        if (isFraction(c.type))
            return QStringLiteral("CASE WHEN %1 IS NULL THEN 'null' WHEN %1 > 1.7976931348623157e308 THEN '\"Infinity\"'"
                                  " WHEN %1 < -1.7976931348623157e308 THEN '\"-Infinity\"' ELSE quote(%1) END")
                .arg(f);
        return QStringLiteral("json_quote(%1)").arg(f);
    }
    QString json;
    if (c.type == ColumnType::DateTime)
        json = QStringLiteral("to_json(to_char(%1, 'YYYY-MM-DD HH24:MI:SS'))").arg(f);
    else if (isText(c.type))
        json = QStringLiteral("to_json(CAST(%1 AS text))").arg(f);
    else
        json = QStringLiteral("to_json(%1)").arg(f);
    return QStringLiteral("coalesce(CAST(%1 AS text), 'null')").arg(json);
}

QString key(const Column &c) { return QStringLiteral("'\"%1\":' || ").arg(c.name); }

// Whether a column differs between OLD and NEW, exactly (text byte for byte, whatever its
// case-blind comparison).
QString changedSql(EngineKind engine, const Column &c)
{
    if (engine == EngineKind::Sqlite)
        return isText(c.type) ? QStringLiteral("OLD.%1 IS NOT NEW.%1 COLLATE BINARY").arg(c.name)
                              : QStringLiteral("OLD.%1 IS NOT NEW.%1").arg(c.name);
    const QString n = quoteIdentifier(c.name);
    return isText(c.type) ? QStringLiteral("CAST(OLD.%1 AS text) IS DISTINCT FROM CAST(NEW.%1 AS text)").arg(n)
                          : QStringLiteral("OLD.%1 IS DISTINCT FROM NEW.%1").arg(n);
}

// The columns of row that differ between OLD and NEW, in the text form ({} when none does).
QString changedValuesSql(EngineKind engine, const QString &row, const QList<Column> &columns)
{
    QStringList parts;
    for (const Column &c : columns) {
        if (engine == EngineKind::Sqlite)
            parts << QStringLiteral("CASE WHEN %1 THEN %2%3 || ',' ELSE '' END").arg(changedSql(engine, c), key(c), valueSql(engine, row, c));
        else
            parts << QStringLiteral("CASE WHEN %1 THEN %2%3 END").arg(changedSql(engine, c), key(c), valueSql(engine, row, c));
    }
    if (engine == EngineKind::Sqlite)
        return QStringLiteral("'{' || rtrim(%1, ',') || '}'").arg(parts.join(QStringLiteral(" || ")));
    return QStringLiteral("'{' || concat_ws(',', %1) || '}'").arg(parts.join(QStringLiteral(", ")));
}

QString insertHistory(EngineKind engine)
{
    const QStringList cols{col::ChangeTime, col::ChangeUser, col::ChangeTable, col::ChangeRow, col::ChangeAction,
                           col::OldValues, col::NewValues, col::UndoneChange};
    QStringList named;
    for (const QString &c : cols)
        named << name(engine, c);
    return QStringLiteral("INSERT INTO %1 (%2)").arg(name(engine, tbl::History), named.join(QStringLiteral(", ")));
}

bool hasId(const Table &t)
{
    return std::any_of(t.columns.begin(), t.columns.end(), [](const Column &c) { return c.type == ColumnType::Key; });
}

QList<Column> valueColumns(const Table &t)
{
    QList<Column> out;
    for (const Column &c : t.columns)
        if (c.type != ColumnType::Key)
            out << c;
    return out;
}

// SQLite, every statement of a trigger in built-in SQL. The user is "(其他程序)": a connection of
// this program puts its user in (ChangeHistory.h). A row that INSERT OR REPLACE or UPDATE OR
// REPLACE of another program replaces goes without its delete trigger (unless recursive_triggers
// is on): the trigger before the write keeps it aside (变更待记), and the one after records it as
// deleted once the write has taken its ID.
QList<Trigger> sqliteTriggers(const Table &t)
{
    const EngineKind e = EngineKind::Sqlite;
    const QString time = timeSql(e);
    const QString insert = insertHistory(e);
    const QString other = QStringLiteral("'%1'").arg(::velmora::history::kOtherProgram);
    const QString tableName = QStringLiteral("'%1'").arg(t.name);
    const QList<Column> values = valueColumns(t);
    const bool id = hasId(t);
    const auto row = [&](const char *r) { return id ? QStringLiteral("%1.ID").arg(QLatin1String(r)) : QStringLiteral("NULL"); };
    const auto record = [&](const QString &rowId, const char *action, const QString &oldValues, const QString &newValues) {
        return QStringLiteral(" %1 VALUES (%2, %3, %4, %5, '%6', %7, %8, NULL);")
            .arg(insert, time, other, tableName, rowId, QString::fromUtf8(action), oldValues, newValues);
    };
    const QString keepAside = QStringLiteral(
                                  " DELETE FROM 变更待记 WHERE 表名 IS NOT NULL;"
                                  " INSERT INTO 变更待记 (表名, 行ID, 旧值) SELECT %1, p.ID, %2 FROM %3 AS p WHERE p.ID = NEW.ID;")
                                  .arg(tableName, valuesSql(e, QStringLiteral("p"), values), t.name);
    const auto recordReplaced = [&](const QString &condition) {
        return QStringLiteral(
                   " %1 SELECT %2, %3, 表名, 行ID, '删除', 旧值, NULL, NULL FROM 变更待记 WHERE 表名 = %4 AND 行ID = NEW.ID%5;"
                   " DELETE FROM 变更待记 WHERE 表名 IS NOT NULL;")
            .arg(insert, time, other, tableName, condition);
    };
    QStringList changed;
    const QList<Column> diffColumns = id ? t.columns : values;
    for (const Column &c : diffColumns)
        changed << changedSql(e, c);

    QList<Trigger> out;
    const auto add = [&](const QString &suffix, const QString &events, const QString &body, const QString &when = {}) {
        Trigger tr{t.name + QStringLiteral("_变更_") + suffix, t.name, events, body, when, tbl::History};
        tr.on = On::Sqlite;
        tr.since = kSince;
        out << tr;
    };
    if (id) {
        add(QStringLiteral("插入前"), QStringLiteral("BEFORE INSERT"), keepAside);
        add(QStringLiteral("修改前"), QStringLiteral("BEFORE UPDATE OF ID"), keepAside, QStringLiteral("NEW.ID IS NOT OLD.ID"));
    }
    add(QStringLiteral("插入"), QStringLiteral("AFTER INSERT"),
        (id ? recordReplaced(QString()) : QString()) + record(row("NEW"), "新增", QStringLiteral("NULL"), valuesSql(e, QStringLiteral("NEW"), values)));
    add(QStringLiteral("修改"), QStringLiteral("AFTER UPDATE"),
        (id ? recordReplaced(QStringLiteral(" AND NEW.ID IS NOT OLD.ID")) : QString())
            + record(row("NEW"), "修改", changedValuesSql(e, QStringLiteral("OLD"), diffColumns),
                     changedValuesSql(e, QStringLiteral("NEW"), diffColumns)),
        changed.join(QStringLiteral(" OR ")));
    add(QStringLiteral("删除"), QStringLiteral("AFTER DELETE"),
        record(row("OLD"), "删除", valuesSql(e, QStringLiteral("OLD"), values), QStringLiteral("NULL")));
    return out;
}

// PostgreSQL: one function for every row change, and one for TRUNCATE, which fires no row
// trigger. They run as the schema's owner (users may not write the history), the user is the
// connection's login (session_user). A write that undoes a change (velmora.undo, set by the
// program for its transaction) is refused unless that change is the login's own or the login may
// delete (level 1).
QList<Trigger> postgresTriggers(const Table &t)
{
    const EngineKind e = EngineKind::Postgres;
    const QString time = timeSql(e);
    const QString insert = insertHistory(e);
    const QString tableName = QStringLiteral("'%1'").arg(t.name);
    const QList<Column> values = valueColumns(t);
    const bool id = hasId(t);
    const QList<Column> diffColumns = id ? t.columns : values;
    const QString undoCheck = QStringLiteral(
        "  v_undo := CAST(nullif(current_setting('velmora.undo', true), '') AS bigint);"
        "  IF v_undo IS NOT NULL AND NOT EXISTS (SELECT 1 FROM \"变更记录\" AS h WHERE h.\"ID\" = v_undo"
        "   AND (CAST(h.\"用户\" AS text) = CAST(session_user AS text) OR has_table_privilege(session_user, TG_RELID, 'DELETE'))) THEN"
        "   RAISE EXCEPTION 'change % is another user''s: only a user who may delete undoes it', v_undo"
        "    USING ERRCODE = 'insufficient_privilege';"
        "  END IF;");
    const QString changedOld = changedValuesSql(e, QStringLiteral("OLD"), diffColumns);
    const auto rowId = [&](const char *r) { return id ? QStringLiteral("%1.\"ID\"").arg(QLatin1String(r)) : QStringLiteral("NULL"); };
    const QString body =
        QStringLiteral(
            " DECLARE v_old text; v_new text; v_row bigint; v_action text; v_undo bigint;"
            " BEGIN"
            "%1"
            "  IF TG_OP = 'INSERT' THEN"
            "   v_action := '新增'; v_row := %2; v_new := %3;"
            "  ELSIF TG_OP = 'DELETE' THEN"
            "   v_action := '删除'; v_row := %4; v_old := %5;"
            "  ELSE"
            "   v_old := %6;"
            "   IF v_old = '{}' THEN RETURN NULL; END IF;"
            "   v_action := '修改'; v_row := %2; v_new := %7;"
            "  END IF;"
            "  %8 VALUES (%9, CAST(session_user AS text), %10, v_row, v_action, v_old, v_new, v_undo);"
            "  RETURN NULL;"
            " END ")
            .arg(undoCheck, rowId("NEW"), valuesSql(e, QStringLiteral("NEW"), values), rowId("OLD"), valuesSql(e, QStringLiteral("OLD"), values),
                 changedOld, changedValuesSql(e, QStringLiteral("NEW"), diffColumns), insert, time, tableName);
    const QString truncate =
        QStringLiteral(
            " DECLARE v_undo bigint;"
            " BEGIN"
            "%1"
            "  %2 SELECT %3, CAST(session_user AS text), %4, %5, '删除', %6, NULL, v_undo FROM %7 AS p%8;"
            "  RETURN NULL;"
            " END ")
            .arg(undoCheck, insert, time, tableName, id ? QStringLiteral("p.\"ID\"") : QStringLiteral("NULL"),
                 valuesSql(e, QStringLiteral("p"), values), quoteIdentifier(t.name),
                 id ? QStringLiteral(" ORDER BY p.\"ID\"") : QString());
    const QStringList settings{QStringLiteral("extra_float_digits = 3")};
    Trigger rows{t.name + QStringLiteral("_变更记录"), t.name, QStringLiteral("AFTER INSERT OR UPDATE OR DELETE"), body,
                 QString(), tbl::History, false, On::Postgres, kSince};
    rows.postgresSettings = settings;
    Trigger cleared{t.name + QStringLiteral("_变更_清空"), t.name, QStringLiteral("BEFORE TRUNCATE"), truncate,
                    QString(), tbl::History, true, On::Postgres, kSince};
    cleared.postgresSettings = settings;
    return {rows, cleared};
}

}  // namespace

// The time of a change: the clock's (the writing machine's local time on SQLite, the session's
// on PostgreSQL), in whole seconds, but never before the change recorded last, so that the times
// follow the changes' order and a range of dates is a range of change numbers.
QString timeSql(EngineKind engine)
{
    if (engine == EngineKind::Sqlite)
        return QStringLiteral("max(strftime('%Y-%m-%d %H:%M:%S', 'now', 'localtime'),"
                              " coalesce((SELECT 时间 FROM 变更记录 ORDER BY ID DESC LIMIT 1), ''))");
    return QStringLiteral("greatest(date_trunc('second', CAST(clock_timestamp() AS timestamp)),"
                          " (SELECT \"时间\" FROM \"变更记录\" ORDER BY \"ID\" DESC LIMIT 1))");
}

QString valuesSql(EngineKind engine, const QString &row, const QList<Column> &columns)
{
    QStringList parts;
    for (qsizetype i = 0; i < columns.size(); ++i)
        parts << QStringLiteral("'%1\"%2\":' || %3").arg(i == 0 ? QStringLiteral("{") : QStringLiteral(","), columns[i].name,
                                                          valueSql(engine, row, columns[i]));
    if (parts.isEmpty())
        return QStringLiteral("'{}'");
    return parts.join(QStringLiteral(" || ")) + QStringLiteral(" || '}'");
}

QList<Table> tables()
{
    Table h{tbl::History,
            {{col::ID, ColumnType::Key},
             {col::ChangeTime, ColumnType::DateTime, true},
             {col::ChangeUser, ColumnType::Text, true},
             {col::ChangeTable, ColumnType::Text, true},
             {col::ChangeRow, ColumnType::Count},
             {col::ChangeAction, ColumnType::Text, true},
             {col::OldValues, ColumnType::ExactText},
             {col::NewValues, ColumnType::ExactText},
             {col::UndoneChange, ColumnType::Count},
             {col::ChangeNote, ColumnType::Text}},
            {},
            false,
            On::Both,
            kSince};
    // A login sees its own changes; one that may delete (level 1) sees every change. The table's
    // owner (velmora-admin) is not bound by it. The right to delete is that of 物流, named by its
    // object, so that no table of the login's own can stand in for it.
    h.postgresAfterCreate = {
        QStringLiteral("ALTER TABLE \"变更记录\" ENABLE ROW LEVEL SECURITY"),
        QStringLiteral("CREATE POLICY \"变更记录_可见\" ON \"变更记录\" FOR SELECT USING (CAST(\"用户\" AS text) = CAST(session_user AS text)"
                       " OR (SELECT has_table_privilege(session_user, CAST('\"物流\"' AS regclass), 'DELETE')))")};
    Table pending{tbl::HistoryPending,
                  {{col::ChangeTable, ColumnType::ExactText, true}, {col::ChangeRow, ColumnType::Count}, {col::OldValues, ColumnType::ExactText}},
                  {},
                  false,
                  On::Sqlite,
                  kSince};
    return {h, pending};
}

QList<Index> indexes()
{
    // A range of dates (its first and last change), one user's changes, one table's, one row's;
    // each in the order of the changes.
    return {
        {QStringLiteral("变更记录_时间"), tbl::History, {col::ChangeTime, col::ID}, On::Both, kSince},
        {QStringLiteral("变更记录_用户"), tbl::History, {col::ChangeUser, col::ID}, On::Both, kSince},
        {QStringLiteral("变更记录_表"), tbl::History, {col::ChangeTable, col::ID}, On::Both, kSince},
        {QStringLiteral("变更记录_行"), tbl::History, {col::ChangeTable, col::ChangeRow, col::ID}, On::Both, kSince},
    };
}

QList<Trigger> triggers(const QList<Table> &all)
{
    QList<Trigger> out;
    for (const QString &name : recordedTables())
        for (const Table &t : all)
            if (t.name == name)
                out << sqliteTriggers(t) << postgresTriggers(t);
    return out;
}

}  // namespace velmora::schema::history
