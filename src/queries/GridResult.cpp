/*
 * Runs a query into a fresh recordset, points the grid at it and keeps it until the next load or
 * destruction.
 */
#include "GridResult.h"

#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
#include "Recordset.h"
#include "UiCommon.h"

namespace velmora {

GridResult::GridResult(DataGrid *grid) : grid_(grid) {}

GridResult::~GridResult()
{
    grid_->setRecordset(nullptr);
    if (rs_)
        rs_->Close();
}

bool GridResult::load(const ParamQuery &q)
{
    std::unique_ptr<Recordset> fresh;
    try {
        WaitCursor busy;
        fresh = gDb().OpenRecordset(q.sql, q.params, adOpenKeyset, adLockOptimistic);
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
        return false;
    }
    // The grid moves to the new set before the old one closes, so it is not left showing a closed
    // set.
    grid_->setRecordset(fresh.get());
    std::unique_ptr<Recordset> old = std::move(rs_);
    rs_ = std::move(fresh);
    if (old)
        old->Close();
    return true;
}

}  // namespace velmora
