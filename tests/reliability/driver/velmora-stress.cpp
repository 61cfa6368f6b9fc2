// A small writer built on the program's own data layer, run as separate processes by the
// reliability tests. Every acknowledged change and every reported failure is printed as one JSON
// line on standard output, flushed at once, so that a process killed at any moment leaves a log of
// exactly what it had been told.
//
//   velmora-stress concurrent DB WRITER OPS SEED [START N]
//                                                  random edits, adds and deletes of 成员 and 物流;
//                                                  with START, all N writers open their sets first
//                                                  (each leaves a file in the folder START and waits
//                                                  for the others'), so that all hold the same rows
//   velmora-stress stream DB RUN                   saves until killed (prints "ready" first)
//   velmora-stress backup DB TARGET                backups until killed (prints "ready" first)
//   velmora-stress probe DB                        opens, reads and writes once; prints the outcome
//   velmora-stress settings FOLDER                 reads and writes the settings file of FOLDER
//   velmora-stress settings-writes FOLDER KEY N    writes KEY=1, KEY=2 ... KEY=N into it
//   velmora-stress backup-once DB TARGET           one backup; prints the outcome

#include "Backup.h"
#include "Console.h"
#include "CurrentDb.h"
#include "DateValue.h"
#include "DbError.h"
#include "Recordset.h"
#include "Schema.h"
#include "Settings.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QThread>
#include <QFile>
#include <QDir>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStringList>

#include <cstdio>
#include <memory>

using namespace velmora;
namespace col = velmora::schema::col;
namespace tbl = velmora::schema::tbl;

namespace {

void emitLine(const QJsonObject &o)
{
    const QByteArray line = QJsonDocument(o).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

void emitText(const QString &text)
{
    const QByteArray line = text.toUtf8() + '\n';
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fflush(stdout);
}

QJsonValue jsonOf(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QJsonValue(QJsonValue::Null);
    if (v.typeId() == QMetaType::QDateTime)
        return values::storedText(v.toDateTime());
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int)
        return QJsonValue(v.toLongLong());
    if (v.typeId() == QMetaType::Double)
        return v.toDouble();
    return v.toString();
}

// The kind of a reported failure: another writer changed the row, the file stayed locked past the
// busy timeout, or something else.
QString failureKind(const QString &description)
{
    if (description.contains(QStringLiteral("其他用户修改或删除")))
        return QStringLiteral("conflict");
    if (description.contains(QStringLiteral("已锁定")))
        return QStringLiteral("busy");
    return QStringLiteral("other");
}

// A failure of the first open that a moment later may not recur: the file locked by the others
// (some reads still report it in the engine's own words).
bool lockedMoment(const QString &description)
{
    return failureKind(description) == QLatin1String("busy") || description.contains(QLatin1String("database is locked"));
}

const QStringList kMemberColumns{col::MemberName, col::Region, col::Telephone, col::MemberStructure, col::Contact};
const QStringList kMemberEditable{col::Region, col::Telephone, col::Contact};
const QStringList kPurchaseColumns{col::Quantity, col::MemberName};

struct TableSet {
    QString table;
    QStringList tracked;
    std::unique_ptr<Recordset> rs;
};

QJsonObject rowValues(Recordset &rs, const QStringList &columns)
{
    QJsonObject vals;
    for (const QString &c : columns)
        vals.insert(c, jsonOf(rs.Value(c)));
    return vals;
}

int concurrent(const QStringList &args)
{
    if (args.size() < 6)
        return 2;
    const QString dbPath = args[2];
    const int writer = args[3].toInt();
    const int ops = args[4].toInt();
    QRandomGenerator rng(args[5].toUInt());

    // With every writer starting at once the file may stay locked past the busy timeout while the
    // connection and the sets open; a user whose window is refused so opens it again, and so does
    // the writer.
    clsCurrentDb db(dbPath, QStringLiteral("stress"));
    for (int attempt = 1; !db.isOpen(); ++attempt) {
        QString why;
        try {
            db.connection();
        } catch (const DbError &e) {
            why = e.description();
        }
        if (attempt >= 10 || !lockedMoment(why)) {
            emitLine({{"op", "open-failed"}, {"msg", why}});
            return 1;
        }
        db.Class_Initialize();
    }
    TableSet members{tbl::Member, kMemberColumns, nullptr};
    TableSet purchases{tbl::Purchase, kPurchaseColumns, nullptr};
    for (int attempt = 1;; ++attempt) {
        try {
            members.rs = db.OpenRecordset(QStringLiteral("select * from 成员"));
            purchases.rs = db.OpenRecordset(QStringLiteral("select * from 物流"));
            break;
        } catch (const DbError &e) {
            if (attempt < 10 && lockedMoment(e.description()))
                continue;
            emitLine({{"op", "open-failed"}, {"msg", e.description()}});
            return 1;
        }
    }

    // Every writer's sets read before any writer writes: the rows from before the run are then
    // stale in every other writer's set as soon as one writer changes them.
    if (args.size() >= 8) {
        const QDir start(args[6]);
        const int writers = args[7].toInt();
        QFile mark(start.filePath(QStringLiteral("ready-%1").arg(writer)));
        mark.open(QIODevice::WriteOnly);
        mark.close();
        QDeadlineTimer deadline(60000);
        while (start.entryList({QStringLiteral("ready-*")}, QDir::Files).size() < writers && !deadline.hasExpired())
            QThread::msleep(5);
    }

    int acknowledged = 0, failed = 0;
    for (int seq = 1; seq <= ops; ++seq) {
        const bool onMembers = rng.bounded(100) < 55;
        TableSet &set = onMembers ? members : purchases;
        Recordset &rs = *set.rs;
        const int roll = int(rng.bounded(100));
        const QString tag = QStringLiteral("w%1-%2").arg(writer).arg(seq);
        QJsonObject attempt{{"t", set.table}, {"seq", seq}};
        try {
            if (roll < 15 || rs.RecordCount() == 0) {
                rs.AddNew();
                QJsonObject vals;
                if (onMembers) {
                    for (const QString &c : kMemberColumns)
                        vals.insert(c, QStringLiteral("%1-%2").arg(tag, c));
                } else {
                    vals.insert(col::Quantity, qint64(writer) * 1000000 + seq);
                    vals.insert(col::MemberName, QStringLiteral("%1-%2").arg(tag, col::MemberName));
                }
                for (auto it = vals.begin(); it != vals.end(); ++it)
                    rs.SetValue(it.key(), it.value().toVariant());
                if (!onMembers)
                    rs.SetValue(col::PurchaseDate, QStringLiteral("2010-03-01 08:00:00"));
                attempt.insert("op", "add");
                attempt.insert("vals", vals);
                rs.UpdateBatch();
                attempt.insert("id", rs.Value(col::ID).toLongLong());
            } else if (roll < 28) {
                rs.moveTo(int(rng.bounded(rs.RecordCount())));
                attempt.insert("op", "del");
                attempt.insert("id", rs.Value(col::ID).toLongLong());
                attempt.insert("vals", rowValues(rs, set.tracked));
                rs.Delete();
            } else {
                rs.moveTo(int(rng.bounded(rs.RecordCount())));
                const QString column = onMembers ? kMemberEditable[int(rng.bounded(kMemberEditable.size()))]
                                                 : col::Quantity;
                QJsonValue newValue = onMembers ? QJsonValue(QStringLiteral("%1-%2").arg(tag, column))
                                                : QJsonValue(qint64(writer) * 1000000 + seq);
                // Some member edits change only the letter case of the value (the values stay unique
                // exactly): another writer's stale copy must see that as a change. Every edit of a
                // value from before the run, which every writer's set holds from its start, does
                // so; a tenth of the others.
                const QString current = rs.Value(column).toString();
                static const QRegularExpression written(QStringLiteral("^[wW]\\d+-"));
                const int inHundred = written.match(current).hasMatch() ? 10 : 100;
                if (onMembers && current != current.toUpper() && int(rng.bounded(100)) < inHundred)
                    newValue = current.toUpper();
                attempt.insert("op", "edit");
                attempt.insert("id", rs.Value(col::ID).toLongLong());
                attempt.insert("c", column);
                attempt.insert("old", jsonOf(rs.Value(column)));
                attempt.insert("new", newValue);
                rs.SetValue(column, newValue.toVariant());
                rs.UpdateBatch();
            }
            ++acknowledged;
            emitLine(attempt);
        } catch (const DbError &e) {
            ++failed;
            // A commit whose answer was lost is no failure: the change may be stored.
            attempt.insert("failed", dynamic_cast<const CommitUnknownError *>(&e) ? QStringLiteral("unknown")
                                                                                 : failureKind(e.description()));
            attempt.insert("msg", e.description());
            emitLine(attempt);
            try {
                rs.CancelUpdate();
                rs.Requery();
            } catch (const DbError &again) {
                emitLine({{"op", "requery-failed"}, {"msg", again.description()}});
            }
        }
        // A fresh view now and then; in between the sets go stale, which provokes conflicts.
        if (seq % 10 == 0) {
            try {
                members.rs->Requery();
                purchases.rs->Requery();
            } catch (const DbError &e) {
                emitLine({{"op", "requery-failed"}, {"msg", e.description()}});
            }
        }
    }
    emitLine({{"op", "done"}, {"acknowledged", acknowledged}, {"failed", failed}});
    return 0;
}

// Adds purchases, edits a counter and deletes its own rows in a stream, until it is killed.
int stream(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    const QString run = args[3];
    clsCurrentDb db(args[2], QStringLiteral("stream"));
    if (!db.isOpen()) {
        emitText(QStringLiteral("open-failed"));
        return 1;
    }
    try {
        auto purchases = db.OpenRecordset(QStringLiteral("select * from 物流 where 成员名称 = ?"),
                                          {QStringLiteral("crash-%1").arg(run)});
        auto counter = db.OpenRecordset(QStringLiteral("select * from 成员 where 成员名称 = 'counter'"));
        if (counter->RecordCount() != 1) {
            emitText(QStringLiteral("no-counter"));
            return 1;
        }
        emitText(QStringLiteral("ready"));
        QList<qlonglong> mine;
        for (qint64 seq = 1;; ++seq) {
            if (seq % 3 == 0) {
                const qlonglong next = counter->Value(col::Contact).toString().toLongLong() + 1;
                counter->SetValue(col::Contact, QString::number(next));
                counter->UpdateBatch();
                emitLine({{"op", "edit"}, {"value", next}});
            } else if (seq % 7 == 0 && !mine.isEmpty()) {
                purchases->moveTo(int(purchases->RecordCount() - 1));
                const qlonglong id = purchases->Value(col::ID).toLongLong();
                purchases->Delete();
                mine.removeAll(id);
                emitLine({{"op", "del"}, {"id", id}});
            } else {
                purchases->AddNew();
                purchases->SetValue(col::Quantity, seq);
                purchases->SetValue(col::MemberName, QStringLiteral("crash-%1").arg(run));
                purchases->SetValue(col::PurchaseDate, QDateTime::currentDateTime());
                purchases->UpdateBatch();
                const qlonglong id = purchases->Value(col::ID).toLongLong();
                mine << id;
                emitLine({{"op", "add"}, {"id", id}, {"q", seq}});
            }
        }
    } catch (const DbError &e) {
        emitLine({{"op", "error"}, {"msg", e.description()}});
        return 1;
    }
}

int backupLoop(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    emitText(QStringLiteral("ready"));
    for (;;) {
        QString error;
        if (!backupDatabaseFile(args[2], args[3], &error)) {
            emitText(QStringLiteral("error ") + error);
            return 1;
        }
        emitText(QStringLiteral("ok"));
    }
}

int backupOnce(const QStringList &args)
{
    if (args.size() < 4)
        return 2;
    QString error;
    const bool ok = backupDatabaseFile(args[2], args[3], &error);
    emitLine({{"ok", ok}, {"error", error}});
    return 0;
}

int probe(const QStringList &args)
{
    if (args.size() < 3)
        return 2;
    QJsonObject out;
    clsCurrentDb db(args[2], QStringLiteral("probe"));
    out.insert("open", db.isOpen());
    try {
        auto rs = db.OpenRecordset(QStringLiteral("select * from 成员"));
        out.insert("rows", rs->RecordCount());
        try {
            rs->AddNew();
            rs->SetValue(col::MemberName, QStringLiteral("probe"));
            rs->UpdateBatch();
            out.insert("write", "ok");
        } catch (const DbError &e) {
            out.insert("write", "error");
            out.insert("writeError", e.description());
        }
    } catch (const DbError &e) {
        out.insert("error", e.description());
    }
    emitLine(out);
    return 0;
}

int settings(const QStringList &args)
{
    if (args.size() < 3)
        return 2;
    setAppFolderOverride(args[2]);
    QJsonObject out;
    out.insert("before", ReadSetting(QStringLiteral("UserName")));
    WriteSetting(QStringLiteral("UserName"), QStringLiteral("written-by-probe"));
    out.insert("after", ReadSetting(QStringLiteral("UserName")));
    out.insert("withDefault", ReadSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("默认")));
    emitLine(out);
    return 0;
}

int settingsWrites(const QStringList &args)
{
    if (args.size() < 5)
        return 2;
    setAppFolderOverride(args[2]);
    const QString key = args[3];
    const int count = args[4].toInt();
    for (int i = 1; i <= count; ++i)
        WriteSetting(key, QString::number(i));
    emitLine(QJsonObject{{"written", count}});
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    velmora::platform::prepareConsole();
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const QString mode = args.value(1);
    if (mode == QLatin1String("concurrent"))
        return concurrent(args);
    if (mode == QLatin1String("stream"))
        return stream(args);
    if (mode == QLatin1String("backup"))
        return backupLoop(args);
    if (mode == QLatin1String("backup-once"))
        return backupOnce(args);
    if (mode == QLatin1String("probe"))
        return probe(args);
    if (mode == QLatin1String("settings"))
        return settings(args);
    if (mode == QLatin1String("settings-writes"))
        return settingsWrites(args);
    std::fprintf(stderr, "usage: velmora-stress concurrent|stream|backup|backup-once|probe|settings|settings-writes ...\n");
    return 2;
}
