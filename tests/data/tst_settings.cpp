/*
 * Checks where settings are stored, how the ini file is encoded, and what reads and writes do when
 * the file or its folder is unusable. Before each test, and before each data row, init deletes the
 * ini file and points the application folder at a shared temporary directory, so settings don't
 * carry over. Most cases put known bytes on disk, go through ReadSetting or WriteSetting, and then
 * compare raw file bytes, because a round trip alone would hide an encoding or layout change.
 * Where the outcome of a write matters, IniFile::write is called directly for its return value.
 */
#include "Engine.h"
#include "Settings.h"
#include "TestHelpers.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>


using namespace velmora;
using velmora::testing::fileBytes;
using velmora::testing::writeBytes;

// QTest runs the private slots in declaration order on one object, so dir lives through the whole
// class. Files other than the ini file stay there for later tests.
class TstSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    // Valid only while the application folder is dir; tests that override the folder or use
    // another disk build their own path.
    QString ini() const { return dir.path() + QStringLiteral("/UserDefault.ini"); }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
        // Removes a file only. A directory of the same name would stay, so a test that makes one
        // must remove it itself.
        QFile::remove(ini());
        setAppFolderOverride(dir.path());
    }
    void cleanupTestCase() { setAppFolderOverride({}); }

    void appFolderHasOneTrailingSlash()
    {
        setAppFolderOverride(dir.path());
        QCOMPARE(AppFolder(), dir.path() + QLatin1Char('/'));
        setAppFolderOverride(dir.path() + QLatin1Char('/'));
        QCOMPARE(AppFolder(), dir.path() + QLatin1Char('/'));
        // The root is already its own trailing slash, so it must not become "//".
        setAppFolderOverride(QStringLiteral("/"));
        QCOMPARE(AppFolder(), QStringLiteral("/"));
        // With no override the real folder depends on the machine, so only the shape of its ending
        // can be checked.
        setAppFolderOverride({});
        QVERIFY(AppFolder().endsWith(QLatin1Char('/')));
        QVERIFY(!AppFolder().endsWith(QLatin1String("//")));
    }

    void firstReadWritesTheDefaultBack()
    {
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
        QVERIFY(QFile::exists(ini()));
        // Reads the file without a default, so "admin" can only come from what the first read
        // stored. The optional tells a stored value from a missing key.
        QCOMPARE(IniFile::read(ini(), QStringLiteral("UserDefault"), QStringLiteral("UserName")),
                 std::optional<QString>(QStringLiteral("admin")));
        // An empty stored value reads as the default too.
        WriteSetting(QStringLiteral("UserName"), QString());
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
    }

    void readingWithoutDefaultNeverWrites()
    {
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), QString());
        QVERIFY(!QFile::exists(ini()));
    }

    void chineseValuesAreStoredAsGbk()
    {
        const QString path = QStringLiteral("//服务器/共享/销售数据/Data.mdb");
        WriteSetting(QStringLiteral("DataBaseFilePath"), path);
        QByteArray bytes = fileBytes(ini());
        // The nine Chinese characters take two bytes each in GBK and three in UTF-8, so the path
        // is 31 bytes in one and 40 in the other. Looking for both forms pins the encoding, which
        // the read below could not do alone.
        QVERIFY(bytes.contains(IniFile::encodeGbk(path)));
        QVERIFY(!bytes.contains(path.toUtf8()));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), path);
    }

    void aCharacterGbkCannotHoldIsWrittenAsQuestionMark()
    {
        // The emoji is two UTF-16 units in a QString but one character, so it must give one
        // question mark, not two.
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("李😀"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QStringLiteral("李?"));
    }

    void keysAndSectionsIgnoreCaseAndOtherLinesStay()
    {
        // The same key under [Other] must be neither read nor changed. The lower-case section and
        // key must still match "UserDefault" and "UserName".
        const QByteArray before = "; settings of this desk\r\n[Other]\r\nUserName=elsewhere\r\n\r\n"
                                  "[userdefault]\r\nusername=bob\r\nTheme=blue\r\n";
        writeBytes(ini(), before);
        QCOMPARE(ReadSetting(QStringLiteral("USERNAME")), QStringLiteral("bob"));
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("carol"));
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/srv/Data.mdb"));
        // The replaced line stays in its place but takes the caller's spelling of the key, while
        // the section header keeps its own. The new key goes at the end of the section.
        QCOMPARE(fileBytes(ini()),
                 QByteArray("; settings of this desk\r\n[Other]\r\nUserName=elsewhere\r\n\r\n"
                            "[userdefault]\r\nUserName=carol\r\nTheme=blue\r\n"
                            "DataBaseFilePath=/srv/Data.mdb\r\n"));
    }

    void longValuesReadBackWhole()
    {
        // A remembered path far beyond 78 bytes must still name its file.
        const QString longPath = QStringLiteral("/数据/") + QString(120, QLatin1Char('a')) + QStringLiteral("/Data.mdb");
        WriteSetting(QStringLiteral("DataBaseFilePath"), longPath);
        // Guards the test itself: 6 bytes for the folder, 120 for the letters and 9 for the file
        // name make 135 in GBK.
        QVERIFY(IniFile::encodeGbk(longPath).size() > 78);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), longPath);
    }

    void damagedFilesReadAsNoValue_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The length is given because the text holds a zero byte, where a plain C string would
        // end: 15 bytes for the section line and 14 for the key line make 29.
        QTest::newRow("binary") << QByteArray("[UserDefault]\r\nUserName=a\0b\r\n", 29);
        QTest::newRow("invalid GBK") << QByteArray("[UserDefault]\r\nUserName=\xff\xff\r\n");
        // Two MiB of spaces follow a well-formed entry, so size alone must make the read give
        // nothing.
        QTest::newRow("huge") << QByteArray("[UserDefault]\r\nUserName=x\r\n") + QByteArray(2 << 20, ' ');
        QTest::newRow("no section") << QByteArray("UserName=x\r\n");
    }
    void damagedFilesReadAsNoValue()
    {
        QFETCH(QByteArray, content);
        writeBytes(ini(), content);
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QString());
        // A binary or huge file is not a settings file: a write never replaces it.
        const QByteArray tag(QTest::currentDataTag());
        if (tag == "binary" || tag == "huge") {
            WriteSetting(QStringLiteral("UserName"), QStringLiteral("admin"));
            QCOMPARE(fileBytes(ini()), content);
        }
    }

    void aDirectoryInPlaceOfTheFileIsHarmless()
    {
        QDir(dir.path()).mkdir(QStringLiteral("UserDefault.ini"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
        // init cannot delete a directory, so leaving it would block the ini file in the tests that
        // follow.
        QDir(dir.path()).rmdir(QStringLiteral("UserDefault.ini"));
    }

    // A write that fails half-way (the file-size limit, a full disk) leaves the old file exactly
    // as it was and no temporary file beside it.
    void aWriteFailingHalfWayKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("valueLength");
        QTest::newRow("fails in the flush") << 200;
        QTest::newRow("fails in the write") << 40000;  // beyond the file's write buffer
    }
    void aWriteFailingHalfWayKeepsTheOldFile()
    {
        QFETCH(int, valueLength);
        const QByteArray before = "[UserDefault]\r\nUserName=alice\r\nDataBaseFilePath=/srv/Data.mdb\r\n";
        writeBytes(ini(), before);
        // Starts as true so that the check below passes only if the write ran and reported
        // failure.
        bool written = true;
        // The old file is 63 bytes, so the limit is 79. Swapping "alice" for 200 letters needs 258
        // bytes, which cannot fit, while the old content would.
        if (!velmora::testing::withFileSizeLimit(before.size() + 16, [&] {
                written = IniFile::write(ini(), QStringLiteral("UserDefault"), QStringLiteral("UserName"),
                                         QString(valueLength, QLatin1Char('b')));
            }))
            QSKIP("no file-size limit on this system");
        QVERIFY(!written);
        QCOMPARE(fileBytes(ini()), before);
        // Hidden files are listed too, so a dot-named temporary file would show up. The exact list
        // also needs earlier tests to leave nothing else in dir; the one that creates "a-file"
        // runs later.
        QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("UserDefault.ini")});
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("alice"));
    }

    void aFullDiskKeepsTheOldFile()
    {
        const velmora::testing::SmallFileSystem disk(QStringLiteral("64k"));
        if (!disk.mounted())
            QSKIP("no small file system can be mounted here (needs root)");
        const QString file = disk.filePath(QStringLiteral("UserDefault.ini"));
        const QByteArray before = "[UserDefault]\r\nUserName=alice\r\n";
        writeBytes(file, before);
        // Room for the lock file, none for the new copy.
        QVERIFY(disk.fillUp(4096));
        QVERIFY(!IniFile::write(file, QStringLiteral("UserDefault"), QStringLiteral("UserName"), QStringLiteral("bob")));
        QCOMPARE(fileBytes(file), before);
        // Sorting by name is case-sensitive, so the capital U comes before "filler". The outer
        // parentheses keep the macro from splitting the list at its comma.
        QCOMPARE(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden, QDir::Name),
                 (QStringList{QStringLiteral("UserDefault.ini"), QStringLiteral("filler")}));
    }

    // Another writer holding the lock past the wait: the write gives up silently, nothing changed.
    void aLockHeldByAnotherWriterFailsTheWriteSilently()
    {
        const QByteArray before = "[UserDefault]\r\nUserName=alice\r\n";
        writeBytes(ini(), before);
        // A second QLockFile in the same process is refused like one from another program. The
        // name must match the lock the writer takes, or nothing would be contended.
        QLockFile held(ini() + QStringLiteral(".lock"));
        QVERIFY(held.lock());
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("bob"));  // returns: the wait is bounded
        QCOMPARE(fileBytes(ini()), before);
        held.unlock();
        // The same call now succeeds, which shows that the lock alone stopped the first one.
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("bob"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QStringLiteral("bob"));
    }

    void aFailedWriteIsSilent()
    {
        // A folder that cannot be made (it would lie inside a file), even for root.
        writeBytes(dir.filePath(QStringLiteral("a-file")), "x");
        const velmora::testing::ScopedUserConfigFolder config(dir.filePath(QStringLiteral("a-file/config")));
        // The program folder does not exist and the per-user folder cannot be created, so neither
        // place can take the file.
        setAppFolderOverride(dir.path() + QStringLiteral("/missing-folder"));
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("x"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QString());
    }

    // Beside the executable while the program folder is writable; per user for an installed copy.
    void theSettingsFileFollowsTheProgramFolder_data()
    {
        QTest::addColumn<QString>("appFolder");
        QTest::addColumn<bool>("writable");
        QTest::addColumn<QString>("installedFolder");
        QTest::addColumn<QString>("userFolder");
        QTest::addColumn<QString>("expected");
        const QString user = QStringLiteral("/home/u/.config");
        const QString perUser = QStringLiteral("/home/u/.config/Velmora/UserDefault.ini");
        QTest::newRow("writable build folder") << "/home/u/velmora/build/bin/" << true << "/usr/bin" << user << "/home/u/velmora/build/bin/UserDefault.ini";
        QTest::newRow("read-only folder") << "/opt/velmora/" << false << "/usr/bin" << user << perUser;
        // Root can write here, so the writable flag alone would choose the program folder;
        // matching the installed folder overrides it. The two paths differ by a trailing slash and
        // must still count as equal.
        QTest::newRow("the installed folder, writable (root)") << "/usr/bin/" << true << "/usr/bin" << user << perUser;
        QTest::newRow("the installed folder with a slash") << "/usr/bin/" << true << "/usr/bin/" << user << perUser;
        // An empty installed folder matches nothing, so the writable flag decides.
        QTest::newRow("no installed folder known") << "/usr/bin/" << true << "" << user << "/usr/bin/UserDefault.ini";
        QTest::newRow("a root folder") << "/" << true << "/usr/bin" << user << "/UserDefault.ini";
        QTest::newRow("user folder with a slash") << "/ro/" << false << "" << user + QLatin1Char('/') << perUser;
    }
    void theSettingsFileFollowsTheProgramFolder()
    {
        QFETCH(QString, appFolder);
        QFETCH(bool, writable);
        QFETCH(QString, installedFolder);
        QFETCH(QString, userFolder);
        QFETCH(QString, expected);
        // Writability is passed in as an argument, so the rows need no real folders or
        // permissions.
        QCOMPARE(chooseSettingsFile(appFolder, writable, installedFolder, userFolder), expected);
    }

    // A program folder that is not there to write (as an installed copy's stands for it): the
    // settings go into the per-user folder, which is made on the first write, in the same format.
    void anUnwritableProgramFolderKeepsTheSettingsPerUser()
    {
        QTemporaryDir config;
        const velmora::testing::ScopedUserConfigFolder configFolder(config.path());
        setAppFolderOverride(dir.path() + QStringLiteral("/missing-folder"));
        const QString perUser = config.path() + QStringLiteral("/Velmora/UserDefault.ini");
        QCOMPARE(SettingsFilePath(), perUser);
        // This read also stores its default, which is why UserName comes before DataBaseFilePath
        // in the bytes compared below.
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/数据/Data.mdb"));
        // The four escaped bytes are the two Chinese characters in GBK. The slash after them also
        // ends the last hex escape, which would otherwise swallow a following hex digit such as D.
        QCOMPARE(fileBytes(perUser), QByteArray("[UserDefault]\r\nUserName=admin\r\nDataBaseFilePath=/\xca\xfd\xbe\xdd/Data.mdb\r\n"));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), QStringLiteral("/数据/Data.mdb"));
        QVERIFY(!QFileInfo::exists(dir.path() + QStringLiteral("/missing-folder")));
        // A server backup, written into the application folder, goes beside the settings too.
        const QString dump = sqldialect::postgresEngine().backupTarget(
            QStringLiteral("postgresql://velmora@dbserver/velmora"), QDateTime(QDate(2010, 12, 14), QTime(9, 30, 15)));
        QCOMPARE(dump, config.path() + QStringLiteral("/Velmora/velmora20101214093015数据库备份.mdb"));
    }
};

// The Q_OBJECT class is defined in a .cpp file, so its moc file has to be included after it for
// the slots to be found and the program to link.
VELMORA_TEST_CLASS(TstSettings)
#include "tst_settings.moc"
