/*
 * Builds the member search window and turns each of its three buttons into one query. The handlers
 * set searchSql_ and searchInputs_ as a pair and then call ListViewLoadData, which passes the
 * query to GridResult. The inputs reach shownInputs_ only in the callback given to that load, and
 * the printout heading reads shownInputs_, so it describes the rows on show and not a search still
 * under way. The constructor ends by running the search for all members.
 */
#include "frmFind.h"
#include "PropertyBag.h"

#include "DataGrid.h"
#include "IsButton.h"
#include "QueryFormParts.h"
#include "ResultGridTools.h"
#include "RequiredFields.h"
#include "Schema.h"
#include "UiCommon.h"
#include "UsrText.h"
#include "usrCombo.h"

#include <QLabel>
#include <QRadioButton>

namespace velmora {
frmFind::frmFind(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("frmFind"));
    setWindowTitle(QStringLiteral("成员信息查找"));
    resize(twipsToPixels(12795), twipsToPixels(6255));

    queryform::label(QStringLiteral("lbl"), QStringLiteral("信息"), 120, 195, this);

    usrText1_ = new UsrText(this);
    usrText1_->setObjectName(QStringLiteral("UsrText1"));
    usrText1_->setProperty("Tag", QStringLiteral("1"));
    // Its stored description: the font and an empty text; everything else at the defaults.
    usrText1_->ReadProperties(PropertyBag{{QStringLiteral("Font"), QFont(QStringLiteral("宋体"), 9)},
                                          {QStringLiteral("Text"), QString()}});
    usrText1_->setGeometry(twipsRect(720, 120, 2775, 300));

    structure_ = new usrCombo(this);
    structure_->setObjectName(schema::col::MemberStructure);
    structure_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), QStringLiteral("Select %1 from %2").arg(schema::col::StructureName, schema::tbl::Structure)}});
    structure_->setGeometry(twipsRect(3600, 120, 1815, 300));

    isButton1_ = queryform::isButton(QStringLiteral("isButton1"), QStringLiteral("筛选"), twipsRect(5520, 120, 1215, 300), this);
    cmdFind_ = queryform::isButton(QStringLiteral("cmdFind"), QStringLiteral("查找"), twipsRect(6960, 75, 1095, 300), this);
    cmdAll_ = queryform::isButton(QStringLiteral("cmdAll"), QStringLiteral("全部"), twipsRect(8160, 75, 1095, 300), this);

    // The array index ties each caption to its field: selectedField reads 0 as the name, 1 as the
    // telephone and 2 as the region. The caption is also the name onFind gives the search text on
    // a printout.
    struct Option {
        const char *caption;
        QRect place;
    };
    // The region's button is taller: its first line is left empty (the top 120 twips), so that its
    // caption, on the second, stands level with the other two. A caption of two lines would be
    // centred as a whole, its word low and half under the grid.
    const Option options[] = {{"成员名称", twipsRect(0, 480, 1095, 255)},
                              {"电话", twipsRect(1200, 480, 855, 255)},
                              {"地区", twipsRect(2160, 360, 1335, 375)}};
    for (int i = 0; i < 3; ++i) {
        optOp_[i] = new QRadioButton(QString::fromUtf8(options[i].caption), this);
        optOp_[i]->setObjectName(QStringLiteral("OptOp_%1").arg(i));
        optOp_[i]->setGeometry(options[i].place);
    }
    // The padding is the difference between the two tops in the table above, 480 and 360 twips, so
    // it has to change with them. All three buttons end at 735 twips: 480 + 255 and 360 + 375.
    optOp_[2]->setStyleSheet(QStringLiteral("QRadioButton { padding-top: %1px; }").arg(twipsToPixels(480 - 360)));
    // Radio buttons with the same parent exclude each other, so starting with one checked means
    // that onFind finds a checked option.
    optOp_[0]->setChecked(true);

    dg_ = new DataGrid(this);
    dg_->setObjectName(QStringLiteral("dg"));
    dg_->setHeaderSorting(true);
    dg_->setGeometry(twipsRect(120, 720, 11655, 5175));
    result_ = std::make_unique<GridResult>(dg_);
    // The heading is built when it is asked for, so it picks up the shownInputs_ of that moment
    // and not the empty list of construction time.
    tools_ = new ResultGridTools(dg_, [this] { return ReportHeading{QStringLiteral("成员信息查找"), shownInputs_, {}}; });
    tools_->addSummary();

    connect(cmdAll_, &QPushButton::clicked, this, &frmFind::onAll);
    connect(isButton1_, &QPushButton::clicked, this, &frmFind::onFilter);
    connect(cmdFind_, &QPushButton::clicked, this, &frmFind::onFind);

    // Load.
    FillMdiClient(this);
    queryform::keepInsideWindow(dg_, true, tools_->summary());
    // Must stay after result_ is made, because ListViewLoadData uses it without a check.
    onAll();
}

frmFind::~frmFind() = default;

void frmFind::ListViewLoadData()
{
    // The inputs are copied into the callback at the call. However late it runs, it records what
    // this query looked for, even if searchInputs_ has been replaced since.
    result_->load(searchSql_, [this, inputs = searchInputs_] { shownInputs_ = inputs; });
}

namespace {
const ReportInput kAllMembers{QStringLiteral("范围"), QStringLiteral("全部成员")};
}

void frmFind::onAll()
{
    searchSql_ = MemberSearch::all();
    searchInputs_ = {kAllMembers};
    ListViewLoadData();
}

void frmFind::onFilter()
{
    const QString structure = structure_->Text();
    searchSql_ = MemberSearch::byStructure(structure);
    // Without a structure the printout names the range as all members instead of showing a
    // structure with a blank value.
    searchInputs_ = {structure.isEmpty() ? kAllMembers : ReportInput{schema::col::MemberStructure, structure}};
    ListViewLoadData();
}

void frmFind::onFind()
{
    // Leaving here keeps searchSql_, searchInputs_ and the grid as the previous search left them.
    if (!CheckRequiredFields(this))
        return;
    searchSql_ = MemberSearch::find(selectedField(), usrText1_->Text(), structure_->Text());
    // The list still holds the previous search's inputs and the lines below only append. A search
    // for 123 by 电话 within a structure gives two inputs, 电话 with 123 and then the structure;
    // without a structure, just the first.
    searchInputs_.clear();
    for (const QRadioButton *option : optOp_)
        if (option->isChecked()) {
            searchInputs_ << ReportInput{option->text().trimmed(), usrText1_->Text()};
            break;
        }
    if (!structure_->Text().isEmpty())
        searchInputs_ << ReportInput{schema::col::MemberStructure, structure_->Text()};
    ListViewLoadData();
}

MemberSearchField frmFind::selectedField() const
{
    if (optOp_[0]->isChecked())
        return MemberSearchField::Name;
    if (optOp_[1]->isChecked())
        return MemberSearchField::Telephone;
    // Region is the fallback and its button is not tested, so a further option would need its own
    // test above this line.
    return MemberSearchField::Region;
}

}  // namespace velmora
