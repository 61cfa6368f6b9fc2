#include "BackupPart.h"

#include "OwnerOnlyFiles.h"

#include <QDir>
#include <QFileInfo>

#include <filesystem>
#include <system_error>

namespace velmora {
namespace {

std::filesystem::path fsPath(const QString &path)
{
#ifdef Q_OS_WIN
    return std::filesystem::path(path.toStdWString());
#else
    return std::filesystem::path(QFile::encodeName(path).toStdString());
#endif
}

}  // namespace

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
        return QStringLiteral("文件夹 %1 不存在").arg(QDir::toNativeSeparators(folder));
    if (dest.isDir())
        return QStringLiteral("%1 是一个文件夹,不能用备份替换").arg(QDir::toNativeSeparators(target));
    return std::nullopt;
}

bool BackupPart::create(const QString &target, QString *error)
{
    const QFileInfo dest(target);
    target_ = target;
    file_.setFileTemplate(dest.absoluteFilePath() + QStringLiteral(".XXXXXX.part"));
    if (!file_.open())
        return failWith(error, QStringLiteral("无法在文件夹 %1 中建立文件 (%2)")
                                   .arg(QDir::toNativeSeparators(dest.absolutePath()), file_.errorString()));
    name_ = file_.fileName();
    file_.close();
    if (!makeOwnerOnly(name_))
        return failWith(error, QStringLiteral("无法让 %1 只能由自己读写").arg(QDir::toNativeSeparators(target)));
    return true;
}

bool BackupPart::replaceTarget(QString *error)
{
    std::error_code ec;
    std::filesystem::rename(fsPath(name_), fsPath(QFileInfo(target_).absoluteFilePath()), ec);
    if (ec)
        return failWith(error, QStringLiteral("无法写入 %1 (%2)")
                                   .arg(QDir::toNativeSeparators(target_), QString::fromLocal8Bit(ec.message())));
    file_.setAutoRemove(false);
    return true;
}

}  // namespace velmora
