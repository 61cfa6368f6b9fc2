#pragma once

#include "FormRegistry.h"

#include <QDialog>
#include <QPoint>
#include <QRect>
#include <QString>
#include <QStringList>
#include <QVector>
#include <optional>

class QWidget;

namespace velmora {

class BindingSet;
class DataGrid;
class DatePicker;
class RecordHandler;
class RecordNavigator;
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
    // What a new record needs to be saved by closing the window without a question.
    QStringList required;
    QVector<UnitLabel> units;
    std::optional<Helper> pickList;    // usrCombo1
    std::optional<Helper> datePicker;  // DTPicker1
    QPoint gridAt;
};

// A window that browses and edits one table: bound text boxes over a grid of every row, a strip
// of commands (add, edit, update, cancel, delete, refresh, close) and a navigation strip, all on
// one recordset opened when the window is built. The navigator (strips and keys) raises requests;
// the record handler acts on the set (see RecordNavigator, RecordHandler).
//
// When the table cannot be opened, the constructor shows the error box and the window's load has
// failed (loadFailed()); it is then not to be shown.
class RecordWindow : public QDialog, public LoadableForm, public PendingChanges {
    Q_OBJECT
public:
    ~RecordWindow() override;

    // The window's recordset (nullptr when it could not be opened).
    Recordset *recordset() const;
    bool isAdding() const;
    bool isEditing() const;

public slots:
    // Writes a change still pending in the window, the text of the focused box included, before the
    // window closes or the program ends. A new record into which nothing was entered is dropped, not
    // saved. A change refused as a conflict asks whether to drop it (Yes drops it); another failure
    // shows the error box. False when the change stays pending: the window then stays open.
    bool savePendingChanges() override;

protected:
    RecordWindow(const RecordWindowSpec &layout, QWidget *parent);

    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void buildControls();
    void load();
    // The text box of the first field row the user fills (the ID's is hidden).
    QWidget *firstField() const;
    void Layout();

    RecordWindowSpec spec_;
    BindingSet *bindings_ = nullptr;
    DataGrid *grdDataGrid_ = nullptr;
    RecordNavigator *navigator_ = nullptr;
    RecordHandler *handler_ = nullptr;
    usrCombo *usrCombo1_ = nullptr;
    DatePicker *DTPicker1_ = nullptr;
};

}  // namespace velmora
