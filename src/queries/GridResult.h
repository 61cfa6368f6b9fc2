#pragma once

#include "ParamQuery.h"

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

    // Opens q and shows it in the grid, releasing the set shown before. When the query fails the
    // error box shows the description, the grid keeps what it showed and the result is false.
    bool load(const ParamQuery &q);
    // The set the grid shows, or nullptr before the first successful load.
    Recordset *recordset() const { return rs_.get(); }

private:
    DataGrid *grid_;
    std::unique_ptr<Recordset> rs_;
};

}  // namespace velmora
