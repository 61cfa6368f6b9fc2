// An .xlsx workbook, one table per sheet: the sheet's first row is the heading, every further row
// that holds a value is a row of the table. The file is a zip archive (libzip) of XML parts
// (QXmlStreamReader): the workbook's sheet list, the shared strings, the cell styles (which tell
// a date from a number) and one part per sheet.

#include "ImportSource.h"

#include "DbError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QRegularExpression>
#include <QSet>
#include <QTimeZone>
#include <QXmlStreamReader>

#include <zip.h>

#include <cmath>

namespace velmora::import {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(XlsxSource)
};

// A part larger than this is refused: no sheet of an office's data comes near it, a crafted
// archive that unpacks without end does.
constexpr zip_uint64_t kMaxPartBytes = zip_uint64_t(512) << 20;

// Owns the open zip handle and unpacks one part at a time. It cannot be copied, as two owners
// would both discard the same handle.
class Archive {
public:
    explicit Archive(const QString &file) : file_(file)
    {
        int error = 0;
        zip_ = zip_open(QFile::encodeName(file).constData(), ZIP_RDONLY, &error);
        if (!zip_) {
            zip_error_t ze;
            zip_error_init_with_code(&ze, error);
            const QString why = QString::fromLocal8Bit(zip_error_strerror(&ze));
            zip_error_fini(&ze);
            throw DbError(Text::tr("%1 is not a readable .xlsx workbook: %2").arg(file, why));
        }
    }
    ~Archive() { zip_discard(zip_); }
    Archive(const Archive &) = delete;
    Archive &operator=(const Archive &) = delete;

    bool has(const QString &name) const { return zip_name_locate(zip_, name.toUtf8().constData(), 0) >= 0; }

    // The unpacked bytes of the part name; throws when it is missing or damaged.
    QByteArray read(const QString &name) const
    {
        const zip_int64_t index = zip_name_locate(zip_, name.toUtf8().constData(), 0);
        if (index < 0)
            throw DbError(Text::tr("%1 lacks the part %2").arg(file_, name));
        zip_stat_t st;
        zip_stat_init(&st);
        // The size has to be known and within the limit before the buffer is allocated from it; a
        // zip entry can declare far more than it occupies packed.
        if (zip_stat_index(zip_, zip_uint64_t(index), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE) || st.size > kMaxPartBytes)
            throw DbError(Text::tr("%1: the part %2 is damaged or too large").arg(file_, name));
        zip_file_t *part = zip_fopen_index(zip_, zip_uint64_t(index), 0);
        if (!part)
            throw DbError(Text::tr("%1: cannot open the part %2").arg(file_, name));
        QByteArray bytes(qsizetype(st.size), Qt::Uninitialized);
        const zip_int64_t got = zip_fread(part, bytes.data(), st.size);
        zip_fclose(part);
        if (got < 0 || zip_uint64_t(got) != st.size)
            throw DbError(Text::tr("%1: the part %2 is damaged").arg(file_, name));
        return bytes;
    }

private:
    QString file_;
    zip_t *zip_ = nullptr;
};

[[noreturn]] void xmlFailed(const QString &file, const QString &part, const QXmlStreamReader &xml)
{
    throw DbError(Text::tr("%1: the part %2 is not well-formed XML (line %3: %4)")
                      .arg(file, part)
                      .arg(xml.lineNumber())
                      .arg(xml.errorString()));
}

// Built-in number formats that show a date or a time (the general ones and those of the
// Chinese, Japanese and Korean locales).
bool isBuiltInDateFormat(int id)
{
    // Such ids stand in styles.xml without a format code, so the id alone has to decide.
    // readStyles asks here for the ids the workbook does not define itself: 14 shows a date, 2
    // does not.
    return (id >= 14 && id <= 22) || (id >= 27 && id <= 36) || (id >= 45 && id <= 47) || (id >= 50 && id <= 58);
}

// A custom format shows a date when, outside quoted text, escapes and [colour] or [locale]
// brackets, it uses a date or time letter.
bool isDateFormatCode(QString code)
{
    // Elapsed-time brackets such as [h] or [mm] survive the lookahead, because there the letter
    // does mean time. The last two alternatives remove _x and *x, a padding or fill character that
    // may itself be a letter. So [Red]0.00 is reduced to 0.00 and is a number, while [h]:mm stays
    // whole and is a date.
    static const QRegularExpression strip(QStringLiteral(R"("[^"]*"|\\.|\[(?![hms]+\])[^\]]*\]|_.|\*.)"),
                                          QRegularExpression::CaseInsensitiveOption);
    code.remove(strip);
    static const QRegularExpression letters(QStringLiteral("[dmyhs]"), QRegularExpression::CaseInsensitiveOption);
    return code.contains(letters) && !code.contains(QStringLiteral("General"), Qt::CaseInsensitive);
}

// "B7" -> 1 (columns counted from 0); -1 when the reference is not one.
int columnOfReference(QStringView ref)
{
    int col = 0;
    int letters = 0;
    for (QChar c : ref) {
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) {
            // Each letter is a digit from 1 to 26 in base 26: AB gives 1, then 1 * 26 + 2 = 28,
            // returned as 27. Stopping at three letters keeps the result at 18277 or below, so a
            // long run of letters cannot overflow col.
            col = col * 26 + (c.unicode() - 'A' + 1);
            if (++letters > 3)
                return -1;
        } else {
            break;
        }
    }
    return letters == 0 ? -1 : col - 1;
}

// 1 -> "B": the letters of a column counted from 0.
QString columnName(int column)
{
    QString name;
    // There is no zero digit, hence the c - 1 in both places: column 27 starts with c = 28, gives
    // B from 27 % 26 = 1, then c = 27 / 26 = 1 gives A, so the name is AB.
    for (int c = column + 1; c > 0; c = (c - 1) / 26)
        name.prepend(QChar(u'A' + (c - 1) % 26));
    return name;
}

// What the sheets need from the rest of the workbook. The three read functions below fill it once;
// afterwards each Sheet reads it by reference.
struct Workbook {
    QString file;
    bool date1904 = false;
    QStringList sheetNames;
    QHash<QString, QString> sheetParts;  // sheet name -> part name
    QStringList sharedStrings;
    QList<bool> dateStyles;  // cell style index -> shows a date
};

// A target beginning with a slash counts from the archive's root, another from the folder of
// workbook.xml: /xl/worksheets/sheet1.xml and worksheets/sheet1.xml both become
// xl/worksheets/sheet1.xml.
QString resolvePart(const QString &target)
{
    if (target.startsWith(QLatin1Char('/')))
        return target.mid(1);
    return QStringLiteral("xl/") + target;
}

// Reads the relationships first, because workbook.xml gives each sheet a relationship id and only
// the relationships lead from that id to the part.
void readWorkbookParts(const Archive &zip, Workbook &wb)
{
    QHash<QString, QString> rels;
    {
        const QString part = QStringLiteral("xl/_rels/workbook.xml.rels");
        QXmlStreamReader xml(zip.read(part));
        while (!xml.atEnd()) {
            xml.readNext();
            if (xml.isStartElement() && xml.name() == QLatin1String("Relationship"))
                rels.insert(xml.attributes().value(QLatin1String("Id")).toString(),
                            xml.attributes().value(QLatin1String("Target")).toString());
        }
        if (xml.hasError())
            xmlFailed(wb.file, part, xml);
    }
    const QString part = QStringLiteral("xl/workbook.xml");
    QXmlStreamReader xml(zip.read(part));
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("workbookPr")) {
            const auto v = xml.attributes().value(QLatin1String("date1904"));
            wb.date1904 = v == QLatin1String("1") || v == QLatin1String("true");
        } else if (xml.name() == QLatin1String("sheet")) {
            QString id;
            // The id is written with a namespace prefix, usually r:id. name() leaves the prefix
            // out, so the prefix chosen does not matter, and sheetId is a different name.
            for (const QXmlStreamAttribute &a : xml.attributes())
                if (a.name() == QLatin1String("id"))
                    id = a.value().toString();
            const QString name = xml.attributes().value(QLatin1String("name")).toString();
            // sheetParts is keyed by name, so a second sheet of the same name would replace the
            // first one's part and its rows would be lost.
            if (wb.sheetParts.contains(name))
                throw DbError(Text::tr("%1 holds two sheets named %2; rename one of them").arg(wb.file, name));
            if (rels.contains(id)) {
                wb.sheetNames << name;
                wb.sheetParts.insert(name, resolvePart(rels.value(id)));
            }
        }
    }
    if (xml.hasError())
        xmlFailed(wb.file, part, xml);
}

// Collects the strings in file order, as cells refer to them by position; an empty si therefore
// still adds an entry. One si may hold several t elements, one per run of formatting, which are
// joined; text inside rPh is a pronunciation aid and is skipped. Without the part the list stays
// empty.
void readSharedStrings(const Archive &zip, Workbook &wb)
{
    const QString part = QStringLiteral("xl/sharedStrings.xml");
    if (!zip.has(part))
        return;
    QXmlStreamReader xml(zip.read(part));
    QString current;
    int phonetic = 0;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("si"))
                current.clear();
            else if (xml.name() == QLatin1String("rPh"))
                ++phonetic;
            else if (xml.name() == QLatin1String("t") && phonetic == 0)
                current += xml.readElementText();
        } else if (xml.isEndElement()) {
            if (xml.name() == QLatin1String("si"))
                wb.sharedStrings << current;
            else if (xml.name() == QLatin1String("rPh"))
                --phonetic;
        }
    }
    if (xml.hasError())
        xmlFailed(wb.file, part, xml);
}

// Notes for each xf inside cellXfs whether it shows a date. The xf elements of cellStyleXfs are
// passed over, because a cell's s attribute counts those of cellXfs alone; counting both would
// shift the indexes. Custom formats are looked up on the spot, which works as numFmts precedes
// cellXfs in the part.
void readStyles(const Archive &zip, Workbook &wb)
{
    const QString part = QStringLiteral("xl/styles.xml");
    if (!zip.has(part))
        return;
    QXmlStreamReader xml(zip.read(part));
    QHash<int, bool> customDate;
    bool inCellXfs = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            if (xml.name() == QLatin1String("numFmt")) {
                customDate.insert(xml.attributes().value(QLatin1String("numFmtId")).toInt(),
                                  isDateFormatCode(xml.attributes().value(QLatin1String("formatCode")).toString()));
            } else if (xml.name() == QLatin1String("cellXfs")) {
                inCellXfs = true;
            } else if (xml.name() == QLatin1String("xf") && inCellXfs) {
                const int id = xml.attributes().value(QLatin1String("numFmtId")).toInt();
                wb.dateStyles << (customDate.contains(id) ? customDate.value(id) : isBuiltInDateFormat(id));
            }
        } else if (xml.isEndElement() && xml.name() == QLatin1String("cellXfs")) {
            inCellXfs = false;
        }
    }
    if (xml.hasError())
        xmlFailed(wb.file, part, xml);
}

// Reads one sheet forward, row by row, from its unpacked bytes. The constructor takes the first
// row as the heading and next continues behind it, so the heading is not returned as data. It
// keeps a reference to the Workbook, which has to outlive it.
class Sheet : public TableReader {
public:
    Sheet(const Workbook &wb, QString name, QByteArray xmlBytes)
        : wb_(wb), name_(std::move(name)), bytes_(std::move(xmlBytes)), xml_(bytes_)
    {
        QList<std::pair<int, QVariant>> cells;
        if (!readRow(cells))
            return;  // an empty sheet: no columns, no rows
        int width = 0;
        for (const auto &c : cells)
            width = std::max(width, c.first + 1);
        // Cells are placed by column, not by order: a heading with only A1 and C1 gives three
        // columns, the middle one with an empty name.
        columns_.resize(width);
        for (const auto &c : cells)
            columns_[c.first] = c.second.toString().trimmed();
    }

    QStringList columns() const override { return columns_; }
    QList<ValueNote> notes() const override { return notes_; }
    qint64 blankLines() const override { return blank_; }

    bool next(QVariantList &values, QString *problem) override
    {
        problem->clear();
        QList<std::pair<int, QVariant>> cells;
        for (;;) {
            notes_.clear();
            problem_.clear();
            if (!readRow(cells))
                return false;
            if (!cells.isEmpty() || !problem_.isEmpty())
                break;
            ++blank_;  // a row without any value (formatting only) is no row
        }
        values = QVariantList(columns_.size());
        for (const auto &c : cells)
            if (c.first < columns_.size())
                values[c.first] = c.second;
        if (!problem_.isEmpty())
            *problem = problem_;
        return true;
    }

private:
    // The cells of the next <row> that hold a value, with their column; false after the last row.
    // A row whose number repeats an earlier one, or a cell whose reference repeats one of its row,
    // is a problem of the row: which of the two a spreadsheet shows is not certain.
    bool readRow(QList<std::pair<int, QVariant>> &cells)
    {
        cells.clear();
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isStartElement() && xml_.name() == QLatin1String("row")) {
                const auto number = xml_.attributes().value(QLatin1String("r"));
                bool ok = false;
                const qint64 r = number.toLongLong(&ok);
                if (ok) {
                    // lastRow_ is the highest number so far: after rows 5 and 7, a row 6 is
                    // reported. The cells are read all the same, and a row without a number is not
                    // checked.
                    if (r <= lastRow_ && problem_.isEmpty())
                        problem_ = Text::tr("has the row number %1, which an earlier row of the sheet has already "
                                            "(or which comes after a later one)")
                                       .arg(r);
                    lastRow_ = std::max(lastRow_, r);
                }
                readCells(cells);
                return true;
            }
        }
        if (xml_.hasError())
            xmlFailed(wb_.file, Text::tr("sheet %1").arg(name_), xml_);
        return false;
    }

    void readCells(QList<std::pair<int, QVariant>> &cells)
    {
        // A cell without a usable reference follows the one before it: after C5 the next such cell
        // is column 3, which is D.
        int nextColumn = 0;
        QSet<int> seen;
        while (!xml_.atEnd()) {
            xml_.readNext();
            if (xml_.isEndElement() && xml_.name() == QLatin1String("row"))
                return;
            if (!xml_.isStartElement() || xml_.name() != QLatin1String("c"))
                continue;
            const auto attrs = xml_.attributes();
            const QString type = attrs.value(QLatin1String("t")).toString();
            const int style = attrs.hasAttribute(QLatin1String("s")) ? attrs.value(QLatin1String("s")).toInt() : 0;
            const QString reference = attrs.value(QLatin1String("r")).toString();
            int column = reference.isEmpty() ? nextColumn : columnOfReference(reference);
            if (column < 0)
                column = nextColumn;
            nextColumn = column + 1;
            // The values of both cells stay in the list and next lets the later one win, but the
            // row carries the problem.
            if (seen.contains(column) && problem_.isEmpty())
                problem_ = Text::tr("holds the cell %1 twice").arg(reference.isEmpty() ? columnName(column) : reference);
            seen.insert(column);
            QString raw;
            // An inline string cell without text is empty text (as openpyxl writes ""), not NULL.
            bool hasValue = type == QLatin1String("inlineStr");
            // Runs to the cell's end tag, so other children, such as the formula in f, are passed
            // over and v supplies the stored result.
            while (!xml_.atEnd()) {
                xml_.readNext();
                if (xml_.isEndElement() && xml_.name() == QLatin1String("c"))
                    break;
                if (xml_.isStartElement() && xml_.name() == QLatin1String("v")) {
                    raw = xml_.readElementText();
                    hasValue = true;
                } else if (xml_.isStartElement() && xml_.name() == QLatin1String("t") && type == QLatin1String("inlineStr")) {
                    raw += xml_.readElementText();
                }
            }
            // A cell with formatting alone adds nothing, which is how next can recognise a blank
            // row.
            if (hasValue)
                cells.push_back({column, cellValue(type, style, raw, column)});
        }
    }

    // Turns the raw text into a value according to the cell's type attribute; a cell with none of
    // the types named here is read as a number. Where no value can be given it returns null and
    // sets problem_, which next hands on for the whole row.
    QVariant cellValue(const QString &type, int style, const QString &raw, int column)
    {
        if (type == QLatin1String("s")) {
            bool ok = false;
            const int index = raw.toInt(&ok);
            if (ok && index >= 0 && index < wb_.sharedStrings.size())
                return wb_.sharedStrings.at(index);
            problem_ = Text::tr("refers to a shared string %1 that is missing").arg(raw);
            return QVariant();
        }
        if (type == QLatin1String("str") || type == QLatin1String("inlineStr"))
            return raw;
        if (type == QLatin1String("b"))
            return qlonglong(raw == QLatin1String("1") || raw == QLatin1String("true"));
        if (type == QLatin1String("e")) {
            problem_ = Text::tr("holds the error value %1").arg(raw);
            return QVariant();
        }
        if (type == QLatin1String("d")) {
            // Sets UTC without converting: 08:00 stays 08:00 whatever the zone of the machine.
            // Text that is no ISO date is kept as text instead of being reported.
            QDateTime dt = QDateTime::fromString(raw, Qt::ISODate);
            dt.setTimeSpec(Qt::UTC);
            return dt.isValid() ? QVariant(dt) : QVariant(raw);
        }
        const QString text = raw.trimmed();
        bool ok = false;
        const double number = QLocale::c().toDouble(text, &ok);
        if (!ok) {
            problem_ = Text::tr("holds the number %1 that cannot be read").arg(raw);
            return QVariant();
        }
        // A date is stored as a plain number; its style alone tells the two apart. A style outside
        // the list, as when the styles part is absent, leaves it a number.
        if (style >= 0 && style < wb_.dateStyles.size() && wb_.dateStyles.at(style)) {
            QString note;
            if (auto dt = dateFromSerial(number, wb_.date1904, &note)) {
                if (!note.isEmpty())
                    notes_ << ValueNote{column, note};
                return *dt;
            }
            problem_ = Text::tr("holds the date number %1 outside the years 1 to 9999").arg(raw);
            return QVariant();
        }
        // A whole number is taken from the cell's digits: a double holds only 53 bits of them. One
        // beyond 64 bits stays the text it is written as.
        static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?[0-9]+$"));
        if (wholeNumber.match(text).hasMatch()) {
            const qlonglong whole = text.toLongLong(&ok);
            return ok ? QVariant(whole) : QVariant(text);
        }
        // Reached by forms such as 1E3 or 5.0, which become the integers 1000 and 5. Below 9.0e15,
        // just under 2^53, a double holds each whole number exactly.
        if (std::floor(number) == number && std::fabs(number) < 9.0e15)
            return qlonglong(number);
        return number;
    }

    const Workbook &wb_;
    QString name_;
    QByteArray bytes_;
    QXmlStreamReader xml_;
    QStringList columns_;
    QString problem_;
    QList<ValueNote> notes_;
    qint64 blank_ = 0;
    qint64 lastRow_ = 0;
};

// Keeps the archive open and reads the parts common to the sheets on construction, so that a
// damaged one is reported before a table is opened. Sheet contents are unpacked whole in open, so
// a reader needs wb_ but no longer the archive.
class WorkbookSource : public Source {
public:
    explicit WorkbookSource(const QString &file) : zip_(file)
    {
        wb_.file = QFileInfo(file).fileName();
        readWorkbookParts(zip_, wb_);
        readSharedStrings(zip_, wb_);
        readStyles(zip_, wb_);
    }
    QString description() const override { return Text::tr("workbook %1").arg(wb_.file); }
    QStringList tables() const override { return wb_.sheetNames; }
    QString describeTable(const QString &table) const override { return Text::tr("the sheet %1").arg(table); }
    std::unique_ptr<TableReader> open(const QString &table) override
    {
        return std::make_unique<Sheet>(wb_, table, zip_.read(wb_.sheetParts.value(table)));
    }

private:
    Archive zip_;
    Workbook wb_;
};

}  // namespace

std::unique_ptr<Source> openWorkbook(const QString &file) { return std::make_unique<WorkbookSource>(file); }

}  // namespace velmora::import
