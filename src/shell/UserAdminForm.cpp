/*
 * Shows the list of users as a record window: four boxes over a grid, with a navigator whose
 * buttons and keys arrive as commands. What a command may do depends on mode_, which decides which
 * boxes can be written to and whether the grid follows. Browsing reads from rs_, whose
 * MoveComplete signal brings the boxes up to date through showCurrent. Adding and editing hold the
 * typed text in the boxes until update hands it to the users functions and reload opens a new
 * list. Closing passes through savePendingChanges, so typed work is saved or the window stays
 * open.
 */
#include "UserAdminForm.h"

#include "Common.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
#include "LoginGlobals.h"
#include "Prompt.h"
#include "RecordNavigator.h"
#include "Recordset.h"
#include "UiCommon.h"
#include "UserAccounts.h"

#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace velmora {
namespace {

constexpr int CaptionWidthTwips = 1815;
constexpr int CaptionHeightTwips = 255;

const QString kNameColumn = QStringLiteral("用户名");
const QString kLevelColumn = QStringLiteral("级别");

// index is both the slot in boxes_ and the number in the object names, so box 2 is txtFields_2
// beside lblLabels_2. top is in twips.
struct FieldRow {
    int index;
    const char *caption;
    int top;
    bool password;
};
// Top to bottom, as the record windows lay out their fields.
const FieldRow kRows[] = {
    {0, "用户名:", 60, false},
    {1, "级别:", 380, false},
    {2, "新密码:", 700, true},
    {3, "再输入一次:", 1020, true},
};

}  // namespace

frm用户管理::frm用户管理(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("frm用户管理"));
    setWindowTitle(QStringLiteral("用户管理"));
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    resize(twipsToPixels(MdiClientWidthTwips), twipsToPixels(MdiClientHeightTwips));

    for (const FieldRow &r : kRows) {
        auto *label = new QLabel(QString::fromUtf8(r.caption), this);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(r.index));
        label->setGeometry(twipsRect(120, r.top, CaptionWidthTwips, CaptionHeightTwips));
        auto *box = new QLineEdit(this);
        box->setObjectName(QStringLiteral("txtFields_%1").arg(r.index));
        box->setGeometry(twipsRect(2040, r.top, 3375, 285));
        if (r.password)
            showAsStars(box);
        label->setBuddy(box);
        boxes_[r.index] = box;
    }
    hint_ = new QLabel(QStringLiteral("级别 1 可以删除记录并管理用户,级别 2 不能删除。添加用户时输入他的密码两次;"
                                      "编辑时输入新密码两次即重设密码,不输入则密码不变。密码从不显示。"),
                       this);
    hint_->setObjectName(QStringLiteral("lblHint"));
    hint_->setWordWrap(true);
    hint_->setGeometry(twipsRect(5640, 60, 5400, 1215));

    grid_ = new DataGrid(this);
    grid_->setObjectName(QStringLiteral("grdDataGrid"));
    grid_->move(twipsToPixels(0), twipsToPixels(1440));
    connect(grid_, &DataGrid::moveFailed, this, [](const QString &d) { ShowErrorBox(d); });

    navigator_ = new RecordNavigator(this);
    navigator_->leaveRowKeysTo(grid_);
    connect(navigator_, &RecordNavigator::requested, this, &frm用户管理::run);
    connect(navigator_, &RecordNavigator::keyRequested, this, &frm用户管理::runKey);

    // Users are not deleted here: 刷新 and 关闭 close up over the place of 删除.
    auto *remove = findChild<QPushButton *>(QStringLiteral("cmdDelete"));
    // The navigator has created these buttons under this window, so they can be looked up by
    // object name only after it exists.
    auto *refresh = findChild<QPushButton *>(QStringLiteral("cmdRefresh"));
    auto *closeButton = findChild<QPushButton *>(QStringLiteral("cmdClose"));
    if (remove && refresh && closeButton) {
        // Both buttons move left by the same distance. With 删除, 刷新 and 关闭 at x 300, 400 and 500
        // the step is 100, which puts 刷新 at 300 and 关闭 at 400.
        const int step = refresh->x() - remove->x();
        refresh->move(remove->pos());
        closeButton->move(closeButton->x() - step, closeButton->y());
    }

    // Links 0 to 1, 1 to 2 and 2 to 3; the bound i + 1 < 4 keeps the last pair inside the array.
    for (int i = 0; i + 1 < 4; ++i)
        setTabOrder(boxes_[i], boxes_[i + 1]);
    setTabOrder(boxes_[3], grid_);

    // Must follow the creation of the boxes, the grid and the navigator, since setMode uses all of
    // them. It comes before the level check so that a refused window is locked for browsing too.
    setMode(Mode::Browsing);
    // The server refuses the users' list to other levels as well; asked here, the window says so
    // in the program's words before it opens.
    if (gUserLevel != QLatin1String("1")) {
        ShowMessage(QStringLiteral("你没有权限管理用户"), MsgStyle::Information);
        // The window is left without a recordset here, which is why the methods that read rs_ test
        // it for null.
        setLoadFailed();
        return;
    }
    FillMdiClient(this);
    if (!reload())
        setLoadFailed();
}

frm用户管理::~frm用户管理()
{
    // rs_ is destroyed as a member, before the base class deletes the child widgets. Without this
    // the grid would still point at a recordset that is gone.
    grid_->setRecordset(nullptr);
}

bool frm用户管理::reload(const QString &user)
{
    WaitCursor busy;  // gone before an error box
    try {
        // Opened into a local first: if the query throws, rs_ and the grid keep the list they had.
        std::unique_ptr<Recordset> rs = gDb().OpenRecordset(users::shownListQuery(gDb().connection()));
        // The grid has to let go of the old recordset before the next line destroys it.
        grid_->setRecordset(nullptr);
        rs_ = std::move(rs);
        // The connection belongs to this one recordset, so it is made again for each new one.
        connect(rs_.get(), &Recordset::MoveComplete, this, &frm用户管理::showCurrent);
        grid_->setRecordset(rs_.get());
        if (rs_->RecordCount() > 0) {
            rs_->MoveFirst();
            const int name = rs_->fieldIndex(kNameColumn);
            // The comparison is exact. A name that is empty or no longer in the list leaves the
            // first row current.
            for (int row = 0; !user.isEmpty() && row < rs_->RecordCount(); ++row)
                if (rs_->valueAt(row, name).toString() == user)
                    rs_->moveTo(row);
        }
        // Called directly as well, because an empty list makes no move that could signal it; the
        // boxes are then cleared.
        showCurrent();
        return true;
    } catch (const DbError &e) {
        busy.restore();
        ShowErrorBox(e.description());
        return false;
    }
}

// Empty when there is no recordset or no current row, which edit uses to refuse an empty list.
QString frm用户管理::currentName() const
{
    const int row = rs_ ? rs_->currentIndex() : -1;
    return row >= 0 ? rs_->valueAt(row, rs_->fieldIndex(kNameColumn)).toString() : QString();
}

// Does nothing while a user is being added or changed, so that a move in the recordset can't
// overwrite typed text. Callers that want the boxes refreshed must therefore return to Browsing
// first, as cancel and update do.
void frm用户管理::showCurrent()
{
    if (mode_ != Mode::Browsing)
        return;
    const int row = rs_ ? rs_->currentIndex() : -1;
    boxes_[0]->setText(currentName());
    boxes_[1]->setText(row >= 0 ? rs_->valueAt(row, rs_->fieldIndex(kLevelColumn)).toString() : QString());
    boxes_[2]->clear();
    boxes_[3]->clear();
    if (rs_)
        navigator_->setStatus(QStringLiteral("Record: ") + QString::number(qint64(rs_->AbsolutePosition())));
}

void frm用户管理::setMode(Mode mode)
{
    mode_ = mode;
    const bool browsing = mode == Mode::Browsing;
    navigator_->ShowBrowseButtons(browsing);
    // Users are not deleted here.
    if (auto *remove = findChild<QPushButton *>(QStringLiteral("cmdDelete")))
        remove->hide();
    // The name can be typed only for a new user. For an existing one it is the key by which update
    // finds the account.
    boxes_[0]->setReadOnly(mode != Mode::Adding);
    boxes_[1]->setReadOnly(browsing);
    boxes_[2]->setEnabled(!browsing);
    boxes_[3]->setEnabled(!browsing);
    // Keeps the current row fixed during an edit, since update takes the name from that row.
    grid_->setEnabled(browsing);
    // Browsing sets no text here; showCurrent writes the record position instead.
    if (mode == Mode::Adding)
        navigator_->setStatus(QStringLiteral("添加用户"));
    else if (mode == Mode::Editing)
        navigator_->setStatus(QStringLiteral("编辑用户"));
}

void frm用户管理::runKey(RecordCommand command)
{
    // Keys act while browsing only, as in the record windows.
    if (mode_ == Mode::Browsing)
        run(command);
}

// Filters each command by mode: adding, editing, refreshing and moving need Browsing, and Update
// needs something pending. Cancel and Close pass in every mode, Close because closeEvent deals
// with pending work itself.
void frm用户管理::run(RecordCommand command)
{
    switch (command) {
    case RecordCommand::Add:
        if (mode_ == Mode::Browsing)
            add();
        break;
    case RecordCommand::Edit:
        if (mode_ == Mode::Browsing)
            edit();
        break;
    case RecordCommand::Update:
        if (mode_ != Mode::Browsing)
            update();
        break;
    case RecordCommand::Cancel: cancel(); break;
    case RecordCommand::Delete: break;
    case RecordCommand::Refresh:
        if (mode_ == Mode::Browsing)
            reload(currentName());
        break;
    case RecordCommand::Close: close(); break;
    case RecordCommand::First:
    case RecordCommand::Previous:
    case RecordCommand::Next:
    case RecordCommand::Last:
        if (mode_ == Mode::Browsing)
            move(command);
        break;
    }
}

void frm用户管理::move(RecordCommand command)
{
    if (!rs_ || rs_->RecordCount() == 0)
        return;
    try {
        switch (command) {
        case RecordCommand::First: rs_->MoveFirst(); break;
        case RecordCommand::Last: rs_->MoveLast(); break;
        case RecordCommand::Next:
            // Stepping beyond the last row lands on EOF, which is no user. On row 3 of 3, MoveNext
            // reaches EOF, the beep sounds and MoveLast returns to row 3. Previous mirrors this at
            // the first row.
            if (!rs_->AtEOF())
                rs_->MoveNext();
            if (rs_->AtEOF()) {
                prompt().beep();
                rs_->MoveLast();
            }
            break;
        case RecordCommand::Previous:
            if (!rs_->AtBOF())
                rs_->MovePrevious();
            if (rs_->AtBOF()) {
                prompt().beep();
                rs_->MoveFirst();
            }
            break;
        default: break;
        }
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
    }
}

void frm用户管理::add()
{
    setMode(Mode::Adding);
    for (QLineEdit *box : boxes_)
        box->clear();
    // A preset, not typed input: somethingTyped leaves the level out while adding, so an untouched
    // new user can still be dropped on closing.
    boxes_[1]->setText(QStringLiteral("2"));
    boxes_[0]->setFocus(Qt::OtherFocusReason);
}

void frm用户管理::edit()
{
    if (currentName().isEmpty())
        return;
    // The level before the edit, against which somethingTyped and update decide whether it was
    // changed.
    levelShown_ = boxes_[1]->text();
    setMode(Mode::Editing);
    boxes_[1]->setFocus(Qt::OtherFocusReason);
    boxes_[1]->selectAll();
}

void frm用户管理::cancel()
{
    setMode(Mode::Browsing);
    showCurrent();
}

bool frm用户管理::somethingTyped() const
{
    if (mode_ == Mode::Adding)
        return !boxes_[0]->text().isEmpty() || !boxes_[2]->text().isEmpty() || !boxes_[3]->text().isEmpty();
    if (mode_ == Mode::Editing)
        return boxes_[1]->text() != levelShown_ || !boxes_[2]->text().isEmpty() || !boxes_[3]->text().isEmpty();
    return false;
}

// Checks the boxes from top to bottom and stops at the first problem. A refusal leaves the mode
// and the typed text as they are, so the user can correct the box and try again.
bool frm用户管理::update()
{
    const bool adding = mode_ == Mode::Adding;
    const QString name = adding ? boxes_[0]->text() : currentName();
    const auto refuse = [this](const QString &text, int focus) {
        ShowMessage(text, MsgStyle::Information);
        boxes_[focus]->setFocus(Qt::OtherFocusReason);
        return false;
    };
    if (adding && name.trimmed().isEmpty())
        return refuse(QStringLiteral("请输入用户名。"), 0);
    bool isNumber = false;
    // Spaces around the number are accepted: " 2 " gives 2, while "2a" and an empty box are
    // refused.
    const qint64 level = boxes_[1]->text().trimmed().toLongLong(&isNumber);
    if (!isNumber)
        return refuse(QStringLiteral("级别要填一个整数:1 可以删除记录并管理用户,2 不能删除。"), 1);
    const QString password = boxes_[2]->text();
    if (adding && password.isEmpty())
        return refuse(QStringLiteral("请输入新用户的密码(两次)。"), 2);
    // While editing, two empty boxes are equal and pass, which means the password stays. Text in
    // only one of them is a mismatch.
    if (password != boxes_[3]->text())
        return refuse(QStringLiteral("输入的密码二次不一致,请确认!"), 3);
    // Editing relies on a fresh Outcome counting as ok: with an unchanged level setLevel is
    // skipped, and this value is what lets the password step run.
    users::Outcome outcome;
    try {
        WaitCursor busy;
        QSqlDatabase db = gDb().connection();
        if (adding) {
            outcome = users::add(db, name, level, password);
        } else {
            bool wasNumber = false;
            // Compares numbers, not text, so "2" changed to " 2 " causes no setLevel. A shown
            // level that was no number is always written.
            const qint64 before = levelShown_.trimmed().toLongLong(&wasNumber);
            if (!wasNumber || before != level)
                outcome = users::setLevel(db, name, level);
            if (outcome.ok() && !password.isEmpty())
                outcome = users::setPassword(db, name, password);
        }
    } catch (const DbError &e) {
        ShowErrorBox(e.description());
        return false;
    }
    if (!outcome.ok()) {
        // Picks the box to return to: 0 for a problem with the name, 2 for one with the password,
        // and the level box for anything else.
        const bool aboutTheName = outcome.problem == users::Problem::Taken || outcome.problem == users::Problem::BadName
            || outcome.problem == users::Problem::EmptyName;
        const bool aboutThePassword =
            outcome.problem == users::Problem::EmptyPassword || outcome.problem == users::Problem::BadPassword;
        return refuse(users::problemText(outcome, name), aboutTheName ? 0 : aboutThePassword ? 2 : 1);
    }
    // Browsing must be set before the reload, or showCurrent would leave the typed text standing.
    // The result of reload is not used, because the change is already saved even if the list can't
    // be read.
    setMode(Mode::Browsing);
    reload(outcome.user.isEmpty() ? name : outcome.user);
    return true;
}

bool frm用户管理::savePendingChanges()
{
    if (mode_ == Mode::Browsing)
        return true;
    if (!somethingTyped()) {
        cancel();
        return true;
    }
    return update();
}

void frm用户管理::closeEvent(QCloseEvent *e)
{
    if (!savePendingChanges()) {
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

void frm用户管理::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    layOut();
}

void frm用户管理::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    layOut();
}

void frm用户管理::keyPressEvent(QKeyEvent *e)
{
    // Esc and Enter are the window's own keys (see RecordNavigator), not the dialog's.
    QWidget::keyPressEvent(e);
}

void frm用户管理::layOut()
{
    navigator_->placeStrips();
    grid_->resize(width(), grid_->height());
    // The grid takes the height left between its top and the strips. In a window 600 pixels high,
    // with the grid at 96, a gap of 2 and strips of 60, that is 442. A negative rest leaves the
    // height alone, while the width has already followed the window.
    const int gridHeight = height() - grid_->y() - twipsToPixels(30) - navigator_->stripsHeight();
    if (gridHeight >= 0)
        grid_->resize(grid_->width(), gridHeight);
}

MenuFormTable userAdminMenuForms()
{
    MenuFormTable forms;
    // The key has to equal the item's name in the main window's menu tree, or the item stays
    // disabled.
    forms.insert(QStringLiteral("用户管理"), {FormKind::Modal, [](QWidget *parent) { return createForm<frm用户管理>(parent); }});
    return forms;
}

}  // namespace velmora
