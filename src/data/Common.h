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

}  // namespace velmora
