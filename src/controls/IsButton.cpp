/*
 * Gives the button a fixed font, which buttonFont() also offers without a button.
 */
#include "IsButton.h"

namespace velmora {

IsButton::IsButton(const QString &caption, QWidget *parent) : QPushButton(caption, parent)
{
    setFont(buttonFont());
}

QFont IsButton::buttonFont()
{
    QFont font(QStringLiteral("Verdana"));
    font.setPointSizeF(8.25);
    return font;
}

}  // namespace velmora
