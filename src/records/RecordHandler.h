#pragma once

#include "BackgroundJob.h"
#include "RecordNavigator.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>

namespace velmora {

class BindingSet;
class DataGrid;
class Recordset;

// Acts on the record set of a record window: the commands its navigator requests, the choices of
// its pick list and date picker, and the save of a pending change when the window closes.
//
// The window is in the browsing state until Add or Edit, then in the adding or editing state until
// Update succeeds or Cancel. Every command stops at its first failing step and shows the error box
// (the description, OK only, captioned "Velmora"); nothing the earlier steps did is undone. Cancel
// and the choices ignore failures. A pending change refused as a conflict (another user changed or
// deleted the record) never traps the window: Refresh drops it and shows the record as it is
// stored, and closing asks whether to drop it.
class RecordHandler : public QObject {
    Q_OBJECT
public:
    // bindings and grid belong to the window, which lets the handler drop its set
    // (setRecordset(nullptr)) before they go.
    RecordHandler(BindingSet *bindings, DataGrid *grid, QObject *parent);
    ~RecordHandler() override;

    // Opens the window's record set with query in a job (the strip of owner shows it after
    // 300 ms) and binds the boxes and the grid to it once its first page is read; when it cannot
    // be opened, failed runs after the error box.
    void open(const QString &query, QWidget *owner, std::function<void()> failed);
    // Takes the window's record set and binds the boxes and the grid to it (nullptr: unbinds them
    // and releases the set).
    void setRecordset(std::unique_ptr<Recordset> rs);
    // The columns a new record must have a value in to be saved by closing the window unasked.
    void setRequiredColumns(const QStringList &columns) { required_ = columns; }
    // The window's record set (nullptr until one was set).
    Recordset *recordset() const { return rs_.get(); }
    bool isAdding() const { return isAdding_; }
    bool isEditing() const { return isEditing_; }

    // A command of a button.
    void run(RecordCommand command);
    // A command of a key; nothing happens while adding or editing.
    void runKey(RecordCommand command);
    // The current record's value of column; null without a current record or such a column.
    QVariant currentValue(const QString &column) const;
    // Writes value into column of the current record, as a choice in a pick list or date picker
    // does; a failure is ignored.
    void writeChoice(const QString &column, const QVariant &value);
    // Ctrl+Z while browsing with nothing pending: undoes the user's last change of the window's
    // table in the change history (one not undone yet), says what was undone or why nothing was,
    // and shows the table as it is then, on the row undone. False (the key is left to the box that
    // has the focus) while adding or editing or with a change or typed text pending.
    bool undoLastChange();
    // Writes a change still pending, the text of every box included. A new record into which
    // nothing was entered is dropped, not saved; one that lacks a required value asks whether to
    // save it (Yes saves it, No drops it, Cancel keeps it pending). A change refused as a conflict
    // asks whether to drop it; another failure shows the error box. True when nothing is left
    // pending.
    bool savePendingChanges();

signals:
    // The set of buttons to show: the browsing set, or the adding and editing set.
    void browsingChanged(bool browsing);
    void statusChanged(const QString &text);
    void closeRequested();
    // Add made a new record current: the window puts the focus into its first field.
    void recordAdded();
    // The current record is another one, or its values changed.
    void currentRecordChanged();

private:
    JobSlot openJob_;
    using Step = std::function<void()>;
    struct Failure {
        QString description;
        bool conflict = false;
    };

    // What the user made of a save refused because another user changed the record.
    enum class Resolution {
        Retry,       // the change was put on top of the stored record, or dropped: save again
        Stop,        // the user left it pending (or it could not be read again, said)
        Unresolved,  // the record is gone (or the set cannot read it again): nothing was asked
    };

    // The one error path. attempt runs the steps in order until one throws and returns what failed;
    // report shows it in the error box.
    std::optional<Failure> attempt(std::initializer_list<Step> steps);
    void report(const Failure &failure);
    // attempt, then report a failure; true when every step ran. A step whose save is refused as a
    // conflict shows the stored record beside the change first, and runs again when the user
    // keeps the change or takes the stored values.
    bool perform(std::initializer_list<Step> steps);
    // Shows the current record as stored now beside the pending change, field by field, and
    // lets the user keep the change (saved over the stored record, checked against it) or take the
    // stored values.
    Resolution resolveConflict();
    QString conflictText(const QVariantList &stored) const;

    // The record set, or DbError when there is none.
    Recordset &set() const;
    void add();
    void edit();
    void update();
    void cancel();
    void remove();
    void refresh();
    void runCommand(RecordCommand command);
    // Writes the text of every box and the pending change; a blank new record is dropped instead.
    void writePending();
    // Drops the pending change and every box's unwritten text.
    void dropPending();
    // The ID of the current record (invalid without one), and the move back to it after Requery.
    QVariant currentId() const;
    void moveToRecord(const QVariant &id);
    // True while the pending new record holds nothing but nulls.
    bool newRecordIsBlank() const;
    // True while a pending new record has no value in a required column.
    bool newRecordLacksRequired() const;
    // True while the current row is a pending new record.
    bool currentIsNew() const;
    void showPosition();

    BindingSet *bindings_;
    DataGrid *grid_;
    std::unique_ptr<Recordset> rs_;
    QString table_;  // the table the window's query reads
    bool isAdding_ = false;
    bool isEditing_ = false;
    std::optional<qint64> savedBookmark_;
    QStringList required_;
    // The pending change was refused as a conflict and the user has been told so.
    bool conflictReported_ = false;
    // A Last waiting for the set's keys.
    QMetaObject::Connection lastWhenLoaded_;
};

}  // namespace velmora
