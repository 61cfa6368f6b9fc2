#pragma once

#include "Prompt.h"
#include "UiCommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDialogButtonBox>
#include <QInputDialog>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <deque>
#include <optional>

namespace velmora::testing {

// The program's own message boxes and input box, for a test that needs what a real modal box does:
// it takes the focus from the window that raised it, has a place on the screen and buttons with
// captions. Every box that comes up is recorded and answered with the next button queued, else
// with its default button (Enter); an input box is cancelled by a queued Cancel, else accepted.
class RealMessageBoxes {
public:
    struct Box {
        QString text;
        QRect frame;           // on the screen
        QStringList buttons;   // their captions
        QPointer<QWidget> parentWindow;
    };

    RealMessageBoxes() : previous_(setPrompt(nullptr))
    {
        installQtPrompt();
        QObject::connect(&timer_, &QTimer::timeout, [this] { answerOpenBox(); });
        timer_.start(10);
    }
    ~RealMessageBoxes()
    {
        timer_.stop();
        setPrompt(previous_);
    }
    RealMessageBoxes(const RealMessageBoxes &) = delete;
    RealMessageBoxes &operator=(const RealMessageBoxes &) = delete;

    void answerNext(QMessageBox::StandardButton button) { answers_.push_back(button); }
    QStringList texts() const
    {
        QStringList out;
        for (const Box &b : boxes)
            out << b.text;
        return out;
    }

    QVector<Box> boxes;

private:
    void answerOpenBox()
    {
        auto *dialog = qobject_cast<QDialog *>(QApplication::activeModalWidget());
        auto *box = qobject_cast<QMessageBox *>(dialog);
        auto *input = qobject_cast<QInputDialog *>(dialog);
        if ((!box && !input) || !dialog->isVisible() || answered_.contains(dialog))
            return;
        answered_ << dialog;
        QWidget *parent = dialog->parentWidget();
        Box seen{box ? box->text() : input->labelText(), dialog->frameGeometry(), {},
                 parent ? parent->window() : nullptr};
        for (QAbstractButton *b : dialog->findChild<QDialogButtonBox *>()->buttons())
            seen.buttons << b->text();
        boxes << seen;
        const auto answer = answers_.empty() ? std::nullopt : std::optional(answers_.front());
        if (answer)
            answers_.pop_front();
        if (input && answer == QMessageBox::Cancel) {
            input->reject();
        } else if (box && answer && box->button(*answer)) {
            box->button(*answer)->click();
        } else {
            QTest::keyClick(dialog, Qt::Key_Return);
        }
    }

    Prompt *previous_;
    QTimer timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    QList<QPointer<QDialog>> answered_;
};

}  // namespace velmora::testing
