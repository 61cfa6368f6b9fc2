#pragma once

#include "Prompt.h"
#include "UiCommon.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVector>
#include <deque>

namespace velmora::testing {

// The program's own message boxes, for a test that needs what a real modal box does: it takes the
// focus from the window that raised it and has a place on the screen. Every box that comes up is
// recorded and answered with the next button queued, else with its default button (Enter).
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
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box || !box->isVisible() || answered_.contains(box))
            return;
        answered_ << box;
        Box seen{box->text(), box->frameGeometry(), {}, box->parentWidget() ? box->parentWidget()->window() : nullptr};
        for (QAbstractButton *b : box->buttons())
            seen.buttons << b->text();
        boxes << seen;
        if (!answers_.empty()) {
            QAbstractButton *b = box->button(answers_.front());
            answers_.pop_front();
            if (b) {
                b->click();
                return;
            }
        }
        QTest::keyClick(box, Qt::Key_Return);
    }

    Prompt *previous_;
    QTimer timer_;
    std::deque<QMessageBox::StandardButton> answers_;
    QList<QPointer<QMessageBox>> answered_;
};

}  // namespace velmora::testing
