#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <optional>

#include "Engine.h"

namespace velmora::schema {

using EngineKind = sqldialect::Engine::Kind;

// Tables, views and columns. Code names a column through these constants.
namespace tbl {
inline const QString User = QStringLiteral("tblUser");
inline const QString Structure = QStringLiteral("渠道结构");
inline const QString Member = QStringLiteral("成员");
inline const QString Purchase = QStringLiteral("物流");
inline const QString Evaluation = QStringLiteral("成员评价");
inline const QString Region = QStringLiteral("地区");
// Each member's purchases of each year, summed; kept by triggers on 物流.
inline const QString MemberYearTotals = QStringLiteral("成员年度采购");
// SQLite: the members and years of 成员年度采购 whose sums its triggers must count again.
inline const QString MemberYearPending = QStringLiteral("成员年度待算");
// The schema version of a server database (a file keeps it in its header).
inline const QString SchemaVersion = QStringLiteral("数据库版本");
// Every change of the channel tables, written by their triggers (see ChangeHistory.h).
inline const QString History = QStringLiteral("变更记录");
// SQLite: the rows another program's INSERT OR REPLACE is about to replace, until the insert has
// recorded them as deleted; empty between writes.
inline const QString HistoryPending = QStringLiteral("变更待记");
// The tables every Velmora database has, also one made by an earlier version.
const QStringList &required();
}  // namespace tbl

namespace view {
inline const QString PurchaseLog = QStringLiteral("v物流Log");
inline const QString MemberYears = QStringLiteral("v物流成员");
inline const QString Evaluations = QStringLiteral("v成员评价");
}  // namespace view

namespace col {
inline const QString ID = QStringLiteral("ID");
inline const QString UserName = QStringLiteral("UserName");
inline const QString Password = QStringLiteral("Password");
inline const QString UserLevel = QStringLiteral("UserLevel");
inline const QString StructureName = QStringLiteral("渠道结构");  // in 渠道结构
inline const QString ProfitPerUnit = QStringLiteral("每台利润");
inline const QString YearlyFloor = QStringLiteral("年销售底线");
inline const QString Description = QStringLiteral("简介");
inline const QString MemberName = QStringLiteral("成员名称");
inline const QString Region = QStringLiteral("地区");
inline const QString Telephone = QStringLiteral("电话");
inline const QString MemberStructure = QStringLiteral("结构名称");  // in 成员 and the views
inline const QString Contact = QStringLiteral("联系方式");
inline const QString Quantity = QStringLiteral("采购数量");
inline const QString PurchaseDate = QStringLiteral("进货日期");
inline const QString EvaluationDate = QStringLiteral("日期");
inline const QString EvaluationText = QStringLiteral("评价信息");
inline const QString TotalProfit = QStringLiteral("总利润");
inline const QString Year = QStringLiteral("年");
inline const QString QuantityRows = QStringLiteral("有数量笔数");  // in 成员年度采购
inline const QString Rows = QStringLiteral("笔数");                // in 成员年度采购
inline const QString Version = QStringLiteral("版本");             // in 数据库版本
// In 变更记录: the change's number (ID), when and by whom, the table and the row's ID, the action,
// the values before and after, the change it undid, and a note.
inline const QString ChangeTime = QStringLiteral("时间");
inline const QString ChangeUser = QStringLiteral("用户");
inline const QString ChangeTable = QStringLiteral("表名");
inline const QString ChangeRow = QStringLiteral("行ID");
inline const QString ChangeAction = QStringLiteral("操作");
inline const QString OldValues = QStringLiteral("旧值");
inline const QString NewValues = QStringLiteral("新值");
inline const QString UndoneChange = QStringLiteral("撤销");
inline const QString ChangeNote = QStringLiteral("说明");
}  // namespace col

// The schema version this program makes and upgrades to. A database keeps the version of its
// schema (SQLite: PRAGMA user_version; PostgreSQL: the one row of 数据库版本); 0 means one made
// before versions were kept.
constexpr int kSchemaVersion = 4;

// For a view with exactly one row per row of a table, whose column ID is that row's ID
// (v物流Log, v成员评价): the table; empty for any other name.
QString baseTableOfView(const QString &view);
// The columns of such a view that are its table's own columns of the same name, value for value
// (a sort or a sum of them reads the table alone); empty for any other name.
QStringList ownColumnsOfView(const QString &view);
// For such a view: the column of its table from which column of the view follows alone (a
// purchase's 结构名称, 地区 and 每台利润 from its 成员名称: the first member of that name and that
// member's structure), so that it can be read as that column and looked up once per value; empty
// for a column that follows from no one column.
QString tableColumnOfViewColumn(const QString &view, const QString &column);

// Columns that hold a date and time (stored as "YYYY-MM-DD HH:MM:SS" text on SQLite, as
// timestamp(0) on PostgreSQL).
bool isDateColumn(const QString &column);

// The columns that name a member, a structure or a region: the tables refer to each other by them
// and they are indexed. A name holds at most kMaxNameLength characters on every engine (a
// PostgreSQL index entry holds about 2,700 bytes, so 255 characters of up to four bytes fit with
// room to spare); a longer one is refused before it is saved.
constexpr int kMaxNameLength = 255;
bool isNameColumn(const QString &column);

// The columns that hold an amount of money (每台利润): at most four decimal places, less than
// 10^11 either way, so that sums of it are exact in ten-thousandths.
bool isMoneyColumn(const QString &column);
// Why value cannot be stored in the money column column (named in the text), or nothing when it
// can (also for null or what is no number, which the column's type decides on).
std::optional<QString> refusedMoney(const QString &column, const QVariant &value);
// The SQL condition, on engine, that the amount expr may be stored: its fifteen-digit decimal
// form has at most four decimal places, and it is less than 10^11 either way.
QString moneyFitsSql(EngineKind engine, const QString &expr);
// What refusedMoney says, without the value.
QString moneyRule(const QString &column);
// The amounts db holds that no money column would take now (stored before the rule, or by a
// database of an earlier version): "渠道结构 ID 3: 每台利润 0.12345", one line each; the
// statistics count each to the ten-thousandth. Throws DbError.
QStringList unfitAmounts(const QSqlDatabase &db);

// The statements that create the schema on db's engine (SQLite or PostgreSQL), in order, the
// schema version's stamp last. Generated from the schema's entries (SchemaModel.h).
QStringList statements(const QSqlDatabase &db);

// Creates every table, view, index and trigger in db (on PostgreSQL also citext, year() and
// month()) and stamps the schema version, statement by statement in one transaction.
// Throws DbError when a statement fails (nothing is then left behind).
void create(QSqlDatabase &db);

// True when db holds Velmora's tables.
bool hasVelmoraTables(QSqlDatabase &db);

// The schema version db keeps: 0 for a database made before versions were kept. Throws DbError
// when it cannot be read.
int storedVersion(const QSqlDatabase &db);

// True when db has the per-member-per-year table 成员年度采购 and every trigger that keeps it (a
// database created by an earlier version has neither; the statistics then read every purchase).
// Throws DbError when the catalogue cannot be read.
bool hasMemberYearTotals(const QSqlDatabase &db);

// Brings a database created by an earlier version up to date, in one transaction, by what its
// schema version says it lacks: the entries changed since that version are made anew (tables
// altered, views, indexes and triggers made again), missing indexes, triggers and tables are
// made, and the table 成员年度采购 is filled from every purchase when it or a trigger that keeps
// it was made (writes may have passed it by); a table that differs from a scan of the purchases
// is filled again. A database of version 0 is examined: views whose definition differs are made
// again as today's. Then the version is stamped. Returns what was done, one line each; empty when
// the database was up to date. Throws DbError (nothing is changed), also for a database of a
// newer version than kSchemaVersion.
QStringList upgrade(QSqlDatabase &db);

// For loading many purchases at once: suspend drops the triggers of 成员年度采购, resume creates
// them again and refills the table from every purchase. Run both in the loading transaction.
void suspendMemberYearTotals(QSqlDatabase &db);
void resumeMemberYearTotals(QSqlDatabase &db);

// For loading many rows at once: suspend drops the triggers that record every change of the
// channel tables, resume creates them again (the loader records what it loaded, one row per
// table: ChangeHistory.h). Run both in the loading transaction; nothing happens on a database
// without the change history.
void suspendChangeHistory(QSqlDatabase &db);
void resumeChangeHistory(QSqlDatabase &db);
// True when db has the change history (变更记录 and its triggers on every channel table).
bool hasChangeHistory(const QSqlDatabase &db);
// The channel tables whose every change is recorded.
const QStringList &recordedTables();

// PostgreSQL: the statements that remove everything the schema made in a database (after a
// failed creation), citext aside (other databases may use it).
QStringList discardStatements();

// 成员年度采购 compared with a full scan of 物流: the rows that differ (a member and year whose
// sums differ, or that only one side has), the first `limit` of them described.
struct MemberYearDifference {
    QString member;
    int year = 0;
    QString table;  // "quantity N from M of K purchases", or "none" when the side has no such row
    QString scan;
};
struct MemberYearComparison {
    qint64 rows = 0;   // rows of the table
    qint64 count = 0;  // rows that differ
    QList<MemberYearDifference> differences;
};
MemberYearComparison compareMemberYearTotals(const QSqlDatabase &db, int limit = 20);

}  // namespace velmora::schema
