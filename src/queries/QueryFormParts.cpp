#include "QueryFormParts.h"

#include "IsButton.h"
#include "UiCommon.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLabel>
#include <algorithm>

namespace velmora::queryform {
namespace {

constexpr int MarginTwips = 120;

// Lays a grid out inside its window at every resize of the window (owned by the grid). The
// margins to the window's right and bottom edges are those of the design where the grid lies
// inside the window, else MarginTwips.
class WindowFollower : public QObject {
public:
    WindowFollower(QWidget *grid, bool followHeight, QWidget *below)
        : QObject(grid), grid_(grid), followHeight_(followHeight)
    {
        QWidget *window = grid->parentWidget();
        const int margin = twipsToPixels(MarginTwips);
        const QRect g = grid->geometry();
        right_ = std::max(margin, window->width() - g.left() - g.width());
        bottom_ = std::max(margin + (below ? below->height() : 0), window->height() - g.top() - g.height());
        window->installEventFilter(this);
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
        const QRect g = grid_->geometry();
        const int width = std::max(0, window->width() - g.left() - right_);
        const int height = followHeight_ ? std::max(0, window->height() - g.top() - bottom_) : g.height();
        grid_->setGeometry(g.left(), g.top(), width, height);
    }

    QWidget *grid_;
    bool followHeight_;
    int right_ = 0;
    int bottom_ = 0;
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
