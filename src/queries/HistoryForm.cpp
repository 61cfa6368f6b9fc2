/*
 * Lets the user filter recorded changes, see the old and new values of one, and undo it. The
 * constructor builds the controls, then a job finds out whether the history is kept and whose
 * changes may be listed; its success leads to the first query. Each query turns the inputs into a
 * filter and loads the grid through result_, and cursor moves or arriving rows refill the values
 * table. An undo works on the cursor's row and runs the query again when it succeeds.
 */
#include "HistoryForm.h"

#include "ChangeHistory.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DbError.h"
#include "LoginGlobals.h"
#include "PropertyBag.h"
#include "QueryFormParts.h"
#include "Recordset.h"
#include "ResultGridTools.h"
#include "Schema.h"
#include "StoredText.h"
#include "UiCommon.h"
#include "usrBar.h"
#include "usrCombo.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace velmora {
namespace {

const QString kCaption = QStringLiteral("操作记录");
const QString kEveryTable = QStringLiteral("全部");

QComboBox *fixedList(const QString &name, const QStringList &items, const QRect &place, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(name);
    box->addItems(items);
    box->setGeometry(place);
    return box;
}

// The text form read from a cell as the set holds it (text read byte for byte).
std::optional<history::Values> valuesOf(const QVariant &cell)
{
    // A NULL cell counts as an empty list of values, so the other side of the change can still be
    // shown. That differs from the empty optional, on which showValues leaves the table blank.
    if (cell.isNull() || !cell.isValid())
        return history::Values{};
    const QString text = cell.toString();
    return history::parseValues(values::storedUtf8OfText(text).value_or(text.toUtf8()));
}

}  // namespace

frm操作记录::frm操作记录(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm操作记录"));
    setWindowTitle(kCaption);
    resize(twipsToPixels(12000), twipsToPixels(8400));

    queryform::label(QStringLiteral("lblTable"), QStringLiteral("数据表"), 240, 180, this);
    // The entry for every table must stay first: onQuery reads index 0 as no filter, here and in
    // the list of actions.
    QStringList tables{kEveryTable};
    tables << schema::recordedTables();
    table_ = fixedList(QStringLiteral("cboTable"), tables, twipsRect(960, 120, 1455, 300), this);

    queryform::label(QStringLiteral("lblUser"), QStringLiteral("用户"), 2640, 180, this);
    user_ = new usrCombo(this);
    user_->setObjectName(QStringLiteral("cboUser"));
    user_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"),
                                       QStringLiteral("Select %1 from %2").arg(schema::col::UserName, schema::tbl::User)}});
    user_->setGeometry(twipsRect(3120, 120, 1815, 300));

    queryform::label(QStringLiteral("lblAction"), QStringLiteral("操作"), 5160, 180, this);
    QStringList actions{kEveryTable};
    for (const history::Action a : {history::Action::Add, history::Action::Edit, history::Action::Delete, history::Action::Load})
        actions << history::actionText(a);
    action_ = fixedList(QStringLiteral("cboAction"), actions, twipsRect(5640, 120, 1095, 300), this);

    days_ = new QCheckBox(QStringLiteral("日期"), this);
    days_->setObjectName(QStringLiteral("chkDays"));
    days_->setGeometry(twipsRect(240, 540, 840, 300));
    queryform::label(QStringLiteral("lblFrom"), QStringLiteral("自"), 1080, 600, this);
    from_ = new DatePicker(this);
    from_->setObjectName(QStringLiteral("DTPicker1"));
    from_->setGeometry(twipsRect(1380, 540, 1575, 300));
    from_->setValue(QDate::currentDate());
    queryform::label(QStringLiteral("lblTo"), QStringLiteral("至"), 3120, 600, this);
    to_ = new DatePicker(this);
    to_->setObjectName(QStringLiteral("DTPicker2"));
    to_->setGeometry(twipsRect(3420, 540, 1575, 300));
    to_->setValue(QDate::currentDate());
    const auto followDays = [this] {
        from_->setEnabled(days_->isChecked());
        to_->setEnabled(days_->isChecked());
    };
    connect(days_, &QCheckBox::toggled, this, followDays);
    // Called once by hand, since toggled is not emitted for the box's initial state; the pickers
    // start disabled.
    followDays();

    query_ = queryform::pushButton(QStringLiteral("cmdQuery"), QStringLiteral("查询"), twipsRect(7200, 120, 990, 360), this);
    undo_ = queryform::pushButton(QStringLiteral("cmdUndo"), QStringLiteral("撤销"), twipsRect(8400, 120, 990, 360), this);
    close_ = queryform::pushButton(QStringLiteral("cmdClose"), QStringLiteral("关闭"), twipsRect(9600, 120, 990, 360), this);

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("dgChanges"));
    grid_->setHeaderSorting(true);
    grid_->setGeometry(twipsRect(240, 960, 11520, 4200));
    result_ = std::make_unique<GridResult>(grid_);
    // The heading is built when it is asked for, from shownInputs_. A printout thus names the
    // inputs behind the rows on show, even if the boxes have been changed since.
    tools_ = new ResultGridTools(grid_, [this] { return ReportHeading{kCaption, shownInputs_, {}}; });
    // The grid's height does not follow the window's, because the values table stands at a fixed
    // place below it.
    queryform::keepInsideWindow(grid_, false, tools_->addSummary());

    queryform::label(QStringLiteral("lblValues"), QStringLiteral("所选变更的旧值和新值"), 240, 5520, this);
    values_ = new QTableWidget(0, 3, this);
    values_->setObjectName(QStringLiteral("tblValues"));
    values_->setHorizontalHeaderLabels({QStringLiteral("列"), schema::col::OldValues, schema::col::NewValues});
    values_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    values_->verticalHeader()->hide();
    values_->horizontalHeader()->setStretchLastSection(true);
    values_->setColumnWidth(0, twipsToPixels(1500));
    values_->setColumnWidth(1, twipsToPixels(4800));
    values_->setGeometry(twipsRect(240, 5820, 11520, 2400));


    setTabOrder(table_, user_);
    setTabOrder(user_, action_);
    setTabOrder(action_, days_);
    setTabOrder(days_, from_);
    setTabOrder(from_, to_);
    setTabOrder(to_, query_);
    setTabOrder(query_, undo_);
    setTabOrder(undo_, close_);
    setTabOrder(close_, grid_);

    connect(query_, &QPushButton::clicked, this, &frm操作记录::onQuery);
    connect(undo_, &QPushButton::clicked, this, &frm操作记录::onUndo);
    connect(close_, &QPushButton::clicked, this, &QDialog::close);

    // Whether the database keeps the history, and whose changes the user sees: asked by a job.
    auto kept = std::make_shared<bool>(false);
    // The job writes kept and own and the success handler reads them; shared ownership keeps both
    // alive as long as either function exists. The user's level is read before the job starts, so
    // the job itself does not touch the global.
    auto own = std::make_shared<QString>();
    const bool everyone = seesEveryone();
    readInJob(
        openJob_, this, QStringLiteral("正在读取"),
        [kept, own, everyone](clsCurrentDb &db) {
            const QSqlDatabase c = db.connection();
            *kept = history::isKept(c);
            if (*kept && !everyone)
                *own = history::authorOf(c);
            return QVariant();
        },
        [this, kept, own](const QVariant &) {
            // Without a kept history there is nothing to query, so the window says so and gives up
            // before onQuery can run.
            if (!*kept) {
                ShowMessage(history::notKeptText(), MsgStyle::Information);
                failLoad();
                return;
            }
            ownName_ = *own;
            // The user's own changes only, for a user who may not see everyone's: their name
            // stands where the list of users would.
            user_->setText(QString());
            if (!ownName_.isEmpty()) {
                user_->hide();
                QLabel *ownLabel = queryform::label(QStringLiteral("lblOwnUser"), ownName_, 3120, 180, this);
                ownLabel->setToolTip(QStringLiteral("只显示你自己的变更"));
                // Shown explicitly, because Qt does not show a child that is added to a window
                // already visible, and this handler may run after the window has appeared.
                ownLabel->show();
            }
            onQuery();
        },
        [this](const QString &description) {
            ShowErrorBox(description);
            failLoad();
        });
}

void frm操作记录::failLoad()
{
    // The failure can arrive before or after the window appears. The mark is set in both cases,
    // while close() is needed just for a window already on screen.
    setLoadFailed();
    if (isVisible())
        close();
}

// Members are destroyed before QDialog deletes its child widgets, so result_ can still detach its
// set from a living grid_.
frm操作记录::~frm操作记录() = default;

bool frm操作记录::seesEveryone() const { return usrBar::userMayDelete(gUserLevel); }

void frm操作记录::onQuery()
{
    // The filter and the list of inputs are filled side by side, so that the heading of a printout
    // tells what was really asked. A new criterion has to be added to both.
    history::Filter filter;
    QList<ReportInput> inputs;
    if (table_->currentIndex() > 0) {
        filter.table = table_->currentText();
        inputs << ReportInput{QStringLiteral("数据表"), filter.table};
    }
    // The box counts just for a user who may see everyone's changes. For others the name found by
    // the opening job is used, whatever the box holds.
    filter.user = seesEveryone() ? user_->Text().trimmed() : ownName_;
    if (!filter.user.isEmpty())
        inputs << ReportInput{QStringLiteral("用户"), filter.user};
    if (action_->currentIndex() > 0) {
        filter.action = history::actionOf(action_->currentText());
        inputs << ReportInput{QStringLiteral("操作"), action_->currentText()};
    }
    if (days_->isChecked()) {
        filter.from = from_->Value();
        filter.to = to_->Value();
        // With 1 and 31 March 2026 picked, the heading reads "2026-03-01 至 2026-03-31".
        inputs << ReportInput{QStringLiteral("日期"), QStringLiteral("%1 至 %2").arg(filter.from->toString(Qt::ISODate),
                                                                               filter.to->toString(Qt::ISODate))};
    }
    if (inputs.isEmpty())
        inputs << ReportInput{QStringLiteral("范围"), QStringLiteral("全部变更")};
    const history::Query q = history::changesQuery(filter, history::shownColumns().join(QStringLiteral(", ")));
    result_->load(ParamQuery{q.sql, q.params}, [this, inputs] {
        // Set here and not before the load: a query that fails or is overtaken leaves the old rows
        // in the grid, and their heading must stay with them.
        shownInputs_ = inputs;
        Recordset *rs = result_->recordset();
        // Each load brings a new Recordset, so the signals are connected anew; the connections of
        // the old set end with it.
        connect(rs, &Recordset::MoveComplete, this, &frm操作记录::showValues);
        connect(rs, &Recordset::rowsFetched, this, &frm操作记录::showValues);
        // Called directly as well, since the cursor may already stand on a row before the signals
        // were connected.
        showValues();
    });
}

void frm操作记录::showValues()
{
    // Emptied first, so that the values of the former row do not stay beside the new one while its
    // data is being fetched or cannot be parsed.
    values_->setRowCount(0);
    Recordset *rs = result_->recordset();
    const int row = rs ? rs->currentIndex() : -1;
    if (row < 0)
        return;
    // The row is requested and the method returns without waiting; rowsFetched calls it again, and
    // by then the cursor may be on another row, which is looked up afresh.
    if (!rs->isCached(row)) {
        rs->requestRows(row, row);
        return;
    }
    const auto before = valuesOf(rs->cachedValueAt(row, rs->fieldIndex(schema::col::OldValues)));
    const auto after = valuesOf(rs->cachedValueAt(row, rs->fieldIndex(schema::col::NewValues)));
    if (!before || !after)
        return;
    const QList<history::ValuePair> pairs = history::sideBySide(*before, *after);
    values_->setRowCount(int(pairs.size()));
    for (int i = 0; i < pairs.size(); ++i) {
        const history::ValuePair &p = pairs[i];
        // A column missing on one side gets an empty cell, while a recorded NULL also carries a
        // tooltip, so that the two can be told apart.
        const auto cell = [](const std::optional<history::Value> &v) {
            auto *item = new QTableWidgetItem(v ? history::shownValue(*v) : QString());
            if (v && v->kind == history::Value::Kind::Null)
                item->setToolTip(QStringLiteral("空值 (NULL)"));
            return item;
        };
        values_->setItem(i, 0, new QTableWidgetItem(p.column));
        values_->setItem(i, 1, cell(p.before));
        values_->setItem(i, 2, cell(p.after));
    }
}

void frm操作记录::onUndo()
{
    Recordset *rs = result_->recordset();
    const int row = rs ? rs->currentIndex() : -1;
    if (row < 0) {
        ShowMessage(QStringLiteral("请先在列表中选择要撤销的变更。"), MsgStyle::Information);
        return;
    }
    qint64 id = 0;
    try {
        id = rs->valueAt(row, rs->fieldIndex(schema::col::ID)).toLongLong();
        QSqlDatabase db = gDb().connection();
        // The change is read again by its ID instead of being taken from the grid, whose rows may
        // be out of date. The question then describes what the database holds now.
        const std::optional<history::Change> change = history::readChange(db, id);
        if (!change) {
            ShowMessage(QStringLiteral("没有第 %1 号变更记录。").arg(id), MsgStyle::Information);
            return;
        }
        if (ShowMessage(QStringLiteral("撤销%1吗?").arg(history::describe(*change)), MsgStyle::YesNoQuestion) != MsgResult::Yes)
            return;
        const QString me = history::authorOf(db);
        history::UndoOutcome outcome;
        {
            // The block ends the wait cursor before the message box opens; outcome is declared
            // outside it to outlive it.
            WaitCursor busy;
            outcome = history::undo(db, id, {me, seesEveryone()});
        }
        ShowMessage(outcome.message, MsgStyle::Information);
        // A refused undo changes nothing in the list, so the query runs again just after one that
        // was done.
        if (outcome.done)
            onQuery();
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
    }
}

MenuFormTable historyMenuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("操作记录"), {FormKind::Modal, [](QWidget *parent) { return createForm<frm操作记录>(parent); }});
    return forms;
}

}  // namespace velmora
