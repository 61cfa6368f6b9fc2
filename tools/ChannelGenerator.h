#pragma once

#include <QSqlDatabase>
#include <QtGlobal>

namespace velmora::admin {

// How much of a channel to generate. The same sizes and seed give the same rows.
struct ChannelSize {
    int members = 36;
    qint64 purchases = 360;
    int years = 3;          // purchases fall in firstYear .. firstYear + years - 1
    int firstYear = 2008;
    int evaluations = 60;
    quint64 seed = 2009;
    // The share of members, in percent, who order a hundred times less often than others of
    // their structure: they fall below their yearly floor and make the elimination list.
    int dormantPercent = 0;
    // Every generated row a change of its own in the change history (as the rows' triggers record
    // them one by one); without it each table's rows are one change, as an import's are.
    bool history = false;
};

// The small channel of "init --demo": 2008 to 2010, so the forms' default dates in 2009 show data.
ChannelSize demoChannelSize();

// Fills db (which holds the schema and no business rows) with structures, regions, members,
// purchases in date order and evaluations, in one transaction with prepared statements.
// Throws DbError; nothing is then written.
void generateChannel(QSqlDatabase &db, const ChannelSize &size);

}  // namespace velmora::admin
