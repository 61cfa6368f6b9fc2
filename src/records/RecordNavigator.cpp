/*
 * Builds the two button strips of a record window and turns clicks and key presses into
 * RecordCommand signals, without touching a record itself. Clicks leave through requested and keys
 * through keyRequested, so the receiver can treat them differently. A key press comes in from
 * KeyPreview, is checked against the widgets that keep their row keys and is then looked up in the
 * key table. The navigator does not watch the window's size or state: its user has to call
 * placeStrips after a resize and ShowBrowseButtons when adding or editing starts or ends.
 */
#include "RecordNavigator.h"

#include "KeyCodes.h"
#include "KeyPreview.h"
#include "UiCommon.h"

#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QPolygon>
#include <QPushButton>

namespace velmora {
namespace {

constexpr int CommandWidthTwips = 1095;
constexpr int NavWidthTwips = 345;

enum class NavPicture { First, Previous, Next, Last };

// 16 by 16 pictures of the navigation buttons: a bar and a triangle pointing left or right.
QPixmap navPicture(NavPicture which)
{
    QPixmap pm(16, 16);
    // A new pixmap has undefined content, so it is cleared before anything is drawn.
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing, false);
    // Without a pen a shape covers just its own area: the bar at 3 with width 2 fills columns 3
    // and 4, while an outline would make it larger.
    p.setPen(Qt::NoPen);
    p.setBrush(Qt::black);
    const QPolygon left({QPoint(10, 3), QPoint(10, 12), QPoint(5, 7)});
    const QPolygon right({QPoint(5, 3), QPoint(5, 12), QPoint(10, 7)});
    switch (which) {
    case NavPicture::First:
        p.drawRect(3, 3, 2, 10);
        // Moved one pixel right, the tip lies at 6 and clears the bar, which ends with column 4.
        // Last mirrors this with its tip at 9 and its bar from 11.
        p.drawPolygon(left.translated(1, 0));
        break;
    case NavPicture::Previous: p.drawPolygon(left); break;
    case NavPicture::Next: p.drawPolygon(right); break;
    case NavPicture::Last:
        p.drawPolygon(right.translated(-1, 0));
        p.drawRect(11, 3, 2, 10);
        break;
    }
    return pm;
}

// Home, End and Escape are not among them, so they raise their commands even from a widget that
// keeps its row keys.
bool isRowKey(int code)
{
    return code == keys::Up || code == keys::Down || code == keys::PageUp || code == keys::PageDown;
}

}  // namespace

RecordNavigator::RecordNavigator(QWidget *window) : QObject(window), window_(window)
{
    auto makeButton = [this](QWidget *strip, const char *name, const QString &caption, int left, int width,
                             RecordCommand command) {
        auto *b = new QPushButton(caption, strip);
        b->setObjectName(QLatin1String(name));
        // In a dialog a push button is an auto default one, and Enter typed in a box could press
        // it.
        b->setAutoDefault(false);
        b->setGeometry(twipsRect(left, 0, width, StripHeightTwips));
        connect(b, &QPushButton::clicked, this, [this, command] { emit requested(command); });
        return b;
    };

    picButtons_ = new QWidget(window);
    picButtons_->setObjectName(QStringLiteral("picButtons"));
    // Places are 1154 apart, the width of 1095 and a gap of 59. Add and Update share one place,
    // Edit and Cancel the next, which works because ShowBrowseButtons never shows both of a pair.
    cmdAdd_ = makeButton(picButtons_, "cmdAdd", QStringLiteral("添加(&A)"), 59, CommandWidthTwips, RecordCommand::Add);
    cmdUpdate_ = makeButton(picButtons_, "cmdUpdate", QStringLiteral("更新(&U)"), 59, CommandWidthTwips, RecordCommand::Update);
    cmdEdit_ = makeButton(picButtons_, "cmdEdit", QStringLiteral("编辑(&E)"), 1213, CommandWidthTwips, RecordCommand::Edit);
    cmdCancel_ = makeButton(picButtons_, "cmdCancel", QStringLiteral("取消(&C)"), 1213, CommandWidthTwips, RecordCommand::Cancel);
    cmdDelete_ = makeButton(picButtons_, "cmdDelete", QStringLiteral("删除(&D)"), 2367, CommandWidthTwips, RecordCommand::Delete);
    cmdRefresh_ = makeButton(picButtons_, "cmdRefresh", QStringLiteral("刷新(&R)"), 3521, CommandWidthTwips, RecordCommand::Refresh);
    cmdClose_ = makeButton(picButtons_, "cmdClose", QStringLiteral("关闭(&C)"), 4675, CommandWidthTwips, RecordCommand::Close);

    picStatBox_ = new QWidget(window);
    picStatBox_->setObjectName(QStringLiteral("picStatBox"));
    cmdFirst_ = makeButton(picStatBox_, "cmdFirst", QString(), 0, NavWidthTwips, RecordCommand::First);
    cmdPrevious_ = makeButton(picStatBox_, "cmdPrevious", QString(), 345, NavWidthTwips, RecordCommand::Previous);
    lblStatus_ = new QLabel(picStatBox_);
    lblStatus_->setObjectName(QStringLiteral("lblStatus"));
    lblStatus_->setGeometry(twipsRect(690, 0, 3360, 285));
    lblStatus_->setFrameStyle(QFrame::Box | QFrame::Plain);
    // The white set below is the Window colour, which the label paints only when it fills its
    // background.
    lblStatus_->setAutoFillBackground(true);
    QPalette pal = lblStatus_->palette();
    pal.setColor(QPalette::Window, Qt::white);
    lblStatus_->setPalette(pal);
    // The left edges of Next and Last are provisional: placeStrips moves both to follow the status
    // text.
    cmdNext_ = makeButton(picStatBox_, "cmdNext", QString(), 4200, NavWidthTwips, RecordCommand::Next);
    cmdLast_ = makeButton(picStatBox_, "cmdLast", QString(), 4545, NavWidthTwips, RecordCommand::Last);
    const std::pair<QPushButton *, NavPicture> pictures[] = {
        {cmdFirst_, NavPicture::First},
        {cmdPrevious_, NavPicture::Previous},
        {cmdNext_, NavPicture::Next},
        {cmdLast_, NavPicture::Last},
    };
    for (const auto &[button, picture] : pictures) {
        button->setIcon(QIcon(navPicture(picture)));
        button->setIconSize(QSize(16, 16));
    }

    auto *preview = new KeyPreview(window);
    connect(preview, &KeyPreview::keyPressed, this, &RecordNavigator::onKeyPressed);

    ShowBrowseButtons(true);
    // Comes last because it moves widgets of both strips, which must exist by then.
    placeStrips();
}

std::optional<RecordCommand> RecordNavigator::commandForKey(int keyCode, int shift)
{
    // An exact comparison: Ctrl+Up gives First, but Ctrl+Shift+Up still gives Previous. Escape,
    // End and Home ignore the modifiers.
    const bool ctrlOnly = shift == keys::CtrlMask;
    switch (keyCode) {
    case keys::Escape: return RecordCommand::Close;
    case keys::End: return RecordCommand::Last;
    case keys::Home: return RecordCommand::First;
    case keys::Up:
    case keys::PageUp: return ctrlOnly ? RecordCommand::First : RecordCommand::Previous;
    case keys::Down:
    case keys::PageDown: return ctrlOnly ? RecordCommand::Last : RecordCommand::Next;
    default: return std::nullopt;
    }
}

void RecordNavigator::onKeyPressed(const QKeyEvent *key, QWidget *receiver)
{
    const int code = keys::keyCodeOf(key);
    // The receiver may be an inner part of the owner, such as the edit field of a pick list, so
    // descendants count as well.
    if (isRowKey(code))
        for (QWidget *owner : std::as_const(rowKeysOwners_))
            if (receiver == owner || owner->isAncestorOf(receiver))
                return;
    if (const auto command = commandForKey(code, keys::shiftStateOf(key->modifiers())))
        emit keyRequested(*command);
}

void RecordNavigator::ShowBrowseButtons(bool browsing)
{
    cmdAdd_->setVisible(browsing);
    cmdEdit_->setVisible(browsing);
    cmdUpdate_->setVisible(!browsing);
    cmdCancel_->setVisible(!browsing);
    cmdDelete_->setVisible(browsing);
    cmdClose_->setVisible(browsing);
    cmdRefresh_->setVisible(browsing);
    // The navigation buttons are disabled rather than hidden, so the status strip keeps its layout
    // while a record is being edited.
    cmdNext_->setEnabled(browsing);
    cmdFirst_->setEnabled(browsing);
    cmdLast_->setEnabled(browsing);
    cmdPrevious_->setEnabled(browsing);
}

void RecordNavigator::setStatus(const QString &text) { lblStatus_->setText(text); }

QString RecordNavigator::status() const { return lblStatus_->text(); }

// Reads the actual heights, so it is right once placeStrips has sized the strips.
int RecordNavigator::stripsHeight() const { return picButtons_->height() + picStatBox_->height(); }

void RecordNavigator::placeStrips()
{
    // The navigation strip lies lowest, the command strip above it.
    const int strip = twipsToPixels(StripHeightTwips);
    const int width = window_->width();
    picStatBox_->setGeometry(0, window_->height() - strip, width, strip);
    picButtons_->setGeometry(0, window_->height() - 2 * strip, width, strip);
    // With an outer width of 6000 twips the text gets 4500. It starts at 690 and ends at 5190, so
    // Next at 4500 + 700 = 5200 just clears it, and Last follows at 5540.
    const int statusWidth = window_->frameGeometry().width() - twipsToPixels(1500);
    if (statusWidth >= 0)
        lblStatus_->resize(statusWidth, lblStatus_->height());
    // Uses the label's actual width, so the buttons stay beside the text even when the resize was
    // skipped.
    cmdNext_->move(lblStatus_->width() + twipsToPixels(700), cmdNext_->y());
    cmdLast_->move(cmdNext_->x() + twipsToPixels(340), cmdLast_->y());
}

}  // namespace velmora
