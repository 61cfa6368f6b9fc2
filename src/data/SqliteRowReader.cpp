#include "SqliteRowReader.h"

#include "DateValue.h"
#include "StoredText.h"

#include <QSqlDatabase>
#include <QSqlDriver>

#include <sqlite3.h>

namespace velmora {
namespace {

class SqliteRowReader : public RowReader {
public:
    SqliteRowReader() = default;
    ~SqliteRowReader() override
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
    }
    SqliteRowReader(const SqliteRowReader &) = delete;
    SqliteRowReader &operator=(const SqliteRowReader &) = delete;

    // Prepares sql on db's SQLite connection and binds params; false, with nothing left open, when
    // the query is to go through QtSql instead.
    bool start(const QSqlDatabase &db, const QString &sql, const QVariantList &params)
    {
        if (db.driverName() != QLatin1String("QSQLITE"))
            return false;
        const QVariant h = db.driver()->handle();
        if (!h.isValid() || qstrcmp(h.typeName(), "sqlite3*") != 0)
            return false;
        sqlite3 *handle = *static_cast<sqlite3 *const *>(h.constData());
        if (!handle)
            return false;
        const void *tail = nullptr;
        if (sqlite3_prepare16_v2(handle, sql.constData(), int((sql.size() + 1) * sizeof(QChar)), &stmt_, &tail)
                != SQLITE_OK
            || !stmt_)
            return fail();
        if (tail && !QStringView(static_cast<const QChar *>(tail)).trimmed().isEmpty())
            return fail();
        if (sqlite3_bind_parameter_count(stmt_) != params.size())
            return fail();
        for (int i = 0; i < params.size(); ++i)
            if (!bind(i + 1, params[i]))
                return fail();
        return true;
    }

    // The engine's error as QtSql gives it for a failed fetch (its text, its extended code).
    QSqlError error() const override
    {
        sqlite3 *handle = stmt_ ? sqlite3_db_handle(stmt_) : nullptr;
        const QString engine = handle ? QString(static_cast<const QChar *>(sqlite3_errmsg16(handle))) : QString();
        return QSqlError(QStringLiteral("Unable to fetch row"), engine, QSqlError::StatementError,
                         handle ? QString::number(sqlite3_extended_errcode(handle)) : QString());
    }

    // The names as QSQLITE gives them: without double quotes.
    QStringList columnNames() const override
    {
        QStringList names;
        const int n = sqlite3_column_count(stmt_);
        for (int i = 0; i < n; ++i)
            names << QString(static_cast<const QChar *>(sqlite3_column_name16(stmt_, i))).remove(QLatin1Char('"'));
        return names;
    }

    std::optional<std::size_t> readInto(std::vector<ColumnStore> &columns, StringPool &pool,
                                        std::size_t maxRows) override
    {
        const int n = int(columns.size());
        std::size_t rows = 0;
        for (;;) {
            if (rows == maxRows)
                return rows;
            const int rc = sqlite3_step(stmt_);
            if (rc == SQLITE_DONE)
                return rows;
            if (rc != SQLITE_ROW)
                return std::nullopt;
            for (int i = 0; i < n; ++i) {
                ColumnStore &c = columns[i];
                switch (sqlite3_column_type(stmt_, i)) {
                case SQLITE_INTEGER: c.appendInteger(sqlite3_column_int64(stmt_, i), pool); break;
                case SQLITE_FLOAT: c.appendReal(sqlite3_column_double(stmt_, i), pool); break;
                case SQLITE_NULL: c.appendNull(pool); break;
                case SQLITE_BLOB: {
                    const auto *data = static_cast<const char *>(sqlite3_column_blob(stmt_, i));
                    c.append(QVariant(QByteArray(data, sqlite3_column_bytes(stmt_, i))), pool);
                    break;
                }
                default:
                    appendText(c, i, pool);
                    break;
                }
            }
            ++rows;
        }
    }

private:
    // The text decoded from its stored bytes without loss. SQLite's own conversion to UTF-16 (which
    // QSQLITE uses) turns U+FFFE, U+FFFF and every byte that is no UTF-8 into U+FFFD: such a value
    // would never again compare equal to what is stored, so its row could not be saved or deleted.
    static QString text16(std::string_view utf8) { return values::textFromStoredUtf8(utf8); }

    // Names and dates repeat or follow one pattern: a text column pools the UTF-8 bytes (the text
    // is built once per distinct value), a date column packs the ASCII date text where it lies.
    void appendText(ColumnStore &c, int column, StringPool &pool)
    {
        const auto *bytes = reinterpret_cast<const char *>(sqlite3_column_text(stmt_, column));
        const std::string_view utf8(bytes ? bytes : "", std::size_t(sqlite3_column_bytes(stmt_, column)));
        if (c.repr() == ColumnStore::Repr::Text) {
            c.appendPooled(pool.internUtf8(utf8, [&] { return text16(utf8); }));
            return;
        }
        if (c.repr() == ColumnStore::Repr::Date && utf8.size() == 19) {
            char16_t wide[19];
            bool ascii = true;
            for (std::size_t k = 0; k < 19; ++k) {
                ascii = ascii && static_cast<unsigned char>(utf8[k]) < 0x80;
                wide[k] = char16_t(static_cast<unsigned char>(utf8[k]));
            }
            if (ascii) {
                if (const auto packed = values::packStoredText(
                        QString::fromRawData(reinterpret_cast<const QChar *>(wide), 19))) {
                    c.appendPackedDate(*packed);
                    return;
                }
            }
        }
        c.appendText(text16(utf8), pool);
    }

    bool fail()
    {
        if (stmt_)
            sqlite3_finalize(stmt_);
        stmt_ = nullptr;
        return false;
    }

    bool bind(int index, const QVariant &v) { return bindSqliteValue(stmt_, index, v); }

    sqlite3_stmt *stmt_ = nullptr;
};

}  // namespace

bool bindSqliteValue(sqlite3_stmt *stmt, int index, const QVariant &v)
{
    // Text is bound as the UTF-8 bytes the file holds: a comparison with a column (its collation
    // works on UTF-8) then uses the value as it is, where a UTF-16 value would be converted again
    // for every comparison, which made a search through an index of names twice as slow.
    const auto bindText = [&](const QString &text) {
        if (const std::optional<QByteArray> utf8 = values::storedUtf8OfText(text))
            return sqlite3_bind_text(stmt, index, utf8->constData(), int(utf8->size()), SQLITE_TRANSIENT) == SQLITE_OK;
        const QString forEngine = values::forUtf16Binding(text);
        return sqlite3_bind_text16(stmt, index, forEngine.constData(), int(forEngine.size() * sizeof(QChar)),
                                   SQLITE_TRANSIENT)
            == SQLITE_OK;
    };
    if (v.isNull())
        return sqlite3_bind_null(stmt, index) == SQLITE_OK;
    switch (v.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
        return sqlite3_bind_int64(stmt, index, v.toLongLong()) == SQLITE_OK;
    case QMetaType::Double:
        return sqlite3_bind_double(stmt, index, v.toDouble()) == SQLITE_OK;
    case QMetaType::QString:
        return bindText(v.toString());
    // Dates as the stored text, as the engine binds them through QtSql.
    case QMetaType::QDateTime:
        return bindText(values::storedText(v.toDateTime()));
    case QMetaType::QDate:
        return bindText(values::storedText(values::wallClock(v.toDate(), QTime(0, 0))));
    default:
        return false;  // QtSql's own conversions apply
    }
}

std::unique_ptr<RowReader> startSqliteRowReader(const QSqlDatabase &db, const QString &sql,
                                                const QVariantList &params)
{
    auto reader = std::make_unique<SqliteRowReader>();
    if (!reader->start(db, sql, params))
        return nullptr;
    return reader;
}

}  // namespace velmora
