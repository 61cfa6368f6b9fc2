// A folder of CSV files, one table per file: UTF-8 (with or without a byte-order mark) or GBK,
// a heading line with the column names, RFC 4180 quoting. An unquoted empty field is NULL and a
// quoted empty one ("") empty text, as the sqlite3 command's CSV mode writes them.

#include "ImportSource.h"

#include "DbError.h"
#include "Settings.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

namespace velmora::import {
namespace {

// The text of a CSV file: UTF-8 when it carries the byte-order mark or is valid UTF-8, else GBK.
QString decodeCsv(const QByteArray &bytes, const QString &file)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    // Stateless makes a multi-byte character cut short at the end of the file an error at once,
    // instead of being held back for a next call, so such a file does not pass as UTF-8.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8(bytes);
    if (!utf8.hasError())
        return text;
    // GBK comes second because many UTF-8 texts are valid GBK too and would decode to the wrong
    // characters without an error.
    if (auto gbk = IniFile::decodeGbk(bytes))
        return *gbk;
    throw DbError(QStringLiteral("%1 is neither UTF-8 nor GBK text").arg(file));
}

// Keeps the whole decoded text and a cursor, pos_, that readRecord moves on. The constructor
// consumes the heading, so the first next() gives the first data row.
class CsvTable : public TableReader {
public:
    CsvTable(QString text, QString file) : text_(std::move(text)), file_(std::move(file))
    {
        QString problem;
        QVariantList heading;
        if (!readRecord(heading, &problem))
            throw DbError(QStringLiteral("%1 has no heading line").arg(file_));
        if (!problem.isEmpty())
            throw DbError(QStringLiteral("%1: the heading line %2").arg(file_, problem));
        for (const QVariant &name : heading)
            columns_ << name.toString().trimmed();
    }

    QStringList columns() const override { return columns_; }

    bool next(QVariantList &values, QString *problem) override
    {
        values.clear();
        problem->clear();
        if (!readRecord(values, problem))
            return false;
        // A wrong count is reported only when readRecord found nothing, so the first problem
        // stands. A blank line is a record of one NULL field: with three columns it is reported as
        // 1 field where the heading has 3.
        if (problem->isEmpty() && values.size() != columns_.size())
            *problem = QStringLiteral("has %1 fields where the heading has %2").arg(values.size()).arg(columns_.size());
        return true;
    }

private:
    // One record from pos_: its fields into fields; false at the end of the text.
    bool readRecord(QVariantList &fields, QString *problem)
    {
        const qsizetype n = text_.size();
        if (pos_ >= n)
            return false;
        QString field;
        bool quoted = false;
        for (;;) {
            // A quote opens a quoted field only as its first character; in ab"c it is kept as
            // text. The record "a ""b""",,"" gives the text a "b", then NULL, then empty text.
            if (pos_ < n && text_[pos_] == QLatin1Char('"') && field.isEmpty() && !quoted) {
                quoted = true;
                ++pos_;
                bool closed = false;
                while (pos_ < n) {
                    const QChar c = text_[pos_++];
                    if (c == QLatin1Char('"')) {
                        if (pos_ < n && text_[pos_] == QLatin1Char('"')) {
                            field += QLatin1Char('"');
                            ++pos_;
                            continue;
                        }
                        closed = true;
                        break;
                    }
                    field += c;
                }
                // The open quote has taken in every line up to the end of the text, so this is the
                // last record and the next call returns false.
                if (!closed) {
                    *problem = QStringLiteral("has a quoted field that is never closed");
                    fields << QVariant(field);
                    return true;
                }
                // The stray text is still read into the field, which keeps the cursor in step for
                // the next record. The current field is not in fields yet, hence the + 1.
                if (pos_ < n && !isFieldEnd(text_[pos_]) && problem->isEmpty())
                    *problem = QStringLiteral("has text after the closing quote of field %1").arg(fields.size() + 1);
            }
            // The rest of the field up to the delimiter or the end of the line.
            while (pos_ < n && !isFieldEnd(text_[pos_]))
                field += text_[pos_++];
            fields << (quoted ? QVariant(field) : field.isEmpty() ? QVariant() : QVariant(field));
            field.clear();
            quoted = false;
            // Checked after the field is added, so text ending in a comma still gets its last one:
            // "a," gives a and NULL.
            if (pos_ >= n)
                return true;
            const QChar end = text_[pos_++];
            if (end == QLatin1Char(','))
                continue;
            // A CR and LF pair is one line end; without this step the LF would be read as a
            // further, blank record.
            if (end == QLatin1Char('\r') && pos_ < n && text_[pos_] == QLatin1Char('\n'))
                ++pos_;
            return true;
        }
    }

    static bool isFieldEnd(QChar c)
    {
        return c == QLatin1Char(',') || c == QLatin1Char('\n') || c == QLatin1Char('\r');
    }

    QString text_;
    QString file_;
    qsizetype pos_ = 0;
    QStringList columns_;
};

class CsvFolder : public Source {
public:
    explicit CsvFolder(const QString &folder) : dir_(folder)
    {
        const QFileInfoList files = dir_.entryInfoList({QStringLiteral("*.csv"), QStringLiteral("*.CSV")},
                                                       QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        for (const QFileInfo &f : files) {
            // Two files whose names differ only in the extension, such as Member.csv and
            // Member.CSV, would be the same table; the first in the sorted list is taken.
            if (!files_.contains(f.completeBaseName())) {
                tables_ << f.completeBaseName();
                files_.insert(f.completeBaseName(), f.absoluteFilePath());
            }
        }
        if (tables_.isEmpty())
            throw DbError(QStringLiteral("%1 holds no .csv file").arg(folder));
    }

    QString description() const override { return QStringLiteral("CSV folder %1").arg(dir_.path()); }
    QStringList tables() const override { return tables_; }

    std::unique_ptr<TableReader> open(const QString &table) override
    {
        const QString path = files_.value(table);
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            throw DbError(QStringLiteral("cannot read %1: %2").arg(path, f.errorString()));
        return std::make_unique<CsvTable>(decodeCsv(f.readAll(), path), QFileInfo(path).fileName());
    }

private:
    QDir dir_;
    QStringList tables_;
    QHash<QString, QString> files_;
};

}  // namespace

std::unique_ptr<Source> openCsvFolder(const QString &folder) { return std::make_unique<CsvFolder>(folder); }

}  // namespace velmora::import
