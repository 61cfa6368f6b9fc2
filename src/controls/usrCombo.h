#pragma once

#include <QComboBox>
#include <QStringListModel>
#include <QWidget>

#include "BackgroundJob.h"

namespace velmora {

class PropertyBag;
class usrCombo;

namespace detail {
// The inner combo box of a usrCombo: it tells its owner which changes of the current item the
// user made by choosing from the list.
class usrComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit usrComboBox(usrCombo *owner);
    // True while a change of the current item comes from typing or leaving the box.
    bool typing() const { return typing_ > 0; }

protected:
    void keyPressEvent(QKeyEvent *e) override;
    void keyReleaseEvent(QKeyEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mouseDoubleClickEvent(QMouseEvent *e) override;

private:
    usrCombo *owner_;
    int typing_ = 0;
};
}  // namespace detail

// The program's combo box for picking a name kept in a table: an editable, unsorted combo box
// "Combo1" whose list is the first column of the query DataSource, fetched each time the control
// is shown once somebody has logged in. The user may also type any text. The control is exactly
// 300 twips high.
class usrCombo : public QWidget {
    Q_OBJECT
public:
    static constexpr int HeightTwips = 300;

    explicit usrCombo(QWidget *parent = nullptr);

    QComboBox *comboBox() const { return Combo1_; }

    QString Text() const;
    void setText(const QString &text);
    bool Enabled() const;
    void setBoxEnabled(bool enabled);
    // The list query; setting it does not reload the list.
    QString DataSource() const { return dataSource_; }
    void setDataSource(const QString &sql);

    // Fills the list from DataSource: nothing happens while nobody is logged in. Null and empty
    // names are skipped; order and duplicates are kept. The text is emptied (unless the user typed
    // while a long list was read by a worker). A query that fails leaves the list empty and shows
    // no message (the form stays usable).
    void DataShow();

    // Loads Enabled and DataSource (the text is never loaded) from the stored description.
    void ReadProperties(const PropertyBag &bag);
    // Writes Enabled, DataSource and Text where they differ from their defaults.
    void WriteProperties(PropertyBag &bag) const;

signals:
    // The user chose an item from the list, with the mouse or the arrow keys; never for typing.
    void Click();
    void DblClick();
    void KeyDown(int &KeyCode, int &Shift);
    // A typed character; a handler may change KeyAscii (0 drops it). Enter then moves on.
    void KeyPress(int &KeyAscii);
    void KeyUp(int &KeyCode, int &Shift);
    void propertyChanged(const QString &name);

protected:
    void showEvent(QShowEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    friend class detail::usrComboBox;
    // See UsrText: the character the box is to receive, 0 for none, -1 for a key without one.
    int boxKeyPress(QKeyEvent *e);
    void fillList(const QStringList &names);

    detail::usrComboBox *Combo1_;
    // The list's names: handed over whole (fifty thousand members take no time), where adding them
    // as items one by one held the window for tens of milliseconds.
    QStringListModel *names_;
    QString dataSource_;
    bool filling_ = false;
    JobSlot listJob_;
    QString textBeforeFill_;
};

}  // namespace velmora
