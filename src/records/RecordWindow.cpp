#include "RecordWindow.h"
#include "PropertyBag.h"

#include "CurrentDb.h"
#include "Common.h"
#include "DataGrid.h"
#include "DatePicker.h"
#include "DbError.h"
#include "FieldBinding.h"
#include "KeyCodes.h"
#include "LoginGlobals.h"
#include "Prompt.h"
#include "Recordset.h"
#include "Schema.h"
#include "UiCommon.h"
#include "usrBar.h"
#include "usrCombo.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPolygon>
#include <QPushButton>
#include <exception>
#include <functional>

namespace velmora {
namespace {

// The designed size of the main window's client area, used when there is no main window.
constexpr int DesignedWidthTwips = 11325;
constexpr int DesignedHeightTwips = 6915;

constexpr int StripHeightTwips = 300;
constexpr int CommandWidthTwips = 1095;
constexpr int NavWidthTwips = 345;
constexpr int CaptionWidthTwips = 1815;
constexpr int CaptionHeightTwips = 255;

// The date the pickers show when the window opens.
const QDate PickerStartDate(2009, 5, 26);

enum class NavPicture { First, Previous, Next, Last };

// 16 by 16 pictures of the navigation buttons: a bar and a triangle pointing left or right.
QPixmap navPicture(NavPicture which)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPolygon left({QPoint(10, 3), QPoint(10, 12), QPoint(5, 7)});
    const QPolygon right({QPoint(5, 3), QPoint(5, 12), QPoint(10, 7)});
    switch (which) {
    case NavPicture::First:
        p.drawRect(3, 3, 2, 10);
        p.drawPolygon(left.translated(1, 0));
        break;
    case NavPicture::Previous: p.drawPolygon(left); break;
    case NavPicture::Next: p.drawPolygon(right); break;
    case NavPicture::Last:
        p.drawPolygon(right.translated(-1, 0));
        p.drawRect(11, 3, 2, 10);
        break;
    }
    return pm;
}

QString describe(const std::exception &e)
{
    if (const auto *db = dynamic_cast<const DbError *>(&e))
        return db->description();
    return QString::fromUtf8(e.what());
}

// Runs one step of a command; a failure shows the error box and returns false.
bool step(const std::function<void()> &f)
{
    try {
        f();
        return true;
    } catch (const std::exception &e) {
        ShowErrorBox(describe(e));
        return false;
    }
}

// Runs one step whose failure is of no consequence (Cancel, the pick-list and picker writes).
void quietly(const std::function<void()> &f)
{
    try {
        f();
    } catch (const std::exception &) {
    }
}

}  // namespace

RecordWindow::RecordWindow(const RecordWindowSpec &layout, QWidget *parent)
    : QDialog(parent), spec_(layout)
{
    setObjectName(spec_.objectName);
    setWindowTitle(spec_.caption);
    setWindowFlag(Qt::WindowMinMaxButtonsHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setSizeGripEnabled(false);
    resize(twipsToPixels(DesignedWidthTwips), twipsToPixels(DesignedHeightTwips));
    buildControls();
    qApp->installEventFilter(this);
    load();
}

RecordWindow::~RecordWindow()
{
    qApp->removeEventFilter(this);
    // The boxes and the grid let go of the set before it goes.
    if (bindings_)
        bindings_->setRecordset(nullptr);
    if (grdDataGrid_)
        grdDataGrid_->setRecordset(nullptr);
}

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
        connect(usrCombo1_, &usrCombo::Click, this, &RecordWindow::usrCombo1_Click);
    }
    if (spec_.datePicker) {
        DTPicker1_ = new DatePicker(this);
        DTPicker1_->setObjectName(QStringLiteral("DTPicker1"));
        const QRect r = spec_.datePicker->place;
        DTPicker1_->setGeometry(twipsRect(r.x(), r.y(), r.width(), r.height()));
        DTPicker1_->setValue(PickerStartDate);
        connect(DTPicker1_, &DatePicker::Change, this, &RecordWindow::DTPicker1_Change);
        connect(DTPicker1_, &DatePicker::Click, this, &RecordWindow::DTPicker1_Change);
    }

    bindings_ = new BindingSet(this);
    connect(bindings_, &BindingSet::writeFailed, this, [](const QString &d) { ShowErrorBox(d); });

    int maxIndex = -1;
    for (const auto &f : spec_.fields)
        maxIndex = std::max(maxIndex, f.index);
    txtFields_.fill(nullptr, maxIndex + 1);
    lblLabels_.fill(nullptr, maxIndex + 1);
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
        txtFields_[f.index] = box;
        lblLabels_[f.index] = label;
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

    auto makeButton = [](QWidget *strip, const char *name, const QString &caption, int left, int width) {
        auto *b = new QPushButton(caption, strip);
        b->setObjectName(QLatin1String(name));
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(left, 0, width, StripHeightTwips));
        return b;
    };

    picButtons_ = new QWidget(this);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    picButtons_->resize(width(), twipsToPixels(StripHeightTwips));
    cmdAdd_ = makeButton(picButtons_, "cmdAdd", QStringLiteral("添加(&A)"), 59, CommandWidthTwips);
    cmdUpdate_ = makeButton(picButtons_, "cmdUpdate", QStringLiteral("更新(&U)"), 59, CommandWidthTwips);
    cmdEdit_ = makeButton(picButtons_, "cmdEdit", QStringLiteral("编辑(&E)"), 1213, CommandWidthTwips);
    cmdCancel_ = makeButton(picButtons_, "cmdCancel", QStringLiteral("取消(&C)"), 1213, CommandWidthTwips);
    cmdDelete_ = makeButton(picButtons_, "cmdDelete", QStringLiteral("删除(&D)"), 2367, CommandWidthTwips);
    cmdRefresh_ = makeButton(picButtons_, "cmdRefresh", QStringLiteral("刷新(&R)"), 3521, CommandWidthTwips);
    cmdClose_ = makeButton(picButtons_, "cmdClose", QStringLiteral("关闭(&C)"), 4675, CommandWidthTwips);

    picStatBox_ = new QWidget(this);
    picStatBox_->setObjectName(QStringLiteral("picStatBox"));
    picStatBox_->resize(width(), twipsToPixels(StripHeightTwips));
    cmdFirst_ = makeButton(picStatBox_, "cmdFirst", QString(), 0, NavWidthTwips);
    cmdPrevious_ = makeButton(picStatBox_, "cmdPrevious", QString(), 345, NavWidthTwips);
    lblStatus_ = new QLabel(picStatBox_);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setGeometry(twipsRect(690, 0, 3360, 285));
    lblStatus_->setFrameStyle(QFrame::Box | QFrame::Plain);
    lblStatus_->setAutoFillBackground(true);
    QPalette pal = lblStatus_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    lblStatus_->setPalette(pal);
    cmdNext_ = makeButton(picStatBox_, "cmdNext", QString(), 4200, NavWidthTwips);
    cmdLast_ = makeButton(picStatBox_, "cmdLast", QString(), 4545, NavWidthTwips);
    const std::pair<QPushButton *, NavPicture> pictures[] = {
        {cmdFirst_, NavPicture::First},
        {cmdPrevious_, NavPicture::Previous},
        {cmdNext_, NavPicture::Next},
        {cmdLast_, NavPicture::Last},
    };
    for (const auto &[button, picture] : pictures) {
        button->setIcon(QIcon(navPicture(picture)));
        button->setIconSize(QSize(16, 16));
    }

    connect(cmdAdd_, &QPushButton::clicked, this, &RecordWindow::cmdAdd_Click);
    connect(cmdEdit_, &QPushButton::clicked, this, &RecordWindow::cmdEdit_Click);
    connect(cmdUpdate_, &QPushButton::clicked, this, &RecordWindow::cmdUpdate_Click);
    connect(cmdCancel_, &QPushButton::clicked, this, &RecordWindow::cmdCancel_Click);
    connect(cmdDelete_, &QPushButton::clicked, this, &RecordWindow::cmdDelete_Click);
    connect(cmdRefresh_, &QPushButton::clicked, this, &RecordWindow::cmdRefresh_Click);
    connect(cmdClose_, &QPushButton::clicked, this, &RecordWindow::cmdClose_Click);
    connect(cmdFirst_, &QPushButton::clicked, this, &RecordWindow::cmdFirst_Click);
    connect(cmdPrevious_, &QPushButton::clicked, this, &RecordWindow::cmdPrevious_Click);
    connect(cmdNext_, &QPushButton::clicked, this, &RecordWindow::cmdNext_Click);
    connect(cmdLast_, &QPushButton::clicked, this, &RecordWindow::cmdLast_Click);

    ShowBrowseButtons(true);
}

void RecordWindow::load()
{
    FillMdiClient(this);
    // The whole table is read here: a large one takes a moment.
    WaitCursor busy;
    try {
        rs_ = gDb().OpenRecordset(spec_.query);
    } catch (const std::exception &e) {
        busy.restore();
        ShowErrorBox(describe(e));
        markLoadFailed(this);
        return;
    }
    connect(rs_.get(), &Recordset::MoveComplete, this, &RecordWindow::showStatus);
    bindings_->setRecordset(rs_.get());
    grdDataGrid_->setRecordset(rs_.get());
}

void RecordWindow::showEvent(QShowEvent *e)
{
    QDialog::showEvent(e);
    Layout();
}

void RecordWindow::showStatus()
{
    if (rs_)
        lblStatus_->setText(QStringLiteral("Record: ") + QString::number(rs_->AbsolutePosition()));
}

void RecordWindow::ShowBrowseButtons(bool browsing)
{
    cmdAdd_->setVisible(browsing);
    cmdEdit_->setVisible(browsing);
    cmdUpdate_->setVisible(!browsing);
    cmdCancel_->setVisible(!browsing);
    cmdDelete_->setVisible(browsing);
    cmdClose_->setVisible(browsing);
    cmdRefresh_->setVisible(browsing);
    cmdNext_->setEnabled(browsing);
    cmdFirst_->setEnabled(browsing);
    cmdLast_->setEnabled(browsing);
    cmdPrevious_->setEnabled(browsing);
}

void RecordWindow::resizeEvent(QResizeEvent *e)
{
    QDialog::resizeEvent(e);
    // The two strips are docked to the bottom edge, the navigation strip lowest.
    const int strip = twipsToPixels(StripHeightTwips);
    picStatBox_->setGeometry(0, height() - strip, width(), strip);
    picButtons_->setGeometry(0, height() - 2 * strip, width(), strip);
    Layout();
}

void RecordWindow::Layout()
{
    // Each step stands alone; one that would give a negative size is skipped, and the control
    // keeps its last valid size.
    const int innerWidth = width();
    if (innerWidth >= 0)
        grdDataGrid_->resize(innerWidth, grdDataGrid_->height());
    const int gridHeight = height() - grdDataGrid_->y() - twipsToPixels(30) - picButtons_->height()
        - picStatBox_->height();
    if (gridHeight >= 0)
        grdDataGrid_->resize(grdDataGrid_->width(), gridHeight);
    const int statusWidth = frameGeometry().width() - twipsToPixels(1500);
    if (statusWidth >= 0)
        lblStatus_->resize(statusWidth, lblStatus_->height());
    cmdNext_->move(lblStatus_->width() + twipsToPixels(700), cmdNext_->y());
    cmdLast_->move(cmdNext_->x() + twipsToPixels(340), cmdLast_->y());
}

bool RecordWindow::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && watched->isWidgetType()) {
        auto *w = static_cast<QWidget *>(watched);
        // A key travels from the focused control up to the window; the window looks at it once,
        // when it reaches the control it was sent to.
        QWidget *focus = QApplication::focusWidget();
        const bool focusHere = focus && focus->window() == this;
        if (w->window() == this && (focusHere ? w == focus : w == this)) {
            const auto *key = static_cast<QKeyEvent *>(e);
            // Up, Down and the page keys in the grid move its current row, which the grid shares
            // with the recordset; the window moving as well would skip a record.
            const int code = keys::keyCodeOf(key);
            const bool gridKey = (code == 33 || code == 34 || code == 38 || code == 40)
                && grdDataGrid_ && (w == grdDataGrid_ || grdDataGrid_->isAncestorOf(w));
            if (!gridKey)
                onKeyDown(code, keys::shiftStateOf(key->modifiers()));
        }
    }
    return false;
}

void RecordWindow::onKeyDown(int keyCode, int shift)
{
    if (isAdding_ || isEditing_)
        return;
    switch (keyCode) {
    case 27: cmdClose_Click(); break;
    case 35: cmdLast_Click(); break;
    case 36: cmdFirst_Click(); break;
    case 38:
    case 33:
        if (shift == keys::CtrlMask)
            cmdFirst_Click();
        else
            cmdPrevious_Click();
        break;
    case 40:
    case 34:
        if (shift == keys::CtrlMask)
            cmdLast_Click();
        else
            cmdNext_Click();
        break;
    default: break;
    }
}

void RecordWindow::keyPressEvent(QKeyEvent *e)
{
    // Esc and Enter are the window's own keys (see eventFilter), not the dialog's reject and
    // default button.
    QWidget::keyPressEvent(e);
}

void RecordWindow::commitFocusedField()
{
    // A refused text has shown the error box through writeFailed.
    if (!bindings_->commitFocused())
        throw DbError(QString());
}

bool RecordWindow::newRecordIsBlank() const
{
    if (!rs_ || !rs_->hasPendingChange())
        return false;
    const int row = rs_->CurrentIndex();
    if (row < 0)
        return false;
    const int id = rs_->FieldIndex(schema::col::ID);
    if (id < 0 || !rs_->ValueAt(row, id).isNull())
        return false;  // a record read from the table, not a new one
    for (int f = 0; f < rs_->FieldCount(); ++f)
        if (!rs_->ValueAt(row, f).isNull())
            return false;
    return true;
}

namespace {
// Runs a command's steps in order; the first failure shows the error box (unless the step has
// already shown it) and ends the command.
class Steps {
public:
    template <typename F>
    Steps &then(F &&f)
    {
        if (!ok_)
            return *this;
        try {
            f();
        } catch (const DbError &e) {
            ok_ = false;
            if (!e.description().isEmpty())
                ShowErrorBox(e.description());
        } catch (const std::exception &e) {
            ok_ = false;
            ShowErrorBox(describe(e));
        }
        return *this;
    }
    bool ok() const { return ok_; }

private:
    bool ok_ = true;
};
}  // namespace

void RecordWindow::cmdAdd_Click()
{
    if (!rs_) {
        ShowErrorBox(QStringLiteral("记录集没有打开。"));
        return;
    }
    Steps()
        .then([this] { commitFocusedField(); })
        .then([this] {
            if (!(rs_->AtBOF() && rs_->AtEOF()))
                savedBookmark_ = rs_->Bookmark();
        })
        .then([this] { rs_->AddNew(); })
        .then([this] {
            lblStatus_->setText(QStringLiteral("添加记录"));
            isAdding_ = true;
            ShowBrowseButtons(false);
        });
}

void RecordWindow::cmdEdit_Click()
{
    lblStatus_->setText(QStringLiteral("编辑记录"));
    isEditing_ = true;
    ShowBrowseButtons(false);
}

void RecordWindow::cmdUpdate_Click()
{
    if (!rs_) {
        ShowErrorBox(QStringLiteral("记录集没有打开。"));
        return;
    }
    Steps()
        .then([this] {
            // Every typed text goes in, also one that a box refused when it was left.
            for (FieldBinding *b : bindings_->bindings())
                if (b->hasUncommittedEdit() && !b->commit())
                    throw DbError(QString());
        })
        .then([this] { rs_->UpdateBatch(); })
        .then([this] {
            if (isAdding_)
                rs_->MoveLast();
        })
        .then([this] {
            isEditing_ = false;
            isAdding_ = false;
            ShowBrowseButtons(true);
        });
}

void RecordWindow::cmdCancel_Click()
{
    ShowBrowseButtons(true);
    isEditing_ = false;
    isAdding_ = false;
    if (!rs_)
        return;
    quietly([this] { rs_->CancelUpdate(); });
    // Text typed but not yet handed to the set goes too.
    for (FieldBinding *b : bindings_->bindings())
        quietly([b] { b->refresh(); });
    quietly([this] {
        if (savedBookmark_ && *savedBookmark_ > 0)
            rs_->setBookmark(*savedBookmark_);
        else
            rs_->MoveFirst();
    });
}

void RecordWindow::cmdDelete_Click()
{
    if (!usrBar::userMayDelete(gUserLevel)) {
        ShowMessage(QStringLiteral("你没有权限删除"), MsgStyle::Information);
        return;
    }
    if (!rs_) {
        ShowErrorBox(QStringLiteral("记录集没有打开。"));
        return;
    }
    Steps()
        .then([this] { rs_->Delete(); })
        .then([this] { rs_->MoveNext(); })
        .then([this] {
            if (rs_->AtEOF())
                rs_->MoveLast();
        });
}

void RecordWindow::cmdRefresh_Click()
{
    if (!rs_) {
        ShowErrorBox(QStringLiteral("记录集没有打开。"));
        return;
    }
    // Running the query again would drop a change typed while browsing: it is saved first.
    if (!savePendingChanges())
        return;
    grdDataGrid_->setRecordset(nullptr);
    Steps()
        .then([this] {
            WaitCursor busy;  // gone before an error box
            rs_->Requery();
        })
        .then([this] { grdDataGrid_->setRecordset(rs_.get()); });
}

void RecordWindow::cmdClose_Click() { close(); }

void RecordWindow::cmdFirst_Click()
{
    Steps().then([this] { commitFocusedField(); }).then([this] {
        if (!rs_)
            throw DbError(QStringLiteral("记录集没有打开。"));
        rs_->MoveFirst();
    });
}

void RecordWindow::cmdLast_Click()
{
    Steps().then([this] { commitFocusedField(); }).then([this] {
        if (!rs_)
            throw DbError(QStringLiteral("记录集没有打开。"));
        rs_->MoveLast();
    });
}

void RecordWindow::cmdNext_Click()
{
    if (!rs_)
        return;
    Steps()
        .then([this] { commitFocusedField(); })
        .then([this] {
            if (!rs_->AtEOF())
                rs_->MoveNext();
        })
        .then([this] {
            if (rs_->AtEOF() && rs_->RecordCount() > 0) {
                prompt().beep();
                rs_->MoveLast();
            }
        });
}

void RecordWindow::cmdPrevious_Click()
{
    if (!rs_)
        return;
    Steps()
        .then([this] { commitFocusedField(); })
        .then([this] {
            if (!rs_->AtBOF())
                rs_->MovePrevious();
        })
        .then([this] {
            if (rs_->AtBOF() && rs_->RecordCount() > 0) {
                prompt().beep();
                rs_->MoveFirst();
            }
        });
}

void RecordWindow::usrCombo1_Click()
{
    if (rs_ && spec_.pickList)
        quietly([this] { rs_->SetValue(spec_.pickList->column, usrCombo1_->Text()); });
}

void RecordWindow::DTPicker1_Change()
{
    if (rs_ && spec_.datePicker)
        quietly([this] { rs_->SetValue(spec_.datePicker->column, DTPicker1_->Value()); });
}

bool RecordWindow::savePendingChanges()
{
    if (!rs_ || !rs_->isOpen())
        return true;
    for (FieldBinding *b : bindings_->bindings())
        if (b->hasUncommittedEdit() && !b->commit())
            return false;  // the refusal has shown the error box
    return step([this] {
        if (!rs_->hasPendingChange())
            return;
        if (newRecordIsBlank())
            rs_->CancelUpdate();
        else
            rs_->UpdateBatch();
    });
}

void RecordWindow::closeEvent(QCloseEvent *e)
{
    if (!savePendingChanges()) {
        e->ignore();
        return;
    }
    while (QApplication::overrideCursor())
        QApplication::restoreOverrideCursor();
    QDialog::closeEvent(e);
}

}  // namespace velmora
