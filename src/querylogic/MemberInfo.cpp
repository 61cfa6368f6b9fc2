/*
 * Looks up one member by name together with the floor of the member's structure and the purchases
 * of a year, and expresses those purchases as a percentage of the floor.
 */
#include "MemberInfo.h"

#include "Common.h"
#include "CurrentDb.h"
#include "EliminationReport.h"
#include "Recordset.h"
#include "Schema.h"

#include <cmath>

namespace velmora {

using namespace schema;

// Empty when the floor is 0 or below, which also avoids the division. With 150 bought against a
// floor of 400, 37.5 rounds to "38%".
QString MemberInfo::floorShare() const
{
    QVariant f = floor;
    QVariant p = purchases;
    const qint64 floorValue = TrimValue(f);
    if (floorValue <= 0)
        return QString();
    const qint64 bought = TrimValue(p);
    return QStringLiteral("%1%").arg(std::llround(100.0 * double(bought) / double(floorValue)));
}

MemberInfo memberInfo(clsCurrentDb &db, const QString &name, int year)
{
    // Where names repeat, the lowest ID wins for member and structure alike, so at most one row is
    // expected. The left join keeps a member whose structure is not found, with a null floor. The
    // second arg call fills %10, the only marker left by then.
    std::unique_ptr<Recordset> rs = db.OpenRecordset(
        QStringLiteral("select m.%1, m.%2, m.%3, m.%4, m.%5, s.%6 from %7 as m"
                       " left join %8 as s on s.%9 = (select min(s1.%9) from %8 as s1 where s1.%10 = m.%4)"
                       " where m.%9 = (select min(m1.%9) from %7 as m1 where m1.%1 = ?)")
            .arg(col::MemberName, col::Region, col::Telephone, col::MemberStructure, col::Contact, col::YearlyFloor,
                 tbl::Member, tbl::Structure, col::ID)
            .arg(col::StructureName),
        {name});
    MemberInfo info;
    info.year = year;
    if (rs->RecordCount() > 0) {
        info.found = true;
        info.name = rs->valueAt(0, 0);
        info.region = rs->valueAt(0, 1);
        info.telephone = rs->valueAt(0, 2);
        info.structure = rs->valueAt(0, 3);
        info.contact = rs->valueAt(0, 4);
        info.floor = rs->valueAt(0, 5);
        EliminationLog sums(db, year);
        // Uses the name as stored in the member's row, not the one passed in.
        info.purchases = sums.purchasesOfYear(info.name);
    }
    rs->Close();
    return info;
}

}  // namespace velmora
