#pragma once

#include <QString>
#include <QVariant>
#include <functional>

namespace velmora {

// The application title, " 设计制作Orlenne 演示版本" (it begins with a blank).
QString AppTitle();
// The application's name, the caption of error boxes and of the digits-only refusal.
inline QString AppName() { return QStringLiteral("Velmora"); }

// Normalises value in place: a null becomes "", other values their text without surrounding
// blanks; an empty text becomes the number 0. Returns the value as a 64-bit whole number:
// a fraction is rounded half away from zero ("2.5" gives 3), a text that is not a number gives 0.
qint64 TrimValue(QVariant &value);

// The window layer registers how the captions of all open windows are stamped with the title;
// the data layer calls it before every query. Without a registration it does nothing.
void setCaptionStamper(std::function<void()> stamper);
void runCaptionStamper();

// The window layer registers how a wait shows (the busy cursor: show(true) on, show(false) off);
// the data layer shows it while it waits for the database. Without a registration nothing shows.
void setBusyIndicator(std::function<void(bool)> show);
// Shows the busy indicator from its creation until end() or its destruction.
class BusyIndicator {
public:
    BusyIndicator();
    ~BusyIndicator() { end(); }
    BusyIndicator(const BusyIndicator &) = delete;
    BusyIndicator &operator=(const BusyIndicator &) = delete;
    void end();

private:
    bool on_ = false;
};

}  // namespace velmora
