#pragma once

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QVector>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QTableView;
class QWidget;

namespace velmora {

class BindingSet;
class DataGrid;
class DatePicker;
class Recordset;
class usrCombo;

// What differs between the record windows: the table, the bound fields and the helpers that fill
// a field. Places are in twips, relative to the window's inner area.
struct RecordWindowSpec {
    struct Field {
        int index;       // the element of txtFields / lblLabels
        QString column;  // bound by name
        QString caption;
        QPoint captionAt;
        QRect box;
        bool multiLine = false;
    };
    // A control layered under the text box of column, whose choice is written into the current
    // record.
    struct Helper {
        QString column;
        QRect place;
        QString dataSource;  // the list query of a pick list
    };
    struct UnitLabel {
        QString objectName;
        QString text;
        QPoint at;
    };

    QString objectName;
    QString caption;
    QString query;
    QVector<Field> fields;  // top to bottom
    QVector<UnitLabel> units;
    std::optional<Helper> pickList;    // usrCombo1
    std::optional<Helper> datePicker;  // DTPicker1
    QPoint gridAt;
};

// A window that browses and edits one table: bound text boxes over a grid of every row, a strip
// of commands (add, edit, update, cancel, delete, refresh, close) and a navigation strip, all on
// one recordset opened when the window is built.
//
// The window is in the browsing state until Add or Edit, then in the adding or editing state until
// Update succeeds or Cancel. Every command that fails shows the error box and stops where it
// failed; Cancel and the layout ignore failures. The window sees every key press in it before the
// focused control and never consumes it.
//
// When the table cannot be opened, the constructor shows the error box and marks the window with
// markLoadFailed; it is then not to be shown.
class RecordWindow : public QDialog {
    Q_OBJECT
public:
    ~RecordWindow() override;

    // The window's recordset (nullptr when it could not be opened).
    Recordset *recordset() const { return rs_.get(); }
    bool isAdding() const { return isAdding_; }
    bool isEditing() const { return isEditing_; }

public slots:
    // Writes a change still pending in the window, the text of the focused box included. On
    // failure shows the error box and returns false; the change stays pending. A new record into
    // which nothing was entered is dropped, not saved.
    bool savePendingChanges();

protected:
    RecordWindow(const RecordWindowSpec &layout, QWidget *parent);

    bool eventFilter(QObject *watched, QEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void buildControls();
    void load();
    void onKeyDown(int keyCode, int shift);
    void ShowBrowseButtons(bool browsing);
    void Layout();
    void showStatus();

    void cmdAdd_Click();
    void cmdEdit_Click();
    void cmdUpdate_Click();
    void cmdCancel_Click();
    void cmdDelete_Click();
    void cmdRefresh_Click();
    void cmdClose_Click();
    void cmdFirst_Click();
    void cmdPrevious_Click();
    void cmdNext_Click();
    void cmdLast_Click();
    void usrCombo1_Click();
    void DTPicker1_Change();

    // Hands the text of the focused bound box to the recordset as a pending change.
    void commitFocusedField();
    // True while the pending new record holds nothing but nulls.
    bool newRecordIsBlank() const;

    RecordWindowSpec spec_;
    std::unique_ptr<Recordset> rs_;
    BindingSet *bindings_ = nullptr;
    bool isAdding_ = false;
    bool isEditing_ = false;
    std::optional<qint64> savedBookmark_;

    QVector<QWidget *> txtFields_;
    QVector<QLabel *> lblLabels_;
    DataGrid *grdDataGrid_ = nullptr;
    QWidget *picButtons_ = nullptr;
    QWidget *picStatBox_ = nullptr;
    QPushButton *cmdAdd_ = nullptr;
    QPushButton *cmdUpdate_ = nullptr;
    QPushButton *cmdEdit_ = nullptr;
    QPushButton *cmdCancel_ = nullptr;
    QPushButton *cmdDelete_ = nullptr;
    QPushButton *cmdRefresh_ = nullptr;
    QPushButton *cmdClose_ = nullptr;
    QPushButton *cmdFirst_ = nullptr;
    QPushButton *cmdPrevious_ = nullptr;
    QPushButton *cmdNext_ = nullptr;
    QPushButton *cmdLast_ = nullptr;
    QLabel *lblStatus_ = nullptr;
    usrCombo *usrCombo1_ = nullptr;
    DatePicker *DTPicker1_ = nullptr;
};

}  // namespace velmora
