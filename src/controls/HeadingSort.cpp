/*
 * Ties a heading's sort indicator to the sorted rows both ways: a changed indicator sorts or
 * clears them, and rows that lose their sorting clear the indicator.
 */
#include "SortedRowsModel.h"
#include "UiCommon.h"

#include <QHeaderView>
#include <QTableView>

namespace velmora {

void sortOnHeadingClicks(QTableView *view, SortedRowsModel *rows, std::function<void(int, Qt::SortOrder)> sort)
{
    QHeaderView *header = view->horizontalHeader();
    header->setSectionsClickable(true);
    // Done before the connection below, so this reset does not reach the handler.
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    // The heading's click sets the indicator (ascending first, then reversing); the rows follow.
    QObject::connect(header, &QHeaderView::sortIndicatorChanged, rows, [view, rows, sort](int column, Qt::SortOrder order) {
        if (column < 0) {
            rows->clearSort();
            return;
        }
        if (sort) {
            sort(column, order);
            return;
        }
        WaitCursor busy;
        rows->sort(column, order);
        if (view->currentIndex().isValid())
            view->scrollTo(view->currentIndex());
    });
    QObject::connect(rows, &SortedRowsModel::orderChanged, header, [rows, header] {
        // Resetting the indicator calls clearSort() through the handler above; the section test
        // stops the two signals from chasing each other.
        if (!rows->isSorted() && header->sortIndicatorSection() >= 0)
            header->setSortIndicator(-1, Qt::AscendingOrder);
    });
}

}  // namespace velmora
