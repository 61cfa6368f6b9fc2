// Several processes edit, add and delete rows of 成员 and 物流 in one database at once through the
// program's own Recordset, on either engine (a file, or the PostgreSQL server of the test run).
// Every writer logs what it was told; the database must agree with the logs.
//
// Every value a writer writes is unique (exactly: some member edits only change the letter case
// of the value, which the case-blind columns call equal), so the acknowledged edits of
// one cell form a chain from its first value to its last: each edit starts from the value the
// previous one wrote. A lost
// update (two edits starting from the same value), an edit that vanished, or a change reported as
// failed yet present in the database all break the chain or the final comparison. A change whose
// commit went unanswered (the connection broke once COMMIT was sent) may be in the database or
// not: either is right.

#include "ReliabilityUtil.h"
#include "Schema.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestRegistry.h"

#include <QElapsedTimer>
#include <QHash>
#include <QJsonArray>
#include <QSet>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTemporaryDir>
#include <QTest>

#include <memory>
#include <vector>

using namespace velmora;
using namespace velmora::testing;

namespace {

const QStringList kMemberColumns{QStringLiteral("成员名称"), QStringLiteral("地区"), QStringLiteral("电话"),
                                 QStringLiteral("结构名称"), QStringLiteral("联系方式")};
const QStringList kPurchaseColumns{QStringLiteral("采购数量"), QStringLiteral("成员名称")};

QStringList trackedColumns(const QString &table)
{
    return table == QStringLiteral("成员") ? kMemberColumns : kPurchaseColumns;
}

// A cell's value as the logs and the database both spell it.
QString spelled(const QJsonValue &v)
{
    if (v.isNull() || v.isUndefined())
        return QStringLiteral("<null>");
    if (v.isDouble())
        return QString::number(v.toInteger());
    return v.toString();
}
QString spelled(const QVariant &v)
{
    if (v.isNull())
        return QStringLiteral("<null>");
    return v.toString();
}

using Row = QHash<QString, QString>;          // column -> spelled value
using Table = QHash<qlonglong, Row>;          // ID -> row

Table readTable(QSqlDatabase db, const QString &table)
{
    Table out;
    QSqlQuery q(db);
    q.setForwardOnly(true);
    q.exec(QStringLiteral("select * from \"%1\"").arg(table));
    while (q.next()) {
        Row r;
        for (const QString &c : trackedColumns(table))
            r.insert(c, spelled(q.value(c)));
        out.insert(q.value(QStringLiteral("ID")).toLongLong(), r);
    }
    return out;
}

// The rows in which two readings of a table differ, described; empty when they agree.
QStringList differences(const Table &a, const Table &b)
{
    QStringList out;
    for (auto it = a.cbegin(); it != a.cend(); ++it)
        if (b.value(it.key()) != it.value())
            out << QStringLiteral("ID %1: %2 / %3").arg(it.key()).arg(QStringList(it.value().values()).join(','),
                                                               b.contains(it.key()) ? QStringList(b.value(it.key()).values()).join(',') : QStringLiteral("missing"));
    for (auto it = b.cbegin(); it != b.cend(); ++it)
        if (!a.contains(it.key()))
            out << QStringLiteral("ID %1 only in the second reading").arg(it.key());
    return out;
}

// The same rows as an independent reader (sqlite3 or psql) sees them.
Table readTableIndependently(const TestDb &db, const QString &table)
{
    const QStringList columns = trackedColumns(table);
    Table out;
    const QString text = db.independentQuery(QStringLiteral("select ID, %1 from %2 order by ID").arg(columns.join(','), table));
    for (const QString &line : text.split('\n', Qt::SkipEmptyParts)) {
        const QStringList fields = line.split('|');
        Row r;
        for (int i = 0; i < columns.size(); ++i) {
            const QString v = fields.value(i + 1);
            r.insert(columns[i], v.isEmpty() ? QStringLiteral("<null>") : v);  // no writer writes empty text
        }
        out.insert(fields.value(0).toLongLong(), r);
    }
    return out;
}

// What the engine itself says about the state of the database after the writers: SQLite's
// integrity check; on PostgreSQL (no such check of a whole database) amcheck's checks of the
// tables' heaps and primary keys, that every ID is unique and that each table's identity has
// moved past its largest ID (the next add cannot collide). Returns the faults and sets *checks
// to the checks' names.
QStringList engineChecks(TestDb &db, QString *checks)
{
    QStringList faults;
    if (!TestDb::onPostgres()) {
        *checks = QStringLiteral("integrity_check ok");
        const QString r = db.independentQuery(QStringLiteral("PRAGMA integrity_check"));
        if (r != QLatin1String("ok"))
            faults << QStringLiteral("integrity_check: ") + r;
        return faults;
    }
    QStringList names;
    QSqlQuery q(db.raw());
    const bool amcheck = q.exec(QStringLiteral("CREATE EXTENSION IF NOT EXISTS amcheck"));
    for (const QString &table : {QStringLiteral("成员"), QStringLiteral("物流")}) {
        const QString t = QStringLiteral("'\"%1\"'").arg(table);
        if (amcheck) {
            const QString heap = db.independentQuery(QStringLiteral("select count(*) from verify_heapam(%1)").arg(t));
            if (heap != QLatin1String("0"))
                faults << QStringLiteral("%1: verify_heapam: %2").arg(table, heap);
            // bt_index_check returns nothing and raises an error on a fault: count the indexes it passed.
            const QString index = db.independentQuery(
                QStringLiteral("select count(*) from (select bt_index_check(i.indexrelid, true) from pg_index i "
                               "where i.indrelid = %1::regclass and i.indisprimary) checked").arg(t));
            if (index != QLatin1String("1"))
                faults << QStringLiteral("%1: bt_index_check: %2").arg(table, index);
        }
        const QString dup = db.independentQuery(QStringLiteral("select count(*) - count(distinct ID) from %1").arg(table));
        if (dup != QLatin1String("0"))
            faults << QStringLiteral("%1: %2 duplicate IDs").arg(table, dup);
        const QString past = db.independentQuery(
            QStringLiteral("select coalesce((select max(ID) from %1), 0) <= coalesce(pg_sequence_last_value("
                           "pg_get_serial_sequence(%2, 'ID')), 0)").arg(table, t));
        if (past != QLatin1String("t"))
            faults << QStringLiteral("%1: the identity is not past the largest ID (%2)").arg(table, past);
    }
    q.finish();
    *checks = amcheck ? QStringLiteral("verify_heapam and bt_index_check (amcheck) ok, IDs unique, identities past the largest ID")
                      : QStringLiteral("IDs unique, identities past the largest ID (amcheck not available)");
    return faults;
}

struct Outcome {
    int acknowledged = 0;
    int conflicts = 0;
    int busy = 0;
    int otherFailures = 0;
    int unknown = 0;  // commits whose outcome the program could not learn, and said so
    QStringList faults;  // what the database and the logs disagree on
};

// Compares the database with the writers' logs (see the top of the file).
Outcome verify(const Table &seedMembers, const Table &seedPurchases, const QList<QJsonObject> &events,
               const Table &storedMembers, const Table &storedPurchases)
{
    Outcome o;
    struct Cell {
        QString first;
        QHash<QString, QString> nextOf;  // old value -> new value
        QHash<QString, QString> maybeNextOf;  // the same, of edits whose outcome is unknown
        int edits = 0;
    };
    QHash<QString, Table> seeds{{QStringLiteral("成员"), seedMembers}, {QStringLiteral("物流"), seedPurchases}};
    QHash<QString, const Table *> storedOf{{QStringLiteral("成员"), &storedMembers}, {QStringLiteral("物流"), &storedPurchases}};
    QHash<QString, QHash<qlonglong, QHash<QString, Cell>>> cells;  // table -> id -> column -> chain
    QHash<QString, QHash<qlonglong, Row>> deleted;                  // table -> id -> values at delete
    QSet<QString> failedValues;                                      // values of failed writes
    // Values of acknowledged writes: two writers that both change only the letter case of one
    // value write the same value, and only the first succeeds.
    QSet<QString> acknowledgedValues;
    QSet<QString> uncertainValues;               // values of writes whose outcome is unknown
    QHash<QString, QList<Row>> uncertainAdds;    // table -> rows added with an unknown outcome
    QHash<QString, QSet<qlonglong>> uncertainDeletes;

    for (auto t = seeds.cbegin(); t != seeds.cend(); ++t)
        for (auto r = t->cbegin(); r != t->cend(); ++r)
            for (auto c = r->cbegin(); c != r->cend(); ++c)
                cells[t.key()][r.key()][c.key()].first = c.value();

    // Adds first: a writer may edit a row that another writer's log adds later in the list.
    QList<QJsonObject> ordered;
    for (const QJsonObject &e : events)
        if (e.value("op").toString() == QLatin1String("add"))
            ordered << e;
    for (const QJsonObject &e : events)
        if (e.value("op").toString() != QLatin1String("add"))
            ordered << e;

    for (const QJsonObject &e : ordered) {
        const QString op = e.value("op").toString();
        const QString table = e.value("t").toString();
        if (op == QLatin1String("done") || op == QLatin1String("requery-failed"))
            continue;
        if (e.contains("failed")) {
            const QString kind = e.value("failed").toString();
            if (kind == QLatin1String("unknown")) {
                ++o.unknown;
                if (op == QLatin1String("edit")) {
                    cells[table][e.value("id").toInteger()][e.value("c").toString()].maybeNextOf.insert(
                        spelled(e.value("old")), spelled(e.value("new")));
                    uncertainValues << spelled(e.value("new"));
                } else if (op == QLatin1String("add")) {
                    Row r;
                    const QJsonObject vals = e.value("vals").toObject();
                    for (const QString &c : trackedColumns(table)) {
                        r.insert(c, spelled(vals.value(c)));
                        uncertainValues << spelled(vals.value(c));
                    }
                    uncertainAdds[table] << r;
                } else if (op == QLatin1String("del")) {
                    uncertainDeletes[table] << e.value("id").toInteger();
                }
                continue;
            }
            if (kind == QLatin1String("conflict"))
                ++o.conflicts;
            else if (kind == QLatin1String("busy"))
                ++o.busy;
            else {
                ++o.otherFailures;
                o.faults << QStringLiteral("unexpected failure: %1").arg(e.value("msg").toString());
            }
            if (op == QLatin1String("edit"))
                failedValues << spelled(e.value("new"));
            if (op == QLatin1String("add"))
                for (const QJsonValue &v : e.value("vals").toObject())
                    failedValues << spelled(v);
            continue;
        }
        ++o.acknowledged;
        const qlonglong id = e.value("id").toInteger();
        if (op == QLatin1String("add")) {
            if (cells[table].contains(id))
                o.faults << QStringLiteral("%1 ID %2 added twice").arg(table).arg(id);
            const QJsonObject vals = e.value("vals").toObject();
            for (const QString &c : trackedColumns(table)) {
                cells[table][id][c].first = spelled(vals.value(c));
                acknowledgedValues << spelled(vals.value(c));
            }
        } else if (op == QLatin1String("edit")) {
            Cell &cell = cells[table][id][e.value("c").toString()];
            const QString from = spelled(e.value("old"));
            if (cell.nextOf.contains(from))
                o.faults << QStringLiteral("lost update: two acknowledged edits of %1 ID %2 %3 started from %4")
                                .arg(table).arg(id).arg(e.value("c").toString(), from);
            cell.nextOf.insert(from, spelled(e.value("new")));
            acknowledgedValues << spelled(e.value("new"));
            ++cell.edits;
        } else if (op == QLatin1String("del")) {
            if (deleted[table].contains(id))
                o.faults << QStringLiteral("%1 ID %2 deleted twice").arg(table).arg(id);
            Row r;
            const QJsonObject vals = e.value("vals").toObject();
            for (const QString &c : trackedColumns(table))
                r.insert(c, spelled(vals.value(c)));
            deleted[table].insert(id, r);
        }
    }

    for (auto t = cells.cbegin(); t != cells.cend(); ++t) {
        const Table &stored = *storedOf.value(t.key());
        for (auto r = t->cbegin(); r != t->cend(); ++r) {
            const qlonglong id = r.key();
            const bool isDeleted = deleted[t.key()].contains(id);
            // Gone by a delete whose outcome is unknown: its cells are checked no further.
            if (!isDeleted && !stored.contains(id) && uncertainDeletes[t.key()].contains(id))
                continue;
            if (isDeleted == stored.contains(id))
                o.faults << QStringLiteral("%1 ID %2 %3").arg(t.key()).arg(id)
                                .arg(isDeleted ? QStringLiteral("deleted, yet still in the database")
                                               : QStringLiteral("acknowledged, yet missing from the database"));
            for (auto c = r->cbegin(); c != r->cend(); ++c) {
                const QString expected = isDeleted ? deleted[t.key()][id].value(c.key()) : stored.value(id).value(c.key());
                QString value = c->first;
                int steps = 0;
                // An edit whose outcome is unknown is followed unless the chain may end before it.
                for (int walked = 0; walked <= c->edits + int(c->maybeNextOf.size()); ++walked) {
                    if (c->nextOf.contains(value)) {
                        value = c->nextOf.value(value);
                        ++steps;
                    } else if (c->maybeNextOf.contains(value) && value != expected) {
                        value = c->maybeNextOf.value(value);
                    } else {
                        break;
                    }
                }
                if (steps != c->edits)
                    o.faults << QStringLiteral("%1 ID %2 %3: %4 acknowledged edits, %5 in one chain")
                                    .arg(t.key()).arg(id).arg(c.key()).arg(c->edits).arg(steps);
                if (value != expected)
                    o.faults << QStringLiteral("%1 ID %2 %3: last acknowledged value %4, %5 %6")
                                    .arg(t.key()).arg(id).arg(c.key(), value,
                                         isDeleted ? QStringLiteral("deleted as") : QStringLiteral("the database holds"), expected);
            }
        }
        for (auto f = stored.cbegin(); f != stored.cend(); ++f) {
            if (!t->contains(f.key()) && !uncertainAdds[t.key()].contains(*f))
                o.faults << QStringLiteral("%1 ID %2 is in the database, yet no writer was told it was added").arg(t.key()).arg(f.key());
            for (const QString &v : *f)
                if (failedValues.contains(v) && !acknowledgedValues.contains(v) && !uncertainValues.contains(v))
                    o.faults << QStringLiteral("%1 ID %2 holds %3, a write reported as failed").arg(t.key()).arg(f.key()).arg(v);
        }
    }
    return o;
}

}  // namespace

class TstConcurrentWriters : public QObject {
    Q_OBJECT
private slots:
    // Two processes writing different keys of one settings file at once: every write reads,
    // changes and replaces the whole file, so without a lock one replaces the other's key.
    void settingsWritersKeepEachOthersKeys()
    {
        constexpr int kWrites = 300;
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        QList<std::shared_ptr<QProcess>> writers;
        for (const char *key : {"UserName", "DataBaseFilePath"}) {
            auto p = std::make_shared<QProcess>();
            p->start(stressProgram(), {QStringLiteral("settings-writes"), dir.path(), QLatin1String(key),
                                       QString::number(kWrites)});
            writers << p;
        }
        QElapsedTimer clock;
        clock.start();
        for (const auto &p : writers) {
            QVERIFY(p->waitForFinished(120000));
            QCOMPARE(p->exitCode(), 0);
        }
        const QString ini = dir.path() + QStringLiteral("/UserDefault.ini");
        for (const char *key : {"UserName", "DataBaseFilePath"})
            QCOMPARE(IniFile::read(ini, QStringLiteral("UserDefault"), QLatin1String(key)),
                     std::optional<QString>(QString::number(kWrites)));
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("UserDefault.ini")});
        printFigure(QStringLiteral("settings: 2 processes x %1 writes of different keys in %2 ms; both keys kept their "
                                   "last value")
                        .arg(kWrites)
                        .arg(clock.elapsed()));
    }

    void writersAgreeWithTheDatabase_data()
    {
        QTest::addColumn<int>("processes");
        QTest::addColumn<int>("operations");
        QTest::newRow("2 writers") << 2 << 1500;
        QTest::newRow("8 writers") << 8 << 400;
    }
    void writersAgreeWithTheDatabase()
    {
        QFETCH(int, processes);
        QFETCH(int, operations);
        TestDb db;
        // A small pool of rows, so that the writers meet on the same rows often.
        for (int i = 1; i <= 12; ++i) {
            db.insert(QStringLiteral("成员"), {{"成员名称", QStringLiteral("m%1").arg(i)}, {"地区", QStringLiteral("r%1").arg(i)},
                                              {"电话", QStringLiteral("t%1").arg(i)}, {"结构名称", QStringLiteral("s%1").arg(i)},
                                              {"联系方式", QStringLiteral("c%1").arg(i)}});
            db.insert(QStringLiteral("物流"), {{"采购数量", i}, {"成员名称", QStringLiteral("m%1").arg(i)},
                                              {"进货日期", QStringLiteral("2010-01-01 00:00:00")}});
        }
        const Table seedMembers = readTable(db.raw(), QStringLiteral("成员"));
        const Table seedPurchases = readTable(db.raw(), QStringLiteral("物流"));
        db.raw().close();

        QElapsedTimer clock;
        clock.start();
        std::vector<std::unique_ptr<QProcess>> writers;
        // The writers start writing together, each holding the rows as they were before the run.
        QTemporaryDir start;
        QVERIFY(start.isValid());
        for (int w = 1; w <= processes; ++w) {
            auto p = std::make_unique<QProcess>();
            p->start(stressProgram(), {QStringLiteral("concurrent"), db.path(), QString::number(w),
                                       QString::number(operations), QString::number(1000 + w * 7919 + processes),
                                       start.path(), QString::number(processes)});
            QVERIFY2(p->waitForStarted(), qPrintable(stressProgram()));
            writers.push_back(std::move(p));
        }
        QList<QJsonObject> events;
        int finished = 0;
        for (auto &p : writers) {
            QVERIFY2(p->waitForFinished(240000), "a writer did not finish in time");
            QCOMPARE(p->exitStatus(), QProcess::NormalExit);
            const QByteArray output = p->readAllStandardOutput();
            QVERIFY2(p->exitCode() == 0, (output.right(400) + p->readAllStandardError().right(400)).constData());
            const QList<QJsonObject> lines = jsonLines(output);
            QVERIFY(!lines.isEmpty());
            QCOMPARE(lines.last().value("op").toString(), QStringLiteral("done"));
            ++finished;
            events += lines;
        }
        const qint64 ms = clock.elapsed();

        QString checks;
        const QStringList engineFaults = engineChecks(db, &checks);
        QVERIFY2(engineFaults.isEmpty(), qPrintable(engineFaults.join('\n')));
        const Table members = readTable(db.raw(), QStringLiteral("成员"));
        const Table purchases = readTable(db.raw(), QStringLiteral("物流"));
        // Readable in full and alike for a second, independent reader.
        const QStringList memberDiff = differences(members, readTableIndependently(db, QStringLiteral("成员")));
        QVERIFY2(memberDiff.isEmpty(), qPrintable(memberDiff.mid(0, 10).join('\n')));
        const QStringList purchaseDiff = differences(purchases, readTableIndependently(db, QStringLiteral("物流")));
        QVERIFY2(purchaseDiff.isEmpty(), qPrintable(purchaseDiff.mid(0, 10).join('\n')));
        const Outcome o = verify(seedMembers, seedPurchases, events, members, purchases);
        printFigure(QStringLiteral("concurrent writers%9: %1 processes x %2 operations on 成员 and 物流 in %3 s: "
                                   "%4 acknowledged, %5 conflicts reported, %6 busy reported, %7 other failures, "
                                   "%11 commits of unknown outcome; lost or silently overwritten: %8; %10")
                        .arg(processes).arg(operations).arg(ms / 1000.0, 0, 'f', 1).arg(o.acknowledged)
                        .arg(o.conflicts).arg(o.busy).arg(o.otherFailures).arg(o.faults.size())
                        .arg(TestDb::onPostgres() ? QStringLiteral(" (PostgreSQL)") : QString(), checks)
                        .arg(o.unknown));
        for (const QString &f : o.faults.mid(0, 20))
            qWarning("%s", qPrintable(f));
        QVERIFY(o.faults.isEmpty());
        QCOMPARE(o.acknowledged + o.conflicts + o.busy + o.otherFailures + o.unknown, processes * operations);
        QVERIFY(o.acknowledged > processes * operations / 2);
        // With eight writers, stale sets meet rows that others changed: the optimistic lock is
        // exercised (two writers rarely meet, so there it may be).
        if (processes >= 8)
            QVERIFY(o.conflicts > 0);

        // The comparison itself catches a silent overwrite: a second acknowledged edit from the
        // same starting value.
        for (const QJsonObject &e : std::as_const(events)) {
            if (e.value("op").toString() == QLatin1String("edit") && !e.contains("failed")) {
                QJsonObject overwrite = e;
                overwrite.insert("new", QStringLiteral("silently-overwritten"));
                const Outcome forged = verify(seedMembers, seedPurchases, QList<QJsonObject>(events) << overwrite,
                                              members, purchases);
                QVERIFY(!forged.faults.isEmpty());
                // An acknowledged edit logged as failed instead is caught; logged as of unknown
                // outcome it is not a fault, stored or not.
                QList<QJsonObject> relabelled = events;
                relabelled.removeOne(e);
                QJsonObject failed = e;
                failed.insert("failed", QStringLiteral("conflict"));
                QVERIFY(!verify(seedMembers, seedPurchases, QList<QJsonObject>(relabelled) << failed, members, purchases)
                             .faults.isEmpty());
                failed.insert("failed", QStringLiteral("unknown"));
                const Outcome unknown = verify(seedMembers, seedPurchases, relabelled << failed, members, purchases);
                QVERIFY2(unknown.faults.isEmpty(), qPrintable(unknown.faults.mid(0, 5).join('\n')));
                QCOMPARE(unknown.unknown, 1);
                break;
            }
        }
    }
};

VELMORA_TEST_CLASS(TstConcurrentWriters)
#include "tst_concurrent.moc"
