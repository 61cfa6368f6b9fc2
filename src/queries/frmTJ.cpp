#include "frmTJ.h"

#include "Common.h"
#include "Prompt.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DbError.h"
#include "IsButton.h"
#include "QueryFormParts.h"
#include "frmMemberInfo.h"
#include "ResultGridTools.h"
#include "Recordset.h"
#include "Schema.h"
#include "StatisticsForms.h"
#include "UiCommon.h"
#include "YearlyTotals.h"

#include <QApplication>
#include <QCursor>
#include <QLabel>
#include <QPushButton>

namespace velmora {

using namespace schema;

namespace {

struct TwinLayout {
    const char *objectName;
    const char *caption;
    QString listQuery;
    const char *prompt;      // Label1
    const char *groupWord;   // Label2
    const char *initialText; // Text1
    int closeLeft;           // Command1, twips
};

TwinLayout layoutOf(StatisticsGroup group)
{
    if (group == StatisticsGroup::ByStructure)
        return {"frmTJ", "年利润统计", QStringLiteral("select %1 from %2").arg(col::StructureName, tbl::Structure),
                "选择对应的 销售渠道 ", "销售渠道", "Text1", 10680};
    return {"frmTJ1", "成员地区统计", QStringLiteral("select %1 from %2").arg(col::Region, tbl::Region),
            "选择对应的 地区", "地区", "", 10560};
}

}  // namespace

frmTJ::frmTJ(StatisticsGroup group, QWidget *parent) : QDialog(parent), group_(group)
{
    const TwinLayout layout = layoutOf(group);
    caption_ = QString::fromUtf8(layout.caption);
    setObjectName(QString::fromLatin1(layout.objectName));
    setWindowTitle(caption_);
    setModal(true);
    resize(twipsToPixels(11745), twipsToPixels(6855));

    queryform::label(QStringLiteral("Label2"), QString::fromUtf8(layout.groupWord), 240, 600, this);
    queryform::label(QStringLiteral("Label1"), QString::fromUtf8(layout.prompt), 1320, 480, this);
    groups_ = new DataGrid(this);
    groups_->setObjectName(QStringLiteral("dg"));
    groups_->setGeometry(twipsRect(1320, 720, 9495, 2055));

    queryform::label(QStringLiteral("Label3"), QStringLiteral("日志"), 240, 3000, this);
    purchases_ = new DataGrid(this);
    purchases_->setObjectName(QStringLiteral("DataGrid1"));
    purchases_->setHeaderSorting(true);
    purchases_->setToolTip(QStringLiteral("双击显示会员对应信息"));
    showMemberOnDoubleClick(purchases_, [this](int) { return picker_->Value().year(); });
    purchases_->setGeometry(twipsRect(1320, 3000, 9495, 2055));
    // The two grids lie one above the other: only their right edges follow the window.
    queryform::keepInsideWindow(groups_, false);
    queryform::keepInsideWindow(purchases_, false);
    tools_ = new ResultGridTools(purchases_, [this] {
        return ReportHeading{caption_ + QStringLiteral(" 日志"),
                             {{group_ == StatisticsGroup::ByStructure ? QStringLiteral("销售渠道") : QStringLiteral("地区"),
                               shownGroup_}},
                             {}};
    });
    tools_->setSummedColumns({col::TotalProfit, col::Quantity});

    text_ = new StatisticsNoteBox(this);
    text_->setObjectName(QStringLiteral("Text1"));
    text_->setText(QString::fromUtf8(layout.initialText));
    text_->setGeometry(twipsRect(1800, 5160, 7815, 1575));
    text_->setPrintout([this] { return printout_; });

    picker_ = new DatePicker(this);
    picker_->setObjectName(QStringLiteral("DTPicker1"));
    picker_->setDisplayFormat(QStringLiteral("yyyy"));
    picker_->setValue(QDate::currentDate());
    picker_->setGeometry(twipsRect(5760, 120, 1455, 375));

    find_ = queryform::isButton(QStringLiteral("cmdFind"), QStringLiteral("查找"), twipsRect(8040, 120, 1095, 300), this);
    all_ = queryform::isButton(QStringLiteral("isButton1"), QStringLiteral("全部"), twipsRect(9240, 120, 1095, 300), this);
    close_ = queryform::pushButton(QStringLiteral("Command1"), QStringLiteral("关闭"),
                                   twipsRect(layout.closeLeft, 120, 990, 360), this);

    connect(find_, &QPushButton::clicked, this, &frmTJ::onFind);
    connect(all_, &QPushButton::clicked, this, &frmTJ::onAll);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    // Load, in a job. Binding the list puts the grid on its first row; that is no choice of a
    // group yet, so "查找" reports all groups until the user moves to a row.
    openRecordsetInJob(
        listJob_, this, QStringLiteral("正在读取") + QString::fromUtf8(layout.groupWord), layout.listQuery, {}, adOpenKeyset,
        [this](std::unique_ptr<Recordset> rs) {
            groupRows_ = std::move(rs);
            groups_->setRecordset(groupRows_.get());
            connect(groupRows_.get(), &Recordset::MoveComplete, this, &frmTJ::onRowChange);
        },
        [this](const QString &description) {
            ShowErrorBox(description);
            setLoadFailed();
            if (isVisible())
                close();
        });
    // A click on the row that is already current is no move of the set; it still chooses that
    // row's group, so the first group can be chosen without moving away and back.
    connect(groups_, &QAbstractItemView::clicked, this, [this](const QModelIndex &index) {
        if (!groupRows_ || index.row() != groupRows_->currentIndex())
            return;
        const QString name = groupRows_->valueAt(index.row(), 0).toString();
        if (name != filterValue_ || !purchaseRows_)
            chooseGroup(name);
    });
}

frmTJ::~frmTJ()
{
    // The grids let go of the sets before the sets go.
    groups_->setRecordset(nullptr);
    purchases_->setRecordset(nullptr);
}

void frmTJ::onRowChange()
{
    const int row = groupRows_ ? groupRows_->currentIndex() : -1;
    chooseGroup(row >= 0 ? groupRows_->valueAt(row, 0).toString() : QString());
}

void frmTJ::chooseGroup(const QString &name)
{
    // The group's purchases are read by a job; a later choice drops an earlier one's rows. A
    // failure leaves the lower grid as it was and shows nothing; the choice of the group still counts.
    filterValue_ = name;
    openRecordsetInJob(purchasesJob_, this, QStringLiteral("正在读取日志"),
                       QStringLiteral("select * from %1 where %2 = ?").arg(view::PurchaseLog, YearlyTotals::groupColumn(group_)),
                       {name}, adOpenKeyset, [this, name](std::unique_ptr<Recordset> rows) {
                           purchases_->setRecordset(rows.get());
                           purchaseRows_ = std::move(rows);
                           shownGroup_ = name;
                       },
                       [](const QString &) {});
}

void frmTJ::onFind()
{
    // The sums are read by a job; a second press replaces the first.
    const int year = picker_->Value().year();
    const QString filterValue = filterValue_;
    const StatisticsGroup group = group_;
    auto sums = std::make_shared<YearlyTotals::YearSums>();
    readStatisticInJob(
        findJob_, this, QStringLiteral("正在统计"),
        [group, year, filterValue, sums](clsCurrentDb &db) { *sums = YearlyTotals::sums(db, group, year, filterValue); },
        [this, group, year, filterValue, sums] {
            text_->setText(YearlyTotals::reportText(group, year, filterValue, *sums));
            printout_ = YearlyTotals::document(group, year, filterValue, *sums);
        });
}

void frmTJ::onAll()
{
    filterValue_.clear();
    onFind();
}

}  // namespace velmora
