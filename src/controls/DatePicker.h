#pragma once

#include <QDate>
#include <QDateEdit>

class QLineEdit;

namespace velmora {

// A date field with a drop-down calendar. Its display format may show only part of the date
// ("yyyy", "yyyy-MM"); Value() is still a whole date. Change and Click report the user's changes
// only, never a value set by the program. Tab and Shift+Tab leave it; Left and Right move between
// the parts of the date.
//
// Digits typed replace the part of the date that is selected (Tab selects the first); with
// nothing selected (after a click) they replace the whole date from its first part, separators
// typed or not ("20110305", "2011-3-5"). Ctrl+; gives today's date, in the calendar too.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    QDate Value() const { return date(); }
    // Sets the date without raising Change.
    void setValue(const QDate &value);

    // The picker lies under box (a text box that shows the date and leaves only the calendar
    // button of the picker in view): while the picker has the focus it lies over the box, so that
    // what it holds and every change a key makes is in view, and it goes back under after.
    void setCoveredBy(QWidget *box);

signals:
    // The user changed the date (typing, the arrow keys, the calendar, Ctrl+;).
    void Change();
    // The user chose a date in the calendar.
    void Click();

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    bool settingValue_ = false;
    // The last digit typed completed a part and moved on to the next: a separator typed now
    // belongs to that move.
    bool movedOnByDigit_ = false;
    // Digits are being typed into the date (since the focus came or the last click).
    bool typing_ = false;
    QWidget *coveredBy_ = nullptr;
};

// True for Ctrl+;, the key that enters today's date.
bool isTodayKey(const QKeyEvent *e);

// Makes Ctrl+; in box replace its text with today's date ("2010-03-01"), as if the user typed it.
void enterTodayOnCtrlSemicolon(QLineEdit *box);

}  // namespace velmora
