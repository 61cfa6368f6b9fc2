#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <map>
#include <optional>

namespace velmora::schema {

// A change of one purchase (a row of 物流) the program is about to write: its ID (null for a new
// row), the values it gives by column name (a new row holds null in the others), or its deletion.
struct PurchaseChange {
    QVariant id;
    std::map<QString, QVariant> values;
    bool deleted = false;
};

// Why change cannot be saved: the sum of a member's quantities in a year, which 成员年度采购 keeps
// as a 64-bit whole number, would leave that range (the member and year named); nothing when it
// can be saved, when db keeps no such sums, or when a value is no whole number or date (the
// database refuses that itself). Run it in the write transaction that then makes the change, so
// that no other write comes between. Throws DbError when the sums cannot be read.
std::optional<QString> refusedPurchaseChange(const QSqlDatabase &db, const PurchaseChange &change);

}  // namespace velmora::schema
