// The settings reader and writer over arbitrary file contents: never a crash, and when a write
// succeeds, the written key reads back as written and another key reads as before.

#include "Settings.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>
#include <unistd.h>

using namespace velmora;

namespace {

QString scratchFile()
{
    // Built on the first call and kept for the life of the process. The process ID in the name
    // keeps fuzzers running side by side off each other's file.
    static const QString path = [] {
        const QString base = QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm") : QDir::tempPath();
        return QStringLiteral("%1/velmora-fuzz-ini-%2.ini").arg(base).arg(getpid());
    }();
    return path;
}

// Values a user could store: plain, Chinese, a long path, blanks inside, a character GBK lacks.
const QStringList &values()
{
    static const QStringList v{
        QStringLiteral("admin"),
        QStringLiteral("张三"),
        QStringLiteral("//fileserver/share/销售数据/") + QString(300, QLatin1Char('x')) + QStringLiteral("/Data.mdb"),
        QStringLiteral("a = b ; c"),
        QStringLiteral("[UserDefault]"),
        QStringLiteral("x\u20acy"),
    };
    return v;
}

// The abort makes the fuzzer record the input as a crash, so the message has to be printed before
// it.
void check(bool condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "property violated: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = scratchFile();
    const QByteArray content(reinterpret_cast<const char *>(data), qsizetype(size));
    {
        // The block closes the file, and so flushes it, before the reader opens it by path.
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 0;
        f.write(content);
    }
    const QString section = QStringLiteral("UserDefault");
    // An absent key counts too: the optional is compared as a whole after the write, so a key that
    // was missing must still be missing.
    const auto otherBefore = IniFile::read(path, section, QStringLiteral("DataBaseFilePath"));
    (void)IniFile::read(path, QStringLiteral("用户"), QStringLiteral("名称"));
    (void)IniFile::read(path, section, QStringLiteral("UserName"));

    // The first input byte picks the value: 8 % 6 = 2 gives the long path. Empty input has no
    // first byte and takes the first value.
    const QString value = values()[size ? data[0] % values().size() : 0];
    if (IniFile::write(path, section, QStringLiteral("UserName"), value)) {
        const auto back = IniFile::read(path, section, QStringLiteral("UserName"));
        // The value is sent through GBK and back, because a character that GBK lacks cannot return
        // as itself; the file has to give the same replacement.
        const QString expected = IniFile::decodeGbk(IniFile::encodeGbk(value)).value_or(QString());
        check(back && *back == expected, "a written value reads back as written");
        check(IniFile::read(path, section, QStringLiteral("DataBaseFilePath")) == otherBefore,
              "a write leaves the other keys as they were");
    } else {
        QFile f(path);
        check(f.open(QIODevice::ReadOnly) && f.readAll() == content, "a failed write leaves the file unchanged");
    }
    QFile::remove(path);
    return 0;
}
