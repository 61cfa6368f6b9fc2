#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace velmora::schema {

// Tables, views and columns. Code names a column through these constants.
namespace tbl {
inline const QString User = QStringLiteral("tblUser");
inline const QString Structure = QStringLiteral("渠道结构");
inline const QString Member = QStringLiteral("成员");
inline const QString Purchase = QStringLiteral("物流");
inline const QString Evaluation = QStringLiteral("成员评价");
inline const QString Region = QStringLiteral("地区");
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
}  // namespace col

// Columns that hold a date and time (stored as "YYYY-MM-DD HH:MM:SS" text on SQLite, as
// timestamp(0) on PostgreSQL).
bool isDateColumn(const QString &column);

// The statements that create the schema on db's engine (SQLite or PostgreSQL), in order.
QStringList statements(const QSqlDatabase &db);

// Creates every table, view and index in db (on PostgreSQL also citext, year() and month()),
// statement by statement in one transaction.
// Throws DbError when a statement fails (nothing is then left behind).
void create(QSqlDatabase &db);

// True when db holds Velmora's tables.
bool hasVelmoraTables(QSqlDatabase &db);

}  // namespace velmora::schema
