/*
 * Asks for a file to save to, through one process-wide function if one is installed, else through
 * a file dialog.
 */
#include "FileChooser.h"

#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

namespace velmora {
namespace {

SaveFileChooser &chooser()
{
    // Built on first use, so it is ready even when called during static initialisation.
    static SaveFileChooser instance;
    return instance;
}

QString askWithDialog(QWidget *parent, const SaveFileRequest &r)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // The documents folder may be unknown or not exist on disk; the home folder then takes its
    // place.
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(parent, r.caption, QDir(folder).filePath(r.suggestedName), r.filter);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setDefaultSuffix(r.suffix);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

}  // namespace

QString chooseSaveFile(QWidget *parent, const SaveFileRequest &request)
{
    return chooser() ? chooser()(parent, request) : askWithDialog(parent, request);
}

void setSaveFileChooser(SaveFileChooser c)
{
    chooser() = std::move(c);
}

}  // namespace velmora
