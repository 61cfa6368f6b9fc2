#pragma once

#include <QList>
#include <QObject>
#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;
class QWidget;

namespace velmora {

class KeyPreview;

// What a record window's buttons and keys ask of its records.
enum class RecordCommand { Add, Edit, Update, Cancel, Delete, Refresh, Close, First, Previous, Next, Last };

// The command strip (picButtons) and the navigation strip (picStatBox) of a record window, docked
// to its bottom edge, and the window's keys. Buttons and keys only raise requests; the record
// handler acts on them. The window previews every key press in it (see KeyPreview); the keys of
// the key table raise keyRequested, and every key still reaches the focused control.
class RecordNavigator : public QObject {
    Q_OBJECT
public:
    static constexpr int StripHeightTwips = 300;

    // Builds both strips in window (which owns them) and starts previewing its keys.
    explicit RecordNavigator(QWidget *window);

    // The command of a key of the key table (Windows key code, modifier bit mask), if any.
    static std::optional<RecordCommand> commandForKey(int keyCode, int shift);

    // Up, Down and the page keys inside owner are its own: a grid moves its current row (which it
    // shares with the record set: moving as well would skip a record), a pick list or date picker
    // changes its value (which it writes into the current record: moving as well would write it
    // into the next one). The navigator leaves them to it.
    void leaveRowKeysTo(QWidget *owner) { rowKeysOwners_ << owner; }

    // The browsing set (true) or the adding and editing set of buttons.
    void ShowBrowseButtons(bool browsing);
    void setStatus(const QString &text);
    QString status() const;

    // Docks the strips to the bottom edge of the window and lays out the status strip: the status
    // text as wide as the window's outer width less 1500 twips, Next and Last after it. A width
    // that would be negative leaves the status text at its last width.
    void placeStrips();
    // The height the two strips take at the bottom of the window.
    int stripsHeight() const;

signals:
    void requested(RecordCommand command);
    void keyRequested(RecordCommand command);

private:
    void onKeyPressed(const QKeyEvent *key, QWidget *receiver);

    QWidget *window_;
    QWidget *picButtons_;
    QWidget *picStatBox_;
    QPushButton *cmdAdd_;
    QPushButton *cmdUpdate_;
    QPushButton *cmdEdit_;
    QPushButton *cmdCancel_;
    QPushButton *cmdDelete_;
    QPushButton *cmdRefresh_;
    QPushButton *cmdClose_;
    QPushButton *cmdFirst_;
    QPushButton *cmdPrevious_;
    QPushButton *cmdNext_;
    QPushButton *cmdLast_;
    QLabel *lblStatus_;
    QList<QWidget *> rowKeysOwners_;
};

}  // namespace velmora
