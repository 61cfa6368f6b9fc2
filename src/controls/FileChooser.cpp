#include "FileChooser.h"

#include "Settings.h"

#include <QDir>
#include <QFileInfo>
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

const QString kSaveFolderKey = QStringLiteral("SaveFolder");

QString startFolder()
{
    QString folder = ReadSetting(kSaveFolderKey);
    if (!folder.isEmpty() && QDir(folder).exists())
        return folder;
    folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return folder;
}

QString askWithDialog(QWidget *parent, const SaveFileRequest &r)
{
    QFileDialog dialog(parent, r.caption, QDir(r.folder).filePath(r.suggestedName), r.filter);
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
    SaveFileRequest r = request;
    if (r.folder.isEmpty())
        r.folder = startFolder();
    const QString path = chooser() ? chooser()(parent, r) : askWithDialog(parent, r);
    if (!path.isEmpty())
        WriteSetting(kSaveFolderKey, QFileInfo(path).absolutePath());
    return path;
}

void setSaveFileChooser(SaveFileChooser c)
{
    chooser() = std::move(c);
}

}  // namespace velmora
