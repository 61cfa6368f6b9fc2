/*
 * Remembers where each user left a window and puts it back there, moved as needed to fit a screen
 * that exists now. remember() reads the stored place, applies it and attaches a Keeper, which
 * corrects the position once more on the first show and writes the place back whenever the window
 * is hidden or closed. Reading and writing share one key, built from the window's object name and
 * the user name at the time of the call. Both corrections go through onScreen(), which works on
 * plain rectangles.
 */
#include "WindowPlacement.h"

#include "LoginGlobals.h"
#include "Settings.h"

#include <QEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace velmora::placement {
namespace {

QList<QRect> availableScreens()
{
    // The primary screen goes first because onScreen() falls back to the first entry for a window
    // that lies on no screen.
    QList<QRect> areas;
    if (QScreen *primary = QGuiApplication::primaryScreen())
        areas << primary->availableGeometry();
    for (QScreen *screen : QGuiApplication::screens())
        if (screen != QGuiApplication::primaryScreen())
            areas << screen->availableGeometry();
    return areas;
}

// Saves the window's place when it is hidden (a dialog that is done) or closed (owned by it).
class Keeper : public QObject {
public:
    // Being a child of the window, the Keeper is deleted with it, so window_ needs no check.
    Keeper(QWidget *window, QString key) : QObject(window), window_(window), key_(std::move(key))
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject *watched, QEvent *e) override
    {
        if (watched != window_)
            return QObject::eventFilter(watched, e);
        // A dialog that is done is hidden (it may be no longer visible by then); a minimised
        // window is hidden too, and keeps the place it had.
        if ((e->type() == QEvent::Hide || e->type() == QEvent::Close) && shown_ && !window_->isMinimized())
            save();
        if (e->type() == QEvent::Show && !shown_) {
            // Its frame is known once it is shown: the title bar too stays on the screen.
            shown_ = true;
            if (!window_->isMaximized()) {
                const QRect frame = window_->frameGeometry();
                // The frame is tested but the window is moved by the difference: a frame at x 1500
                // that has to go to 1120 shifts the window by -380. Only the position is corrected
                // here, not the size.
                const QRect placed = onScreen(frame, availableScreens());
                if (placed.topLeft() != frame.topLeft())
                    window_->move(window_->pos() + (placed.topLeft() - frame.topLeft()));
            }
        }
        return QObject::eventFilter(watched, e);
    }

private:
    void save() const
    {
        const bool maximised = window_->isMaximized();
        // A maximised window keeps the place it comes back to.
        const QRect normal = maximised ? window_->normalGeometry() : QRect(window_->pos(), window_->size());
        if (!normal.isValid())
            return;
        // Stored as x, y, width, height and a maximised flag, such as "120,80,800,600,0".
        // remember() splits the text in the same order.
        WriteSettingIn(Section, key_, QStringLiteral("%1,%2,%3,%4,%5")
                                          .arg(normal.x())
                                          .arg(normal.y())
                                          .arg(normal.width())
                                          .arg(normal.height())
                                          .arg(maximised ? 1 : 0));
    }

    QWidget *window_;
    QString key_;
    bool shown_ = false;
};

}  // namespace

QString keyOf(const QString &windowName, const QString &user)
{
    QString key;
    for (const QString &part : {windowName, user}) {
        if (!key.isEmpty())
            key += QLatin1Char('@');
        for (QChar c : part) {
            // Escaping "@" and "%" as well keeps the parts apart: window "a@b" of user "c" gives
            // "a%40b@c", window "a" of user "b@c" gives "a@b%40c".
            if (c.unicode() < 0x20 || QStringLiteral("%=;[]@").contains(c))
                key += QStringLiteral("%%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
            else
                key += c;
        }
    }
    return key;
}

QRect onScreen(const QRect &rect, const QList<QRect> &screens)
{
    if (screens.isEmpty() || !rect.isValid())
        return rect;
    // The screen sharing the largest area with the rectangle wins; on a tie the earlier one stays,
    // and with no overlap it is the first.
    QRect area = screens.first();
    qint64 best = 0;
    for (const QRect &s : screens) {
        const QRect common = s.intersected(rect);
        const qint64 size = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (size > best) {
            best = size;
            area = s;
        }
    }
    // Shrinking to the screen first keeps the upper bound of each clamp from falling below the
    // lower one, which std::clamp requires.
    QRect placed(rect.topLeft(), rect.size().boundedTo(area.size()));
    // QRect::right() is left + width - 1, hence the + 1. On a screen from 0 to 1919, a window 800
    // wide may start at 1120 at most, so one at 1500 moves to 1120.
    placed.moveLeft(std::clamp(placed.left(), area.left(), area.right() + 1 - placed.width()));
    placed.moveTop(std::clamp(placed.top(), area.top(), area.bottom() + 1 - placed.height()));
    return placed;
}

void remember(QWidget *window)
{
    // The object name identifies the window in the settings, so it must be set before this call;
    // without it nothing is restored or saved.
    if (!window || window->objectName().isEmpty())
        return;
    const QString key = keyOf(window->objectName(), gUserName);
    const QStringList parts = ReadSettingIn(Section, key).split(QLatin1Char(','));
    // The maximised flag may be absent and then counts as not set. An empty or malformed entry
    // leaves the window where it is.
    if (parts.size() >= 4) {
        bool ok[4] = {};
        const QRect saved(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]), parts[3].toInt(&ok[3]));
        if (ok[0] && ok[1] && ok[2] && ok[3] && saved.width() > 0 && saved.height() > 0) {
            const QRect placed = onScreen(saved, availableScreens());
            window->move(placed.topLeft());
            // The minimum size wins over the shrunken one, so the window can still be larger than
            // the screen.
            window->resize(placed.size().expandedTo(window->minimumSize()));
            // The normal place is set before this, giving a maximised window somewhere to return
            // to.
            if (parts.value(4) == QLatin1String("1"))
                window->setWindowState(window->windowState() | Qt::WindowMaximized);
        }
    }
    // Attached even when nothing was stored, so the first use is saved too. Each call adds another
    // Keeper, so one call per window is enough.
    new Keeper(window, key);
}

}  // namespace velmora::placement
