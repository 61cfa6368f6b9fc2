/*
 * Prepares the file a backup is written to and swaps it in when the copy is whole. create() makes
 * an empty file beside the target and stores both names; replaceTarget() relies on them, so it
 * must come second. While name_ is set, the destructor removes that file, which covers each
 * failure on the way.
 */
#include "BackupPart.h"

#include "OwnerOnlyFiles.h"
#include "FileAccess.h"
#include "Translations.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryFile>

namespace velmora {

bool failWith(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return false;
}

std::optional<QString> BackupPart::checkTarget(const QString &target)
{
    const QFileInfo dest(target);
    const QString folder = dest.absolutePath();
    if (!QFileInfo(folder).isDir())
        return trChinese("BackupPart", "文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder));
    if (dest.isDir())
        return trChinese("BackupPart", "%1 是一个文件夹,不能用备份替换").arg(QDir::toNativeSeparators(target));
    return std::nullopt;
}

bool BackupPart::create(const QString &target, QString *error)
{
    const QFileInfo dest(target);
    target_ = target;
    // The temporary file only finds a free name: it goes at once, since its handle stays open
    // until then, and Windows cannot rename a file that is open.
    QTemporaryFile file(dest.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!file.open())
        return failWith(error, trChinese("BackupPart", "无法在文件夹 %1 中建立文件 (%2)")
                                   .arg(QDir::toNativeSeparators(dest.absolutePath()), file.errorString()));
    file.setAutoRemove(false);
    // Set before the permissions are changed, so that the destructor also removes the file when
    // makeOwnerOnly() fails. The file is still empty then.
    name_ = file.fileName();
    if (!makeOwnerOnly(name_))
        return failWith(error, trChinese("BackupPart", "无法让 %1 只能由自己读写").arg(QDir::toNativeSeparators(target)));
    return true;
}

BackupPart::~BackupPart()
{
    if (!name_.isEmpty())
        QFile::remove(name_);
}

bool BackupPart::replaceTarget(QString *error)
{
    QString why;
    if (!platform::replaceFile(name_, QFileInfo(target_).absoluteFilePath(), &why))
        return failWith(error, trChinese("BackupPart", "无法写入 %1 (%2)").arg(QDir::toNativeSeparators(target_), why));
    // The part now bears the target's name; an empty name_ leaves the destructor nothing to
    // remove.
    name_.clear();
    return true;
}

}  // namespace velmora
