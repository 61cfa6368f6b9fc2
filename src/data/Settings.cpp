#include "Settings.h"

#include "CodePage936.h"
#include "UserFolders.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QLockFile>
#include <QSaveFile>
#include <QThread>

namespace velmora {
namespace {

QString &appFolderOverride()
{
    static QString folder;
    return folder;
}

QString withOneTrailingSlash(QString folder)
{
    if (folder.isEmpty())
        return QStringLiteral("/");
    if (folder.endsWith(QLatin1Char('/')))
        return folder;  // a root folder stays as it is
    return folder + QLatin1Char('/');
}

const QString kFileName = QStringLiteral("UserDefault.ini");

QString canonicalFolder(const QString &folder)
{
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    return withOneTrailingSlash(canonical.isEmpty() ? QDir::cleanPath(folder) : canonical);
}

const QString kSection = QStringLiteral("UserDefault");

// One line of the file, kept as its bytes so that a write changes nothing but the one key.
struct Line {
    QByteArray bytes;  // without the line break
};

QList<Line> splitLines(const QByteArray &content, bool *crlf)
{
    QList<Line> lines;
    *crlf = content.contains("\r\n") || !content.contains('\n');
    qsizetype start = 0;
    while (start < content.size()) {
        qsizetype nl = content.indexOf('\n', start);
        qsizetype end = nl < 0 ? content.size() : nl;
        QByteArray line = content.mid(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        lines.push_back({line});
        if (nl < 0)
            break;
        start = nl + 1;
    }
    return lines;
}

// The section named by a "[name]" line, or nothing for other lines.
std::optional<QString> sectionOf(const QByteArray &line)
{
    QByteArray t = line.trimmed();
    if (t.size() < 2 || t.front() != '[')
        return std::nullopt;
    qsizetype close = t.indexOf(']');
    if (close < 0)
        return std::nullopt;
    auto name = IniFile::decodeGbk(t.mid(1, close - 1).trimmed());
    return name ? name : std::optional<QString>(QString());
}

// The key of a "key=value" line (nothing for comments and other lines), and where its value starts.
std::optional<QString> keyOf(const QByteArray &line, qsizetype *valueStart)
{
    QByteArray t = line.trimmed();
    if (t.isEmpty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    qsizetype eq = line.indexOf('=');
    if (eq < 0)
        return std::nullopt;
    if (valueStart)
        *valueStart = eq + 1;
    return IniFile::decodeGbk(line.left(eq).trimmed());
}

bool sameName(const QString &a, const QString &b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// The file's bytes, or nothing when it is missing, unreadable, too large or binary.
std::optional<QByteArray> readFileBytes(const QString &path)
{
    QFileInfo info(path);
    if (!info.isFile() || info.size() > IniFile::kMaxFileBytes)
        return std::nullopt;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return std::nullopt;
    QByteArray content = f.read(IniFile::kMaxFileBytes + 1);
    if (content.size() > IniFile::kMaxFileBytes || content.contains('\0'))
        return std::nullopt;
    return content;
}

}  // namespace

QString AppFolder()
{
    if (!appFolderOverride().isEmpty())
        return withOneTrailingSlash(appFolderOverride());
    return withOneTrailingSlash(QCoreApplication::applicationDirPath());
}

void setAppFolderOverride(const QString &folder) { appFolderOverride() = folder; }

QString chooseSettingsFile(const QString &appFolder, bool appFolderWritable, const QString &installedFolder,
                           const QString &userConfigFolder)
{
    // Root may write anywhere, so the package's own folder counts as an installed copy as well.
    const bool installed = !appFolderWritable
                           || (!installedFolder.isEmpty() && canonicalFolder(appFolder) == canonicalFolder(installedFolder));
    if (!installed)
        return appFolder + kFileName;
    return withOneTrailingSlash(userConfigFolder) + QStringLiteral("Velmora/") + kFileName;
}

QString SettingsFilePath()
{
    const QString folder = AppFolder();
    return chooseSettingsFile(folder, platform::folderIsWritable(folder), platform::installedProgramFolder(),
                              platform::userConfigFolder());
}

QString UserFilesFolder()
{
    const QString folder = QFileInfo(SettingsFilePath()).absolutePath();
    QDir().mkpath(folder);
    return withOneTrailingSlash(folder);
}

QString ReadSetting(const QString &key, const std::optional<QString> &defaultValue)
{
    QString value = IniFile::read(SettingsFilePath(), kSection, key).value_or(QString());
    if (defaultValue && value.isEmpty()) {
        WriteSetting(key, *defaultValue);
        return *defaultValue;
    }
    return value;
}

void WriteSetting(const QString &key, const QString &value) { WriteSettingIn(kSection, key, value); }

QString ReadSettingIn(const QString &section, const QString &key)
{
    return IniFile::read(SettingsFilePath(), section, key).value_or(QString());
}

void WriteSettingIn(const QString &section, const QString &key, const QString &value)
{
    const QString path = SettingsFilePath();
    // The per-user folder may not exist yet; the folder beside the executable always does.
    QDir().mkpath(QFileInfo(path).absolutePath());
    IniFile::write(path, section, key, value);
}

namespace IniFile {

QByteArray encodeGbk(const QString &text)
{
    if (auto whole = platform::encodeCp936(text))
        return *whole;
    // Character by character, so that only what GBK cannot hold turns into "?".
    QByteArray out;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype len = (text[i].isHighSurrogate() && i + 1 < text.size()) ? 2 : 1;
        out += platform::encodeCp936(text.mid(i, len)).value_or(QByteArray("?"));
        i += len;
    }
    return out;
}

// Code page 936's byte structure: ASCII, 0x80 (the euro sign), or a lead byte 0x81-0xFE followed
// by a trail byte 0x40-0xFE other than 0x7F. ICU maps other bytes to private-use characters
// without reporting them, so they are refused here.
bool isWellFormedGbk(const QByteArray &bytes)
{
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        auto b = static_cast<unsigned char>(bytes[i]);
        if (b <= 0x80)
            continue;
        if (b == 0xFF || i + 1 >= bytes.size())
            return false;
        auto t = static_cast<unsigned char>(bytes[++i]);
        if (t < 0x40 || t == 0x7F || t == 0xFF)
            return false;
    }
    return true;
}

std::optional<QString> decodeGbk(const QByteArray &bytes)
{
    if (!isWellFormedGbk(bytes))
        return std::nullopt;
    return platform::decodeCp936(bytes);
}

std::optional<QString> read(const QString &path, const QString &section, const QString &key)
{
    auto content = readFileBytes(path);
    if (!content)
        return std::nullopt;
    bool crlf = true;
    bool inSection = false;
    for (const Line &line : splitLines(*content, &crlf)) {
        if (auto s = sectionOf(line.bytes)) {
            inSection = sameName(*s, section);
            continue;
        }
        if (!inSection)
            continue;
        qsizetype valueStart = 0;
        auto k = keyOf(line.bytes, &valueStart);
        if (!k || !sameName(*k, key))
            continue;
        QByteArray raw = line.bytes.mid(valueStart).trimmed();
        if (raw.size() >= 2 && raw.front() == '"' && raw.back() == '"')
            raw = raw.mid(1, raw.size() - 2);
        return decodeGbk(raw);
    }
    return std::nullopt;
}

namespace {

// How long a write waits for another process that is writing the same file. The lock is held for
// the few milliseconds of one read-modify-write; a lock left by a process that died is taken over
// at once.
constexpr int kLockWaitMs = 2000;
constexpr int kLockPollMs = 5;

bool lockWithin(QLockFile &lock, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    while (!lock.tryLock(0)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(kLockPollMs);
    }
    return true;
}

bool rewrite(const QString &path, const QString &section, const QString &key, const QString &value);

}  // namespace

bool write(const QString &path, const QString &section, const QString &key, const QString &value)
{
    // Read, change and replace under a lock beside the file: another process writing another key
    // at the same time would otherwise replace the file with a copy that lacks this key.
    QLockFile lock(path + QStringLiteral(".lock"));
    if (!lockWithin(lock, kLockWaitMs))
        return false;
    return rewrite(path, section, key, value);
}

namespace {

bool rewrite(const QString &path, const QString &section, const QString &key, const QString &value)
{
    QByteArray content;
    if (QFileInfo::exists(path)) {
        auto existing = readFileBytes(path);
        if (!existing)
            return false;  // never replace a file we could not read
        content = *existing;
    }
    bool crlf = true;
    QList<Line> lines = splitLines(content, &crlf);

    // A line break would end the line and a NUL character would make the whole file unreadable
    // (and so never rewritten): both are stored as blanks.
    QString cleanValue = value;
    cleanValue.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QChar(QChar::Null), QLatin1Char(' '));
    QByteArray newLine = encodeGbk(key) + '=' + encodeGbk(cleanValue);

    qsizetype sectionStart = -1;  // index of the section's header line
    qsizetype lastInSection = -1;  // last non-blank line of the section
    qsizetype keyLine = -1;
    bool inSection = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        if (auto s = sectionOf(lines[i].bytes)) {
            inSection = sameName(*s, section) && sectionStart < 0;
            if (inSection) {
                sectionStart = i;
                lastInSection = i;
            }
            continue;
        }
        if (!inSection)
            continue;
        if (!lines[i].bytes.trimmed().isEmpty())
            lastInSection = i;
        auto k = keyOf(lines[i].bytes, nullptr);
        if (k && sameName(*k, key) && keyLine < 0)
            keyLine = i;
    }
    if (keyLine >= 0) {
        lines[keyLine].bytes = newLine;
    } else if (sectionStart >= 0) {
        lines.insert(lastInSection + 1, {newLine});
    } else {
        lines.push_back({'[' + encodeGbk(section) + ']'});
        lines.push_back({newLine});
    }

    const QByteArray eol = crlf ? QByteArray("\r\n") : QByteArray("\n");
    QByteArray out;
    for (const Line &l : lines)
        out += l.bytes + eol;

    // write() only buffers and commit() renames whatever reached the temporary file, even when its
    // flush failed (a full disk, a file-size limit): every step is checked, and on any failure the
    // temporary file goes and the old file stays as it was.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    if (file.write(out) != out.size() || !file.flush() || file.error() != QFileDevice::NoError) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}

}  // namespace
}  // namespace IniFile
}  // namespace velmora
