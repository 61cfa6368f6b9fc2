#include "Backup.h"
#include "BackupPart.h"
#include "OwnerOnlyFiles.h"
#include "PostgresEngine.h"
#include "ServerLogin.h"
#include "ServerClient.h"
#include "Settings.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <optional>

namespace velmora {
namespace {

// Runs program with args to its end while the window keeps being drawn; false when it could not
// start. *out and *err receive its output. environment, when given, is the tool's.
bool runTool(const QString &program, const QStringList &args, int *exitCode, QByteArray *out, QByteArray *err,
             const std::optional<QProcessEnvironment> &environment = std::nullopt)
{
    QProcess p;
    p.setProgram(program);
    p.setArguments(args);
    p.setStandardInputFile(QProcess::nullDevice());
    if (environment)
        p.setProcessEnvironment(*environment);
    p.start();
    if (!p.waitForStarted(10000))
        return false;
    while (!p.waitForFinished(100)) {
        if (p.state() == QProcess::NotRunning)
            break;
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
    *out = p.readAllStandardOutput();
    *err = p.readAllStandardError();
    *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return true;
}

// The first lines of a tool's error output, for a message.
QString toolMessage(const QByteArray &err)
{
    QStringList lines = QString::fromLocal8Bit(err).trimmed().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    if (lines.size() > 4)
        lines = lines.mid(0, 4);
    return lines.join(QLatin1Char(' '));
}

// A database name as a part of a file name: characters a file name cannot hold become "_".
QString fileNamePart(const QString &name)
{
    QString s;
    for (QChar c : name)
        s += (c.unicode() < 0x20 || QStringLiteral("/\\:*?\"<>|").contains(c)) ? QLatin1Char('_') : c;
    if (s.isEmpty() || s == QLatin1String(".") || s == QLatin1String(".."))
        s = QStringLiteral("velmora");
    return s;
}

// A password file of libpq's format for one login, for the dump tool of a user who logged in:
// in a folder of its own, readable by its owner only, and removed as soon as the tool is done
// (also on every failure). Its path goes into the tool's connection string; the password itself
// into no argument and no environment variable.
class LoginPasswordFile {
public:
    bool write(const sqldialect::ServerCredentials &login)
    {
        if (!dir_.isValid())
            return false;
        // The file's format has no way to write a line break.
        if (login.password.contains(QLatin1Char('\n')) || login.password.contains(QLatin1Char('\r')))
            return false;
        path_ = dir_.filePath(QStringLiteral("pgpass"));
        QFile file(path_);
        if (!createOwnerOnly(file))
            return false;
        const auto escaped = [](QString s) {
            s.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
            s.replace(QLatin1Char(':'), QStringLiteral("\\:"));
            return s;
        };
        QByteArray line = (QStringLiteral("*:*:*:") + escaped(login.user) + QLatin1Char(':') + escaped(login.password)
                           + QLatin1Char('\n'))
                              .toUtf8();
        const bool ok = file.write(line) == line.size() && file.flush();
        line.fill('\0');
        file.close();
        return ok;
    }
    QString path() const { return path_; }
    void remove()
    {
        if (!path_.isEmpty())
            QFile::remove(path_);
        path_.clear();
    }
    ~LoginPasswordFile() { remove(); }

private:
    QTemporaryDir dir_;
    QString path_;
};

}  // namespace

bool backupServerDatabase(const QString &address, const QString &target, QString *error)
{
    QString why;
    auto a = sqldialect::parseServerAddress(address, &why);
    if (!a)
        return failWith(error, why);
    if (a->hasPassword)
        return failWith(error, trChinese("PostgresBackup", "服务器地址中不能写密码,密码只从 libpq 的密码文件读取"));
    const QString dumpTool = platform::findServerTool(QStringLiteral("pg_dump"));
    const QString listTool = platform::findServerTool(QStringLiteral("pg_restore"));
    if (dumpTool.isEmpty() || listTool.isEmpty())
        return failWith(error, platform::serverToolsMissing());

    if (auto reason = BackupPart::checkTarget(target))
        return failWith(error, *reason);
    BackupPart part;
    if (!part.create(target, error))
        return false;
    const QString partName = part.fileName();

    a = sqldialect::PostgresEngine::withConnectTimeout(*a);
    // A user who logged in dumps with the rights of that login; its password reaches pg_dump
    // through a password file of its own, which no other user may read.
    LoginPasswordFile passwordFile;
    std::optional<QProcessEnvironment> environment;
    if (const auto login = sqldialect::serverLogin()) {
        if (!passwordFile.write(*login))
            return failWith(error, trChinese("PostgresBackup", "无法为 pg_dump 准备登录信息"));
        a->user = login->user;
        a->options << QStringLiteral("passfile=") + passwordFile.path();
        // These would come before the password file.
        environment = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"PGPASSWORD", "PGPASSFILE", "PGSERVICE", "PGSERVICEFILE", "PGUSER"})
            environment->remove(QString::fromLatin1(name));
    }
    int code = 0;
    QByteArray out, err;
    // An argument list, no shell: the address and the file name reach pg_dump as they are.
    // Row security limits what a login reads of the change history: without this pg_dump refuses
    // to dump a table whose rows a policy would choose.
    const bool started = runTool(dumpTool, {QStringLiteral("--format=custom"), QStringLiteral("--no-password"), QStringLiteral("--enable-row-security"),
                                            QStringLiteral("--file=") + partName, QStringLiteral("--dbname=") + a->uri()},
                                 &code, &out, &err, environment);
    passwordFile.remove();
    if (!started)
        return failWith(error, trChinese("PostgresBackup", "无法启动 pg_dump"));
    // The tools' words name the temporary file the dump is written to: the user knows the backup's
    // own name.
    const auto named = [&](const QByteArray &text) {
        return toolMessage(text).replace(partName, QDir::toNativeSeparators(target));
    };
    if (code != 0)
        return failWith(error, trChinese("PostgresBackup", "pg_dump 没有完成备份 (%1)").arg(named(err)));
    if (!runTool(listTool, {QStringLiteral("--list"), partName}, &code, &out, &err) || code != 0)
        return failWith(error, trChinese("PostgresBackup", "备份文件无法读回,备份不完整 (%1)").arg(named(err)));

    return part.replaceTarget(error);
}

namespace sqldialect {

QString PostgresEngine::backupTarget(const QString &location, const QDateTime &now) const
{
    const auto a = parseServerAddress(location);
    // The application folder, or for an installed copy (which cannot write there) the per-user
    // folder that also holds its settings.
    return UserFilesFolder() + backupFileName(fileNamePart(a ? a->database : QString()), now);
}

bool PostgresEngine::backup(const QString &location, const QString &target, QString *error, BackupCheck) const
{
    return backupServerDatabase(location, target, error);
}

}  // namespace sqldialect
}  // namespace velmora
