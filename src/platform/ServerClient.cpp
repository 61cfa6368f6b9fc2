/*
 * Answers what the PostgreSQL client side of this machine can do. sslModeRefusal() asks
 * serverClientHasSsl() only for the modes that insist on encryption and turns a missing SSL
 * library into a message for the user. findServerTool() looks on PATH first and, on Windows, goes
 * on to the installation folders; its empty result is what serverToolsMissing() puts into words.
 */
#include "ServerClient.h"

#include "Translations.h"

#include <QDir>
#include <QLibrary>
#include <QSettings>
#include <QStandardPaths>
#include <QVersionNumber>

#include <algorithm>

namespace velmora::platform {

bool serverClientHasSsl()
{
    // Worked out on the first call and kept for the life of the process.
    static const bool has = [] {
#ifdef Q_OS_WIN
        QLibrary libpq(QStringLiteral("libpq"));
#else
        // The 5 is the library's major version: Linux loads libpq.so.5, which is there without the
        // development package's plain libpq.so.
        QLibrary libpq(QStringLiteral("pq"), 5);
#endif
        // libpq names its SSL library here, or gives nothing when it was built without one.
        using SslAttribute = const char *(*)(const void *, const char *);
        // resolve() loads the library if needed and gives null when the library or the function is
        // missing, which counts as no SSL.
        const auto attribute = reinterpret_cast<SslAttribute>(libpq.resolve("PQsslAttribute"));
        return attribute && attribute(nullptr, "library") != nullptr;
    }();
    return has;
}

std::optional<QString> sslModeRefusal(const QString &sslmode)
{
    const bool insists = sslmode == QLatin1String("require") || sslmode == QLatin1String("verify-ca")
                         || sslmode == QLatin1String("verify-full");
    // Other modes, such as prefer or disable, pass without loading the library.
    if (!insists || serverClientHasSsl())
        return std::nullopt;
    return trChinese("ServerClient", "这台电脑上的 PostgreSQL 客户端库不支持加密连接,无法按 sslmode=%1 连接服务器。"
                          "本版本的 Windows 程序暂不支持加密连接。")
        .arg(sslmode);
}

namespace {

#ifdef Q_OS_WIN
// The bin folders of PostgreSQL installations, newest version first: those the installer
// registered, then the usual folder under Program Files.
QStringList installationBinFolders()
{
    QStringList folders;
    QSettings installations(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\PostgreSQL\\Installations"),
                            QSettings::NativeFormat);
    for (const QString &id : installations.childGroups()) {
        const QString base = installations.value(id + QStringLiteral("/Base Directory")).toString();
        if (!base.isEmpty())
            folders << QDir(QDir::fromNativeSeparators(base)).filePath(QStringLiteral("bin"));
    }
    const QString programFiles = qEnvironmentVariable("ProgramFiles", QStringLiteral("C:\\Program Files"));
    QDir root(QDir::fromNativeSeparators(programFiles) + QStringLiteral("/PostgreSQL"));
    QStringList versions = root.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    // Compared by number, so 16 comes before 9.6; as text, 9.6 would win.
    std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) {
        return QVersionNumber::fromString(a) > QVersionNumber::fromString(b);
    });
    for (const QString &v : versions)
        folders << root.filePath(v + QStringLiteral("/bin"));
    // An installation both registered and under Program Files can appear twice; its first place in
    // the list is kept.
    folders.removeDuplicates();
    return folders;
}
#endif

}  // namespace

QString findServerTool(const QString &name)
{
    const QString onPath = QStandardPaths::findExecutable(name);
    if (!onPath.isEmpty())
        return onPath;
#ifdef Q_OS_WIN
    return QStandardPaths::findExecutable(name, installationBinFolders());
#else
    return QString();
#endif
}

QString serverToolsMissing()
{
#ifdef Q_OS_WIN
    return trChinese("ServerClient", "找不到 PostgreSQL 的备份程序 pg_dump.exe / pg_restore.exe:请安装 PostgreSQL 的命令行工具"
                          "(安装程序中的 Command Line Tools),或把它们所在的文件夹加入 PATH");
#else
    return trChinese("ServerClient", "找不到 PostgreSQL 的备份程序 pg_dump / pg_restore,请安装 postgresql-client");
#endif
}

}  // namespace velmora::platform
