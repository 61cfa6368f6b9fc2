#include "QueryFormParts.h"

#include "IsButton.h"
#include "UiCommon.h"

#include <QGuiApplication>
#include <QLabel>

namespace velmora::queryform {

IsButton *isButton(const QString &name, const QString &caption, const QRect &place, QWidget *parent)
{
    auto *b = new IsButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

QPushButton *pushButton(const QString &name, const QString &caption, const QRect &place, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

QLabel *label(const QString &name, const QString &caption, int leftTwips, int topTwips, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(twipsToPixels(leftTwips), twipsToPixels(topTwips));
    l->adjustSize();
    return l;
}

}  // namespace velmora::queryform
