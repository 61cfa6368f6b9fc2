#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVector>

#include "Recordset.h"

class QLineEdit;
class QPlainTextEdit;
class QWidget;

namespace velmora {

// Binds a text box to a column of a Recordset by name. The box shows the current row's value after
// every move and every change of that row (empty when there is no current row; dates as
// "yyyy-MM-dd HH:mm:ss"). Text the user typed becomes a pending change of the current row when the
// box loses the focus, or on commit(). An edit not yet written is never overwritten by a change of
// the row.
class FieldBinding : public QObject {
    Q_OBJECT
public:
    FieldBinding(QLineEdit *box, const QString &column, QObject *parent = nullptr);
    FieldBinding(QPlainTextEdit *box, const QString &column, QObject *parent = nullptr);

    // Binds to rs (not owned; nullptr unbinds and empties the box).
    void setRecordset(Recordset *rs);
    Recordset *recordset() const { return rs_; }
    QString column() const { return column_; }
    QWidget *widget() const;

    // Writes the box's text into the current row if the user changed it. Throws DbError when the
    // set refuses it; the text then stays in the box.
    void write();
    // write() as leaving the box does it: false when the set refused the text, and writeFailed
    // tells why.
    bool commit();
    // True when the box holds text the user typed that is not yet in the set.
    bool hasUncommittedEdit() const;
    // Shows the current row's value again, dropping an edit not yet written.
    void refresh();

signals:
    void writeFailed(const QString &description);

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    QString boxText() const;
    void setBoxText(const QString &text);
    void onRowChanged(int index);
    void lookUpField();

    QPointer<QLineEdit> line_;
    QPointer<QPlainTextEdit> plain_;
    QString column_;
    QPointer<Recordset> rs_;
    int field_ = -1;
    QString shown_;
    bool committing_ = false;
};

// The bound boxes of one form.
class BindingSet : public QObject {
    Q_OBJECT
public:
    explicit BindingSet(QObject *parent = nullptr) : QObject(parent) {}

    FieldBinding *bind(QLineEdit *box, const QString &column);
    FieldBinding *bind(QPlainTextEdit *box, const QString &column);
    // Binds every box to rs (nullptr unbinds them all).
    void setRecordset(Recordset *rs);
    // Writes the edit of the box that has the focus, as leaving it would: a form calls it before an
    // Update or a move made without the focus leaving the box (a shortcut, a key the form
    // previews). Throws DbError when the set refuses the text.
    void writeFocused();
    // Writes the edit of every box, also one that the set refused when the box was left. Throws
    // DbError at the first text refused.
    void writeEdited();
    // Shows the current row's values again in every box, dropping edits not yet written.
    void refreshAll();
    const QVector<FieldBinding *> &bindings() const { return bindings_; }

signals:
    void writeFailed(const QString &description);

private:
    FieldBinding *adopt(FieldBinding *binding);

    QVector<FieldBinding *> bindings_;
    QPointer<Recordset> rs_;
};

}  // namespace velmora
