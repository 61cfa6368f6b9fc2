/*
 * Shows one member's details with the purchases of one year, and provides the double click that
 * opens this window from a grid. Both reads follow the same path: a job fills a shared MemberInfo,
 * and its completion function puts the result on the screen. The double click creates the window
 * from a finished read, while a change of year inside the window starts another read that renews
 * just the purchases and the share of the floor.
 */
#include "frmMemberInfo.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DatePicker.h"
#include "DbError.h"
#include "Prompt.h"
#include "Schema.h"
#include "SortedRowsModel.h"
#include "TableText.h"
#include "UiCommon.h"
#include "WindowPlacement.h"

#include <QDate>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace velmora {

using namespace schema;

namespace {

// For 2010 this gives 2010年采购数量. The constructor and showYear both use it, so the caption and the
// name that field() looks for stay the same text.
QString purchasesLabel(int year) { return QStringLiteral("%1年采购数量").arg(year); }

QString purchasesText(const MemberInfo &info)
{
    // TrimValue gets a copy, so info keeps its own value.
    QVariant bought = info.purchases;
    return QString::number(TrimValue(bought));
}

}  // namespace

frmMemberInfo::frmMemberInfo(const MemberInfo &info, QWidget *parent) : QDialog(parent), name_(info.name.toString())
{
    setObjectName(QStringLiteral("frmMemberInfo"));
    setWindowTitle(QStringLiteral("会员信息"));
    auto *form = new QFormLayout(this);
    // The label without its colon becomes the object name, which is what field() compares. The
    // cursor goes to the start so that a text longer than the box shows its beginning.
    const auto add = [&](const QString &label, const QString &text) {
        auto *box = new QLineEdit(text, this);
        box->setObjectName(label);
        box->setReadOnly(true);
        box->setCursorPosition(0);
        box->setMinimumWidth(twipsToPixels(4500));
        form->addRow(label + QStringLiteral(":"), box);
        fields_ << box;
        return box;
    };
    year_ = new DatePicker(this);
    year_->setObjectName(QStringLiteral("DTPickerYear"));
    year_->setDisplayFormat(QStringLiteral("yyyy"));
    // Set before Change is connected at the end of the constructor, so filling in the first year
    // does not start a second read. Only the year of this date is used.
    year_->setValue(QDate(info.year, 1, 1));
    form->addRow(QStringLiteral("年份:"), year_);
    add(col::MemberName, cellText(info.name));
    add(col::Region, cellText(info.region));
    add(col::Telephone, cellText(info.telephone));
    add(col::MemberStructure, cellText(info.structure));
    add(col::Contact, cellText(info.contact));
    add(col::YearlyFloor, cellText(info.floor));
    purchases_ = add(purchasesLabel(info.year), purchasesText(info));
    // Kept because the caption contains the year and showYear has to rewrite it; the cast gives
    // null if the row's label is no QLabel, hence the check there.
    purchasesLabel_ = qobject_cast<QLabel *>(form->labelForField(purchases_));
    share_ = add(QStringLiteral("完成底线"), info.floorShare());
    auto *buttons = new QDialogButtonBox(this);
    QPushButton *close = buttons->addButton(QStringLiteral("关闭"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("cmdClose"));
    close->setDefault(true);
    close->setAutoDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    form->addRow(buttons);
    connect(year_, &DatePicker::Change, this, &frmMemberInfo::onYearChanged);
}

// The purchases box is renamed with the year: after a change from 2010 to 2011, asking for
// 2010年采购数量 returns nullptr.
QLineEdit *frmMemberInfo::field(const QString &label) const
{
    for (QLineEdit *f : fields_)
        if (f->objectName() == label)
            return f;
    return nullptr;
}

void frmMemberInfo::onYearChanged()
{
    // The job works on copies of the name and year and does not touch the window. The shared
    // MemberInfo stays alive for both functions and carries the result, so the job's own return
    // value is left empty.
    const QString name = name_;
    const int year = year_->Value().year();
    auto info = std::make_shared<MemberInfo>();
    readInJob(
        yearJob_, this, QStringLiteral("正在读取"),
        [name, year, info](clsCurrentDb &db) {
            *info = memberInfo(db, name, year);
            return QVariant();
        },
        [this, info](const QVariant &) { showYear(*info); });
}

void frmMemberInfo::showYear(const MemberInfo &info)
{
    const QString label = purchasesLabel(info.year);
    // The object name, the figure and the caption change together, or field() and the screen would
    // disagree about the year.
    purchases_->setObjectName(label);
    purchases_->setText(purchasesText(info));
    if (purchasesLabel_)
        purchasesLabel_->setText(label + QStringLiteral(":"));
    share_->setText(info.floorShare());
}

void showMemberOnDoubleClick(QTableView *grid, MemberYearOf yearOf)
{
    // The slot must outlive this call, so the connected lambda shares its ownership. Each call
    // makes its own slot, so a double click in one grid does not replace a read started from
    // another.
    auto slot = std::make_shared<JobSlot>();
    QObject::connect(grid, &QAbstractItemView::doubleClicked, grid, [grid, yearOf, slot](const QModelIndex &index) {
        const QAbstractItemModel *m = grid->model();
        // Any cell of the row may be clicked, so the name column is looked up by its heading. In a
        // grid without that column a double click does nothing.
        int column = -1;
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == col::MemberName)
                column = c;
        if (column < 0 || !index.isValid())
            return;
        const QString name = m->index(index.row(), column).data(ValueRole).toString();
        // An empty yearOf, or a result of zero or less, leads to the current year; a result of
        // 2010 is used as it is.
        int year = yearOf ? yearOf(index.row()) : 0;
        if (year <= 0)
            year = QDate::currentDate().year();
        // Read by a job; a second double click replaces the first.
        auto info = std::make_shared<MemberInfo>();
        readInJob(
            *slot, grid->parentWidget(), QStringLiteral("正在读取会员信息"),
            [name, year, info](clsCurrentDb &db) {
                *info = memberInfo(db, name, year);
                return QVariant();
            },
            [grid, name, info](const QVariant &) {
                if (!info->found) {
                    ShowMessage(QStringLiteral("成员表中没有名为“%1”的成员。").arg(name), MsgStyle::Information);
                    return;
                }
                // open() returns at once, so the window has to live on the heap; WA_DeleteOnClose
                // then frees it when the user closes it.
                auto *window = new frmMemberInfo(*info, grid->window());
                window->setAttribute(Qt::WA_DeleteOnClose);
                placement::remember(window);
                window->open();
            });
    });
}

}  // namespace velmora
