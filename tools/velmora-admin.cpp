// velmora-admin: what the program itself never does — creating a database, maintaining users.

#include "AdminDb.h"
#include "AdminOutput.h"
#include "ChannelGenerator.h"
#include "CheckCommand.h"
#include "Console.h"
#include "DbError.h"
#include "DisplayWidth.h"
#include "ExitStatus.h"
#include "ExportCommand.h"
#include "HistoryCommand.h"
#include "ImportCommand.h"
#include "Importer.h"
#include "PasswordInput.h"
#include "Passwords.h"
#include "RepairCommand.h"
#include "ReportCommand.h"
#include "Schema.h"
#include "ServerAddress.h"
#include "SqlDialect.h"
#include "Translations.h"
#include "UpgradeCommand.h"
#include "UserAccounts.h"
#include "Version.h"
#include "WriteTransaction.h"

#include <QCoreApplication>
#include <QFile>
#include <QMap>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <limits>
#include <optional>

using namespace velmora;
using namespace velmora::admin;

namespace {

// Carries out the commands of velmora-admin. main prepares the console and the translations, and
// run picks a function by the first word, either one from here or the entry function of another
// command. The functions here sort their words with Arguments, open or create the database through
// AdminDb and leave the work on users to the users functions, whose Outcome problemText puts into
// words. A wrong command line travels as UsageError and a failed database operation as DbError;
// run catches both and turns them into exit codes.
struct Text {
    Q_DECLARE_TR_FUNCTIONS(AdminCommands)
};

// Holds only the part for --version and the commands init, generate and user; fullUsage joins it
// with the parts that the other commands supply themselves.
QString generalUsage()
{
    return Text::tr(
        "  velmora-admin --version\n"
        "  velmora-admin init [--demo] PATH\n"
        "  velmora-admin init [--demo] [--admin NAME] --server postgresql://OWNER@HOST:PORT/DBNAME\n"
        "      Creates a new database at PATH with the user admin (level 1) and prints admin's\n"
        "      generated password once. --demo adds a small demo channel. An existing file is\n"
        "      never overwritten; the file is readable by its owner only. With --server the schema\n"
        "      goes into that database on a PostgreSQL server, which must exist and be empty, with\n"
        "      the rights of the user logins; the first user (admin, or NAME) is a server login of\n"
        "      its own. OWNER is the database's owner login, which must be allowed to create roles\n"
        "      (CREATEROLE); its password comes from libpq's password file (~/.pgpass or\n"
        "      PGPASSFILE), never from the address.\n"
        "  Every other command takes such an address where it takes a PATH or DB.\n"
        "  velmora-admin generate --members N --purchases M --years Y [--seed S] [--dormant P] [--history] PATH\n"
        "      Creates a new database like init, filled with a generated channel of that size;\n"
        "      P percent of the members order rarely (they make the elimination list). The change\n"
        "      history gets one change per table (\"生成 N 行\"), or with --history one per row.\n"
        "  velmora-admin user add NAME --level N DB\n"
        "  velmora-admin user passwd NAME DB\n"
        "      The password is read from the terminal without echo (twice), or as one line of\n"
        "      standard input when that is not a terminal. On a server the user is a server login\n"
        "      of the same name, its password kept by the server, and the level 1 or 2.\n"
        "  velmora-admin user level NAME --level N DB\n"
        "  velmora-admin user list DB\n"
        "  velmora-admin user rehash DB\n"
        "      Replaces every password still stored as plain text by its hash and lists the users\n"
        "      concerned.\n");
}

// The whole usage text, every command's part.
QString fullUsage()
{
    return usageHeading() + generalUsage() + exportUsage() + reportUsage() + importUsage() + upgradeUsage()
           + checkUsage() + repairUsage() + historyUsage();
}

// Without a problem only the usage text appears, as when the tool is started with no words. It
// goes to the error output with kExitUsage, whereas help prints the same text to the normal output
// with kExitOk.
int usage(const QString &problem = {})
{
    if (!problem.isEmpty())
        err(QStringLiteral("velmora-admin: %1\n").arg(problem));
    err(fullUsage());
    return kExitUsage;
}

// Thrown for a mistake in the command line and caught in run, which shows problem above the whole
// usage text. It is kept apart from DbError because that one gives a single line and kExitFailed.
struct UsageError {
    QString problem;
};

// Options of the form "--name value" and plain words, in order.
struct Arguments {
    QStringList words;
    QMap<QString, QString> values;
    // A flag given twice is stored twice, which does no harm, since the commands only ask whether
    // it is contained.
    QStringList flags;

    // Sorts args into the three members without judging how many words there are; expectWords does
    // that. For user add, "ann --level 2 shop.db" gives the words ann and shop.db and the value 2
    // under "--level". Only an unknown word with two dashes is refused as an option; "-x" counts
    // as a plain word.
    static Arguments parse(const QStringList &args, const QStringList &valued, const QStringList &flagNames)
    {
        Arguments a;
        for (int i = 0; i < args.size(); ++i) {
            const QString &arg = args[i];
            if (valued.contains(arg)) {
                if (i + 1 >= args.size())
                    throw UsageError{optionNeedsValue(arg)};
                if (a.values.contains(arg))
                    throw UsageError{optionGivenTwice(arg)};
                // Stepping i here keeps the value from being looked at again as a word or an
                // option, so even a value that begins with "--" is accepted.
                a.values.insert(arg, args[++i]);
            } else if (flagNames.contains(arg)) {
                a.flags << arg;
            } else if (arg.startsWith(QLatin1String("--"))) {
                throw UsageError{unknownOption(arg)};
            } else {
                a.words << arg;
            }
        }
        return a;
    }

    // Returns the option's value when it is a whole number from min to max, both included. Text
    // such as "5.5", or a number too large for qint64, leaves ok false and is refused like one out
    // of range. A missing option gives fallback, which is not held against the range, or a
    // UsageError when there is none.
    qint64 number(const QString &name, qint64 min, qint64 max, std::optional<qint64> fallback = std::nullopt) const
    {
        if (!values.contains(name)) {
            if (fallback)
                return *fallback;
            throw UsageError{Text::tr("%1 is missing").arg(name)};
        }
        bool ok = false;
        const qint64 n = values.value(name).toLongLong(&ok);
        if (!ok || n < min || n > max)
            throw UsageError{Text::tr("%1 must be a whole number from %2 to %3").arg(name).arg(min).arg(max)};
        return n;
    }
};

// Has to run before a command reads a.words by index, since parse accepts any number of words.
// what is the complete message to show.
void expectWords(const Arguments &a, int count, const QString &what)
{
    if (a.words.size() != count)
        throw UsageError{what};
}

QString quotedNames(const QStringList &names)
{
    QStringList quoted;
    for (const QString &n : names)
        quoted << Text::tr("\"%1\"", "a user's name").arg(n);
    return listed(quoted);
}

// Why a user operation did nothing, in the tool's words; name is the name given.
QString problemText(const users::Outcome &o, const QString &name, bool server)
{
    using P = users::Problem;
    // There is no default branch, so a compiler that warns about unhandled enumerators points out
    // a Problem added later. Until it gets a text here, such a value would reach the last return
    // and print an empty message.
    switch (o.problem) {
    case P::None: return {};
    case P::EmptyName: return Text::tr("the user name must not be empty");
    case P::BadName:
        return Text::tr("\"%1\" cannot be a server login name (at most 63 bytes, not beginning with pg_); nothing "
                        "was changed")
            .arg(name);
    case P::BadLevel:
        return server ? Text::tr("on a server the level is 1 or 2")
                      : Text::tr("--level must be a whole number from 0 to 2000000000");
    case P::EmptyPassword: return Text::tr("the password is empty; nothing was changed");
    case P::BadPassword: return Text::tr("the password holds a NUL character; nothing was changed");
    case P::Taken:
        // The login finds a user by name without regard to letter case and refuses a name held
        // twice: a name that differs from an existing one only in case would lock both out.
        return server ? Text::tr("a user or server login named %1 exists already (user names ignore letter case; a "
                                 "server login may belong to another database); nothing was added")
                            .arg(quotedNames(o.names))
                      : Text::tr("a user named %1 exists already (user names ignore letter case); nothing was added")
                            .arg(quotedNames(o.names));
    case P::NotFound: return Text::tr("there is no user named %1").arg(name);
    // name and the list of names go into one arg call on purpose: both are put in together, so a
    // user name that itself contains "%3" is not taken for a place to fill.
    case P::Ambiguous:
        return Text::tr("%1 users match %2 when letter case is ignored: %3. The login refuses such a name; nothing "
                        "was changed")
            .arg(o.names.size())
            .arg(name, quotedNames(o.names));
    // Here and in the cases below that do the same, the name carried by the outcome is preferred
    // to the one typed, because the two can differ in letter case. The typed name stands in when
    // the outcome carries none.
    case P::NotAUser:
        return Text::tr("the server login \"%1\" is no user of this database (the owner, a login with rights of its "
                        "own, or one of another database); nothing was changed")
            .arg(o.user.isEmpty() ? name : o.user);
    case P::NoServerLogin:
        return Text::tr("the user \"%1\" has no server login yet; velmora-admin upgrade gives it one")
            .arg(o.user.isEmpty() ? name : o.user);
    case P::LastLevelOne:
        return Text::tr("\"%1\" is the last user of level 1, who manages the users; nothing was changed")
            .arg(o.user.isEmpty() ? name : o.user);
    case P::WrongPassword: return Text::tr("the current password is wrong; nothing was changed");
    case P::Changed:
        return Text::tr("the user \"%1\" was changed or removed meanwhile; nothing was changed").arg(o.user.isEmpty() ? name : o.user);
    case P::NoCreateRole:
        return Text::tr("the owner login may not create or change server logins: the server's superuser gives it "
                        "that right with ALTER ROLE <owner> CREATEROLE (createuser --createrole when creating it)");
    case P::NotUpgraded:
        return Text::tr("the server database has no user functions yet: run velmora-admin upgrade on it first");
    case P::NotAllowed:
        return Text::tr("this login may not manage users (the owner login and the users of level 1 may)");
    }
    return {};
}

// Asks the opened database for its engine rather than looking at the address text, so it can be
// used only once an AdminDb exists.
bool isServer(AdminDb &admin) { return admin.engine().kind() == sqldialect::Engine::Kind::Postgres; }

// Creates the database with the schema and its first user (level 1), fills it when a size is
// given, and prints the password. A failure removes the half-made file (or what was made on the
// server).
int createDatabase(const QString &path, const std::optional<ChannelSize> &channel,
                   const QString &firstUser = QStringLiteral("admin"))
{
    const QString password = randomPassword();
    try {
        // Stands outside the inner try: if createNew itself fails, discardNew is not called, and
        // nothing that was there before is thrown away. From the next line on, any exception
        // discards the new database.
        AdminDb admin = AdminDb::createNew(path);
        try {
            // The schema comes first because the user and the generated channel are stored in its
            // tables.
            schema::create(admin.db());
            admin.recordChangesAsTool();
            const users::Outcome o = users::add(admin.db(), firstUser, 1, password);
            if (!o.ok()) {
                QString why = problemText(o, firstUser, isServer(admin));
                if (o.problem == users::Problem::Taken && isServer(admin))
                    why += Text::tr(". Give the first user another name with --admin NAME");
                // users::add reports a refusal by its Outcome, not by an exception. Turning it
                // into a DbError sends it through the same clean-up as every other failure; a
                // plain return here would leave a database without its first user.
                throw DbError(why);
            }
            if (channel)
                generateChannel(admin.db(), *channel);
        } catch (...) {
            // Catches every kind of exception, then passes it on unchanged: a DbError becomes the
            // error line below, others leave the function. admin is declared outside the inner try
            // and so still exists here.
            admin.discardNew(path);
            throw;
        }
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
    out(Text::tr("Created %1.\n").arg(sqldialect::isServerAddress(path) ? sqldialect::describeLocation(path) : path));
    // The generated password is shown at this point alone, after everything has succeeded. A
    // failed run never prints it, as the database it belonged to has been discarded.
    out(QStringLiteral("%1 password: %2\n").arg(firstUser, password));
    return kExitOk;
}

// Settles the target and the first user before anything is created, so a wrong command line leaves
// no trace. Either --server supplies the address and no word may follow, or a single word is the
// path.
int cmdInit(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {QStringLiteral("--server"), QStringLiteral("--admin")}, {QStringLiteral("--demo")});
    QString target;
    if (a.values.contains(QStringLiteral("--server"))) {
        expectWords(a, 0, Text::tr("init --server ADDRESS takes no PATH"));
        target = a.values.value(QStringLiteral("--server"));
        QString why;
        // Parsed here only to turn a malformed address into a usage error with its reason; the
        // result is dropped, and createDatabase receives the address as text.
        if (!sqldialect::parseServerAddress(target, &why))
            throw UsageError{why};
    } else {
        expectWords(a, 1, Text::tr("init takes one PATH"));
        if (a.values.contains(QStringLiteral("--admin")))
            throw UsageError{Text::tr("--admin goes with --server")};
        target = a.words[0];
    }
    const QString firstUser = a.values.value(QStringLiteral("--admin"), QStringLiteral("admin"));
    // Catches "--admin" followed by an empty or blank value. The trimmed text serves this test
    // alone; the name goes on as it was typed.
    if (firstUser.trimmed().isEmpty())
        throw UsageError{Text::tr("--admin needs a name")};
    std::optional<ChannelSize> channel;
    if (a.flags.contains(QStringLiteral("--demo")))
        channel = demoChannelSize();
    return createDatabase(target, channel, firstUser);
}

// Checks all sizes before createDatabase makes the file. It passes no first user, so the default,
// admin, applies.
int cmdGenerate(const QStringList &args)
{
    const QStringList valued{QStringLiteral("--members"), QStringLiteral("--purchases"), QStringLiteral("--years"),
                             QStringLiteral("--seed"), QStringLiteral("--evaluations"), QStringLiteral("--dormant")};
    const Arguments a = Arguments::parse(args, valued, {QStringLiteral("--history")});
    expectWords(a, 1, Text::tr("generate takes one PATH"));
    ChannelSize size;
    // The upper limits of members, years, evaluations and dormant all fit into an int, so the
    // casts cut nothing off. Raising one beyond the range of int would need a wider field as well.
    size.members = int(a.number(QStringLiteral("--members"), 1, 10'000'000));
    size.purchases = a.number(QStringLiteral("--purchases"), 0, 1'000'000'000);
    size.years = int(a.number(QStringLiteral("--years"), 1, 100));
    // The limit is the largest qint64 because number works in that type; with 0 as the lower limit
    // the cast to quint64 keeps the value. Without --seed the seed is 1, not a random one.
    size.seed = quint64(a.number(QStringLiteral("--seed"), 0, std::numeric_limits<qint64>::max(), 1));
    // Depends on size.members and therefore has to follow it: 5000 members give 10000 evaluations
    // by default. The largest default, 20000000 for ten million members, still lies below the
    // limit. The product is formed in qint64.
    size.evaluations = int(a.number(QStringLiteral("--evaluations"), 0, 100'000'000, qint64(size.members) * 2));
    size.dormantPercent = int(a.number(QStringLiteral("--dormant"), 0, 100, 0));
    size.history = a.flags.contains(QStringLiteral("--history"));
    return createDatabase(a.words[0], size);
}

// For a user operation that the database side turned down: the reason and kExitFailed, without the
// usage text, since the command line itself was well formed.
int refused(AdminDb &admin, const users::Outcome &o, const QString &name)
{
    err(QStringLiteral("velmora-admin: %1\n").arg(problemText(o, name, isServer(admin))));
    return kExitFailed;
}

// The new password of user, read as readNewPassword reads it; nothing after saying why.
std::optional<QString> askNewPassword(const QString &user)
{
    QString problem;
    auto password = readNewPassword(user, &problem);
    if (!password)
        err(QStringLiteral("velmora-admin: %1\n").arg(problem));
    return password;
}

// Tests run from cheap to costly: first the command line, then the name and level against the
// database, and only then the prompt. Nobody has to type a password twice for a user that cannot
// be added.
int cmdUserAdd(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {QStringLiteral("--level")}, {});
    expectWords(a, 2, Text::tr("user add takes NAME --level N DB"));
    const QString name = a.words[0];
    const qint64 level = a.number(QStringLiteral("--level"), 0, 2'000'000'000);
    if (name.trimmed().isEmpty())
        throw UsageError{Text::tr("the user name must not be empty")};
    AdminDb admin = AdminDb::openExisting(a.words[1]);
    // Refused before the password is asked for, and again when the user is added.
    if (const users::Outcome o = users::checkNew(admin.db(), name, level); !o.ok())
        return refused(admin, o, name);
    const auto password = askNewPassword(name);
    if (!password)
        return kExitFailed;
    // The name may have been taken while the password was being typed, so the earlier check does
    // not settle the matter and this outcome decides.
    if (const users::Outcome o = users::add(admin.db(), name, level, *password); !o.ok())
        return refused(admin, o, name);
    out(Text::tr("Added %1 with level %2%3.\n")
            .arg(name)
            .arg(level)
            .arg(isServer(admin) ? Text::tr(" (a server login of that name)") : QString()));
    return kExitOk;
}

int cmdUserPasswd(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {}, {});
    expectWords(a, 2, Text::tr("user passwd takes NAME DB"));
    const QString name = a.words[0];
    AdminDb admin = AdminDb::openExisting(a.words[1]);
    // Looks the user up before asking for a password, so an unknown or ambiguous name is refused
    // at once. From here on found.user is used instead of the typed name, which may differ in
    // letter case; the prompt and the change then mean the same user.
    const users::Outcome found = users::find(admin.db(), name);
    if (!found.ok())
        return refused(admin, found, name);
    const auto password = askNewPassword(found.user);
    if (!password)
        return kExitFailed;
    // The user can be changed or removed while the prompt waits, so this outcome is tested too,
    // although find succeeded.
    const users::Outcome o = users::setPassword(admin.db(), found.user, *password);
    if (!o.ok())
        return refused(admin, o, found.user);
    out(Text::tr("Changed the password of \"%1\".\n").arg(o.user));
    return kExitOk;
}

int cmdUserLevel(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {QStringLiteral("--level")}, {});
    expectWords(a, 2, Text::tr("user level takes NAME --level N DB"));
    const QString name = a.words[0];
    // Only the wide range for database files is tested here, before the database is opened. The
    // narrower rule of a server, level 1 or 2, comes back as an Outcome that refused puts into
    // words.
    const qint64 level = a.number(QStringLiteral("--level"), 0, 2'000'000'000);
    AdminDb admin = AdminDb::openExisting(a.words[1]);
    const users::Outcome o = users::setLevel(admin.db(), name, level);
    if (!o.ok())
        return refused(admin, o, name);
    out(Text::tr("\"%1\" has level %2 now.\n").arg(o.user).arg(level));
    return kExitOk;
}

int cmdUserList(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {}, {});
    expectWords(a, 1, Text::tr("user list takes DB"));
    AdminDb admin = AdminDb::openExisting(a.words[0]);
    const bool server = isServer(admin);
    // The first row is the heading. Its third column depends on the engine, because the state
    // tells how the password is stored in a file but whether the user has a usable login on a
    // server.
    QList<QStringList> rows{{Text::tr("user"), Text::tr("level"), server ? Text::tr("server login") : Text::tr("password")}};
    for (const users::User &u : users::list(admin.db())) {
        QString state;
        switch (u.state) {
        case users::State::Hashed: state = Text::tr("hashed"); break;
        case users::State::PlainText: state = Text::tr("plain text (run user rehash)"); break;
        case users::State::NoPassword: state = Text::tr("none (cannot log in)"); break;
        case users::State::Login: state = Text::tr("may log in"); break;
        case users::State::Locked: state = Text::tr("locked (may not log in)"); break;
        case users::State::NoServerLogin: state = Text::tr("none (run velmora-admin upgrade)"); break;
        case users::State::ForeignLogin: state = Text::tr("a login of that name is no user of this database"); break;
        }
        // A level that is null gives an empty cell, so it cannot be mistaken for level 0.
        rows << QStringList{import::printable(u.name), u.level.isNull() ? QString() : u.level.toString(), state};
    }
    out(textTable(rows, {false, true, false}));
    return kExitOk;
}

// Collects the rows with a plain password first and rewrites them afterwards, all in one
// transaction. On a server it refuses before reading anything. Running it again finds only hashes
// and reports that there is nothing to do.
int cmdUserRehash(const QStringList &args)
{
    const Arguments a = Arguments::parse(args, {}, {});
    expectWords(a, 1, Text::tr("user rehash takes DB"));
    AdminDb admin = AdminDb::openExisting(a.words[0]);
    if (isServer(admin)) {
        err(QStringLiteral("velmora-admin: %1\n")
                .arg(Text::tr("on a server the passwords are the server logins'; velmora-admin upgrade gives every "
                              "user a login of its own and removes the passwords stored in tblUser; nothing was "
                              "changed")));
        return kExitFailed;
    }
    // Declared outside the block so that the names outlive the transaction: the messages below are
    // printed only after commit has returned, never for changes that did not last.
    QStringList names;
    {
        WriteTransaction tx(admin.db());
        tx.begin();
        struct Row {
            QString name;
            QString plain;
        };
        QList<Row> plain;
        QSqlQuery q(admin.db());
        // Read and rewritten in one transaction that holds the write lock (SQLite) or the rows'
        // locks (FOR UPDATE), so no other change comes between.
        admin.prepare(q, QStringLiteral("SELECT UserName, Password FROM tblUser ORDER BY %1%2")
                             .arg(admin.engine().entryOrderColumn(), admin.engine().lockingRead()));
        if (!q.exec())
            throw DbError(q.lastError().text());
        while (q.next()) {
            const QString stored = q.value(1).toString();
            // An empty or null password is left alone: hashing it would give a user without a
            // password one that counts as set. Hashes are skipped, since hashing them again would
            // lock their users out.
            if (!stored.isEmpty() && !isPasswordHash(stored))
                plain.push_back({q.value(0).toString(), stored});
        }
        // Ends the SELECT before the same table is updated and the transaction is committed; the
        // loop below works from the copied rows.
        q.finish();
        // A row is named by its name and its exact plain password: rows alike in both get the
        // same password's hash.
        for (const Row &r : plain) {
            // Two rows with the same name and plain password show how this works: the first pass
            // rewrites both, the second finds no plain password left and changes nothing. names
            // still receives the name twice, so the count printed below matches the number of
            // rows.
            admin.exec(QStringLiteral("UPDATE tblUser SET Password = ? WHERE UserName = ? AND Password = ?"),
                       {hashPassword(r.plain), r.name, r.plain});
            names << r.name;
        }
        tx.commit();
    }
    if (names.isEmpty()) {
        out(Text::tr("No password is stored as plain text.\n"));
        return kExitOk;
    }
    out(Text::tr("Replaced the plain-text passwords of %1 user(s) by hashes; their passwords were readable "
                 "in the file, so ask them to choose new ones:\n")
            .arg(names.size()));
    for (const QString &n : names)
        out(QStringLiteral("  %1\n").arg(n));
    return kExitOk;
}

// Takes the words after the program name. Version and help are answered before any command is
// tried and need no database; each command then receives the words that follow its own name.
int run(const QStringList &args)
{
    if (args.isEmpty())
        return usage();
    const QString command = args[0];
    if (command == QLatin1String("--version")) {
        out(QStringLiteral("velmora-admin %1\n").arg(QStringLiteral(VELMORA_VERSION)));
        return kExitOk;
    }
    if (command == QLatin1String("--help") || command == QLatin1String("-h") || command == QLatin1String("help")) {
        out(fullUsage());
        return kExitOk;
    }
    try {
        if (command == QLatin1String("init"))
            return cmdInit(args.mid(1));
        if (command == QLatin1String("generate"))
            return cmdGenerate(args.mid(1));
        if (command == QLatin1String("export"))
            return runExportCommand(args.mid(1));
        if (command == QLatin1String("report"))
            return runReportCommand(args.mid(1));
        if (command == QLatin1String("import"))
            return runImportCommand(args.mid(1));
        if (command == QLatin1String("upgrade"))
            return runUpgradeCommand(args.mid(1));
        if (command == QLatin1String("check"))
            return runCheckCommand(args.mid(1));
        if (command == QLatin1String("compare"))
            return runCompareCommand(args.mid(1));
        if (command == QLatin1String("repair"))
            return runRepairCommand(args.mid(1));
        if (command == QLatin1String("history"))
            return runHistoryCommand(args.mid(1));
        if (command == QLatin1String("undo"))
            return runUndoCommand(args.mid(1));
        if (command == QLatin1String("user")) {
            // Tested before args[1] is read, since "user" alone has no second word.
            if (args.size() < 2)
                return usage(Text::tr("user needs add, passwd, level, list or rehash"));
            const QString sub = args[1];
            const QStringList rest = args.mid(2);
            if (sub == QLatin1String("add"))
                return cmdUserAdd(rest);
            if (sub == QLatin1String("passwd"))
                return cmdUserPasswd(rest);
            if (sub == QLatin1String("list"))
                return cmdUserList(rest);
            if (sub == QLatin1String("level"))
                return cmdUserLevel(rest);
            if (sub == QLatin1String("rehash"))
                return cmdUserRehash(rest);
            return usage(Text::tr("unknown user command %1").arg(sub));
        }
        return usage(Text::tr("unknown command %1").arg(command));
    } catch (const UsageError &e) {
        // Reached by the commands here that throw UsageError, and it shows the full usage text;
        // runReportCommand and runUpgradeCommand answer such mistakes themselves with their own
        // part and return a code.
        return usage(e.problem);
    } catch (const DbError &e) {
        err(QStringLiteral("velmora-admin: %1\n").arg(e.description()));
        return kExitFailed;
    }
}

}  // namespace

int main(int argc, char **argv)
{
    velmora::platform::prepareConsole();
    QCoreApplication app(argc, argv);
    // Has to stand between the other two steps: installing a translator needs the application
    // object, and Text::tr looks a text up at the moment it is called, so whatever run prints
    // would otherwise stay untranslated.
    translations::installToolTranslations(translations::toolLanguage());
    return run(app.arguments().mid(1));
}
