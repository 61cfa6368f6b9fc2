#pragma once

#include <QString>
#include <QVariant>

namespace velmora {

class clsCurrentDb;

// What the member window shows of one member: the member's row of 成员 (the first of that name,
// as the views take it), the yearly sales floor of its structure (the first structure of that
// name) and its purchases in one year.
struct MemberInfo {
    bool found = false;
    QVariant name;
    QVariant region;
    QVariant telephone;
    QVariant structure;
    QVariant contact;
    QVariant floor;      // 年销售底线; null when the structure is unknown or has none
    int year = 0;
    QVariant purchases;  // the sum of 采购数量 in year; null when nothing was bought

    // "60%": the purchases as a share of the floor, whole percent; empty without a floor above 0.
    QString floorShare() const;
};

// The member named name and its purchases in year; found false when 成员 has no such member.
// Throws DbError.
MemberInfo memberInfo(clsCurrentDb &db, const QString &name, int year);

}  // namespace velmora
