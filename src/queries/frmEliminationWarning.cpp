/*
 * Shows, for one channel structure or one region and a chosen year, how each member's purchases so
 * far and expected for the whole year compare with the yearly floor. A button press checks the
 * inputs, a job reads the rows, and the window thread then puts them into the model. The grid
 * looks at that model through a sorting one, while the totals are counted from the unsorted rows.
 * The inputs shown on a printout are replaced together with the rows, so both describe the same
 * run.
 */
#include "frmEliminationWarning.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DatePicker.h"
#include "DbError.h"
#include "PropertyBag.h"
#include "Prompt.h"
#include "QueryFormParts.h"
#include "ResultGridTools.h"
#include "Schema.h"
#include "StatisticsForms.h"
#include "SortedRowsModel.h"
#include "UiCommon.h"
#include "YearlyTotals.h"
#include "usrCombo.h"

#include <QBrush>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <cmath>

namespace velmora {

using namespace schema;

namespace {

// The order is shared with the headings in headerData(), and the alignment rule in data() relies
// on Floor to Expected being the contiguous numeric columns. ColumnCount has to stay last, as it
// serves as the number of columns.
enum Column { Name, Structure, Region, Floor, SoFar, FloorShare, YearShare, Expected, State, ColumnCount };

// A share as a percentage with one decimal, null without a floor.
QVariant percent(double share)
{
    // A negative share stands for "no floor" and gives a null value, not 0. Otherwise 0.1234
    // becomes 123.4, rounds to 123 and is returned as 12.3.
    return share < 0 ? QVariant() : QVariant(std::round(share * 1000.0) / 10.0);
}

}  // namespace

// The share of the year passed is one figure for the whole table, so it is replaced within the
// same reset as the rows; a view never sees new rows beside the old share.
void WarningModel::setRows(QList<WarningRow> rows, double yearShare)
{
    beginResetModel();
    rows_ = std::move(rows);
    yearShare_ = yearShare;
    endResetModel();
}

int WarningModel::rowCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : int(rows_.size()); }

int WarningModel::columnCount(const QModelIndex &parent) const { return parent.isValid() ? 0 : ColumnCount; }

// The typed value of a cell, numbers staying numbers. A null floor counts as 0 here, whereas the
// text on screen for that column comes from data().
QVariant WarningModel::value(const WarningRow &w, int column) const
{
    switch (column) {
    case Name: return w.row.memberName;
    case Structure: return w.row.structureName;
    case Region: return w.row.region;
    case Floor: return w.row.floor.isNull() ? QVariant(qlonglong(0)) : w.row.floor;
    case SoFar: return qlonglong(w.figures.total);
    case FloorShare: return percent(w.floorShare());
    case YearShare: return percent(yearShare_);
    case Expected: return qlonglong(w.expectedWhole);
    case State: return warningState(w);
    }
    return {};
}

QVariant WarningModel::data(const QModelIndex &index, int role) const
{
    // Guards the lookup below against an invalid index or a row past the end.
    if (!index.isValid() || index.row() >= rows_.size())
        return {};
    const WarningRow &w = rows_[index.row()];
    switch (role) {
    case ValueRole: return value(w, index.column());
    case Qt::DisplayRole: {
        const QVariant v = value(w, index.column());
        // The floor is displayed by its prepared text, while ValueRole still delivers the number;
        // the other columns display the value itself.
        return index.column() == Floor ? QVariant(w.figures.floorText) : v;
    }
    // Dark red marks members below the floor now. Those merely expected to end below it keep the
    // normal colour.
    case Qt::ForegroundRole: return w.belowNow ? QVariant(QBrush(QColor(0xC0, 0, 0))) : QVariant();
    case FlaggedRole: return w.belowNow;
    case Qt::TextAlignmentRole:
        return index.column() >= Floor && index.column() <= Expected ? QVariant(Qt::AlignRight | Qt::AlignVCenter)
                                                                    : QVariant();
    default: return {};
    }
}

QVariant WarningModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    // Row numbers count from 1 in the order of this model.
    if (orientation == Qt::Vertical)
        return section + 1;
    static const QStringList headings{col::MemberName, col::MemberStructure, col::Region, col::YearlyFloor,
                                      QStringLiteral("本年已采购"), QStringLiteral("完成底线(%)"),
                                      QStringLiteral("时间进度(%)"), QStringLiteral("预计全年采购"), QStringLiteral("状态")};
    // value() yields an empty string for a section outside the list, where indexing would not be
    // allowed.
    return headings.value(section);
}

// The day is taken once, when the form is built, and run() keeps using it, so a form left open
// past midnight still reckons with the day it was opened.
frmEliminationWarning::frmEliminationWarning(QWidget *parent) : QDialog(parent), today_(QDate::currentDate())
{
    setObjectName(QStringLiteral("frm淘汰预警"));
    setWindowTitle(caption());
    setModal(true);
    resize(twipsToPixels(12000), twipsToPixels(7125));

    queryform::label(QStringLiteral("lblLabels_4"), QStringLiteral("渠道结构名称:"), 120, 240, this);
    structure_ = new usrCombo(this);
    structure_->setObjectName(col::MemberStructure);
    structure_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"),
                                            QStringLiteral("Select %1 from %2").arg(col::StructureName, tbl::Structure)}});
    structure_->setGeometry(twipsRect(1560, 120, 1575, 300));
    queryform::label(QStringLiteral("lblLabels_0"), QStringLiteral("地区:"), 120, 720, this);
    region_ = new usrCombo(this);
    region_->setObjectName(col::Region);
    region_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"),
                                         QStringLiteral("Select %1 from %2").arg(col::Region, tbl::Region)}});
    region_->setGeometry(twipsRect(1440, 600, 1695, 300));
    queryform::label(QStringLiteral("lblLabels_1"), QStringLiteral("指定年份:"), 120, 1080, this);
    picker_ = new DatePicker(this);
    picker_->setObjectName(QStringLiteral("DTPicker1"));
    // Only the year is displayed, and run() uses only the year of the picked date.
    picker_->setDisplayFormat(QStringLiteral("yyyy"));
    picker_->setValue(today_);
    picker_->setGeometry(twipsRect(1440, 1080, 1695, 255));

    byStructure_ = queryform::pushButton(QStringLiteral("cmdByStructure"), QStringLiteral("类别预警"),
                                         twipsRect(3720, 120, 990, 360), this);
    byRegion_ = queryform::pushButton(QStringLiteral("cmdByRegion"), QStringLiteral("地区预警"),
                                      twipsRect(3720, 720, 990, 360), this);
    close_ = queryform::pushButton(QStringLiteral("cmdClose"), QStringLiteral("返回"), twipsRect(10770, 120, 990, 360), this);

    explanation_ = new QLabel(EliminationWarning::explanation(), this);
    explanation_->setObjectName(QStringLiteral("lblExplanation"));
    explanation_->setWordWrap(true);
    explanation_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    explanation_->setGeometry(twipsRect(4920, 120, 5640, 1320));

    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("dgWarnings"));
    grid_->setGeometry(twipsRect(120, 1560, 11760, 5100));
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setWordWrap(false);
    grid_->setTabKeyNavigation(false);  // Tab moves on to the next control; the arrows move in the grid
    // Row heights are fixed and derived from the font; with word wrap off, a row needs room for
    // just one line.
    grid_->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    grid_->verticalHeader()->setDefaultSectionSize(grid_->fontMetrics().height() + 6);
    model_ = new WarningModel(this);
    sorted_ = new SortedRowsModel(this);
    // The grid gets the sorting model, so a click on a heading reorders what is shown and leaves
    // the rows in model_ as they were read.
    sorted_->setSourceModel(model_);
    grid_->setModel(sorted_);
    sortOnHeadingClicks(grid_, sorted_);
    // Each column as wide as its heading; the names and the state as wide as their usual texts.
    const QFontMetrics headerFm = grid_->horizontalHeader()->fontMetrics();
    for (int c = 0; c < ColumnCount; ++c) {
        // The headings do not depend on rows, so the widths can be set while the model is still
        // empty.
        int width = headerFm.horizontalAdvance(model_->headerData(c, Qt::Horizontal).toString()) + 20;
        if (c == Name)
            width = std::max(width, grid_->fontMetrics().horizontalAdvance(QStringLiteral("沈阳安泰家电城城")));
        if (c == State)
            width = std::max(width, grid_->fontMetrics().horizontalAdvance(QStringLiteral("预计低于底线")) + 12);
        grid_->setColumnWidth(c, width);
    }
    // The heading is built at each export or print, so it carries the inputs of the last run that
    // finished, not what the controls say by then.
    tools_ = new ResultGridTools(grid_, [this] {
        return ReportHeading{caption(), shownInputs_, {EliminationWarning::explanation()}};
    });
    tools_->setTotals([this] { return totals(); });
    tools_->addSummary();

    connect(byStructure_, &QPushButton::clicked, this, [this] { run(EliminationFilter::ByStructure); });
    connect(byRegion_, &QPushButton::clicked, this, [this] { run(EliminationFilter::ByRegion); });
    connect(close_, &QPushButton::clicked, this, &QDialog::close);
}

frmEliminationWarning::~frmEliminationWarning() = default;

// The flags are added up as 0 or 1, independently of each other: a member with both set counts in
// both figures. The first entry has no label, as its text says everything.
QList<ReportInput> frmEliminationWarning::totals() const
{
    int onCourse = 0, below = 0;
    for (const WarningRow &w : model_->rows()) {
        onCourse += w.onCourseBelow;
        below += w.belowNow;
    }
    return {{QString(), QStringLiteral("共 %1 人").arg(model_->rows().size())},
            {QStringLiteral("预计低于底线"), QStringLiteral("%1 人").arg(onCourse)},
            {QStringLiteral("目前低于底线"), QStringLiteral("%1 人").arg(below)}};
}

// Reads the inputs, refuses an empty name or a year that has not begun, and otherwise starts the
// job. The grid keeps its former rows until the job succeeds.
void frmEliminationWarning::run(EliminationFilter filter)
{
    const bool byStructure = filter == EliminationFilter::ByStructure;
    const QString name = (byStructure ? structure_ : region_)->Text();
    if (name.isEmpty()) {
        ShowMessage(byStructure ? QStringLiteral("请先选择渠道结构名称。") : QStringLiteral("请先选择地区。"),
                    MsgStyle::Information);
        return;
    }
    const int year = picker_->Value().year();
    // Worked out before the job starts and captured by it, so the time column fits the year that
    // was asked for even if the picker is changed meanwhile.
    const double passed = yearPassed(year, today_);
    if (passed <= 0) {
        ShowMessage(QStringLiteral("%1 年还没有开始,无法预计全年采购。").arg(year), MsgStyle::Information);
        return;
    }
    // The members are read by a job; a second press replaces the first.
    const QDate today = today_;
    // Filled by the worker and emptied by the window thread afterwards; shared ownership keeps the
    // list alive for both callbacks.
    auto rows = std::make_shared<QList<WarningRow>>();
    readStatisticInJob(
        job_, this, QStringLiteral("正在预计"),
        [filter, name, year, today, rows](clsCurrentDb &db) { *rows = EliminationWarning::rows(db, filter, name, year, today); },
        [this, byStructure, name, year, passed, rows] {
            // Set only once the rows have arrived. The reckoning day is the earlier of today and
            // 31 December: with today 2025-03-10, the year 2024 gives 2024-12-31 and 2025 gives
            // 2025-03-10.
            shownInputs_ = {{byStructure ? QStringLiteral("渠道结构名称") : QStringLiteral("地区"), name},
                            {QStringLiteral("指定年份"), QString::number(year)},
                            {QStringLiteral("统计日"),
                             std::min(today_, QDate(year, 12, 31)).toString(QStringLiteral("yyyy-MM-dd"))}};
            // Has to be noted before the list is moved into the model on the next line.
            const bool none = rows->isEmpty();
            model_->setRows(std::move(*rows), passed);
            // Must follow setRows(), because the totals are counted from the model's rows.
            tools_->refreshSummary();
            // An empty result has already cleared the grid and its totals by now; the message
            // explains why nothing is listed.
            if (none)
                ShowMessage(QStringLiteral("%1 年没有“%2”的成员可以预计:这一年还没有进货记录,或者没有这样的成员。")
                                .arg(year)
                                .arg(name),
                            MsgStyle::Information);
        });
}

}  // namespace velmora
