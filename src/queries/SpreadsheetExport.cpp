/*
 * Writes a recordset to a spreadsheet file and opens it with the desktop or an installed opener.
 * ExportToExcel does this while the caller waits; startExport gives the writing to a background
 * job and finishes in its handlers. Both move to the first record before writing, leave the set
 * past its last record afterwards, and remove the file when writing fails.
 */
#include "SpreadsheetExport.h"

#include "Common.h"
#include "DbError.h"
#include "Prompt.h"
#include "Recordset.h"
#include "SetRows.h"
#include "UiCommon.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>
#include <QUrl>

namespace velmora {
namespace {

SpreadsheetOpener &opener()
{
    static SpreadsheetOpener instance;
    return instance;
}

bool openWithDesktop(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

}  // namespace

void setSpreadsheetOpener(SpreadsheetOpener o)
{
    opener() = std::move(o);
}

QString ExportToExcel(Recordset &rs, const QString &subject, const RowOrder &order)
{
    // A closed or empty set gives an empty path, and no file is made.
    if (!rs.isOpen() || rs.RecordCount() == 0)
        return QString();
    // The first move saves a pending change of the current row, so the file shows what is stored.
    rs.MoveFirst();
    const QString path = newExportPath(subject);
    try {
        WaitCursor busy;
        writeSpreadsheet(rs, path, kRecordsPerSheet, order);
    } catch (...) {
        // Removes what was written so far, then passes the error on to the caller.
        QFile::remove(path);
        throw;
    }
    rs.MoveLast();
    rs.MoveNext();
    const bool opened = opener() ? opener()(path) : openWithDesktop(path);
    if (!opened)
        ShowMessage(QStringLiteral("没有找到可以打开电子表格的程序,文件已保存在:\n%1").arg(QDir::toNativeSeparators(path)),
                    MsgStyle::Information);
    return path;
}

BackgroundJob *startExport(JobSlot &slot, QWidget *window, Recordset &rs, const QString &subject, const RowOrder &order)
{
    if (rs.isOpen() && !rs.isComplete()) {
        // The keys are still being read (the grid shows how far): the export starts once they are.
        QPointer<Recordset> set(&rs);
        // Calls this function again when the keys are there. Single shot, or a later load would
        // export again. slot is held by reference, so it must live as long as window, whose
        // destruction drops the connection.
        QObject::connect(&rs, &Recordset::loadFinished, window, [&slot, window, set, subject, order] {
            if (set)
                startExport(slot, window, *set, subject, order);
        }, Qt::SingleShotConnection);
        return nullptr;
    }
    if (!rs.isOpen() || rs.RecordCount() == 0)
        return nullptr;
    // The first move saves a pending change of the current row, so the file shows what is stored.
    rs.MoveFirst();
    // Taken after MoveFirst(), so that the pending change is stored before the worker's rows are
    // set up.
    const std::shared_ptr<SetRows> rows = rs.rowsForWorker();
    const QString path = newExportPath(subject);
    auto *job = new BackgroundJob(window, QStringLiteral("正在导出"), [rows, path, order](JobControl &control) {
        control.setTotal(rows->rowCount());
        writeSpreadsheet(*rows, path, kRecordsPerSheet, order, control.cancelFlag(), control.doneCounter());
        return QVariant(path);
    });
    QPointer<Recordset> set(&rs);
    QObject::connect(job, &BackgroundJob::succeeded, job, [set, path] {
        // The user may have closed or replaced the set during the export; the file is complete and
        // is opened all the same.
        if (set && set->isOpen()) {
            // A failed move does not keep the finished file from being opened.
            try {
                set->MoveLast();
                set->MoveNext();
            } catch (const DbError &) {
            }
        }
        const bool opened = opener() ? opener()(path) : openWithDesktop(path);
        if (!opened)
            ShowMessage(QStringLiteral("没有找到可以打开电子表格的程序,文件已保存在:\n%1").arg(QDir::toNativeSeparators(path)),
                        MsgStyle::Information);
    });
    QObject::connect(job, &BackgroundJob::failed, job, [path](const QString &description) {
        QFile::remove(path);
        ShowErrorBox(description);
    });
    // A cancelled export leaves no partial file and shows no message.
    QObject::connect(job, &BackgroundJob::cancelled, job, [path] { QFile::remove(path); });
    return slot.run(job);
}

}  // namespace velmora
