/*
 * Puts each newly read set into the grid before closing the one it replaces, so the grid is not
 * left on a closed set.
 */
#include "GridResult.h"

#include "CurrentDb.h"
#include "DataGrid.h"
#include "Recordset.h"

namespace velmora {

GridResult::GridResult(DataGrid *grid) : grid_(grid) {}

GridResult::~GridResult()
{
    // Cancelled first, because the load's callback uses this object.
    job_.cancel();
    grid_->setRecordset(nullptr);
    if (rs_)
        rs_->Close();
}

void GridResult::load(const ParamQuery &q, std::function<void()> shown)
{
    openRecordsetInJob(job_, grid_->parentWidget(), QStringLiteral("正在查询"), q.sql, q.params, adOpenKeyset,
                       [this, shown = std::move(shown)](std::unique_ptr<Recordset> fresh) {
                           grid_->setRecordset(fresh.get());
                           std::unique_ptr<Recordset> old = std::move(rs_);
                           rs_ = std::move(fresh);
                           if (old)
                               old->Close();
                           // Runs last, when recordset() already returns the new set and the old
                           // one is closed.
                           if (shown)
                               shown();
                       });
}

bool GridResult::isLoading() const { return job_.current() && job_.current()->isRunning(); }

}  // namespace velmora
