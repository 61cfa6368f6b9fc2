#pragma once

#include <QList>
#include <QRect>
#include <QString>

class QWidget;

namespace velmora {

// Window sizes and places, remembered per window and user in the settings file, section
// "WindowPlacement": one key per window and user ("frm物流@admin"), the value the window's
// left, top, width, height and whether it was maximised ("120,80,755,461,0"), in GBK as the
// rest of the file.
namespace placement {

inline const QString Section = QStringLiteral("WindowPlacement");

// The key of window name for user; characters that would end a key ("=", ";", "[", "]", line
// breaks) and "%" are written as %XX.
QString keyOf(const QString &windowName, const QString &user);

// rect moved, and made smaller where it must, so that it lies wholly on one screen: the screen
// (of screens, their available areas) it overlaps most, else the first. An empty list leaves it.
QRect onScreen(const QRect &rect, const QList<QRect> &screens);

// Gives window the place and size remembered for its objectName and the user logged in (if
// any, and put on screen), and remembers them whenever it is hidden or closed. Call before it is
// first shown; the window keeps its own placement when nothing is remembered.
void remember(QWidget *window);

}  // namespace placement
}  // namespace velmora
