#include "SqliteEngine.h"

#include "OwnerOnlyFiles.h"

#include "ChangeHistory.h"
#include "DateValue.h"
#include "DbError.h"
#include "Schema.h"
#include "SqliteRowReader.h"
#include "StoredText.h"
#include "Translations.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QUrl>
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include <sqlite3.h>

namespace velmora::sqldialect {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(SqliteEngine)
};

// A statement waits this long for another connection's lock, then reports the database busy.
constexpr int kBusyTimeoutMs = 5000;

// Reads the leading "YYYY-MM" of a stored date text; false when the text does not start so.
bool yearMonthOf(const unsigned char *text, int len, int &year, int &month)
{
    int i = 0;
    while (i < len && text[i] == ' ')
        ++i;
    int y = 0, digits = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9' && digits < 4) {
        y = y * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits != 4 || i >= len || (text[i] != '-' && text[i] != '/'))
        return false;
    ++i;
    int m = 0;
    digits = 0;
    while (i < len && text[i] >= '0' && text[i] <= '9' && digits < 2) {
        m = m * 10 + (text[i] - '0');
        ++i;
        ++digits;
    }
    if (digits == 0 || m < 1 || m > 12)
        return false;
    year = y;
    month = m;
    return true;
}

void datePart(sqlite3_context *ctx, int argc, sqlite3_value **argv, bool wantYear)
{
    if (argc != 1 || sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const unsigned char *text = sqlite3_value_text(argv[0]);
    int len = sqlite3_value_bytes(argv[0]);
    int year = 0, month = 0;
    if (!text || !yearMonthOf(text, len, year, month)) {
        sqlite3_result_null(ctx);
        return;
    }
    sqlite3_result_int(ctx, wantYear ? year : month);
}

void sqlYear(sqlite3_context *ctx, int argc, sqlite3_value **argv) { datePart(ctx, argc, argv, true); }
void sqlMonth(sqlite3_context *ctx, int argc, sqlite3_value **argv) { datePart(ctx, argc, argv, false); }

sqlite3 *handleOf(QSqlDatabase &db)
{
    QVariant v = db.driver()->handle();
    if (!v.isValid() || qstrcmp(v.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(v.constData());
}

// The busy handler of every connection: waits for another connection's lock, kBusyTimeoutMs in
// all, in steps that start short (this program's own readers give way within a millisecond or
// two, so that a save finds the file free almost at once) and grow; a job's connection gives up
// as soon as the job is cancelled, looking every few milliseconds.
const std::atomic<bool> kNeverStopped{false};
int busyUnlessStopped(void *stopFlag, int attempt)
{
    static constexpr int delays[] = {1, 1, 1, 1, 2, 2, 5, 5, 10, 10, 20, 20, 25, 25, 50, 50, 100};
    constexpr int steps = int(sizeof delays / sizeof delays[0]);
    const auto *stop = static_cast<const std::atomic<bool> *>(stopFlag);
    int waited = 0;
    for (int i = 0; i < std::min(attempt, steps); ++i)
        waited += delays[i];
    if (attempt >= steps)
        waited += (attempt - steps) * delays[steps - 1];
    if (waited >= kBusyTimeoutMs)
        return 0;
    int delay = std::min(attempt < steps ? delays[attempt] : delays[steps - 1], kBusyTimeoutMs - waited);
    while (delay > 0) {
        if (stop->load(std::memory_order_relaxed))
            return 0;
        const int step = std::min(delay, 5);
        sqlite3_sleep(step);
        delay -= step;
    }
    return stop->load(std::memory_order_relaxed) ? 0 : 1;
}

int stopWhenSet(void *stopFlag)
{
    return static_cast<const std::atomic<bool> *>(stopFlag)->load(std::memory_order_relaxed) ? 1 : 0;
}

class SqliteInterrupter final : public Interrupter {
public:
    explicit SqliteInterrupter(sqlite3 *handle) : handle_(handle) {}
    void interrupt() override { sqlite3_interrupt(handle_); }

private:
    sqlite3 *handle_;
};

// The SQLite result code of a QSQLITE error (its primary code: extended codes keep it in the low
// byte), or -1 when the error has none.
int resultCode(const QSqlError &error)
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    return numeric ? (code & 0xFF) : -1;
}

}  // namespace

QString SqliteEngine::versionText(const QSqlDatabase &) const
{
    // The library the connection runs on: the program links the one the driver loads.
    return QStringLiteral("SQLite ") + QString::fromLatin1(sqlite3_libversion());
}

void watchSqliteStop(sqlite3 *handle, const std::atomic<bool> *stop)
{
    if (stop)
        sqlite3_progress_handler(handle, 1000, &stopWhenSet, const_cast<std::atomic<bool> *>(stop));
    else
        sqlite3_progress_handler(handle, 0, nullptr, nullptr);
}

std::optional<QString> SqliteEngine::precheck(const QString &location) const
{
    if (location.trimmed().isEmpty())
        return trChinese("SqliteEngine", "没有找到数据库文件");
    QFileInfo info(location);
    if (!info.exists())
        return trChinese("SqliteEngine", "文件不存在");
    if (info.isDir())
        return trChinese("SqliteEngine", "这是一个文件夹,不是数据库文件");
    QFile f(location);
    if (!f.open(QIODevice::ReadOnly))
        return trChinese("SqliteEngine", "没有读取该文件的权限");
    const QByteArray head = f.read(100);
    f.close();
    if (head.isEmpty())
        return trChinese("SqliteEngine", "文件是空的,不含 Velmora 数据");
    if (head.startsWith(QByteArray("SQLite format 3\0", 16)))
        return std::nullopt;
    const QByteArray jetTag = head.mid(4, 15);
    if (jetTag == "Standard Jet DB" || jetTag == "Standard ACE DB")
        return trChinese("SqliteEngine", "这是旧的 Access (Jet) 格式数据库,本程序只能打开 SQLite 数据库,请先转换");
    return trChinese("SqliteEngine", "这不是 SQLite 数据库文件(文件已损坏或格式不对)");
}

namespace {

// Whether db holds Velmora's tables; nothing when the table list could not be read (*error says why).
std::optional<bool> holdsVelmoraTables(const QSqlDatabase &db, QSqlError *error)
{
    for (const QString &t : schema::tbl::required()) {
        QSqlQuery q(db);
        q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
        q.addBindValue(t);
        if (!q.exec()) {
            *error = q.lastError();
            return std::nullopt;
        }
        if (!q.next())
            return false;
    }
    return true;
}

}  // namespace

std::optional<QString> SqliteEngine::open(const QString &location, const QString &connectionName,
                                          const std::atomic<bool> *stop) const
{
    if (auto reason = precheck(location))
        return reason;

    std::optional<QString> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(), connectionName);
        const QString absolute = QFileInfo(location).absoluteFilePath();
        const QString uri = QStringLiteral("file:")
            + QString::fromLatin1(QUrl::toPercentEncoding(absolute, "/")) + QStringLiteral("?mode=rw");
        db.setDatabaseName(uri);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_URI;QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open()) {
            failure = db.lastError().text();
        } else {
            // Extended result codes tell a read-only folder from a read-only file.
            if (sqlite3 *h = handleOf(db)) {
                sqlite3_extended_result_codes(h, 1);
                // A job's connection stops waiting for a lock when the job is cancelled, from its
                // first read on.
                sqlite3_busy_handler(h, &busyUnlessStopped, const_cast<std::atomic<bool> *>(stop ? stop : &kNeverStopped));
                if (stop)
                    watchSqliteStop(h, stop);
            }
            // Reading the table list is the first real access: it fails for a damaged file.
            QSqlQuery probe(db);
            if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
                failure = isBusy(probe.lastError())
                    ? lockedReason()
                    : trChinese("SqliteEngine", "文件已损坏或不是数据库 (%1)").arg(probe.lastError().text());
            } else {
                probe.finish();
                // Another program's write may lock the file again between two reads: that is a
                // busy file, not one without Velmora's tables.
                QSqlError tablesError;
                const std::optional<bool> velmora = holdsVelmoraTables(db, &tablesError);
                if (!velmora) {
                    failure = isBusy(tablesError) ? lockedReason()
                                                  : trChinese("SqliteEngine", "文件已损坏或不是数据库 (%1)").arg(tablesError.text());
                } else if (!*velmora) {
                    failure = trChinese("SqliteEngine", "该文件是 SQLite 数据库,但不含 Velmora 数据(缺少 Velmora 的数据表)");
                } else if (!registerFunctions(db)) {
                    failure = trChinese("SqliteEngine", "无法在连接上注册 year() 和 month()");
                } else {
                    // A rollback journal, synced at every commit (FULL): a commit that was
                    // acknowledged survives a power cut, and a save cut short rolls back. NORMAL
                    // would skip a sync of the journal, which in this mode can leave a damaged
                    // file after a power cut; WAL would need shared memory, which a file on a
                    // network share does not give.
                    QSqlQuery journal(db);
                    if (!journal.exec(QStringLiteral("PRAGMA journal_mode=DELETE")))
                        failure = isBusy(journal.lastError())
                            ? lockedReason()
                            : trChinese("SqliteEngine", "无法设置日志模式 (%1)").arg(journal.lastError().text());
                    QSqlQuery sync(db);
                    if (!failure && !sync.exec(QStringLiteral("PRAGMA synchronous=FULL")))
                        failure = trChinese("SqliteEngine", "无法设置写入方式 (%1)").arg(sync.lastError().text());
                    // The engine's own page cache (2 MiB by default) holds the pages a window or a
                    // statistic reads again: sized for the file, up to 64 MiB. Pages are read with
                    // plain reads, never memory-mapped: a file on a network share, or one that
                    // another program shortens, would end a mapped read with a crash.
                    const qint64 kib = std::clamp<qint64>(QFileInfo(absolute).size() / 1024, 2048, 65536);
                    QSqlQuery cache(db);
                    if (!failure && !cache.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kib)))
                        failure = trChinese("SqliteEngine", "无法设置缓存大小 (%1)").arg(cache.lastError().text());
                }
            }
            if (failure)
                db.close();
        }
    }
    if (failure)
        QSqlDatabase::removeDatabase(connectionName);
    return failure;
}

std::optional<QString> SqliteEngine::openNew(const QString &location, const QString &connectionName) const
{
    QFileInfo info(location);
    if (info.exists() || info.isSymLink())
        return Text::tr("it exists already; it is left as it is");
    // NewOnly refuses a file that appeared meanwhile; SQLite accepts the empty file as a database.
    QFile file(location);
    // The file will hold the password hashes: its owner's alone.
    if (!createOwnerOnly(file))
        return file.errorString();
    file.close();

    std::optional<QString> failure;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(driverName(), connectionName);
        db.setDatabaseName(QFileInfo(location).absoluteFilePath());
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        if (!db.open())
            failure = db.lastError().text();
        else if (!registerFunctions(db))
            failure = Text::tr("year() and month() cannot be registered");
        if (failure)
            db.close();
    }
    if (failure) {
        QSqlDatabase::removeDatabase(connectionName);
        QFile::remove(location);
    }
    return failure;
}

void SqliteEngine::discardNew(QSqlDatabase &db, const QString &location) const
{
    db.close();
    // A write that failed (a full disk) can leave the rollback journal behind the closed file.
    for (const char *suffix : {"", "-journal", "-wal", "-shm"})
        QFile::remove(location + QLatin1String(suffix));
}

bool SqliteEngine::registerFunctions(QSqlDatabase &db) const
{
    sqlite3 *h = handleOf(db);
    if (!h)
        return false;
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC;
    return sqlite3_create_function_v2(h, "year", 1, flags, nullptr, sqlYear, nullptr, nullptr, nullptr) == SQLITE_OK
        && sqlite3_create_function_v2(h, "month", 1, flags, nullptr, sqlMonth, nullptr, nullptr, nullptr) == SQLITE_OK;
}

namespace {

// The author and the undo mark of each connection that records its writes as a user's, by its
// handle. The entry goes when SQLite drops the connection's velmora_user() (at its close).
struct ChangeAuthor {
    QByteArray user;
    qint64 undoing = 0;
};
std::mutex &authorsMutex()
{
    static std::mutex m;
    return m;
}
std::unordered_map<sqlite3 *, ChangeAuthor> &authors()
{
    static std::unordered_map<sqlite3 *, ChangeAuthor> map;
    return map;
}

void sqlChangeUser(sqlite3_context *ctx, int, sqlite3_value **)
{
    std::lock_guard lock(authorsMutex());
    const auto it = authors().find(sqlite3_context_db_handle(ctx));
    if (it == authors().end())
        sqlite3_result_null(ctx);
    else
        sqlite3_result_text(ctx, it->second.user.constData(), int(it->second.user.size()), SQLITE_TRANSIENT);
}

void sqlUndoing(sqlite3_context *ctx, int, sqlite3_value **)
{
    std::lock_guard lock(authorsMutex());
    const auto it = authors().find(sqlite3_context_db_handle(ctx));
    if (it == authors().end() || it->second.undoing == 0)
        sqlite3_result_null(ctx);
    else
        sqlite3_result_int64(ctx, it->second.undoing);
}

void forgetAuthor(void *handle)
{
    std::lock_guard lock(authorsMutex());
    authors().erase(static_cast<sqlite3 *>(handle));
}

}  // namespace

bool SqliteEngine::recordChangesAs(QSqlDatabase &db, const QString &author) const
{
    sqlite3 *h = handleOf(db);
    if (!h)
        return false;
    if (!hasSchemaObject(db, QStringLiteral("TABLE"), schema::tbl::History))
        return true;
    bool known = false;
    {
        std::lock_guard lock(authorsMutex());
        auto it = authors().find(h);
        known = it != authors().end();
        if (known)
            it->second.user = author.toUtf8();
    }
    if (!known) {
        {
            std::lock_guard lock(authorsMutex());
            authors()[h] = ChangeAuthor{author.toUtf8(), 0};
        }
        if (sqlite3_create_function_v2(h, "velmora_undoing", 0, SQLITE_UTF8, nullptr, sqlUndoing, nullptr, nullptr, nullptr)
                != SQLITE_OK
            || sqlite3_create_function_v2(h, "velmora_user", 0, SQLITE_UTF8, h, sqlChangeUser, nullptr, nullptr, forgetAuthor)
                   != SQLITE_OK) {
            forgetAuthor(h);
            return false;
        }
    }
    // Another program's writes keep the user its triggers give; this connection's get its own.
    QSqlQuery q(db);
    return q.exec(QStringLiteral(
        "CREATE TEMP TRIGGER IF NOT EXISTS 变更记录_本连接 AFTER INSERT ON main.变更记录 WHEN NEW.用户 = '%1'"
        " BEGIN UPDATE 变更记录 SET 用户 = velmora_user(), 撤销 = coalesce(NEW.撤销, velmora_undoing()) WHERE ID = NEW.ID; END")
                      .arg(history::kOtherProgram));
}

QString SqliteEngine::changeAuthor(const QSqlDatabase &db) const
{
    sqlite3 *h = handleOf(const_cast<QSqlDatabase &>(db));
    std::lock_guard lock(authorsMutex());
    const auto it = h ? authors().find(h) : authors().end();
    return it == authors().end() ? history::kOtherProgram : QString::fromUtf8(it->second.user);
}

void SqliteEngine::markUndo(QSqlDatabase &db, qint64 change) const
{
    sqlite3 *h = handleOf(db);
    std::lock_guard lock(authorsMutex());
    const auto it = h ? authors().find(h) : authors().end();
    if (it == authors().end()) {
        if (change != 0)
            throw DbError(trChinese("SqliteEngine", "这个连接没有登记用户,撤销无法记入变更记录。"));
        return;
    }
    it->second.undoing = change;
}

std::unique_ptr<RowReader> SqliteEngine::startFastReader(const QSqlDatabase &db, const QString &sql,
                                                         const QVariantList &params) const
{
    return startSqliteRowReader(db, translate(sql), params);
}

QString SqliteEngine::conditionWalkingIds(const QString &condition) const
{
    // likely() tells the planner that the condition keeps most rows, so that it walks the IDs in
    // order (a statement cut short costs nothing to resume) instead of starting at an index of the
    // condition and sorting every match before the first key.
    return QStringLiteral("likely((%1))").arg(condition);
}

std::unique_ptr<Interrupter> SqliteEngine::interrupter(const QSqlDatabase &db) const
{
    sqlite3 *h = handleOf(const_cast<QSqlDatabase &>(db));
    return h ? std::make_unique<SqliteInterrupter>(h) : nullptr;
}

QString SqliteEngine::inIdOrder(const QString &sql, const QString &selectList, bool tableHasId) const
{
    // SQLite reads a table through whichever index covers the query: a pick list of names comes
    // in name order. Asked for the ID order, it reads the table itself, in the order of entry.
    return orderedById(sql, selectList, tableHasId);
}

QVariant SqliteEngine::toDriver(const QVariant &value) const
{
    if (value.isNull())
        return value;
    switch (value.typeId()) {
    case QMetaType::QString:
        return QVariant(values::forUtf16Binding(value.toString()));
    // As the stored text: QSQLITE would bind an ISO text with "T" that no stored date equals.
    case QMetaType::QDateTime:
        return QVariant(values::storedText(value.toDateTime()));
    case QMetaType::QDate:
        return QVariant(values::storedText(values::wallClock(value.toDate(), QTime(0, 0))));
    default:
        return value;
    }
}

QVariant SqliteEngine::exactTextValue(const QVariant &text) const
{
    if (text.isNull())
        return text;
    const QString t = text.toString();
    return QVariant(values::storedUtf8OfText(t).value_or(t.toUtf8()));
}

bool SqliteEngine::isBusy(const QSqlError &error) const
{
    const int code = resultCode(error);
    if (code == SQLITE_BUSY || code == SQLITE_LOCKED)
        return true;
    const QString text = error.text();
    return text.contains(QLatin1String("database is locked"), Qt::CaseInsensitive)
        || text.contains(QLatin1String("database table is locked"), Qt::CaseInsensitive);
}

std::optional<QString> SqliteEngine::knownCause(const QSqlError &error) const
{
    bool numeric = false;
    const int code = error.nativeErrorCode().toInt(&numeric);
    if (numeric && (code & 0xFF) == SQLITE_FULL)
        return trChinese("SqliteEngine", "磁盘已满,数据库文件无法再写入。请在数据库所在的磁盘上腾出空间后重试。");
    if (numeric && code == SQLITE_READONLY_DIRECTORY)
        return trChinese("SqliteEngine", "数据库文件所在的文件夹不能写入:保存时要在数据库旁边建立一个临时的日志文件。"
                                         "请让管理员给这个文件夹写入权限,或把数据库放到可以写入的文件夹。");
    // The triggers' sum of a member's year past a 64-bit whole number (SQLite makes it a fraction,
    // which the strict table refuses), or a sum of a query past it.
    if (error.text().contains(QStringLiteral("成员年度采购.采购数量")) || error.text().contains(QLatin1String("integer overflow")))
        return trChinese("SqliteEngine", "数量的合计超出了数据库能保存的范围(-9223372036854775808 至 9223372036854775807)。");
    if (error.text().contains(QLatin1String("LIKE or GLOB pattern too complex")))
        return trChinese("SqliteEngine", "查找的文字太长(超过 50000 字节),数据库无法按它查找。请缩短查找的文字后重试。");
    return std::nullopt;
}

bool SqliteEngine::isReadOnly(const QSqlError &error) const
{
    // SQLITE_READONLY and its extended codes: the file or its folder cannot be written by this user.
    return resultCode(error) == SQLITE_READONLY || error.text().contains(QLatin1String("readonly database"));
}

QString SqliteEngine::tableName(const QSqlDatabase &db, const QString &table) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"
                             " ORDER BY name = ? DESC"));
    q.addBindValue(table);
    q.addBindValue(table);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next() ? q.value(0).toString() : QString();
}

QList<TableColumn> SqliteEngine::tableColumns(const QSqlDatabase &db, const QString &table) const
{
    QList<TableColumn> cols;
    QSqlQuery isTable(db);
    isTable.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND name = ? COLLATE NOCASE"));
    isTable.addBindValue(table);
    if (!isTable.exec())
        throw DbError(describeReadError(isTable.lastError()));
    if (!isTable.next())
        return cols;
    const QString realName = isTable.value(0).toString();
    isTable.finish();
    QSqlQuery info(db);
    if (!info.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteIdentifier(realName))))
        throw DbError(describeReadError(info.lastError()));
    while (info.next())
        cols.push_back({info.value(1).toString(), info.value(2).toString().trimmed().toUpper()});
    return cols;
}

bool SqliteEngine::hasVelmoraTables(const QSqlDatabase &db) const
{
    QSqlError error;
    return holdsVelmoraTables(db, &error).value_or(false);
}

bool SqliteEngine::hasSchemaObject(const QSqlDatabase &db, const QString &kind, const QString &name) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = ? AND name = ?"));
    q.addBindValue(kind.toLower());
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next();
}

QString SqliteEngine::viewDefinition(const QSqlDatabase &db, const QString &name) const
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'view' AND name = ?"));
    q.addBindValue(name);
    if (!q.exec())
        throw DbError(describeReadError(q.lastError()));
    return q.next() ? q.value(0).toString() : QString();
}

Engine::IntegrityReport SqliteEngine::checkIntegrity(QSqlDatabase &db) const
{
    IntegrityReport report;
    QSqlQuery q(db);
    // The first hundred problems found; "ok" alone when there is none.
    if (!q.exec(QStringLiteral("PRAGMA integrity_check(100)"))) {
        // A file too damaged for the check to begin is a finding; a lock held too long is not.
        const int code = q.lastError().nativeErrorCode().toInt() & 0xff;
        if (code != SQLITE_CORRUPT && code != SQLITE_NOTADB)
            throw DbError(trChinese("SqliteEngine", "无法检查数据库 (%1)").arg(q.lastError().text()));
        report.checked = true;
        report.problems << q.lastError().text();
        return report;
    }
    // What SQLite says when an index and its table disagree (as opposed to a damaged page).
    static const QRegularExpression disagreement(
        QStringLiteral("missing from index|wrong # of entries in index|non-unique entry in index"));
    while (q.next()) {
        const QString line = q.value(0).toString();
        if (line != QLatin1String("ok")) {
            report.problems << line;
            report.indexDisagrees = report.indexDisagrees || line.contains(disagreement);
        }
    }
    if (q.lastError().isValid())
        report.problems << q.lastError().text();
    report.checked = true;
    return report;
}

std::optional<QString> SqliteEngine::rebuildIndexes(QSqlDatabase &db) const
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("REINDEX")))
        return q.lastError().text();
    return std::nullopt;
}

}  // namespace velmora::sqldialect
