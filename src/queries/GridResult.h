#pragma once

#include "BackgroundJob.h"
#include "ParamQuery.h"

#include <functional>
#include <memory>

namespace velmora {

class DataGrid;
class Recordset;

// The result set a query form shows in its grid, owned here. Each load replaces it.
class GridResult {
public:
    explicit GridResult(DataGrid *grid);
    ~GridResult();
    GridResult(const GridResult &) = delete;
    GridResult &operator=(const GridResult &) = delete;

    // Opens q in a job (the window thread does no database work; the window's strip shows the
    // read after 300 ms) and, once its first page is read, shows it in the grid, releasing the
    // set shown before; then shown runs. A newer load drops this one unshown. When the query
    // fails the error box shows the description and the grid keeps what it showed.
    void load(const ParamQuery &q, std::function<void()> shown = {});
    // The set the grid shows, or nullptr before the first successful load.
    Recordset *recordset() const { return rs_.get(); }
    // A load is being read.
    bool isLoading() const;

private:
    DataGrid *grid_;
    std::unique_ptr<Recordset> rs_;
    JobSlot job_;
};

}  // namespace velmora
