/*
 * Runs a record window's commands against one Recordset and keeps the bound boxes, the grid and
 * the status text in step with it. A command arrives at run or runKey, and its work is split into
 * steps that perform executes in order, turning exceptions into error boxes or, for a conflict
 * with another user's change, into a question. Typed text is written from the boxes to the set
 * before a move or a save. The flags isAdding_ and isEditing_ mark the add and edit states, and
 * conflictReported_ remembers that the user already knows of a conflict.
 */
#include "RecordHandler.h"

#include "ChangeHistory.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DataGrid.h"
#include "DbError.h"
#include "FieldBinding.h"
#include "LoginGlobals.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Schema.h"
#include "ValueText.h"
#include "SingleTableQuery.h"
#include "UiCommon.h"
#include "usrBar.h"

#include <exception>

namespace velmora {
namespace {

// Asked when a window with a change that cannot be saved is closed (also as the program ends).
const QString kDropConflictingChange = QStringLiteral(
    "该记录已被其他用户修改或删除,您的修改无法保存。\r\n放弃修改并关闭窗口吗?");
// Asked when a window is closed (also as the program ends) while a new record lacks a required
// value.
const QString kSaveNewRecord = QStringLiteral("保存这条新记录吗?");

}  // namespace

RecordHandler::RecordHandler(BindingSet *bindings, DataGrid *grid, QObject *parent)
    : QObject(parent), bindings_(bindings), grid_(grid)
{
}

RecordHandler::~RecordHandler() = default;

// Takes ownership of the set. With null the boxes and the grid are left without a set and no
// signal is emitted.
void RecordHandler::setRecordset(std::unique_ptr<Recordset> rs)
{
    // A waiting Last belongs to the old set and must not move the new one.
    disconnect(lastWhenLoaded_);
    // The boxes and the grid let go of the old set before it goes.
    bindings_->setRecordset(nullptr);
    grid_->setRecordset(nullptr);
    rs_ = std::move(rs);
    if (!rs_)
        return;
    // Slots run in the order they were connected, so the position text goes out before
    // currentRecordChanged.
    connect(rs_.get(), &Recordset::MoveComplete, this, &RecordHandler::showPosition);
    connect(rs_.get(), &Recordset::MoveComplete, this, &RecordHandler::currentRecordChanged);
    // A change to some other row does not concern listeners of the current record.
    connect(rs_.get(), &Recordset::rowChanged, this, [this](int index) {
        if (rs_ && index == rs_->currentIndex())
            emit currentRecordChanged();
    });
    // The position of a row read ahead of the keys is known once they all are.
    connect(rs_.get(), &Recordset::loadFinished, this, &RecordHandler::showPosition);
    bindings_->setRecordset(rs_.get());
    grid_->setRecordset(rs_.get());
    emit currentRecordChanged();
}

void RecordHandler::open(const QString &query, QWidget *owner, std::function<void()> failed)
{
    // The table name is needed later by undoLastChange, to look up the changes of this table. A
    // query that does not parse as a single table leaves table_ as it was.
    if (const auto single = parseSingleTable(query))
        table_ = single->table;
    openRecordsetInJob(
        openJob_, owner, QStringLiteral("正在读取"), query, {}, adOpenKeyset,
        [this](std::unique_ptr<Recordset> rs) { setRecordset(std::move(rs)); },
        [this, failed = std::move(failed)](const QString &description) {
            // The error box comes first and the caller's failed function after it, so that a
            // window may react once the user has read the message.
            report(Failure{description});
            if (failed)
                failed();
        });
}

// Steps reach the set through here, so a command given without an open set ends as an ordinary
// reported DbError instead of a null dereference.
Recordset &RecordHandler::set() const
{
    if (!rs_)
        throw DbError(QStringLiteral("记录集没有打开。"));
    return *rs_;
}

// Runs the steps in order and stops at the first that throws; the later ones are skipped. Nothing
// is shown: the caller decides whether to report the failure, ask about it or ignore it.
std::optional<RecordHandler::Failure> RecordHandler::attempt(std::initializer_list<Step> steps)
{
    for (const Step &step : steps) {
        try {
            // Handlers are tried from the top, so the conflict handler stands before the general
            // ones; otherwise the conflict flag could be lost.
            step();
        } catch (const ConflictError &e) {
            return Failure{e.description(), true};
        } catch (const DbError &e) {
            return Failure{e.description()};
        } catch (const std::exception &e) {
            return Failure{QString::fromUtf8(e.what())};
        }
    }
    return std::nullopt;
}

// Noting the conflict here keeps a following refresh from asking about the same one again.
void RecordHandler::report(const Failure &failure)
{
    if (failure.conflict)
        conflictReported_ = true;
    ShowErrorBox(failure.description);
}

// Like attempt, but settles conflicts with the user and reports other failures. Steps are
// attempted one at a time so that a retry repeats only the step that failed: if the second of
// three meets a conflict, the first is not run again. Returns true only when all steps succeeded.
bool RecordHandler::perform(std::initializer_list<Step> steps)
{
    for (const Step &step : steps) {
        for (;;) {
            const auto failure = attempt({step});
            if (!failure)
                break;
            if (failure->conflict) {
                const Resolution resolution = resolveConflict();
                if (resolution == Resolution::Retry)
                    continue;
                // Stop needs no box here: resolveConflict has already shown the user the matter.
                if (resolution == Resolution::Stop)
                    return false;
            }
            // Reached by failures that are not conflicts and by conflicts that resolveConflict
            // could not settle.
            report(*failure);
            return false;
        }
    }
    return true;
}

namespace {

const QString kKeepMine = QStringLiteral("保留我的修改");
const QString kTakeStored = QStringLiteral("采用已保存的");
const QString kLeavePending = QStringLiteral("取消");

// Line breaks become spaces so that each field stays on one line of the conflict question. A text
// of 75 characters is shown as its first 60 and an ellipsis, one of exactly 60 in full. Null reads
// (空), which sets it apart from an empty text in quotes.
QString shownValue(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("(空)");
    QString text = displayText(v);
    text.replace(QLatin1Char('\n'), QLatin1Char(' ')).replace(QLatin1Char('\r'), QLatin1Char(' '));
    constexpr int MaxShown = 60;
    if (text.size() > MaxShown)
        text = text.left(MaxShown) + QChar(0x2026);
    return QStringLiteral("“%1”").arg(text);
}

}  // namespace

// Lists the fields that matter for the choice: those the user changed, with both values, and those
// only the other user changed. Fields that look the same on both sides are left out, as is ID.
// Needs an open set with a current row, which resolveConflict sees to.
QString RecordHandler::conflictText(const QVariantList &stored) const
{
    QStringList lines;
    const int row = rs_->currentIndex();
    for (int f = 0; f < rs_->FieldCount(); ++f) {
        if (rs_->FieldName(f).compare(schema::col::ID, Qt::CaseInsensitive) == 0)
            continue;
        const QString mine = shownValue(rs_->valueAt(row, f));
        const QString theirs = shownValue(stored.value(f));
        if (rs_->isChangedField(f))
            lines << QStringLiteral("%1: 您输入的 %2,已保存的 %3").arg(rs_->FieldName(f), mine, theirs);
        else if (mine != theirs)
            lines << QStringLiteral("%1: 其他用户改为 %2").arg(rs_->FieldName(f), theirs);
    }
    // All three texts go in with one arg call, so a "%2" inside a field's value is not taken for a
    // placeholder.
    return QStringLiteral("这条记录已被其他用户修改,您的修改还没有保存。\n\n%1\n\n"
                          "“%2”以您输入的内容保存(其他用户改动的其他字段保留);“%3”放弃您的修改。")
        .arg(lines.join(QLatin1Char('\n')), kKeepMine, kTakeStored);
}

// Retry means the pending change now rests on the stored record and the failed step may be
// repeated. Stop means the user has been asked or told and the command ends with the change still
// pending. Unresolved means there was nothing to choose between, and the caller deals with the
// failure itself.
RecordHandler::Resolution RecordHandler::resolveConflict()
{
    // Only a pending change to an existing record has a stored version to compare with; a new
    // record has none.
    if (!rs_ || !rs_->hasPendingChange() || rs_->isPendingNew())
        return Resolution::Unresolved;
    std::optional<QVariantList> stored;
    try {
        stored = rs_->storedValues();
    } catch (const DbError &) {
        return Resolution::Unresolved;
    }
    if (!stored)
        return Resolution::Unresolved;  // deleted by the other user: the error box says so
    const QStringList buttons{kKeepMine, kTakeStored, kLeavePending};
    // Enter leaves the change pending: neither side's change goes by a key pressed in haste.
    const QString choice = buttons.value(prompt().choiceBox(conflictText(*stored), buttons, AppTitle(), 2));
    // An index outside the list gives an empty text from value(), so closing the question without
    // a choice also counts as leaving the change pending.
    if (choice != kKeepMine && choice != kTakeStored) {
        conflictReported_ = true;
        return Resolution::Stop;
    }
    bool taken = false;
    try {
        // True keeps the user's fields over the stored record, false gives them up.
        taken = rs_->takeStoredValues(choice == kKeepMine);
    } catch (const DbError &e) {
        conflictReported_ = true;
        ShowErrorBox(e.description());
        return Resolution::Stop;
    }
    if (!taken)
        return Resolution::Unresolved;
    // The boxes still show the user's text and would otherwise disagree with the set.
    if (choice == kTakeStored)
        bindings_->refreshAll();
    return Resolution::Retry;
}

// Keys are ignored while a record is being added or edited; run has no such test.
void RecordHandler::runKey(RecordCommand command)
{
    if (isAdding_ || isEditing_)
        return;
    run(command);
}

void RecordHandler::run(RecordCommand command)
{
    // A command given while a Last waits for the keys replaces it.
    disconnect(lastWhenLoaded_);
    runCommand(command);
    // Once no change is pending, the next conflict is a new one and has to be asked about again.
    if (!rs_ || !rs_->hasPendingChange())
        conflictReported_ = false;
}

// The moves write the focused box first. If that fails, perform stops and the current record stays
// where it is, with the typed text still in view.
void RecordHandler::runCommand(RecordCommand command)
{
    switch (command) {
    case RecordCommand::Add: add(); break;
    case RecordCommand::Edit: edit(); break;
    case RecordCommand::Update: update(); break;
    case RecordCommand::Cancel: cancel(); break;
    case RecordCommand::Delete: remove(); break;
    case RecordCommand::Refresh: refresh(); break;
    case RecordCommand::Close: emit closeRequested(); break;
    case RecordCommand::First:
        perform({[this] { bindings_->writeFocused(); }, [this] { set().MoveFirst(); }});
        break;
    case RecordCommand::Last:
        if (rs_ && !rs_->isComplete()) {
            // The last record is read ahead of the keys where that is quick; else it is known once
            // every key is read: the window stays usable meanwhile (the strip shows how far the
            // reading has come) and moves there then.
            bool ahead = false;
            if (!perform({[this] { bindings_->writeFocused(); }, [&] { ahead = rs_->readLastRows(); }}))
                break;
            if (ahead) {
                // The focused box was already written in the step above, so only the move remains.
                perform({[this] { set().MoveLast(); }});
                break;
            }
            emit statusChanged(QStringLiteral("正在读取记录…"));
            // The connection works once: it is cut as soon as it fires, and run or setRecordset
            // cuts it earlier.
            lastWhenLoaded_ = connect(rs_.get(), &Recordset::loadFinished, this, [this] {
                disconnect(lastWhenLoaded_);
                perform({[this] { set().MoveLast(); }});
            });
            break;
        }
        perform({[this] { bindings_->writeFocused(); }, [this] { set().MoveLast(); }});
        break;
    case RecordCommand::Next:
        perform({[this] { bindings_->writeFocused(); },
                 [this] {
                     if (!set().AtEOF())
                         set().MoveNext();
                 },
                 [this] {
                     // Moving past the end is answered with a beep and a step back: on record 5 of
                     // 5, MoveNext reaches EOF and MoveLast returns to 5. An empty set has no
                     // record to return to, so nothing happens.
                     if (set().AtEOF() && set().RecordCount() > 0) {
                         prompt().beep();
                         set().MoveLast();
                     }
                 }});
        break;
    case RecordCommand::Previous:
        perform({[this] { bindings_->writeFocused(); },
                 [this] {
                     if (!set().AtBOF())
                         set().MovePrevious();
                 },
                 [this] {
                     // The mirror image of Next: from record 1 the move reaches BOF, and MoveFirst
                     // returns to 1.
                     if (set().AtBOF() && set().RecordCount() > 0) {
                         prompt().beep();
                         set().MoveFirst();
                     }
                 }});
        break;
    }
}

// The flags and signals come in the last step, so a failure before it leaves the window browsing.
void RecordHandler::add()
{
    perform({[this] { bindings_->writeFocused(); },
             [this] {
                 // The bookmark has to be taken before AddNew makes the new record current; cancel
                 // goes back to it. BOF and EOF both true mean an empty set, which has no position
                 // to keep.
                 if (!(set().AtBOF() && set().AtEOF()))
                     savedBookmark_ = set().Bookmark();
             },
             [this] { set().AddNew(); },
             [this] {
                 emit statusChanged(QStringLiteral("添加记录"));
                 isAdding_ = true;
                 emit browsingChanged(false);
                 emit recordAdded();
             }});
}

// Only the window's state changes; the set learns of an edit when the boxes write their text.
void RecordHandler::edit()
{
    emit statusChanged(QStringLiteral("编辑记录"));
    isEditing_ = true;
    emit browsingChanged(false);
}

void RecordHandler::update()
{
    // Every typed text goes in, also one that a box refused when it was left.
    perform({[this] { bindings_->writeEdited(); },
             [this] { set().UpdateBatch(); },
             [this] {
                 // isAdding_ must still be set here, so the flags are cleared in the step after
                 // this one.
                 if (isAdding_)
                     set().MoveLast();
             },
             [this] {
                 // Reached only after a successful save. After a failure the window stays in its
                 // add or edit state and the user can correct the record.
                 isEditing_ = false;
                 isAdding_ = false;
                 emit browsingChanged(true);
             }});
}

// The steps are separate attempt calls, since within one call a failure would skip the rest.
void RecordHandler::cancel()
{
    // Each step runs even when an earlier one failed, and failures go unreported.
    emit browsingChanged(true);
    isEditing_ = false;
    isAdding_ = false;
    attempt({[this] { set().CancelUpdate(); }});
    // Text typed but not yet handed to the set goes too.
    bindings_->refreshAll();
    attempt({[this] {
        if (savedBookmark_ && *savedBookmark_ > 0)
            set().setBookmark(*savedBookmark_);
        else
            set().MoveFirst();
    }});
}

void RecordHandler::remove()
{
    if (!usrBar::userMayDelete(gUserLevel)) {
        ShowMessage(QStringLiteral("你没有权限删除"), MsgStyle::Information);
        return;
    }
    // After the deletion the position moves on to the next record; when the deleted one was the
    // last, that is EOF, and MoveLast goes back to the record before it.
    perform({[this] { set().Delete(); },
             [this] { set().MoveNext(); },
             [this] {
                 if (set().AtEOF())
                     set().MoveLast();
             }});
}

// Returns false when a record is being added or edited or a change is unsaved, in which case
// nothing was done. True means the request was handled, also when the user was only told of an
// error or that there is nothing to undo.
bool RecordHandler::undoLastChange()
{
    if (isAdding_ || isEditing_ || !rs_ || rs_->hasPendingChange())
        return false;
    // Text still in a box is not yet a pending change of the set, so it needs its own test.
    for (const FieldBinding *b : bindings_->bindings())
        if (b->hasUncommittedEdit())
            return false;
    std::optional<history::UndoOutcome> outcome;
    const auto failure = attempt({[&] {
        QSqlDatabase db = gDb().connection();
        const QString user = history::authorOf(db);
        if (!history::isKept(db)) {
            outcome = history::UndoOutcome{false, history::notKeptText(), {}, {}};
            return;
        }
        // Looks only at this user's own changes in the window's table.
        const std::optional<qint64> last = history::lastUndoable(db, table_, user);
        if (!last) {
            outcome = history::UndoOutcome{false, QStringLiteral("%1中没有你可以撤销的变更。").arg(table_), {}, {}};
            return;
        }
        // Lives until the function ends, so the wait cursor is gone before the message appears.
        WaitCursor busy;
        outcome = history::undo(db, *last, {user, usrBar::userMayDelete(gUserLevel)});
    }});
    if (failure) {
        report(*failure);
        return true;
    }
    // Without a failure each path above has set outcome, so it can be read here.
    ShowMessage(outcome->message, MsgStyle::Information);
    if (outcome->done) {
        // The set is read again first, because the restored record may not be in the rows held so
        // far. A failure to move to it goes unreported.
        refresh();
        if (outcome->row)
            attempt({[&] { moveToRecord(QVariant(*outcome->row)); }});
    }
    return true;
}

// Saves, reads the query again and, after a conflict, returns to the record concerned by its ID,
// since its row number may differ in the new result.
void RecordHandler::refresh()
{
    // Running the query again would drop a change typed while browsing: it is saved first. A change
    // refused as a conflict is first shown beside the stored record (once); left pending, or when
    // the record is gone, it goes, and the record is shown as stored now.
    std::optional<QVariant> stayOn;
    for (;;) {
        const auto failure = attempt({[this] { writePending(); }});
        if (!failure)
            break;
        if (!failure->conflict) {
            report(*failure);
            return;
        }
        // A conflict the user has already seen and left pending is not asked about twice: this
        // refresh drops the change.
        if (!conflictReported_) {
            const Resolution resolution = resolveConflict();
            if (resolution == Resolution::Retry) {
                stayOn = currentId();
                continue;
            }
            // The user chose to keep the change pending, so the query is not run again.
            if (resolution == Resolution::Stop)
                return;
            report(*failure);
        }
        // The ID is read before the change is dropped, while the record is still the current one.
        stayOn = currentId();
        dropPending();
        break;
    }
    // The grid must not read rows while the set is being refilled; it gets the set back after
    // Requery.
    grid_->setRecordset(nullptr);
    perform({[this] {
                 WaitCursor busy;  // gone before an error box
                 set().Requery();
             },
             [this] { grid_->setRecordset(rs_.get()); },
             [&] {
                 if (stayOn)
                     moveToRecord(*stayOn);
             }});
}

// Null when there is no set, no current record or no ID column; moveToRecord then does nothing.
QVariant RecordHandler::currentId() const
{
    const int row = rs_ ? rs_->currentIndex() : -1;
    const int id = rs_ ? rs_->fieldIndex(schema::col::ID) : -1;
    return row >= 0 && id >= 0 ? rs_->valueAt(row, id) : QVariant();
}

void RecordHandler::moveToRecord(const QVariant &id)
{
    if (id.isNull() || set().fieldIndex(schema::col::ID) < 0)
        return;
    set().RecordCount();
    // A negative index means the record is not in the result, and the position stays as it is.
    const int row = set().indexOfId(id);
    if (row >= 0)
        set().moveTo(row);
}

void RecordHandler::dropPending()
{
    attempt({[this] { set().CancelUpdate(); }});
    bindings_->refreshAll();
    conflictReported_ = false;
}

// Reads only rows already held, so it causes no database work; a row not yet read gives a null
// value, like a missing column.
QVariant RecordHandler::currentValue(const QString &column) const
{
    const int row = rs_ ? rs_->currentIndex() : -1;
    const int field = rs_ ? rs_->fieldIndex(column) : -1;
    if (row < 0 || field < 0 || !rs_->isCached(row))
        return QVariant();
    return rs_->cachedValueAt(row, field);
}

// Puts a picked value into the current record as a pending change; it is not saved here, and a
// failure is not shown.
void RecordHandler::writeChoice(const QString &column, const QVariant &value)
{
    attempt({[&] { set().SetValue(column, value); }});
}

// Throws on failure, so callers wrap it in attempt. A new record with no value at all is cancelled
// instead of saved.
void RecordHandler::writePending()
{
    bindings_->writeEdited();
    if (!set().hasPendingChange())
        return;
    if (newRecordIsBlank())
        set().CancelUpdate();
    else
        set().UpdateBatch();
}

// Returns true when the window may close: nothing was pending, or the change was saved or given
// up. False keeps it open.
bool RecordHandler::savePendingChanges()
{
    if (!rs_ || !rs_->isOpen())
        return true;
    // What was typed goes in first, so that the question sees it.
    if (const auto failure = attempt({[this] { bindings_->writeEdited(); }})) {
        report(*failure);
        return false;
    }
    // Yes goes on to the save below, which can still fail and keep the window open. No discards
    // the record. Cancel, or closing the question, leaves everything as it is.
    if (newRecordLacksRequired()) {
        switch (ShowMessage(kSaveNewRecord, MsgStyle::YesNoCancelQuestion)) {
        case MsgResult::Yes:
            break;
        case MsgResult::No:
            dropPending();
            isAdding_ = false;
            return true;
        default:
            return false;
        }
    }
    for (;;) {
        const auto failure = attempt({[this] { writePending(); }});
        if (!failure)
            return true;
        if (!failure->conflict) {
            report(*failure);
            return false;
        }
        // After a retry the loop saves again, and a further conflict asks again.
        const Resolution resolution = resolveConflict();
        if (resolution == Resolution::Retry)
            continue;
        if (resolution == Resolution::Stop)
            return false;
        // The record is gone: the change can never be saved.
        if (ShowMessage(kDropConflictingChange, MsgStyle::YesNoQuestion) != MsgResult::Yes)
            return false;
        dropPending();
        return true;
    }
}

bool RecordHandler::currentIsNew() const
{
    // The pending row is the current one: moving away from it saves it first.
    return rs_ && rs_->isPendingNew() && rs_->currentIndex() >= 0;
}

// Blank means each field is null. A zero or a default value counts as content, and the record is
// then saved instead of cancelled.
bool RecordHandler::newRecordIsBlank() const
{
    if (!currentIsNew())
        return false;
    const int row = rs_->currentIndex();
    for (int f = 0; f < rs_->FieldCount(); ++f)
        if (!rs_->valueAt(row, f).isNull())
            return false;
    return true;
}

// A blank new record is not reported as lacking anything, because writePending drops it without a
// question. With a quantity typed and the required date left empty the answer is true.
bool RecordHandler::newRecordLacksRequired() const
{
    if (!currentIsNew() || newRecordIsBlank())
        return false;
    const int row = rs_->currentIndex();
    for (const QString &column : required_) {
        const int f = rs_->fieldIndex(column);
        // A required column that the query does not return cannot be judged and is skipped.
        if (f < 0)
            continue;
        const QVariant v = rs_->valueAt(row, f);
        // Text of spaces alone counts as missing.
        if (v.isNull() || v.toString().trimmed().isEmpty())
            return true;
    }
    return false;
}

// Runs from the set's own signals, connected in setRecordset, so rs_ is not null here.
void RecordHandler::showPosition()
{
    emit statusChanged(QStringLiteral("Record: ") + QString::number(qint64(rs_->AbsolutePosition())));
}

}  // namespace velmora
