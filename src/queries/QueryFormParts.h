#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

class IsButton;

// Building blocks of the query forms.
namespace queryform {

// An isButton that Enter in a box never presses (Enter moves on in these forms).
IsButton *isButton(const QString &name, const QString &caption, const QRect &place, QWidget *parent);
// A plain push button, likewise never pressed by Enter.
QPushButton *pushButton(const QString &name, const QString &caption, const QRect &place, QWidget *parent);
// A label sized to its caption with its top-left corner at topLeftTwips.
QLabel *label(const QString &name, const QString &caption, int leftTwips, int topTwips, QWidget *parent);

// Keeps a result grid inside its window, scroll bars and all, now and whenever the window is
// resized: its left and top stay where they are, its right edge follows the window's, 120 twips
// inside it, and with followHeight so does its bottom, leaving room for below (the line under the
// grid) when there is one.
void keepInsideWindow(QWidget *grid, bool followHeight, QWidget *below = nullptr);

}  // namespace queryform
}  // namespace velmora
