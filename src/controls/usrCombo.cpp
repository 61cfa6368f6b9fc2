#include "usrCombo.h"

#include "BackgroundJob.h"

#include "Common.h"
#include "CurrentDb.h"
#include "KeyCodes.h"
#include "LoginGlobals.h"
#include "PropertyBag.h"
#include "UiCommon.h"
#include "ValueText.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QResizeEvent>
#include <QShowEvent>
#include <exception>
#include <memory>

namespace velmora {

namespace {
const QString DefaultDataSource = QStringLiteral("Select * from tblCity");
const QString InitialText = QStringLiteral("Combo1");

bool isListNavigationKey(int key)
{
    return key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp || key == Qt::Key_PageDown;
}
}  // namespace

namespace detail {

usrComboBox::usrComboBox(usrCombo *owner) : QComboBox(owner), owner_(owner)
{
    setEditable(true);
    // The list is the query's: typed text is never added to it, and nothing completes the typing.
    setInsertPolicy(QComboBox::NoInsert);
    setCompleter(nullptr);
    setDuplicatesEnabled(true);
}

void usrComboBox::keyPressEvent(QKeyEvent *e)
{
    const int ch = owner_->boxKeyPress(e);
    if (ch == 0) {
        e->accept();
        return;
    }
    // Arrow and page keys pick list items; everything else is typing, and a change of the current
    // item that typing causes (Enter on a text that is in the list) is no pick.
    const bool picking = ch < 0 && isListNavigationKey(e->key());
    if (!picking)
        ++typing_;
    if (ch > 0 && ch != keys::keyAsciiOf(e)) {
        std::unique_ptr<QKeyEvent> replaced(keys::makeCharEvent(ch, e->modifiers()));
        QComboBox::keyPressEvent(replaced.get());
    } else {
        QComboBox::keyPressEvent(e);
    }
    if (!picking)
        --typing_;
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || ch == keys::Enter)
        e->accept();  // moving on is Enter's whole effect; no default button is pressed
}

void usrComboBox::keyReleaseEvent(QKeyEvent *e)
{
    QComboBox::keyReleaseEvent(e);
    if (e->isAutoRepeat())
        return;
    int keyCode = keys::keyCodeOf(e);
    int shift = keys::shiftStateOf(e->modifiers());
    emit owner_->KeyUp(keyCode, shift);
}

void usrComboBox::focusOutEvent(QFocusEvent *e)
{
    ++typing_;
    QComboBox::focusOutEvent(e);
    --typing_;
}

void usrComboBox::mouseDoubleClickEvent(QMouseEvent *e)
{
    QComboBox::mouseDoubleClickEvent(e);
    emit owner_->DblClick();
}

}  // namespace detail

usrCombo::usrCombo(QWidget *parent)
    : QWidget(parent), Combo1_(new detail::usrComboBox(this)), names_(new QStringListModel(this)),
      dataSource_(DefaultDataSource)
{
    Combo1_->setObjectName(QStringLiteral("Combo1"));
    Combo1_->setModel(names_);
    Combo1_->setEditText(InitialText);
    setFocusProxy(Combo1_);
    setFocusPolicy(Combo1_->focusPolicy());
    setFixedHeight(twipsToPixels(HeightTwips));
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    Combo1_->setGeometry(0, 0, width(), height());
    connect(Combo1_, &QComboBox::activated, this, [this] {
        if (!filling_ && !Combo1_->typing())
            emit Click();
    });
    // A double click in the text field reaches the line edit, not the combo box.
    if (QLineEdit *edit = Combo1_->lineEdit())
        edit->installEventFilter(this);
}

QString usrCombo::Text() const { return Combo1_->currentText(); }

void usrCombo::setText(const QString &text)
{
    Combo1_->setEditText(text);
    emit propertyChanged(QStringLiteral("Text"));
}

bool usrCombo::Enabled() const { return Combo1_->isEnabled(); }

void usrCombo::setBoxEnabled(bool enabled)
{
    Combo1_->setEnabled(enabled);
    emit propertyChanged(QStringLiteral("Enabled"));
}

void usrCombo::setDataSource(const QString &sql)
{
    dataSource_ = sql;
    emit propertyChanged(QStringLiteral("DataSource"));
}

void usrCombo::DataShow()
{
    if (gUserName.isEmpty())
        return;
    // A long list (fifty thousand members) is read by a job; the box is usable meanwhile and
    // gets its items when they are there. A list that cannot be read stays empty; the form
    // remains usable without it.
    const QString sql = dataSource_;
    textBeforeFill_ = Combo1_->currentText();
    readInJob(
        listJob_, window(), QStringLiteral("正在读取列表"),
        [sql](clsCurrentDb &db) {
            QStringList names;
            std::unique_ptr<Recordset> rs = db.OpenRecordset(sql, {}, adOpenStatic);
            if (rs->FieldCount() > 0) {
                const int rows = rs->RecordCount();
                names.reserve(rows);
                for (int i = 0; i < rows; ++i) {
                    QString name = displayText(rs->valueAt(i, 0));
                    if (!name.isEmpty())
                        names << std::move(name);
                }
            }
            return QVariant(names);
        },
        [this](const QVariant &names) { fillList(names.toStringList()); }, [this](const QString &) { fillList({}); });
}

void usrCombo::fillList(const QStringList &names)
{
    // Text the user typed while the list was read stays.
    const QString typed = Combo1_->currentText();
    const bool keep = typed != textBeforeFill_;
    filling_ = true;
    names_->setStringList(names);
    Combo1_->setCurrentIndex(-1);
    if (keep)
        Combo1_->setEditText(typed);
    else
        Combo1_->clearEditText();
    filling_ = false;
}

void usrCombo::ReadProperties(const PropertyBag &bag)
{
    setBoxEnabled(bag.read(QStringLiteral("Enabled"), true).toBool());
    setDataSource(bag.read(QStringLiteral("DataSource"), DefaultDataSource).toString());
}

void usrCombo::WriteProperties(PropertyBag &bag) const
{
    bag.write(QStringLiteral("Enabled"), Enabled(), true);
    bag.write(QStringLiteral("DataSource"), dataSource_, DefaultDataSource);
    bag.write(QStringLiteral("Text"), Text(), InitialText);
}

void usrCombo::showEvent(QShowEvent *e)
{
    QWidget::showEvent(e);
    if (!e->spontaneous())
        DataShow();
}

void usrCombo::resizeEvent(QResizeEvent *e)
{
    QWidget::resizeEvent(e);
    Combo1_->setGeometry(0, 0, width(), height());
}

bool usrCombo::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == Combo1_->lineEdit() && e->type() == QEvent::MouseButtonDblClick)
        emit DblClick();
    return QWidget::eventFilter(watched, e);
}

int usrCombo::boxKeyPress(QKeyEvent *e)
{
    int keyCode = keys::keyCodeOf(e);
    int shift = keys::shiftStateOf(e->modifiers());
    const int originalCode = keyCode;
    emit KeyDown(keyCode, shift);
    if (originalCode != 0 && keyCode == 0)
        return 0;
    int keyAscii = keys::keyAsciiOf(e);
    if (keyAscii == 0)
        return -1;
    emit KeyPress(keyAscii);
    if (keyAscii == keys::Enter)
        keys::queueTabKeystroke();
    return keyAscii;
}

}  // namespace velmora
