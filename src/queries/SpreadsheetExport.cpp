#include "SpreadsheetExport.h"

#include "Common.h"
#include "DbError.h"
#include "OpenWithProgram.h"
#include "Prompt.h"
#include "Recordset.h"
#include "SetRows.h"
#include "FileChooser.h"
#include "ShowInFolder.h"
#include "UiCommon.h"

#include <QApplication>
#include <QFileInfo>
#include <QDir>
#include <QFile>
#include <QPointer>
#include <QWidget>

namespace velmora {
namespace {

SpreadsheetOpener &opener()
{
    static SpreadsheetOpener instance;
    return instance;
}

bool openWithDesktop(const QString &path) { return platform::openWithItsProgram(path); }

const QString kSaveAs = QStringLiteral("另存为…");
const QString kShowFolder = QStringLiteral("打开所在文件夹");
const QString kClose = QStringLiteral("关闭");

void showFolderOf(const QString &path)
{
    if (!showInFolder(path))
        ShowErrorBox(QStringLiteral("无法打开文件夹 %1").arg(QDir::toNativeSeparators(QFileInfo(path).absolutePath())));
}

// Shows where a file lies, offering to show its folder where the desktop can.
void offerFolderOf(const QString &text, const QString &path)
{
    QStringList buttons;
    if (canShowInFolder())
        buttons << kShowFolder;
    buttons << kClose;
    if (buttons.value(prompt().choiceBox(text, buttons, AppTitle())) == kShowFolder)
        showFolderOf(path);
}

// Copies the written file to a place the user chooses; false when cancelled or failed (said).
bool saveCopyAs(QWidget *window, const QString &path)
{
    const QFileInfo written(path);
    const QString target = chooseSaveFile(window, {QStringLiteral("另存为"), written.fileName(),
                                                   QStringLiteral("Excel 工作簿 (*.xlsx)"), written.suffix()});
    if (target.isEmpty())
        return false;
    if (QFileInfo(target).absoluteFilePath() != written.absoluteFilePath()) {
        // The dialog has asked before an existing file is replaced.
        QFile::remove(target);
        if (!QFile::copy(path, target)) {
            ShowErrorBox(QStringLiteral("无法写入文件 %1").arg(QDir::toNativeSeparators(target)));
            return false;
        }
        // The copy is the user's own file, no longer the temporary one readable by its owner only.
        QFile::setPermissions(target, QFile::permissions(target) | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    }
    offerFolderOf(QStringLiteral("文件已保存为:\n%1").arg(QDir::toNativeSeparators(target)), target);
    return true;
}

// The file was written but no program opened it: it lies in the temporary folder, which a
// restart may empty, so the user can keep it elsewhere or see where it is.
void offerUnopenedSpreadsheet(QWidget *window, const QString &path)
{
    const QString text = QStringLiteral("没有找到可以打开电子表格的程序。文件暂存在临时文件夹中,"
                                        "重新启动计算机后可能被清除:\n%1")
                             .arg(QDir::toNativeSeparators(path));
    QStringList buttons{kSaveAs};
    if (canShowInFolder())
        buttons << kShowFolder;
    buttons << kClose;
    const QString chosen = buttons.value(prompt().choiceBox(text, buttons, AppTitle()));
    if (chosen == kSaveAs)
        saveCopyAs(window, path);
    else if (chosen == kShowFolder)
        showFolderOf(path);
}

bool openSpreadsheet(const QString &path)
{
    return opener() ? opener()(path) : openWithDesktop(path);
}

}  // namespace

void setSpreadsheetOpener(SpreadsheetOpener o)
{
    opener() = std::move(o);
}

QString ExportToExcel(Recordset &rs, const QString &subject, const RowOrder &order)
{
    if (!rs.isOpen() || rs.RecordCount() == 0)
        return QString();
    // The first move saves a pending change of the current row, so the file shows what is stored.
    rs.MoveFirst();
    const QString path = newExportPath(subject);
    try {
        WaitCursor busy;
        writeSpreadsheet(rs, path, kRecordsPerSheet, order);
    } catch (...) {
        QFile::remove(path);
        throw;
    }
    rs.MoveLast();
    rs.MoveNext();
    if (!openSpreadsheet(path))
        offerUnopenedSpreadsheet(QApplication::activeWindow(), path);
    return path;
}

BackgroundJob *startExport(JobSlot &slot, QWidget *window, Recordset &rs, const QString &subject, const RowOrder &order)
{
    if (rs.isOpen() && !rs.isComplete()) {
        // The keys are still being read (the grid shows how far): the export starts once they are.
        QPointer<Recordset> set(&rs);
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
    const std::shared_ptr<SetRows> rows = rs.rowsForWorker();
    const QString path = newExportPath(subject);
    auto *job = new BackgroundJob(window, QStringLiteral("正在导出"), rows->location(), [rows, path, order](JobControl &control) {
        control.setTotal(rows->rowCount());
        try {
            writeSpreadsheet(*rows, path, kRecordsPerSheet, order, control.cancelFlag(), control.doneCounter());
        } catch (...) {
            QFile::remove(path);
            throw;
        }
        // A cancelled export leaves no file behind, also when another export replaced it.
        if (control.cancelled())
            QFile::remove(path);
        return QVariant(path);
    });
    QPointer<Recordset> set(&rs);
    QPointer<QWidget> owner(window);
    QObject::connect(job, &BackgroundJob::succeeded, job, [set, owner, path] {
        if (set && set->isOpen()) {
            try {
                set->MoveLast();
                set->MoveNext();
            } catch (const DbError &) {
            }
        }
        if (!openSpreadsheet(path))
            offerUnopenedSpreadsheet(owner, path);
    });
    QObject::connect(job, &BackgroundJob::failed, job, [path](const QString &description) {
        QFile::remove(path);
        ShowErrorBox(description);
    });
    QObject::connect(job, &BackgroundJob::cancelled, job, [path] { QFile::remove(path); });
    return slot.run(job);
}

}  // namespace velmora
