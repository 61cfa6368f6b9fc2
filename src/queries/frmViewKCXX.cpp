/*
 * Lists the members whose purchases in a chosen year stayed below their floor, for one structure
 * or one region. Both report buttons lead to the same method, which copies the inputs, has a job
 * judge the members, and then sets the text box and the printout from the one result. Log is a
 * separate way in: it judges a single row at once, outside any job, and adds to the text instead
 * of replacing it.
 */
#include "frmViewKCXX.h"
#include "PropertyBag.h"

#include "Common.h"
#include "Prompt.h"
#include "CurrentDb.h"
#include "DatePicker.h"
#include "DbError.h"
#include "QueryFormParts.h"
#include "Schema.h"
#include "StatisticsForms.h"
#include "UiCommon.h"
#include "usrCombo.h"
#include "YearlyTotals.h"

#include <QApplication>
#include <QCursor>
#include <QPushButton>

namespace velmora {

using namespace schema;

frmViewKCXX::frmViewKCXX(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmViewKCXX"));
    setWindowTitle(caption());
    setModal(true);
    resize(twipsToPixels(10620), twipsToPixels(7125));

    queryform::label(QStringLiteral("lblLabels_4"), QStringLiteral("渠道结构名称:"), 120, 240, this);
    structure_ = new usrCombo(this);
    structure_->setObjectName(col::MemberStructure);
    structure_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(col::StructureName, tbl::Structure)}});
    structure_->setGeometry(twipsRect(1560, 120, 1575, 300));

    queryform::label(QStringLiteral("lblLabels_0"), QStringLiteral("地区:"), 120, 720, this);
    region_ = new usrCombo(this);
    region_->setObjectName(col::Region);
    region_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(col::Region, tbl::Region)}});
    region_->setGeometry(twipsRect(1440, 600, 1695, 300));

    queryform::label(QStringLiteral("lblLabels_1"), QStringLiteral("指定年份:"), 120, 1080, this);
    picker_ = new DatePicker(this);
    picker_->setObjectName(QStringLiteral("DTPicker1"));
    picker_->setDisplayFormat(QStringLiteral("yyyy"));
    // Only the year is shown and used; the day and month of the current date have no effect on a
    // report.
    picker_->setValue(QDate::currentDate());
    picker_->setGeometry(twipsRect(1440, 1080, 1695, 255));

    byStructure_ = queryform::pushButton(QStringLiteral("Command3"), QStringLiteral("类别统计"),
                                         twipsRect(3720, 120, 990, 360), this);
    byRegion_ = queryform::pushButton(QStringLiteral("Command4"), QStringLiteral("地区统计"),
                                      twipsRect(3720, 720, 990, 360), this);
    back_ = queryform::pushButton(QStringLiteral("Command2"), QStringLiteral("返回"), twipsRect(9240, 120, 990, 360), this);

    note_ = new StatisticsNoteBox(this);
    note_->setObjectName(QStringLiteral("txtNote"));
    note_->setText(QStringLiteral("Note"));
    note_->setGeometry(twipsRect(360, 1560, 10095, 5175));
    // The box gets a function instead of a document, so it obtains the printout current at the
    // time of asking, and nothing before the first report.
    note_->setPrintout([this] { return printout_; });

    connect(byStructure_, &QPushButton::clicked, this, [this] { report(EliminationFilter::ByStructure); });
    connect(byRegion_, &QPushButton::clicked, this, [this] { report(EliminationFilter::ByRegion); });
    connect(back_, &QPushButton::clicked, this, &QDialog::close);
}

frmViewKCXX::~frmViewKCXX() = default;

// Each call builds its own EliminationLog, so the prepared statement is not shared between calls;
// to judge many rows, keep one EliminationLog and call it for each. The seven values are passed on
// in the field order of MemberYearRow. They are all variants, so two swapped arguments would
// compile without complaint. A row that is not eliminated gives an empty block and leaves the text
// alone.
void frmViewKCXX::Log(const QVariant &成员名称, const QVariant &结构名称, const QVariant &年销售底线,
                      const QVariant &地区, const QVariant &电话, const QVariant &联系方式, const QVariant &年)
{
    EliminationLog log(gDb(), picker_->Value().year());
    const QString block = log.Log({成员名称, 结构名称, 年销售底线, 地区, 电话, 联系方式, 年});
    if (!block.isEmpty())
        note_->setText(note_->Text() + block);
}

void frmViewKCXX::report(EliminationFilter filter)
{
    // Only the combo that belongs to the pressed button counts; the other one may hold any text
    // without narrowing the report.
    const QString name = (filter == EliminationFilter::ByStructure ? structure_ : region_)->Text();
    if (name.isEmpty())
        return;
    // The members are judged by a job; the window stays usable and a second press replaces the first.
    const int year = picker_->Value().year();
    // Filled by the job and read by the callback. Name and year are copied as well, so changing
    // the combo or the picker during the run does not alter the heading or the printout.
    auto members = std::make_shared<QList<EliminatedMember>>();
    readStatisticInJob(
        reportJob_, this, QStringLiteral("正在统计"),
        [filter, name, year, members](clsCurrentDb &db) { *members = EliminationReport::eliminated(db, filter, name, year); },
        [this, filter, name, year, members] {
            // Text and printout are replaced together from the same members, so what is printed
            // matches what was just listed.
            note_->setText(EliminationReport::text(filter, year, *members));
            printout_ = EliminationReport::document(filter, name, year, *members);
        });
}

}  // namespace velmora
