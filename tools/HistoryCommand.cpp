// velmora-admin history and undo: the change history read, pruned and undone from the command line.

#include "HistoryCommand.h"

#include "AdminDb.h"
#include "AdminOutput.h"
#include "ChangeHistory.h"
#include "DbError.h"
#include "ExitStatus.h"
#include "Schema.h"
#include "SqlDialect.h"
#include "TableText.h"

#include <QCoreApplication>
#include <QDate>
#include <QSqlError>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <cstdio>

namespace velmora::admin {

namespace {

// Q_DECLARE_TR_FUNCTIONS gives the free functions here a static tr() under the context
// HistoryCommand. Translations are looked up by that context, so renaming it loses them.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(HistoryCommand)
};

}  // namespace

QString historyUsage()
{
    return Text::tr(
        "  velmora-admin history [--table T] [--user U] [--action A] [--from D] [--to D] [--csv] DB\n"
        "      Lists the changes of the channel tables that the options choose (A: 新增, 修改, 删除\n"
        "      or 导入; D: YYYY-MM-DD, both days included), the newest first, tab-separated, or\n"
        "      with --csv as CSV (UTF-8).\n"
        "  velmora-admin history prune --before D DB\n"
        "      Deletes the changes made before day D.\n"
        "  velmora-admin undo CHANGE-ID DB\n"
        "      Undoes a change when its row is still as the change left it (a delete brings the\n"
        "      row back, an edit puts the old values back, an add deletes the row).\n");
}

namespace {

// Thrown wherever the arguments turn out wrong and caught only in runHistoryCommand, which answers
// with the usage text. runUndoCommand has no such handler, so a helper that throws this, such as
// dayOf, cannot simply be called from there.
struct UsageProblem {
    QString text;
};

int usage(const QString &problem) { return usageError(problem, historyUsage()); }

QString noHistory() { return Text::tr("the database has no change history yet; velmora-admin upgrade adds it"); }

QDate dayOf(const QString &option, const QString &text)
{
    // The calendar is checked too: 2024-02-29 is a valid day, while 2023-02-29 gives an invalid
    // QDate and ends in the usage message.
    const QDate d = QDate::fromString(text, Qt::ISODate);
    if (!d.isValid())
        throw UsageProblem{Text::tr("%1 takes a day as YYYY-MM-DD, not %2").arg(option, text)};
    return d;
}

int prune(const QStringList &args)
{
    // The count is tested first, so args[0] to args[2] exist below. The day is parsed before the
    // database is opened, so a mistyped day deletes nothing.
    if (args.size() != 3 || args[0] != QLatin1String("--before"))
        throw UsageProblem{Text::tr("history prune takes --before D DB")};
    const QDate before = dayOf(args[0], args[1]);
    AdminDb admin = AdminDb::openExisting(args[2]);
    const qint64 n = history::prune(admin.db(), before);
    out(Text::tr("Deleted %1 change(s) made before %2.\n").arg(n).arg(before.toString(Qt::ISODate)));
    return kExitOk;
}

int list(const QStringList &args)
{
    history::Filter filter;
    bool csv = false;
    QString location;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        // Takes the word after the option and moves i onto it, so that the loop does not read it
        // again as an option or the DB. With "--user li x.db", i goes from 0 to 1 and the next
        // turn starts at x.db. a still refers to the option, because it was bound before i moved.
        const auto value = [&]() {
            if (i + 1 >= args.size())
                throw UsageProblem{optionNeedsValue(a)};
            return args[++i];
        };
        if (a == QLatin1String("--table"))
            filter.table = value();
        else if (a == QLatin1String("--user"))
            filter.user = value();
        else if (a == QLatin1String("--action")) {
            const QString text = value();
            filter.action = history::actionOf(text);
            if (!filter.action)
                throw UsageProblem{Text::tr("--action is 新增, 修改, 删除 or 导入, not %1").arg(text)};
        } else if (a == QLatin1String("--from"))
            filter.from = dayOf(a, value());
        else if (a == QLatin1String("--to"))
            filter.to = dayOf(a, value());
        else if (a == QLatin1String("--csv"))
            csv = true;
        else if (a.startsWith(QLatin1String("--")))
            throw UsageProblem{unknownOption(a)};
        else if (location.isEmpty())
            location = a;
        else
            throw UsageProblem{Text::tr("history takes one DB")};
    }
    if (location.isEmpty())
        throw UsageProblem{Text::tr("history takes one DB")};
    AdminDb admin = AdminDb::openExisting(location);
    QSqlDatabase &db = admin.db();
    const sqldialect::Engine &engine = admin.engine();
    // Tested before the query, so that a database without a history gets the hint to upgrade
    // instead of a read error.
    if (!history::isKept(db))
        throw DbError(noHistory());
    // This one list gives both the headings and the order of the SELECT, so q.value(i) belongs to
    // names[i]. The old and new values are selected as stored bytes and decoded as UTF-8 in the
    // loop below; the two conditions must name the same columns.
    const QStringList names = history::shownColumns();
    QStringList selected;
    for (const QString &n : names)
        selected << (n == schema::col::OldValues || n == schema::col::NewValues ? engine.storedBytesSql(n) : n);
    const history::Query query = history::changesQuery(filter, selected.join(QStringLiteral(", ")));
    QSqlQuery q(db);
    // Has to be set before the query is executed. The rows are read once, from first to last, so
    // Qt need not keep them for going back.
    q.setForwardOnly(true);
    if (!sqldialect::execute(db, q, query.sql, query.params))
        throw DbError(engine.describeReadError(q.lastError()));
    if (csv)
        std::fwrite(kUtf8Bom.constData(), 1, std::size_t(kUtf8Bom.size()), stdout);
    const auto line = [csv](const QStringList &cells) {
        if (csv) {
            const QByteArray bytes = csvLine(cells);
            std::fwrite(bytes.constData(), 1, std::size_t(bytes.size()), stdout);
        } else {
            out(tsvLine(cells) + QLatin1Char('\n'));
        }
    };
    // The headings are written even when no change matches the filter.
    line(names);
    while (q.next()) {
        QStringList cells;
        const QSqlRecord r = q.record();
        for (int i = 0; i < names.size(); ++i) {
            const QString &n = names[i];
            if (n == schema::col::OldValues || n == schema::col::NewValues)
                cells << QString::fromUtf8(q.value(i).toByteArray());
            else
                cells << cellText(engine.fromDriver(q.value(i), r.field(i).metaType().id()));
        }
        line(cells);
    }
    // next() returns false at the end of the rows and also when reading fails; only lastError()
    // tells the two apart. Lines already written stay written.
    if (q.lastError().isValid())
        throw DbError(engine.describeReadError(q.lastError()));
    std::fflush(stdout);
    return kExitOk;
}

}  // namespace

int runHistoryCommand(const QStringList &args)
{
    try {
        // Only the first word selects the subcommand, so "history --csv prune" lists a database
        // called prune. A DbError from either branch is not caught here and goes on to the caller.
        if (!args.isEmpty() && args[0] == QLatin1String("prune"))
            return prune(args.mid(1));
        return list(args);
    } catch (const UsageProblem &p) {
        return usage(p.text);
    }
}

int runUndoCommand(const QStringList &args)
{
    if (args.size() != 2)
        return usage(Text::tr("undo takes CHANGE-ID DB"));
    bool ok = false;
    const qint64 id = args[0].toLongLong(&ok);
    // toLongLong clears ok for text such as 12a and for a number too big for 64 bits; 0 and
    // negative numbers are refused here.
    if (!ok || id <= 0)
        return usage(Text::tr("CHANGE-ID is the number of a change, not %1").arg(args[0]));
    AdminDb admin = AdminDb::openExisting(args[1]);
    if (!history::isKept(admin.db()))
        throw DbError(noHistory());
    const history::UndoOutcome outcome = history::undo(admin.db(), id, {kToolAuthor, true});
    // A refused undo is an ordinary outcome with a message, not an exception.
    if (!outcome.done) {
        err(QStringLiteral("velmora-admin: %1\n").arg(outcome.message));
        return kExitFailed;
    }
    out(outcome.message + QLatin1Char('\n'));
    return kExitOk;
}

}  // namespace velmora::admin
