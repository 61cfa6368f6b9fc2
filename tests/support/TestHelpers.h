#pragma once

#include "DbError.h"
#include "TestPlatform.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>

namespace velmora::testing {

// Runs f; returns the description of the DbError it threw, or nothing when it threw none. A
// DbError without a description reads "(empty description)", so it never passes for success.
template <typename F>
QString errorOf(F &&f)
{
    try {
        f();
    } catch (const DbError &e) {
        return e.description().isEmpty() ? QStringLiteral("(empty description)") : e.description();
    }
    return QString();
}

// Sets the process's time zone (TZ, as a user's session would) until the end of the scope.
class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const QByteArray &zone)
    {
        qputenv("TZ", zone);
        tzset();
    }
    ~ScopedTimeZone()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        tzset();
    }
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    QByteArray saved_ = qgetenv("TZ");
    bool had_ = qEnvironmentVariableIsSet("TZ");
};

// The bytes of the file at path; empty when it cannot be read.
inline QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Writes bytes to the file at path, replacing what it held; fails the test when it cannot.
inline void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    QVERIFY2(f.write(bytes) == bytes.size(), qPrintable(path));
}

// The folder of the built programs (set by CTest), else the folder of the test itself.
inline QString binFolder()
{
    const QString fromEnv = qEnvironmentVariable("VELMORA_BIN");
    return fromEnv.isEmpty() ? QCoreApplication::applicationDirPath() : fromEnv;
}

// The file of the built program name (".exe" added on Windows).
inline QString builtProgram(const QString &name)
{
    return binFolder() + QLatin1Char('/') + name + (kOnWindows ? QStringLiteral(".exe") : QString());
}

// What a finished program printed and returned; exitCode -1 and err saying why when it could not
// start or did not end normally.
struct ProcessRun {
    int exitCode = -1;
    QString out;
    QString err;
};

// The environment of a program a test runs: the test's own with the locale fixed (LC_ALL), so that
// velmora-admin and its helpers speak the language the test reads, whatever the machine's.
inline QProcessEnvironment programEnvironment(const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("LC_ALL"), locale);
    return env;
}

// Runs program with input on its standard input (not a terminal) under locale and waits up to ten
// minutes (an import of 300,000 rows takes minutes under Wine), a minute for it to start (under
// Wine, with many tests at once, a start can take seconds).
inline ProcessRun runProgram(const QString &program, const QStringList &args, const QByteArray &input = {},
                             const QString &locale = QStringLiteral("C.UTF-8"))
{
    QProcess p;
    p.setProcessEnvironment(programEnvironment(locale));
    ProcessRun r;
    // Under Wine a process started right after another one was ended at once can fail to start
    // ("internal error"); it starts when asked again.
    bool started = false;
    for (int attempt = 0; attempt < 3 && !started; ++attempt) {
        p.start(program, args);
        started = p.waitForStarted(60000);
    }
    if (!started) {
        r.err = QStringLiteral("cannot start %1 (%2)").arg(program, p.errorString());
        return r;
    }
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(600000) || p.exitStatus() != QProcess::NormalExit) {
        r.err = QStringLiteral("did not finish (%1, exit code %2)").arg(p.errorString()).arg(p.exitCode());
        return r;
    }
    r.exitCode = p.exitCode();
    r.out = QString::fromUtf8(p.readAllStandardOutput());
    r.err = QString::fromUtf8(p.readAllStandardError());
    return r;
}

// Runs the sqlite3 command, the independent reader of database files (on Windows the sqlite3.exe
// that the build puts beside the tests), so that it prints the same bytes on every system: in
// binary mode on Windows, where it would write CR LF line ends.
inline ProcessRun runSqlite3(const QStringList &args)
{
    const QStringList binary = kOnWindows ? QStringList{QStringLiteral("-cmd"), QStringLiteral(".binary on")} : QStringList();
    return runProgram(QStringLiteral("sqlite3"), binary + args);
}

// 3,000 purchases with 200-character names in one statement: more pages than a one-page cache.
inline QString manyPurchasesSql()
{
    return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 2999) "
                          "INSERT INTO 物流 (采购数量, 成员名称) SELECT i, replace(hex(zeroblob(100)), '0', 'x') FROM n");
}

// Leaves what a program killed in the middle of a transaction leaves: the sqlite3 command runs
// sql in a transaction with a one-page cache (so that changed pages reach the database file
// before the commit) and is killed before it commits. True when its journal is left beside the
// database.
inline bool killMidTransaction(const QString &path, const QString &sql)
{
    QTemporaryDir marks;
    const QString done = marks.filePath(QStringLiteral("done"));
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {path});
    if (!p.waitForStarted(10000))
        return false;
    // The shell buffers what it prints; a file it closes tells that the statements have run.
    p.write((QStringLiteral("PRAGMA cache_size = 1;\nBEGIN;\n%1;\n.output '%2'\n.print done\n.output stdout\n")
                 .arg(sql, done))
                .toUtf8());
    for (int waited = 0; waited < 30000 && !(QFileInfo(done).size() > 0); waited += 20)
        p.waitForFinished(20);
    killAtOnce(p);
    p.waitForFinished(10000);
    return QFileInfo(done).size() > 0 && QFile::exists(path + QStringLiteral("-journal"));
}

// The lines of a table velmora-admin printed (its heading first), each split into its cells where
// two or more blanks stand between them.
inline QList<QStringList> tableLines(const QString &out)
{
    static const QRegularExpression gap(QStringLiteral(" {2,}"));
    QList<QStringList> lines;
    for (const QString &line : out.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.trimmed().split(gap);
    return lines;
}

// The built velmora-admin, speaking English (the locale C.UTF-8) or the language of locale.
inline ProcessRun runAdmin(const QStringList &args, const QByteArray &input = {},
                           const QString &locale = QStringLiteral("C.UTF-8"))
{
    return runProgram(builtProgram(QStringLiteral("velmora-admin")), args, input, locale);
}

// A small file system of its own (tmpfs of size, "64k", "1m") mounted at a temporary folder for
// the lifetime of the object, for tests of a full disk; mounted() is false where that cannot be
// done (not root, no mount allowed), and the test then skips.
class SmallFileSystem {
public:
    explicit SmallFileSystem(const QString &size)
    {
        mounted_ = runningAsRoot() && dir_.isValid()
                   && QProcess::execute(QStringLiteral("mount"), {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                                                   QStringLiteral("size=") + size, QStringLiteral("tmpfs"), dir_.path()})
                          == 0;
    }
    ~SmallFileSystem()
    {
        if (mounted_)
            QProcess::execute(QStringLiteral("umount"), {dir_.path()});
    }
    SmallFileSystem(const SmallFileSystem &) = delete;
    SmallFileSystem &operator=(const SmallFileSystem &) = delete;

    bool mounted() const { return mounted_; }
    QString filePath(const QString &name) const { return dir_.filePath(name); }
    // Fills the file system with the file "filler" until nothing more fits, then frees keepBytes
    // of it again (tmpfs frees whole pages).
    bool fillUp(qint64 keepBytes = 0) const
    {
        QFile filler(filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return false;
        const QByteArray block(4096, 'x');
        while (filler.write(block) == block.size()) {
        }
        return keepBytes == 0 || filler.resize(std::max<qint64>(0, filler.size() - keepBytes));
    }

private:
    QTemporaryDir dir_;
    bool mounted_ = false;
};

}  // namespace velmora::testing
