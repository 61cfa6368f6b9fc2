#include "DatePicker.h"

#include <QCalendarWidget>
#include <QKeyEvent>
#include <QLineEdit>

namespace velmora {
namespace {

// Ctrl+; in a text box enters today's date (owned by the box).
class TodayShortcut : public QObject {
public:
    explicit TodayShortcut(QLineEdit *box) : QObject(box), box_(box) { box->installEventFilter(this); }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == box_ && e->type() == QEvent::KeyPress && isTodayKey(static_cast<QKeyEvent *>(e))) {
            box_->selectAll();
            box_->insert(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
            return true;
        }
        // Taken as a shortcut of the window otherwise.
        if (watched == box_ && e->type() == QEvent::ShortcutOverride && isTodayKey(static_cast<QKeyEvent *>(e)))
            e->accept();
        return QObject::eventFilter(watched, e);
    }

private:
    QLineEdit *box_;
};

bool isSeparator(const QString &text)
{
    return text.size() == 1 && QStringLiteral("-/. ").contains(text.front());
}

}  // namespace

bool isTodayKey(const QKeyEvent *e)
{
    return e->key() == Qt::Key_Semicolon && (e->modifiers() & ~Qt::KeypadModifier) == Qt::ControlModifier;
}

void enterTodayOnCtrlSemicolon(QLineEdit *box)
{
    new TodayShortcut(box);
}

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    // A date is a wall-clock value: held in local time, a day whose midnight a daylight-saving
    // change skips (2011-10-16 in São Paulo) would be no valid value of the box.
    setTimeSpec(Qt::UTC);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    setToolTip(QStringLiteral("Ctrl+; 今天"));
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!settingValue_)
            emit Change();
    });
    QCalendarWidget *calendar = calendarWidget();
    connect(calendar, &QCalendarWidget::clicked, this, [this] { emit Click(); });
    connect(calendar, &QCalendarWidget::activated, this, [this] { emit Click(); });
    calendar->installEventFilter(this);
    for (QWidget *part : calendar->findChildren<QWidget *>())
        part->installEventFilter(this);
}

bool DatePicker::focusNextPrevChild(bool next)
{
    // Tab goes to the next control, not to the next part of the date (Left and Right do that).
    return QWidget::focusNextPrevChild(next);
}

void DatePicker::setValue(const QDate &value)
{
    settingValue_ = true;
    setDate(value);
    settingValue_ = false;
}

void DatePicker::setCoveredBy(QWidget *box)
{
    coveredBy_ = box;
    if (box && !hasFocus())
        stackUnder(box);
}

void DatePicker::keyPressEvent(QKeyEvent *e)
{
    if (isTodayKey(e)) {
        setDate(QDate::currentDate());
        e->accept();
        return;
    }
    const QString text = e->text();
    const bool digit = text.size() == 1 && text.front().isDigit();
    if (isSeparator(text) && movedOnByDigit_) {
        movedOnByDigit_ = false;
        e->accept();
        return;
    }
    // A separator after the last part has nowhere to go.
    if (isSeparator(text) && currentSectionIndex() == sectionCount() - 1) {
        e->accept();
        return;
    }
    // After a click nothing is selected and the cursor stands in a full part, which takes no
    // more digits: typing starts the date over from its first part.
    if (digit && !typing_ && lineEdit()->selectedText().isEmpty())
        setSelectedSection(sectionAt(0));
    const Section before = currentSection();
    QDateEdit::keyPressEvent(e);
    typing_ = digit || isSeparator(text);
    movedOnByDigit_ = digit && currentSection() != before;
}

void DatePicker::mousePressEvent(QMouseEvent *e)
{
    typing_ = false;
    QDateEdit::mousePressEvent(e);
}

void DatePicker::focusInEvent(QFocusEvent *e)
{
    QDateEdit::focusInEvent(e);
    movedOnByDigit_ = false;
    typing_ = false;
    if (coveredBy_)
        raise();
}

void DatePicker::focusOutEvent(QFocusEvent *e)
{
    QDateEdit::focusOutEvent(e);
    // The calendar taking the focus leaves the picker in view.
    if (coveredBy_ && e->reason() != Qt::PopupFocusReason)
        stackUnder(coveredBy_);
}

bool DatePicker::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && isTodayKey(static_cast<QKeyEvent *>(e))) {
        // In the calendar: today is chosen as a click on it would choose it.
        QCalendarWidget *calendar = calendarWidget();
        const QDate today = QDate::currentDate();
        calendar->setSelectedDate(today);
        emit calendar->activated(today);
        return true;
    }
    return QDateEdit::eventFilter(watched, e);
}

}  // namespace velmora
