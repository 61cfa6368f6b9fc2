#include "UiCommon.h"

#include "Common.h"
#include "DesktopLook.h"
#include "Prompt.h"

#include <QApplication>
#include <QFont>
#include <QFontMetricsF>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTranslator>
#include <QWidget>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace velmora {
namespace {

double pixelsPerTwip()
{
    double dpi = 96.0;
    if (auto *screen = QGuiApplication::primaryScreen())
        dpi = screen->logicalDotsPerInch();
    return dpi / 1440.0;
}

QPointer<QMdiArea> &mdiArea()
{
    static QPointer<QMdiArea> area;
    return area;
}

// The window that raises a box: the modal window in front, else the active window, else (while no
// window is active, as right after another box) the main window or the one window shown. The box
// is centred on it and stays above it.
QWidget *raisingWindow()
{
    if (QWidget *modal = QApplication::activeModalWidget())
        return modal;
    if (QWidget *active = QApplication::activeWindow())
        return active;
    if (QMdiArea *area = mdiArea(); area && area->window()->isVisible())
        return area->window();
    QWidget *shown = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (!w->isVisible() || w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip)
            continue;
        if (shown)
            return nullptr;  // more than one: none is the obvious one
        shown = w;
    }
    return shown;
}

// Runs box, at least as wide as its caption and the title bar's icon and buttons, so that a short
// text does not cut the caption (the application title) short. Setting the text, icon or buttons
// lays the box out anew, so this comes last.
int execWide(QMessageBox &box)
{
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout())) {
        const int width =
            int(QFontMetricsF(QApplication::font()).horizontalAdvance(box.windowTitle())) + twipsToPixels(1800);
        grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Fixed), grid->rowCount(), 0, 1,
                      grid->columnCount());
    }
    return box.exec();
}

// The message boxes, input box, beep and end of the program of the running program.
class QtPrompt : public Prompt {
public:
    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override
    {
        QMessageBox box(raisingWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        switch (style) {
        case MsgStyle::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MsgStyle::YesNoQuestion:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
            return execWide(box) == QMessageBox::Yes ? MsgResult::Yes : MsgResult::No;
        case MsgStyle::YesNoCancelQuestion:
            box.setIcon(QMessageBox::Question);
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Yes);
            box.setEscapeButton(QMessageBox::Cancel);
            switch (execWide(box)) {
            case QMessageBox::Yes: return MsgResult::Yes;
            case QMessageBox::No: return MsgResult::No;
            default: return MsgResult::Cancel;
            }
        case MsgStyle::OkOnly:
            break;
        }
        box.setStandardButtons(QMessageBox::Ok);
        execWide(box);
        return MsgResult::Ok;
    }

    int choiceBox(const QString &text, const QStringList &buttons, const QString &caption, int defaultButton) override
    {
        QMessageBox box(raisingWindow());
        box.setWindowTitle(caption);
        box.setText(text);
        box.setIcon(QMessageBox::Information);
        QList<QPushButton *> pushed;
        for (int i = 0; i < buttons.size(); ++i)
            pushed << box.addButton(buttons[i], i + 1 == buttons.size() ? QMessageBox::RejectRole
                                                                         : QMessageBox::AcceptRole);
        if (!pushed.isEmpty()) {
            box.setDefaultButton(pushed.value(defaultButton, pushed.first()));
            box.setEscapeButton(pushed.last());
        }
        execWide(box);
        const int index = int(pushed.indexOf(qobject_cast<QPushButton *>(box.clickedButton())));
        return index >= 0 ? index : int(buttons.size()) - 1;
    }

    std::optional<QString> inputBox(const QString &promptText, const QString &title,
                                    const QString &defaultText) override
    {
        bool ok = false;
        QString text = QInputDialog::getText(raisingWindow(), title, promptText, QLineEdit::Normal, defaultText, &ok);
        if (!ok)
            return std::nullopt;
        return text;
    }

    void beep() override { QApplication::beep(); }

    void endProgram() override
    {
        std::fflush(nullptr);
        std::_Exit(0);
    }
};

void stampCaption(QWidget *w, const QString &title)
{
    QString caption = w->windowTitle();
    if (!caption.contains(title))
        w->setWindowTitle(caption + QLatin1Char('-') + title);
}

}  // namespace

int twipsToPixels(int twips) { return static_cast<int>(std::lround(twips * pixelsPerTwip())); }

int pixelsToTwips(int pixels) { return static_cast<int>(std::lround(pixels / pixelsPerTwip())); }

QRect twipsRect(int left, int top, int width, int height)
{
    return QRect(twipsToPixels(left), twipsToPixels(top), twipsToPixels(width), twipsToPixels(height));
}

void StampFormCaptions()
{
    const QString title = AppTitle();
    for (QWidget *w : QApplication::topLevelWidgets()) {
        // Menus, tooltips and other popups are not forms; a form still loading (not yet shown) is.
        if (w->windowType() == Qt::Popup || w->windowType() == Qt::ToolTip || w->inherits("QMenu"))
            continue;
        stampCaption(w, title);
    }
    if (QMdiArea *area = mdiArea())
        for (QMdiSubWindow *sub : area->subWindowList())
            stampCaption(sub, title);
}

void SetTopmost(QWidget *window, int mode)
{
    if (!window || (mode != -1 && mode != -2))
        return;
    const bool wasVisible = window->isVisible();
    window->setWindowFlag(Qt::WindowStaysOnTopHint, mode == -1);
    if (wasVisible) {
        window->show();
        window->activateWindow();
    }
}

void setMdiClient(QMdiArea *area) { mdiArea() = area; }

QMdiArea *mdiClient() { return mdiArea(); }

void FillMdiClient(QWidget *form)
{
    if (!form)
        return;
    QMdiArea *area = mdiArea();
    if (!area) {
        form->move(0, 0);
        return;
    }
    QWidget *client = area->viewport();
    if (auto *sub = qobject_cast<QMdiSubWindow *>(form->parentWidget())) {
        sub->move(0, 0);
        sub->resize(client->size());
        return;
    }
    // A window of its own lies over the client area, below the main window's menu bar.
    form->move(client->isVisible() ? client->mapToGlobal(QPoint(0, 0)) : QPoint(0, 0));
    form->resize(client->size());
}

void ShowErrorBox(const QString &description)
{
    prompt().messageBox(description, MsgStyle::OkOnly, AppName());
}

WaitCursor::WaitCursor()
{
    // A command-line program (an export from the admin tool) has no cursor to change.
    if (qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        active_ = true;
    }
}

void WaitCursor::restore()
{
    if (active_)
        QGuiApplication::restoreOverrideCursor();
    active_ = false;
}

void showAsStars(QLineEdit *box)
{
    box->setEchoMode(QLineEdit::Password);
    // The style's own mask character is a dot.
    box->setStyleSheet(QStringLiteral("lineedit-password-character: 42"));
}



QColor colorFromOle(quint32 ole)
{
    if (ole & 0x80000000u) {
        QPalette pal = QApplication::palette();
        switch (ole & 0xFFu) {
        case 5:
            return pal.color(QPalette::Base);
        case 8:
            return pal.color(QPalette::Text);
        case 15:
            return pal.color(QPalette::Button);
        default:
            return pal.color(QPalette::Window);
        }
    }
    return QColor(ole & 0xFF, (ole >> 8) & 0xFF, (ole >> 16) & 0xFF);
}

MsgResult ShowMessage(const QString &text, MsgStyle buttons) { return prompt().messageBox(text, buttons, AppTitle()); }

void installQtPrompt()
{
    static QtPrompt qtPrompt;
    setPrompt(&qtPrompt);
}

void initUi()
{
    setCaptionStamper(&StampFormCaptions);
    setBusyIndicator([](bool on) {
        if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()))
            return;
        if (on)
            QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        else
            QGuiApplication::restoreOverrideCursor();
    });

    // The interface is Simplified Chinese whatever the system's language: Qt's own texts (确定,
    // 取消, 是, 否, the calendar) from Qt's translation, dates and calendars in the Chinese locale.
    // Without the translation file the buttons stay in English; nothing else changes.
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    QLocale::setDefault(chinese);
    static QTranslator qtTexts;
    if (qtTexts.isEmpty()
        && qtTexts.load(chinese, QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&qtTexts);

    // The faces the forms name (宋体, Verdana) and their stand-ins, and the style of the desk.
    QApplication::setFont(platform::desktopFont());
    if (const QString style = platform::desktopStyle(); !style.isEmpty())
        QApplication::setStyle(style);
}

}  // namespace velmora
