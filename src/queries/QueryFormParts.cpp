/*
 * Creates the buttons and labels of the query forms and makes a grid follow the size of its
 * window. The factories return widgets owned by the given parent. The following is done by an
 * event filter on the grid's parent, which recomputes the grid's geometry from its current left
 * and top.
 */
#include "QueryFormParts.h"

#include "IsButton.h"
#include "UiCommon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QPointer>
#include <algorithm>

namespace velmora::queryform {
namespace {

constexpr int MarginTwips = 120;

// Lays a grid out inside its window at every resize of the window (owned by the grid).
class WindowFollower : public QObject {
public:
    // The grid must already have its parent, with its left and top set: the filter goes on that
    // parent.
    WindowFollower(QWidget *grid, bool followHeight, QWidget *below)
        : QObject(grid), grid_(grid), below_(below), followHeight_(followHeight)
    {
        grid->parentWidget()->installEventFilter(this);
        // Applied once here, since a window that already has its size may send no further resize.
        apply();
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched == grid_->parentWidget() && e->type() == QEvent::Resize)
            apply();
        return QObject::eventFilter(watched, e);
    }

private:
    void apply()
    {
        const QWidget *window = grid_->parentWidget();
        const int margin = twipsToPixels(MarginTwips);
        const QRect g = grid_->geometry();
        // A window 800 wide with the grid at left 10 and a margin of 8 gives 782, so the grid ends
        // at 792. A window too narrow gives 0, not a negative width.
        const int width = std::max(0, window->width() - g.left() - margin);
        int height = g.height();
        if (followHeight_)
            height = std::max(0, window->height() - g.top() - margin - (below_ ? below_->height() : 0));
        grid_->setGeometry(g.left(), g.top(), width, height);
    }

    QWidget *grid_;
    // Becomes null when the widget is destroyed, and no room is then kept for it.
    QPointer<QWidget> below_;
    bool followHeight_;
};

}  // namespace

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

// The position is in twips, unlike the rectangles of the buttons, which go to setGeometry as
// pixels.
QLabel *label(const QString &name, const QString &caption, int leftTwips, int topTwips, QWidget *parent)
{
    auto *l = new QLabel(caption, parent);
    l->setObjectName(name);
    l->move(twipsToPixels(leftTwips), twipsToPixels(topTwips));
    l->adjustSize();
    return l;
}

void keepInsideWindow(QWidget *grid, bool followHeight, QWidget *below)
{
    new WindowFollower(grid, followHeight, below);
}

}  // namespace velmora::queryform
