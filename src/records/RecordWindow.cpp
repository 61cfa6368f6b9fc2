#include "RecordWindow.h"

#include "DataGrid.h"
#include "DatePicker.h"
#include "FieldBinding.h"
#include "PropertyBag.h"
#include "RecordHandler.h"
#include "RecordNavigator.h"
#include "Schema.h"
#include "UiCommon.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace velmora {
namespace {

// Field captions share this one size, so the spec gives only their position; a text box brings its
// own width and height.
constexpr int CaptionWidthTwips = 1815;
constexpr int CaptionHeightTwips = 255;

}  // namespace

RecordWindow::RecordWindow(const RecordWindowSpec &layout, QWidget *parent)
    : QDialog(parent), spec_(layout)
{
    setObjectName(spec_.objectName);
    setWindowTitle(spec_.caption);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    // Qt holds back the resize event of a hidden widget until it is shown, so this call does not
    // run Layout while navigator_ and grdDataGrid_ are still null.
    resize(twipsToPixels(MdiClientWidthTwips), twipsToPixels(MdiClientHeightTwips));
    // Must come before load, which uses handler_ and relies on the signal connections made here to
    // get its status to the navigator.
    buildControls();
    load();
}

// Qt deletes the child widgets later, in the base class destructor, so the grid and the text boxes
// still exist while the handler lets go of the recordset.
RecordWindow::~RecordWindow() { handler_->setRecordset(nullptr); }

Recordset *RecordWindow::recordset() const { return handler_->recordset(); }

bool RecordWindow::isAdding() const { return handler_->isAdding(); }

bool RecordWindow::isEditing() const { return handler_->isEditing(); }

void RecordWindow::buildControls()
{
    // Pick lists and pickers first: the text boxes created after them lie on top and leave only
    // their buttons showing.
    if (spec_.pickList) {
        usrCombo1_ = new usrCombo(this);
        usrCombo1_->setObjectName(QStringLiteral("usrCombo1"));
        usrCombo1_->ReadProperties(PropertyBag{{QStringLiteral("DataSource"), spec_.pickList->dataSource}});
        const QRect r = spec_.pickList->place;
        usrCombo1_->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
    }
    if (spec_.datePicker) {
        DTPicker1_ = new DatePicker(this);
        DTPicker1_->setObjectName(QStringLiteral("DTPicker1"));
        const QRect r = spec_.datePicker->place;
        DTPicker1_->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
        DTPicker1_->setValue(QDate::currentDate());
    }

    bindings_ = new BindingSet(this);
    connect(bindings_, &BindingSet::writeFailed, this, [](const QString &d) { ShowErrorBox(d); });

    for (const auto &f : spec_.fields) {
        auto *label = new QLabel(f.caption, this);
        label->setObjectName(QStringLiteral("lblLabels_%1").arg(f.index));
        label->setGeometry(twipsRect(f.captionAt.x(), f.captionAt.y(), CaptionWidthTwips, CaptionHeightTwips));
        QWidget *box = nullptr;
        if (f.multiLine) {
            auto *edit = new QPlainTextEdit(this);
            edit->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
            edit->setTabChangesFocus(true);
            bindings_->bind(edit, f.column);
            box = edit;
        } else {
            auto *edit = new QLineEdit(this);
            bindings_->bind(edit, f.column);
            box = edit;
        }
        box->setObjectName(QStringLiteral("txtFields_%1").arg(f.index));
        box->setGeometry(twipsRect(f.box.x(), f.box.y(), f.box.width(), f.box.height()));
        if (f.column.compare(schema::col::ID, Qt::CaseInsensitive) == 0) {
            box->hide();
            label->hide();
        }
        if (DTPicker1_ && spec_.datePicker->column == f.column) {
            DTPicker1_->setCoveredBy(box);
            if (auto *line = qobject_cast<QLineEdit *>(box))
                enterTodayOnCtrlSemicolon(line);
        }
    }
    for (const auto &u : spec_.units) {
        auto *label = new QLabel(u.text, this);
        label->setObjectName(u.objectName);
        label->setAttribute(Qt::WA_TranslucentBackground);
        label->adjustSize();
        label->move(twipsToPixels(u.at.x()), twipsToPixels(u.at.y()));
    }

    grdDataGrid_ = new DataGrid(this);
    grdDataGrid_->setObjectName(QStringLiteral("grdDataGrid"));
    grdDataGrid_->move(twipsToPixels(spec_.gridAt.x()), twipsToPixels(spec_.gridAt.y()));
    connect(grdDataGrid_, &DataGrid::moveFailed, this, [](const QString &d) { ShowErrorBox(d); });
    connect(grdDataGrid_, &DataGrid::editFailed, this, [](const QString &d) { ShowErrorBox(d); });

    navigator_ = new RecordNavigator(this);
    navigator_->leaveRowKeysTo(grdDataGrid_);
    if (usrCombo1_)
        navigator_->leaveRowKeysTo(usrCombo1_);
    if (DTPicker1_)
        navigator_->leaveRowKeysTo(DTPicker1_);
    handler_ = new RecordHandler(bindings_, grdDataGrid_, this);
    handler_->setRequiredColumns(spec_.required);
    connect(navigator_, &RecordNavigator::requested, handler_, &RecordHandler::run);
    connect(navigator_, &RecordNavigator::keyRequested, handler_, &RecordHandler::runKey);
    connect(handler_, &RecordHandler::browsingChanged, navigator_, &RecordNavigator::ShowBrowseButtons);
    connect(handler_, &RecordHandler::statusChanged, navigator_, &RecordNavigator::setStatus);
    connect(handler_, &RecordHandler::closeRequested, this, &QWidget::close);
    connect(handler_, &RecordHandler::recordAdded, this, [this] {
        if (QWidget *first = firstField())
            first->setFocus(Qt::OtherFocusReason);
    });

    // Tab follows the field rows, a pick list or picker right after the box it fills, then the
    // grid; the buttons come after it.
    QWidget *previous = nullptr;
    auto chain = [&](QWidget *next) {
        if (previous)
            setTabOrder(previous, next);
        previous = next;
    };
    for (const auto &f : spec_.fields) {
        chain(findChild<QWidget *>(QStringLiteral("txtFields_%1").arg(f.index)));
        if (usrCombo1_ && spec_.pickList->column == f.column)
            chain(usrCombo1_);
        if (DTPicker1_ && spec_.datePicker->column == f.column)
            chain(DTPicker1_);
    }
    chain(grdDataGrid_);

    if (usrCombo1_)
        connect(usrCombo1_, &usrCombo::Click, this,
                [this] { handler_->writeChoice(spec_.pickList->column, usrCombo1_->Text()); });
    if (DTPicker1_) {
        auto write = [this] { handler_->writeChoice(spec_.datePicker->column, DTPicker1_->Value()); };
        connect(DTPicker1_, &DatePicker::Change, this, write);
        connect(DTPicker1_, &DatePicker::Click, this, write);
        // The picker shows the current record's date, and today for a record without one (a new
        // record), so that its calendar opens there; nothing is written by it.
        connect(handler_, &RecordHandler::currentRecordChanged, this, [this] {
            const QVariant v = handler_->currentValue(spec_.datePicker->column);
            const QDate date = v.toDate().isValid() ? v.toDate() : QDate::currentDate();
            // The picker's own change coming back leaves it alone: it may be half typed.
            if (date != DTPicker1_->Value())
                DTPicker1_->setValue(date);
        });
    }
}

QWidget *RecordWindow::firstField() const
{
    for (const auto &f : spec_.fields)
        if (f.column.compare(schema::col::ID, Qt::CaseInsensitive) != 0)
            return findChild<QWidget *>(QStringLiteral("txtFields_%1").arg(f.index));
    return nullptr;
}

bool RecordWindow::eventFilter(QObject *watched, QEvent *e)
{
    // Ctrl+Z anywhere in the window undoes the user's last change of its table, unless the box
    // with the focus has its own text to undo.
    if (e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->matches(QKeySequence::Undo)) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && (w == this || isAncestorOf(w)) && handler_->undoLastChange())
            return true;
    }
    return QDialog::eventFilter(watched, e);
}

void RecordWindow::load()
{
    qApp->installEventFilter(this);
    FillMdiClient(this);
    // The set is read by a job: the window shows its first page once it is read.
    handler_->open(spec_.query, this, [this] {
        setLoadFailed();
        if (isVisible())
            close();
    });
}

// Showing lays the window out even when no resize comes with it, as when a hidden window is shown
// again at its old size.
void RecordWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Layout();
}

void RecordWindow::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    Layout();
}

void RecordWindow::Layout()
{
    // Each step stands alone; one that would give a negative size is skipped, and the control
    // keeps its last valid size.
    navigator_->placeStrips();
    const int innerWidth = width();
    if (innerWidth >= 0)
        grdDataGrid_->resize(innerWidth, grdDataGrid_->height());
    // The grid gets what is left below its top edge after a gap of 30 twips and the strips. With a
    // height of 600, a grid top of 200, strips of 60 and a gap of 2, that is 338. The strips are
    // placed first because their height enters here.
    const int gridHeight = height() - grdDataGrid_->y() - twipsToPixels(30) - navigator_->stripsHeight();
    if (gridHeight >= 0)
        grdDataGrid_->resize(grdDataGrid_->width(), gridHeight);
}

void RecordWindow::keyPressEvent(QKeyEvent *e)
{
    // Esc and Enter are the window's own keys (see RecordNavigator), not the dialog's reject and
    // default button.
    QWidget::keyPressEvent(e);
}

bool RecordWindow::savePendingChanges() { return handler_->savePendingChanges(); }

void RecordWindow::closeEvent(QCloseEvent *e)
{
    // The window's busy cursor never outlasts a command, so closing leaves the arrow.
    if (!savePendingChanges()) {
        // Ignoring the event tells Qt to keep the window open, with the pending change still in
        // it.
        e->ignore();
        return;
    }
    QDialog::closeEvent(e);
}

}  // namespace velmora
