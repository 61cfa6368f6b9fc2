// A folder of CSV files, one table per file: UTF-8 (with or without a byte-order mark) or GBK,
// a heading line with the column names, RFC 4180 quoting. An unquoted empty field is NULL and a
// quoted empty one ("") empty text, as the sqlite3 command's CSV mode writes them.

#include "ImportSource.h"

#include "DbError.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

namespace velmora::import {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(CsvSource)
};

// A quoted field longer than this is taken for a quote that is never closed: no value of an
// office's tables comes near it (Access keeps at most 65,535 characters in a memo typed in).
constexpr qsizetype kMaxQuotedChars = qsizetype(1) << 20;

const QByteArray kByteOrderMark("\xEF\xBB\xBF");

// The length of the UTF-8 sequence at bytes[i], or 0 when none starts there (a stray byte, an
// overlong form, an encoded surrogate, a sequence cut short).
int utf8SequenceAt(const QByteArray &bytes, qsizetype i)
{
    const auto at = [&](qsizetype k) { return k < bytes.size() ? uchar(bytes[k]) : 0; };
    const uchar c = at(i);
    if (c < 0x80)
        return 1;
    const auto cont = [&](qsizetype k) { return (at(k) & 0xC0) == 0x80; };
    if (c >= 0xC2 && c <= 0xDF)
        return cont(i + 1) ? 2 : 0;
    if (c >= 0xE0 && c <= 0xEF) {
        const uchar c1 = at(i + 1);
        if ((c == 0xE0 && c1 < 0xA0) || (c == 0xED && c1 >= 0xA0))
            return 0;
        return cont(i + 1) && cont(i + 2) ? 3 : 0;
    }
    if (c >= 0xF0 && c <= 0xF4) {
        const uchar c1 = at(i + 1);
        if ((c == 0xF0 && c1 < 0x90) || (c == 0xF4 && c1 >= 0x90))
            return 0;
        return cont(i + 1) && cont(i + 2) && cont(i + 3) ? 4 : 0;
    }
    return 0;
}

// How bytes read as UTF-8: the bytes in valid sequences of more than one byte, the bytes that
// begin none, and the line of the first of those (0 when there is none).
struct Utf8Scan {
    qsizetype multiByte = 0;
    qsizetype bad = 0;
    qint64 firstBadLine = 0;
};

Utf8Scan scanUtf8(const QByteArray &bytes)
{
    Utf8Scan s;
    qint64 line = 1;
    for (qsizetype i = 0; i < bytes.size();) {
        if (bytes[i] == '\n')
            ++line;
        const int n = utf8SequenceAt(bytes, i);
        if (n == 0) {
            if (s.bad++ == 0)
                s.firstBadLine = line;
            ++i;
            continue;
        }
        if (n > 1)
            s.multiByte += n;
        i += n;
    }
    return s;
}

// The line of the first byte that is not GBK, 0 when every byte is. Lines are decoded one by one:
// a line feed is never part of a GBK character.
qint64 firstNonGbkLine(const QByteArray &bytes)
{
    if (IniFile::decodeGbk(bytes))
        return 0;
    qint64 line = 1;
    for (qsizetype start = 0; start <= bytes.size(); ++line) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        if (!IniFile::decodeGbk(bytes.mid(start, end - start)))
            return line;
        start = end + 1;
    }
    return 1;
}

QString fromUtf8(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    return utf8(bytes);
}

struct DecodedText {
    QString text;
    QString encoding;  // as the summary names it
};

[[noreturn]] void refuseUtf8(const QString &file, qint64 line, const QString &why)
{
    throw DbError(Text::tr("%1 %2, but line %3 holds bytes that are not UTF-8; correct that line, or save the "
                           "file again as UTF-8 or GBK")
                      .arg(file, why)
                      .arg(line));
}

// The text of a CSV file, its encoding decided on the whole file: with a byte-order mark it must
// be UTF-8 throughout; without one it is UTF-8 when every byte is, GBK when every byte is GBK and
// the bytes are not UTF-8 with a few stray ones among them. A file that decodes both ways is
// UTF-8 unless encoding says GBK. Throws DbError naming the line of the first byte that does not
// fit.
DecodedText decodeCsv(const QByteArray &bytes, const QString &file, TextEncoding encoding)
{
    if (bytes.startsWith(kByteOrderMark)) {
        if (encoding == TextEncoding::Gbk)
            throw DbError(Text::tr("%1 begins with a UTF-8 byte-order mark, but --encoding gbk was given; save "
                                   "it again as GBK without the mark, or leave the option out")
                              .arg(file));
        const QByteArray rest = bytes.mid(kByteOrderMark.size());
        if (const Utf8Scan s = scanUtf8(rest); s.bad > 0)
            refuseUtf8(file, s.firstBadLine, Text::tr("begins with a UTF-8 byte-order mark"));
        return {fromUtf8(rest), Text::tr("UTF-8 with a byte-order mark")};
    }
    if (encoding == TextEncoding::Gbk) {
        if (const qint64 line = firstNonGbkLine(bytes))
            throw DbError(Text::tr("%1 was to be read as GBK (--encoding gbk), but line %2 holds bytes that are "
                                   "not GBK")
                              .arg(file)
                              .arg(line));
        return {*IniFile::decodeGbk(bytes), QStringLiteral("GBK")};
    }
    const Utf8Scan s = scanUtf8(bytes);
    if (s.bad == 0)
        return {fromUtf8(bytes), QStringLiteral("UTF-8")};
    if (encoding == TextEncoding::Utf8)
        refuseUtf8(file, s.firstBadLine, Text::tr("was to be read as UTF-8 (--encoding utf-8)"));
    // GBK text holds far fewer valid UTF-8 sequences than stray bytes (about one byte in three
    // happens to form one); UTF-8 text with a damaged byte holds almost nothing else.
    if (s.multiByte >= 4 * s.bad)
        refuseUtf8(file, s.firstBadLine, Text::tr("is UTF-8 text"));
    if (auto gbk = IniFile::decodeGbk(bytes))
        return {*gbk, QStringLiteral("GBK")};
    throw DbError(Text::tr("%1 is neither UTF-8 nor GBK text: line %2 holds bytes that are not UTF-8, line %3 "
                           "bytes that are not GBK")
                      .arg(file)
                      .arg(s.firstBadLine)
                      .arg(firstNonGbkLine(bytes)));
}

class CsvTable : public TableReader {
public:
    CsvTable(DecodedText decoded, QString file)
        : text_(std::move(decoded.text)), encoding_(std::move(decoded.encoding)), file_(std::move(file))
    {
        QString problem;
        QVariantList heading;
        if (!readRecord(heading, &problem))
            throw DbError(Text::tr("%1 has no heading line").arg(file_));
        if (!problem.isEmpty())
            throw DbError(Text::tr("%1: the heading line %2").arg(file_, problem));
        for (const QVariant &name : heading)
            columns_ << name.toString().trimmed();
        blank_ = 0;  // blank lines before the heading are no rows either
    }

    QStringList columns() const override { return columns_; }
    qint64 blankLines() const override { return blank_; }
    QString origin() const override { return Text::tr("%1, %2").arg(file_, encoding_); }

    bool next(QVariantList &values, QString *problem) override
    {
        values.clear();
        problem->clear();
        if (!readRecord(values, problem))
            return false;
        if (problem->isEmpty() && values.size() != columns_.size())
            *problem = Text::tr("has %1 fields where the heading has %2").arg(values.size()).arg(columns_.size());
        return true;
    }

private:
    // One record from pos_: its fields into fields; false at the end of the text. Lines without
    // any character are left out (and counted). Throws DbError for a quoted field that is never
    // closed.
    bool readRecord(QVariantList &fields, QString *problem)
    {
        const qsizetype n = text_.size();
        while (pos_ < n && isLineBreak(text_[pos_])) {
            skipLineBreak();
            ++blank_;
        }
        if (pos_ >= n)
            return false;
        QString field;
        bool quoted = false;
        for (;;) {
            if (pos_ < n && text_[pos_] == QLatin1Char('"') && field.isEmpty() && !quoted) {
                quoted = true;
                const qint64 openedOn = line_;
                const qsizetype start = ++pos_;
                bool closed = false;
                while (pos_ < n) {
                    if (pos_ - start > kMaxQuotedChars)
                        throw DbError(Text::tr("%1: the quoted field that begins on line %2 goes on for more than "
                                               "%3 characters without its closing quote; a quote is missing "
                                               "there or after it")
                                          .arg(file_)
                                          .arg(openedOn)
                                          .arg(kMaxQuotedChars));
                    const QChar c = text_[pos_];
                    if (c == QLatin1Char('"')) {
                        ++pos_;
                        if (pos_ < n && text_[pos_] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            ++pos_;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    if (isLineBreak(c)) {
                        const qsizetype from = pos_;
                        skipLineBreak();
                        field += QStringView(text_).mid(from, pos_ - from);
                        continue;
                    }
                    field += c;
                    ++pos_;
                }
                if (!closed)
                    throw DbError(Text::tr("%1: the quoted field that begins on line %2 is never closed (it runs "
                                           "to the end of the file)")
                                      .arg(file_)
                                      .arg(openedOn));
                if (pos_ < n && !isFieldEnd(text_[pos_]) && problem->isEmpty())
                    *problem = Text::tr("has text after the closing quote of field %1").arg(fields.size() + 1);
            }
            // The rest of the field up to the delimiter or the end of the line.
            while (pos_ < n && !isFieldEnd(text_[pos_]))
                field += text_[pos_++];
            fields << (quoted ? QVariant(field) : field.isEmpty() ? QVariant() : QVariant(field));
            field.clear();
            quoted = false;
            if (pos_ >= n)
                return true;
            if (text_[pos_] == QLatin1Char(',')) {
                ++pos_;
                continue;
            }
            skipLineBreak();
            return true;
        }
    }

    static bool isLineBreak(QChar c) { return c == QLatin1Char('\n') || c == QLatin1Char('\r'); }
    static bool isFieldEnd(QChar c) { return c == QLatin1Char(',') || isLineBreak(c); }

    // Past the line break at pos_: CR LF, LF or CR.
    void skipLineBreak()
    {
        if (text_[pos_] == QLatin1Char('\r') && pos_ + 1 < text_.size() && text_[pos_ + 1] == QLatin1Char('\n'))
            ++pos_;
        ++pos_;
        ++line_;
    }

    QString text_;
    QString encoding_;
    QString file_;
    qsizetype pos_ = 0;
    qint64 line_ = 1;  // of pos_
    qint64 blank_ = 0;
    QStringList columns_;
};

class CsvFolder : public Source {
public:
    CsvFolder(const QString &folder, TextEncoding encoding) : dir_(folder), encoding_(encoding)
    {
        // The pattern matches every letter case of the extension.
        const QFileInfoList files =
            dir_.entryInfoList({QStringLiteral("*.csv")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &f : files) {
            const QString table = f.completeBaseName();
            if (files_.contains(table))
                throw DbError(Text::tr("%1 and %2 are two files for one table %3; remove or rename one of them")
                                  .arg(QFileInfo(files_.value(table)).fileName(), f.fileName(), table));
            tables_ << table;
            files_.insert(table, f.absoluteFilePath());
        }
        if (tables_.isEmpty())
            throw DbError(Text::tr("%1 holds no .csv file").arg(folder));
    }

    QString description() const override { return Text::tr("CSV folder %1").arg(dir_.path()); }
    QStringList tables() const override { return tables_; }
    QString describeTable(const QString &table) const override { return QFileInfo(files_.value(table)).fileName(); }

    std::unique_ptr<TableReader> open(const QString &table) override
    {
        const QString path = files_.value(table);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw DbError(Text::tr("cannot read %1: %2").arg(path, f.errorString()));
        const QString name = QFileInfo(path).fileName();
        return std::make_unique<CsvTable>(decodeCsv(f.readAll(), name, encoding_), name);
    }

private:
    QDir dir_;
    TextEncoding encoding_;
    QStringList tables_;
    QHash<QString, QString> files_;
};

}  // namespace

std::unique_ptr<Source> openCsvFolder(const QString &folder, TextEncoding encoding)
{
    return std::make_unique<CsvFolder>(folder, encoding);
}

}  // namespace velmora::import
