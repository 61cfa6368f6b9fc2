// An Access/Jet database file (Jet 3 .mdb, Jet 4 .mdb, .accdb) read with libmdb of mdbtools.
//
// libmdb's bound columns give every value as text and an empty text like NULL, so each row is
// cracked again here: the null flags tell NULL from empty text, and the numbers and dates are
// taken from their stored bytes, so that nothing is lost to a text format.

#include "JetFile.h"

#include "DbError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>
#include <QtEndian>

#include <cstring>
#include <vector>

extern "C" {
#include <mdbtools.h>
}

namespace velmora::jet {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(JetFile)
};

using import::Source;
using import::TableReader;
using import::dateFromDayNumber;

// Row offsets on a data page carry two flags in their top bits.
constexpr int kRowOffsetMask = 0x1fff;
// Memo text comes back through a buffer of this size: a memo holds at most 65,535 characters
// when typed in Access, 192 KiB of UTF-8.
constexpr size_t kTextBufferBytes = size_t(1) << 20;
// A Jet table has at most 255 columns; a table definition that claims many more is damaged.
constexpr unsigned kMaxColumns = 4096;

template <typename T>
T readLittleEndian(const unsigned char *at)
{
    T v;
    std::memcpy(&v, at, sizeof v);
    return qFromLittleEndian(v);
}

QString takeGString(char *text)
{
    if (!text)
        return QString();
    QString s = QString::fromUtf8(text);
    g_free(text);
    return s;
}

QString versionName(MdbHandle *mdb)
{
    switch (mdb->f->jet_version) {
    case MDB_VER_JET3: return QStringLiteral("Jet 3");
    case MDB_VER_JET4: return QStringLiteral("Jet 4");
    default: return QStringLiteral("ACE");
    }
}

class JetTable : public TableReader {
public:
    JetTable(MdbHandle *mdb, MdbCatalogEntry *entry, const QString &name) : mdb_(mdb)
    {
        table_ = mdb_read_table(entry);
        if (!table_ || table_->num_cols > kMaxColumns || !mdb_read_columns(table_))
            throw DbError(Text::tr("the definition of the table %1 cannot be read").arg(name));
        mdb_rewind_table(table_);
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table_->columns, i));
            columns_ << QString::fromUtf8(col->name);
        }
        fields_.resize(std::max<size_t>(256, table_->num_cols + 1));
    }
    ~JetTable() override
    {
        if (table_)
            mdb_free_tabledef(table_);
    }

    QStringList columns() const override { return columns_; }
    std::optional<qint64> rowCount() const override { return qint64(table_->num_rows); }

    bool next(QVariantList &values, QString *problem) override
    {
        problem->clear();
        if (!mdb_fetch_row(table_))
            return false;
        // The row just read is the one before cur_row on the page in pg_buf.
        int start = 0;
        size_t size = 0;
        if (table_->cur_row == 0 || mdb_find_row(mdb_, int(table_->cur_row) - 1, &start, &size) != 0) {
            *problem = Text::tr("cannot be found on its page");
            values = QVariantList(columns_.size());
            return true;
        }
        const int count = mdb_crack_row(table_, start & kRowOffsetMask, size, fields_.data());
        if (count < int(table_->num_cols)) {
            *problem = Text::tr("cannot be read (damaged row)");
            values = QVariantList(columns_.size());
            return true;
        }
        values.clear();
        values.reserve(columns_.size());
        for (unsigned i = 0; i < table_->num_cols; ++i) {
            const MdbField &f = fields_[i];
            auto *col = static_cast<MdbColumn *>(g_ptr_array_index(table_->columns, f.colnum));
            values << valueOf(col, f, problem);
        }
        // The order of the values follows the fields' column numbers.
        QVariantList ordered(columns_.size());
        for (unsigned i = 0; i < table_->num_cols; ++i)
            ordered[fields_[i].colnum] = values[i];
        values = std::move(ordered);
        return true;
    }

private:
    QVariant valueOf(MdbColumn *col, const MdbField &f, QString *problem)
    {
        if (col->col_type == MDB_BOOL)
            return qlonglong(f.is_null ? 0 : 1);  // a Jet boolean lives in the null flags
        if (f.is_null)
            return QVariant();
        const unsigned char *at = mdb_->pg_buf + f.start;
        const auto fits = [&](int bytes) { return f.siz >= bytes && f.start >= 0 && f.start + bytes <= int(sizeof mdb_->pg_buf); };
        switch (col->col_type) {
        case MDB_BYTE:
            if (fits(1))
                return qlonglong(at[0]);
            break;
        case MDB_INT:
            if (fits(2))
                return qlonglong(readLittleEndian<qint16>(at));
            break;
        case MDB_LONGINT:
            if (fits(4))
                return qlonglong(readLittleEndian<qint32>(at));
            break;
        case MDB_FLOAT:
            if (fits(4)) {
                const quint32 bits = readLittleEndian<quint32>(at);
                float v;
                std::memcpy(&v, &bits, sizeof v);
                return double(v);
            }
            break;
        case MDB_DOUBLE:
        case MDB_DATETIME:
            if (fits(8)) {
                const quint64 bits = readLittleEndian<quint64>(at);
                double v;
                std::memcpy(&v, &bits, sizeof v);
                if (col->col_type == MDB_DOUBLE)
                    return v;
                if (auto dt = dateFromDayNumber(v))
                    return *dt;
                *problem = Text::tr("holds in %1 a date outside the years 1 to 9999").arg(QString::fromUtf8(col->name));
                return QVariant();
            }
            break;
        case MDB_MONEY:
            // Currency: a 64-bit whole number of ten-thousandths.
            if (fits(8))
                return double(readLittleEndian<qint64>(at)) / 10000.0;
            break;
        case MDB_NUMERIC: {
            const QString text = takeGString(mdb_numeric_to_string(mdb_, f.start, col->col_scale, col->col_prec));
            bool ok = false;
            const double v = text.toDouble(&ok);
            if (ok)
                return v;
            break;
        }
        case MDB_TEXT:
        case MDB_MEMO: {
            char *raw = mdb_col_to_string(mdb_, mdb_->pg_buf, f.start, col->col_type, f.siz);
            const size_t length = raw ? std::strlen(raw) : 0;
            const QString text = takeGString(raw);
            if (length + 1 >= kTextBufferBytes)
                *problem = Text::tr("holds in %1 a text too long to be read whole").arg(QString::fromUtf8(col->name));
            return text;
        }
        case MDB_REPID:
            if (fits(16))
                return takeGString(mdb_uuid_to_string(mdb_->pg_buf, f.start));
            break;
        default:
            // OLE objects, binary and attachment columns: only their presence matters here.
            return QByteArray(reinterpret_cast<const char *>(at), fits(f.siz) ? f.siz : 0);
        }
        *problem = Text::tr("holds in %1 a value that cannot be read").arg(QString::fromUtf8(col->name));
        return QVariant();
    }

    MdbHandle *mdb_;
    MdbTableDef *table_ = nullptr;
    QStringList columns_;
    std::vector<MdbField> fields_;
};

class JetFile : public Source {
public:
    explicit JetFile(const QString &file) : file_(file)
    {
        mdb_ = mdb_open(QFile::encodeName(file).constData(), MDB_NOFLAGS);
        if (!mdb_)
            throw DbError(Text::tr("%1 cannot be read as an Access/Jet database").arg(file));
        mdb_set_bind_size(mdb_, kTextBufferBytes);
        if (!mdb_read_catalog(mdb_, MDB_TABLE)) {
            mdb_close(mdb_);
            throw DbError(Text::tr("%1: the list of tables cannot be read").arg(file));
        }
        for (unsigned i = 0; i < mdb_->num_catalog; ++i) {
            auto *entry = static_cast<MdbCatalogEntry *>(g_ptr_array_index(mdb_->catalog, i));
            if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry))
                continue;
            const QString name = QString::fromUtf8(entry->object_name);
            tables_ << name;
            entries_.insert(name, entry);
        }
    }
    ~JetFile() override { mdb_close(mdb_); }

    QString description() const override
    {
        return Text::tr("%1 file %2").arg(versionName(mdb_), QFileInfo(file_).fileName());
    }
    QStringList tables() const override { return tables_; }
    QString describeTable(const QString &table) const override { return Text::tr("the table %1").arg(table); }
    std::unique_ptr<TableReader> open(const QString &table) override
    {
        if (!entries_.contains(table))
            throw DbError(Text::tr("the file holds no table %1").arg(table));
        return std::make_unique<JetTable>(mdb_, entries_.value(table), table);
    }

private:
    QString file_;
    MdbHandle *mdb_ = nullptr;
    QStringList tables_;
    QHash<QString, MdbCatalogEntry *> entries_;
};

}  // namespace

std::unique_ptr<Source> openJetFileHere(const QString &file) { return std::make_unique<JetFile>(file); }

}  // namespace velmora::jet
