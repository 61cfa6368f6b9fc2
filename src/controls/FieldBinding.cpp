/*
 * Keeps text boxes and the current row of a Recordset in step. The set's signals lead to
 * refresh(), which puts the row's value in the box and remembers it in shown_; losing the focus
 * leads through commit() to write(), which hands the text to SetValue. An edit is nothing more
 * than a difference between the box and shown_, so program text has to go in through setBoxText()
 * or it would count as typed. BindingSet passes the set and the form-wide calls on to its
 * bindings.
 */
#include "FieldBinding.h"

#include "DbError.h"
#include "ValueText.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <exception>

namespace velmora {

FieldBinding::FieldBinding(QLineEdit *box, const QString &column, QObject *parent)
    : QObject(parent), line_(box), column_(column)
{
    box->installEventFilter(this);
    setBoxText(QString());
}

FieldBinding::FieldBinding(QPlainTextEdit *box, const QString &column, QObject *parent)
    : QObject(parent), plain_(box), column_(column)
{
    box->installEventFilter(this);
    setBoxText(QString());
}

QWidget *FieldBinding::widget() const
{
    if (line_)
        return line_;
    return plain_;
}

QString FieldBinding::boxText() const
{
    if (line_)
        return line_->text();
    if (plain_)
        return plain_->toPlainText();
    return {};
}

void FieldBinding::setBoxText(const QString &text)
{
    if (line_) {
        line_->setText(text);
        line_->setCursorPosition(0);
    } else if (plain_) {
        plain_->setPlainText(text);
    }
    // What the box holds (a multi-line box normalises line ends): only a change by the user differs.
    shown_ = boxText();
}

// The index is cached, so it has to be looked up again whenever the set or its columns may have
// changed. While it is negative, refresh() empties the box and write() throws for an edit.
void FieldBinding::lookUpField() { field_ = rs_ ? rs_->fieldIndex(column_) : -1; }

void FieldBinding::setRecordset(Recordset *rs)
{
    // Without this the earlier set would go on refreshing the box, and binding the same set again
    // would double its connections.
    if (rs_)
        disconnect(rs_, nullptr, this, nullptr);
    rs_ = rs;
    if (rs) {
        connect(rs, &Recordset::MoveComplete, this, &FieldBinding::refresh);
        connect(rs, &Recordset::rowChanged, this, &FieldBinding::onRowChanged);
        connect(rs, &Recordset::rowsReset, this, [this] {
            lookUpField();
            refresh();
        });
        // The set can no longer be read here, so the box is emptied directly.
        connect(rs, &QObject::destroyed, this, [this] {
            field_ = -1;
            setBoxText(QString());
        });
    }
    lookUpField();
    refresh();
}

void FieldBinding::refresh()
{
    const int row = rs_ ? rs_->currentIndex() : -1;
    setBoxText(row >= 0 && field_ >= 0 ? displayText(rs_->valueAt(row, field_)) : QString());
}

void FieldBinding::onRowChanged(int index)
{
    if (!rs_ || index != rs_->currentIndex())
        return;
    // During write() the typed text still differs from shown_, so committing_ is what lets the
    // value as the set holds it replace that text.
    if (committing_ || !hasUncommittedEdit())
        refresh();
}

// Typing "123" over "12" and then going back to "12" is no edit. A destroyed box has none either,
// since its QPointer is null.
bool FieldBinding::hasUncommittedEdit() const { return widget() && boxText() != shown_; }

void FieldBinding::write()
{
    if (!hasUncommittedEdit())
        return;
    if (!rs_)
        throw DbError(QStringLiteral("没有打开的记录集,无法保存“%1”。").arg(column_));
    if (field_ < 0)
        throw DbError(QStringLiteral("记录集中没有列“%1”。").arg(column_));
    committing_ = true;
    try {
        rs_->SetValue(field_, boxText());
    } catch (...) {
        // Left set, the flag would let a later change of the row overwrite the refused text.
        committing_ = false;
        throw;
    }
    committing_ = false;
}

bool FieldBinding::commit()
{
    QString failure;
    // eventFilter() calls this, and an exception must not pass through Qt's event handling, so a
    // failure becomes a signal.
    try {
        write();
        return true;
    } catch (const DbError &e) {
        failure = e.description();
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    emit writeFailed(failure);
    return false;
}

bool FieldBinding::eventFilter(QObject *watched, QEvent *e)
{
    if (e->type() == QEvent::FocusOut && watched == widget()) {
        const auto reason = static_cast<QFocusEvent *>(e)->reason();
        // Another application or the box's own context menu taking the focus is no leaving.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason)
            commit();
    }
    return QObject::eventFilter(watched, e);
}

FieldBinding *BindingSet::adopt(FieldBinding *binding)
{
    bindings_ << binding;
    connect(binding, &FieldBinding::writeFailed, this, &BindingSet::writeFailed);
    if (rs_)
        binding->setRecordset(rs_);
    return binding;
}

FieldBinding *BindingSet::bind(QLineEdit *box, const QString &column)
{
    return adopt(new FieldBinding(box, column, this));
}

FieldBinding *BindingSet::bind(QPlainTextEdit *box, const QString &column)
{
    return adopt(new FieldBinding(box, column, this));
}

void BindingSet::setRecordset(Recordset *rs)
{
    rs_ = rs;
    for (FieldBinding *b : bindings_)
        b->setRecordset(rs);
}

void BindingSet::writeFocused()
{
    QWidget *focus = QApplication::focusWidget();
    for (FieldBinding *b : bindings_) {
        QWidget *w = b->widget();
        // The focus may sit on a child widget inside the box.
        if (w && focus && (w == focus || w->isAncestorOf(focus))) {
            b->write();
            return;
        }
    }
}

void BindingSet::writeEdited()
{
    // A refusal ends the loop: boxes before it are already written, later ones are not.
    for (FieldBinding *b : bindings_)
        b->write();
}

void BindingSet::refreshAll()
{
    for (FieldBinding *b : bindings_)
        b->refresh();
}

}  // namespace velmora
