#pragma once

#include <QDate>
#include <QDateEdit>

namespace velmora {

// A date field with a drop-down calendar. Its display format may show only part of the date
// ("yyyy", "yyyy-MM"); Value() is still a whole date. Change and Click report the user's changes
// only, never a value set by the program. Tab and Shift+Tab leave it; Left and Right move between
// the parts of the date.
class DatePicker : public QDateEdit {
    Q_OBJECT
public:
    explicit DatePicker(QWidget *parent = nullptr);

    QDate Value() const { return date(); }
    // Sets the date without raising Change.
    void setValue(const QDate &value);

signals:
    // The user changed the date (typing, the arrow keys, or the calendar).
    void Change();
    // The user chose a date in the calendar.
    void Click();

protected:
    bool focusNextPrevChild(bool next) override;

private:
    bool settingValue_ = false;
};

}  // namespace velmora
