/*
 * Shows the purchase log in a sortable grid, in one of three views that differ in caption, grid
 * position and filter combo. The constructor builds the view for its kind and loads the unfiltered
 * rows by calling onBack, as the return button does later. Both loads go through result_, and each
 * hands over a callback that records the inputs behind the rows in shownInputs_, from which the
 * report heading is made. Printing exports the recordset already loaded and runs no query of its
 * own.
 */
#include "frmViewPJ.h"
#include "PropertyBag.h"

#include "DataGrid.h"
#include "DatePicker.h"
#include "DbError.h"
#include "QueryFormParts.h"
#include "ResultGridTools.h"
#include "Recordset.h"
#include "Schema.h"
#include "SpreadsheetExport.h"
#include "UiCommon.h"
#include "usrCombo.h"

#include <QLabel>
#include <QPushButton>

namespace velmora {
namespace {

// What differs between the views by position and name; the combo and its label are chosen
// separately in the constructor.
struct ViewLayout {
    const char *objectName;
    QRect gridPlace;  // twips
};

// The views with a combo start their grid lower to leave room for it, and its height shrinks by as
// much: 720 + 6135, 960 + 5895 and 840 + 6015 all end at 6855 twips. Change top and height
// together to keep that lower edge.
ViewLayout layoutOf(PurchaseLogKind kind)
{
    switch (kind) {
    case PurchaseLogKind::All: return {"frmViewPJ", {0, 720, 10575, 6135}};
    case PurchaseLogKind::ByStructure: return {"frmViewPJ1", {120, 960, 10575, 5895}};
    case PurchaseLogKind::ByRegion: return {"frmViewPJ2", {120, 840, 10575, 6015}};
    }
    // Reached only by a value outside the three kinds, which gets the layout of the view without a
    // filter.
    return {"frmViewPJ", {0, 720, 10575, 6135}};
}

// The date both pickers start at in every view.
const QDate kStartDate(2009, 5, 27);

}  // namespace

frmViewPJ::frmViewPJ(PurchaseLogKind kind, QWidget *parent) : QDialog(parent), kind_(kind)
{
    const ViewLayout layout = layoutOf(kind);
    caption_ = PurchaseLogQuery::caption(kind);
    setObjectName(QString::fromLatin1(layout.objectName));
    setWindowTitle(caption_);
    resize(twipsToPixels(10620), twipsToPixels(7125));

    queryform::label(QStringLiteral("Label1"), QStringLiteral("自"), 480, 240, this);
    from_ = new DatePicker(this);
    from_->setObjectName(QStringLiteral("DTPicker1"));
    from_->setGeometry(twipsRect(960, 120, 1575, 255));
    // Both pickers start on the same day, so the range is a single day until one of them is
    // changed.
    from_->setValue(kStartDate);
    queryform::label(QStringLiteral("Label2"), QStringLiteral("至"), 2760, 240, this);
    to_ = new DatePicker(this);
    to_->setObjectName(QStringLiteral("DTPicker2"));
    to_->setGeometry(twipsRect(3240, 120, 1575, 255));
    to_->setValue(kStartDate);

    // The view of the third kind gets no combo, and filter_ stays null there; onQuery tests for
    // that before reading it.
    if (kind == PurchaseLogKind::ByStructure) {
        queryform::label(QStringLiteral("lblLabels_4"), QStringLiteral("渠道结构名称:"), 360, 600, this);
        filter_ = new usrCombo(this);
        filter_->setObjectName(schema::col::MemberStructure);
        filter_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(schema::col::StructureName, schema::tbl::Structure)}});
        filter_->setGeometry(twipsRect(1680, 480, 1575, 300));
    } else if (kind == PurchaseLogKind::ByRegion) {
        queryform::label(QStringLiteral("lblLabels_0"), QStringLiteral("地区:"), 480, 600, this);
        filter_ = new usrCombo(this);
        filter_->setObjectName(schema::col::Region);
        filter_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(schema::col::Region, schema::tbl::Region)}});
        filter_->setGeometry(twipsRect(960, 480, 1695, 300));
    }

    print_ = queryform::pushButton(QStringLiteral("Command1"), QStringLiteral("打印"), twipsRect(6120, 120, 990, 360), this);
    query_ = queryform::pushButton(QStringLiteral("Command3"), QStringLiteral("查询"), twipsRect(7200, 120, 990, 360), this);
    back_ = queryform::pushButton(QStringLiteral("Command2"), QStringLiteral("返回"), twipsRect(8280, 120, 990, 360), this);
    close_ = queryform::pushButton(QStringLiteral("Command4"), QStringLiteral("关闭"), twipsRect(9600, 120, 990, 360), this);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("DataGrid1"));
    grid_->setHeaderSorting(true);
    const QRect g = layout.gridPlace;
    grid_->setGeometry(twipsRect(g.x(), g.y(), g.width(), g.height()));
    result_ = std::make_unique<GridResult>(grid_);
    // The heading is put together when it is asked for, so it carries the inputs of the latest
    // load and not those present at construction.
    tools_ = new ResultGridTools(grid_, [this] { return ReportHeading{caption_, shownInputs_, {}}; });
    tools_->setSummedColumns(PurchaseLogQuery::summedColumns());
    tools_->addSummary();
    // Comes after addSummary, since the summary is handed over here together with the grid.
    queryform::keepInsideWindow(grid_, true, tools_->summary());

    connect(query_, &QPushButton::clicked, this, &frmViewPJ::onQuery);
    connect(back_, &QPushButton::clicked, this, &frmViewPJ::onBack);
    connect(print_, &QPushButton::clicked, this, &frmViewPJ::onPrint);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    // Load: the unfiltered list.
    onBack();
}

frmViewPJ::~frmViewPJ() = default;

// Without a combo the filter text is empty. The inputs are worked out from the same days and text
// as the query and captured by value, so moving a picker afterwards does not change what the
// heading says about the rows.
void frmViewPJ::onQuery()
{
    const QString value = filter_ ? filter_->Text() : QString();
    const PurchaseDays days{from_->Value(), to_->Value()};
    result_->load(PurchaseLogQuery::query(kind_, days, value),
                  [this, inputs = PurchaseLogQuery::inputs(kind_, days, value)] { shownInputs_ = inputs; });
}

// Ignores the pickers and the combo but does not reset them, so the next query uses whatever they
// still hold. The heading's inputs are replaced too, or they would go on naming the old filter.
void frmViewPJ::onBack()
{
    result_->load(PurchaseLogQuery::query(kind_), [this, inputs = PurchaseLogQuery::inputs(kind_)] { shownInputs_ = inputs; });
}

void frmViewPJ::onPrint()
{
    // Null when there is no result to export; the button then does nothing.
    Recordset *rs = result_->recordset();
    if (!rs)
        return;
    // The recordset keeps the order of the query while the grid can be sorted by its headers, so
    // the grid's order is passed along. The error is caught here because an exception must not
    // leave a slot and pass through Qt's event handling.
    try {
        startExport(exportJob_, this, *rs, caption_, grid_->shownOrder());
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
    }
}

}  // namespace velmora
