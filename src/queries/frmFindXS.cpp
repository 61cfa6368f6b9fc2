/*
 * Builds the evaluation search window, whose buttons show all evaluations, those of the picked
 * month, or those of one member in that month. Each click reads the controls at that moment and
 * goes through showRows, which loads the query and passes on the inputs that describe it for the
 * printout heading. A double click on a row leads to the member window, opened on the year of that
 * evaluation. The constructor finishes by loading all evaluations.
 */
#include "frmFindXS.h"
#include "PropertyBag.h"

#include "DataGrid.h"
#include "DatePicker.h"
#include "EvaluationSearch.h"
#include "IsButton.h"
#include "QueryFormParts.h"
#include "frmMemberInfo.h"
#include "ResultGridTools.h"
#include "Schema.h"
#include "SortedRowsModel.h"
#include "UiCommon.h"
#include "usrCombo.h"

#include <QLabel>
#include <QLineEdit>

namespace velmora {

frmFindXS::frmFindXS(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFindXS"));
    setWindowTitle(QStringLiteral("员工评价查询"));
    resize(twipsToPixels(11745), twipsToPixels(6210));

    queryform::label(QStringLiteral("Label3"), QStringLiteral("查询人员名称"), 240, 240, this);

    text2_ = new QLineEdit(this);
    text2_->setObjectName(QStringLiteral("Text2"));
    text2_->setGeometry(twipsRect(1440, 120, 1095, 270));

    structure_ = new usrCombo(this);
    structure_->setObjectName(schema::col::MemberStructure);
    structure_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(schema::col::StructureName, schema::tbl::Structure)}});
    structure_->setGeometry(twipsRect(3120, 120, 1815, 300));

    picker_ = new DatePicker(this);
    picker_->setObjectName(QStringLiteral("DTPicker1"));
    picker_->setGeometry(twipsRect(5400, 120, 1455, 375));
    // The month searches start from May 2009 until another month is picked; the same value
    // supplies the fallback year for a double click.
    picker_->setValue(QDate(2009, 5, 9));

    isButton1_ = queryform::isButton(QStringLiteral("isButton1"), QStringLiteral("筛选"), twipsRect(7080, 120, 1215, 300), this);
    cmdFind_ = queryform::isButton(QStringLiteral("cmdFind"), QStringLiteral("查找"), twipsRect(8640, 120, 1095, 300), this);
    cmdAll_ = queryform::isButton(QStringLiteral("cmdAll"), QStringLiteral("全部"), twipsRect(10080, 120, 1095, 300), this);

    dg_ = new DataGrid(this);
    dg_->setObjectName(QStringLiteral("dg"));
    dg_->setHeaderSorting(true);
    dg_->setToolTip(QStringLiteral("双击显示会员对应信息"));
    // An evaluation is shown with its member's purchases of its year.
    showMemberOnDoubleClick(dg_, [this](int row) {
        // The date column is found by its heading, so the query may order its columns freely. An
        // evaluation dated 2010-03-15 opens the member in 2010, whatever month the picker shows.
        const QAbstractItemModel *m = dg_->model();
        for (int c = 0; c < m->columnCount(); ++c)
            if (m->headerData(c, Qt::Horizontal).toString() == schema::col::EvaluationDate) {
                const QDate date = m->index(row, c).data(ValueRole).toDate();
                if (date.isValid())
                    return date.year();
            }
        // Reached when the grid has no evaluation date column or the row holds no valid date
        // there.
        return picker_->Value().year();
    });
    dg_->setGeometry(twipsRect(240, 720, 11295, 5175));
    result_ = std::make_unique<GridResult>(dg_);
    tools_ = new ResultGridTools(dg_, [this] { return ReportHeading{QStringLiteral("员工评价查询"), shownInputs_, {}}; });
    tools_->addSummary();
    queryform::keepInsideWindow(dg_, true, tools_->summary());

    const ReportInput all{QStringLiteral("范围"), QStringLiteral("全部评价")};
    // Called at each click, so it describes the controls as they are then. March 2010 with no
    // structure gives the single input 2010-03; a chosen structure adds a second one.
    const auto monthInputs = [this] {
        QList<ReportInput> in{{QStringLiteral("年月"), picker_->Value().toString(QStringLiteral("yyyy-MM"))}};
        if (!structure_->Text().isEmpty())
            in << ReportInput{schema::col::MemberStructure, structure_->Text()};
        return in;
    };
    // The list is a local of the constructor, so the lambda keeps its own copy for clicks that
    // come after the constructor has returned.
    connect(cmdAll_, &QPushButton::clicked, this, [this, all] { showRows(EvaluationSearch::all(), {all}); });
    connect(isButton1_, &QPushButton::clicked, this, [this, monthInputs] {
        showRows(EvaluationSearch::ofMonth(picker_->Value(), structure_->Text()), monthInputs());
    });
    // The inputs follow the order month, structure if chosen, member name. The name is passed as
    // typed, the same text to the query and to the heading.
    connect(cmdFind_, &QPushButton::clicked, this, [this, monthInputs] {
        showRows(EvaluationSearch::ofMember(picker_->Value(), structure_->Text(), text2_->text()),
             monthInputs() << ReportInput{schema::col::MemberName, text2_->text()});
    });

    // Load: only the year and the month are shown; the day is kept but never used.
    picker_->setDisplayFormat(QStringLiteral("yyyy-MM"));
    // Needs result_, so it has to come after the grid and its result are set up.
    showRows(EvaluationSearch::all(), {all});
}

frmFindXS::~frmFindXS() = default;

void frmFindXS::showRows(const ParamQuery &q, const QList<ReportInput> &inputs)
{
    // The callers pass temporary lists, so the callback captures a copy rather than the reference.
    // The heading changes only when the callback runs.
    result_->load(q, [this, inputs] { shownInputs_ = inputs; });
}

}  // namespace velmora
