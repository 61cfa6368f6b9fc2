#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DatabaseCommands.h"
#include "ScriptedPrompt.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QScopeGuard>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;
using namespace velmora::testing;
using velmora::testing::TestDb;

namespace {

const QString kAskText = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");

// Notes whether the connection is open whenever a message box is shown.
class ProbingPrompt : public ScriptedPrompt {
public:
    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override
    {
        openWhileShown << gDb().isOpen();
        return ScriptedPrompt::messageBox(text, style, caption);
    }
    QList<bool> openWhileShown;
};

}  // namespace

// Finding the database at start-up: beside the program, remembered, or asked for in the input box
// until a usable location is given or the user gives none.
class TstLocateDatabase : public QObject {
    Q_OBJECT
private slots:
    void cleanup()
    {
        setDatabaseLocator({});
        CloseDatabase();
    }

    // The program's connection locates its database through the shell: without one it asks, and
    // an empty answer ends the program.
    void sharedInstanceAsks()
    {
        TestDb app(false);
        setDatabaseLocator(&AskForDatabase);
        ScopedScriptedPrompt script;
        script->expectInput(std::nullopt).expectEnd();
        QVERIFY(!gDb().isOpen());
        QVERIFY(script->ended());
        QVERIFY(!QFileInfo::exists(app.path()));
    }

    void locateDatabase_data()
    {
        QTest::addColumn<bool>("beside");
        QTest::addColumn<QString>("remembered");       // "", "$OTHER", "$STALE"
        QTest::addColumn<QStringList>("entries");      // "<cancel>" cancels the box
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("offered");      // default texts of the boxes shown
        QTest::addColumn<bool>("ended");
        QTest::addColumn<QString>("rememberedAfter");

        const QString example = QStringLiteral("<example>");
        QTest::newRow("Data.mdb beside wins over the remembered path")
            << true << "$OTHER" << QStringList{} << "$BESIDE" << QStringList{} << false << "$OTHER";
        QTest::newRow("Data.mdb beside, nothing remembered: settings untouched")
            << true << "" << QStringList{} << "$BESIDE" << QStringList{} << false << "<no file>";
        QTest::newRow("remembered path")
            << false << "$OTHER" << QStringList{} << "$OTHER" << QStringList{} << false << "$OTHER";
        QTest::newRow("stale remembered path: example offered, new path remembered")
            << false << "$STALE" << QStringList{"$OTHER"} << "$OTHER" << QStringList{example} << false << "$OTHER";
        QTest::newRow("nothing remembered")
            << false << "" << QStringList{"$OTHER"} << "$OTHER" << QStringList{example} << false << "$OTHER";
        QTest::newRow("entry trimmed")
            << false << "" << QStringList{"  $OTHER \t"} << "$OTHER" << QStringList{example} << false << "$OTHER";
        QTest::newRow("missing entry offered again")
            << false << "" << QStringList{" $STALE ", "$OTHER"} << "$OTHER" << QStringList{example, "$STALE"} << false << "$OTHER";
        QTest::newRow("empty entry ends the program")
            << false << "$STALE" << QStringList{""} << "" << QStringList{example} << true << "$STALE";
        QTest::newRow("blank entry ends the program")
            << false << "" << QStringList{"   "} << "" << QStringList{example} << true << "<no file>";
        QTest::newRow("cancel ends the program")
            << false << "" << QStringList{"$STALE", "<cancel>"} << "" << QStringList{example, "$STALE"} << true << "<no file>";
    }
    void locateDatabase()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        QFETCH(bool, beside);
        QFETCH(QString, remembered);
        QFETCH(QStringList, entries);
        QFETCH(QString, result);
        QFETCH(QStringList, offered);
        QFETCH(bool, ended);
        QFETCH(QString, rememberedAfter);

        TestDb app(beside);
        QTemporaryDir elsewhere;
        const QString other = elsewhere.filePath(QStringLiteral("共享 Data.mdb"));
        writeBytes(other, "x");
        const QString stale = elsewhere.filePath(QStringLiteral("gone.mdb"));
        auto expand = [&](QString s) {
            s.replace(QLatin1String("$OTHER"), other);
            s.replace(QLatin1String("$STALE"), stale);
            s.replace(QLatin1String("$BESIDE"), app.path());
            return s;
        };
        const QString ini = app.folder() + QStringLiteral("UserDefault.ini");
        if (!remembered.isEmpty())
            WriteSetting(QStringLiteral("DataBaseFilePath"), expand(remembered));
        const QByteArray iniBefore = fileBytes(ini);

        ScopedScriptedPrompt script;
        for (const QString &e : entries)
            script->expectInput(e == QLatin1String("<cancel>") ? std::nullopt : std::optional<QString>(expand(e)));
        if (ended)
            script->expectEnd();

        QCOMPARE(AskForDatabase(), expand(result));
        QCOMPARE(script->ended(), ended);
        QCOMPARE(script->count(ScriptedPrompt::Kind::Input), offered.size());
        for (int i = 0; i < offered.size(); ++i) {
            const auto &call = script->calls.at(i);
            QCOMPARE(call.text, kAskText);
            QCOMPARE(call.caption, AppTitle());
            if (offered[i] == QLatin1String("<example>")) {
                QVERIFY2(call.defaultText.startsWith(QStringLiteral("//")) || call.defaultText.startsWith(QStringLiteral("\\\\")),
                         qPrintable(call.defaultText));
                QVERIFY(call.defaultText.endsWith(QStringLiteral("Data.mdb")));
            } else {
                QCOMPARE(call.defaultText, expand(offered[i]));
            }
        }
        if (rememberedAfter == QLatin1String("<no file>")) {
            QVERIFY(!QFileInfo::exists(ini));
        } else {
            QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), expand(rememberedAfter));
            if (expand(rememberedAfter) == expand(remembered))
                QCOMPARE(fileBytes(ini), iniBefore);
        }
    }

    // A remembered address is used as a remembered path is; a typed one is remembered; a typed
    // one with a password comes back without it and is never written.
    void locateDatabaseTakesAnAddress()
    {
        TestDb app(false);
        const QString ini = app.folder() + QStringLiteral("UserDefault.ini");
        const QString address = QStringLiteral("postgresql://velmora@127.0.0.1:1/channel");
        {
            ScopedScriptedPrompt script;
            script->expectInput(QStringLiteral("postgresql://velmora:secret@127.0.0.1:1/channel"));
            script->expectInput(QStringLiteral("postgresql://velmora%3Asecret@127.0.0.1:1/channel"));
            script->expectInput(QStringLiteral("  ") + address + QStringLiteral(" "));
            QCOMPARE(AskForDatabase(), address);
            QCOMPARE(script->count(ScriptedPrompt::Kind::Input), 3);
            QCOMPARE(script->calls.at(1).defaultText, address);
            QCOMPARE(script->calls.at(2).defaultText, address);
            QVERIFY(!script->ended());
        }
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), address);
        QFile f(ini);
        QVERIFY(f.open(QIODevice::ReadOnly));
        QVERIFY(!f.readAll().contains("secret"));
        f.close();
        QCOMPARE(AskForDatabase(), address);  // remembered: no question
    }
};

VELMORA_TEST_CLASS(TstLocateDatabase)

// Overwrites the database file with bytes that are no database when the first message is shown.
class DamagingPrompt : public ScriptedPrompt {
public:
    explicit DamagingPrompt(QString path) : path_(std::move(path)) {}
    MsgResult messageBox(const QString &text, MsgStyle style, const QString &caption) override
    {
        if (calls.isEmpty()) {
            QFile f(path_);
            if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
                f.write(QByteArray(8192, '\x5a'));
        }
        return ScriptedPrompt::messageBox(text, style, caption);
    }

private:
    QString path_;
};

// The menu command 数据备份 tells the outcome while the connection is closed, then opens it again.
class TstBackupCommand : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { CloseDatabase(); }

    void tellsWhileClosed()
    {
        TestDb db;
        db.insert(QStringLiteral("物流"), {{"采购数量", 3}, {"进货日期", QStringLiteral("2009-05-01 10:00:00")}});
        ProbingPrompt probe;
        probe.expectMessage(QStringLiteral("备份成功!"));
        const auto restore = qScopeGuard([previous = setPrompt(&probe)] { setPrompt(previous); });
        QVERIFY(gDb().isOpen());
        BackupFromMenu();
        QVERIFY(probe.pending().isEmpty());
        QCOMPARE(probe.calls.first().style, MsgStyle::Information);
        QCOMPARE(probe.calls.first().caption, AppTitle());
        QCOMPARE(probe.openWhileShown, QList<bool>{false});
        QVERIFY(gDb().isOpen());

        // Folders in the way of every name the next seconds can give make the copy fail: the
        // reason is told after "备份失败: ", and the connection comes back all the same.
        for (const QString &copy : QDir(db.folder()).entryList({QStringLiteral("*数据库备份.mdb")}, QDir::Files))
            QVERIFY(QFile::remove(db.folder() + copy));
        const QDateTime now = QDateTime::currentDateTime();
        for (int s = 0; s < 30; ++s)
            QVERIFY(QDir().mkpath(backupTarget(LocateDatabase(), now.addSecs(s)) + QStringLiteral("/x")));
        probe.clear();
        probe.openWhileShown.clear();
        probe.expectMessageStartingWith(QStringLiteral("备份失败: "));
        BackupFromMenu();
        QVERIFY(probe.pending().isEmpty());
        QVERIFY2(probe.calls.first().text.size() > QStringLiteral("备份失败: ").size(), qPrintable(probe.calls.first().text));
        QCOMPARE(probe.openWhileShown, QList<bool>{false});
        QVERIFY(gDb().isOpen());
    }

    // A database that cannot be opened again after the copy (here damaged while the outcome was
    // shown) is said in a second message.
    void aConnectionThatDoesNotComeBackIsTold()
    {
        VELMORA_SKIP_UNLESS_SQLITE();
        TestDb db;
        DamagingPrompt prompt(db.path());
        prompt.expectMessage(QStringLiteral("备份成功!"));
        prompt.expectMessageStartingWith(QStringLiteral("备份后无法重新打开数据库"));
        const auto restore = qScopeGuard([previous = setPrompt(&prompt)] { setPrompt(previous); });
        QVERIFY(gDb().isOpen());
        BackupFromMenu();
        QVERIFY(prompt.pending().isEmpty());
        QVERIFY(prompt.calls.at(1).text.contains(db.path()));
        QVERIFY(!gDb().isOpen());
    }
};

VELMORA_TEST_CLASS(TstBackupCommand)
#include "tst_locate.moc"
