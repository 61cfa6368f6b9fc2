#include "DatePicker.h"

#include <QCalendarWidget>

namespace velmora {

DatePicker::DatePicker(QWidget *parent) : QDateEdit(parent)
{
    setCalendarPopup(true);
    // A date is a wall-clock value: held in local time, a day whose midnight a daylight-saving
    // change skips (2011-10-16 in São Paulo) would be no valid value of the box.
    setTimeSpec(Qt::UTC);
    setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    connect(this, &QDateEdit::dateChanged, this, [this] {
        if (!settingValue_)
            emit Change();
    });
    QCalendarWidget *calendar = calendarWidget();
    connect(calendar, &QCalendarWidget::clicked, this, [this] { emit Click(); });
    connect(calendar, &QCalendarWidget::activated, this, [this] { emit Click(); });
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

}  // namespace velmora
