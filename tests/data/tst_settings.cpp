#include "Settings.h"
#include "TestRegistry.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora;

namespace {
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}
void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}
}  // namespace

class TstSettings : public QObject {
    Q_OBJECT
    QTemporaryDir dir;
    QString ini() const { return dir.path() + QStringLiteral("/UserDefault.ini"); }

private slots:
    void init()
    {
        QVERIFY(dir.isValid());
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
        setAppFolderOverride(QStringLiteral("/"));
        QCOMPARE(AppFolder(), QStringLiteral("/"));
        setAppFolderOverride({});
        QVERIFY(AppFolder().endsWith(QLatin1Char('/')));
        QVERIFY(!AppFolder().endsWith(QLatin1String("//")));
    }

    void firstReadWritesTheDefaultBack()
    {
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
        QVERIFY(QFile::exists(ini()));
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
        QByteArray bytes = readBytes(ini());
        QVERIFY(bytes.contains(IniFile::encodeGbk(path)));
        QVERIFY(!bytes.contains(path.toUtf8()));
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), path);
    }

    void aCharacterGbkCannotHoldIsWrittenAsQuestionMark()
    {
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("李😀"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QStringLiteral("李?"));
    }

    void keysAndSectionsIgnoreCaseAndOtherLinesStay()
    {
        const QByteArray before = "; settings of this desk\r\n[Other]\r\nUserName=elsewhere\r\n\r\n"
                                  "[userdefault]\r\nusername=bob\r\nTheme=blue\r\n";
        writeBytes(ini(), before);
        QCOMPARE(ReadSetting(QStringLiteral("USERNAME")), QStringLiteral("bob"));
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("carol"));
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("/srv/Data.mdb"));
        QCOMPARE(readBytes(ini()),
                 QByteArray("; settings of this desk\r\n[Other]\r\nUserName=elsewhere\r\n\r\n"
                            "[userdefault]\r\nUserName=carol\r\nTheme=blue\r\n"
                            "DataBaseFilePath=/srv/Data.mdb\r\n"));
    }

    void longValuesReadBackWhole()
    {
        // A remembered path far beyond 78 bytes must still name its file.
        const QString longPath = QStringLiteral("/数据/") + QString(120, QLatin1Char('a')) + QStringLiteral("/Data.mdb");
        WriteSetting(QStringLiteral("DataBaseFilePath"), longPath);
        QVERIFY(IniFile::encodeGbk(longPath).size() > 78);
        QCOMPARE(ReadSetting(QStringLiteral("DataBaseFilePath")), longPath);
    }

    void damagedFilesReadAsNoValue_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("binary") << QByteArray("[UserDefault]\r\nUserName=a\0b\r\n", 29);
        QTest::newRow("invalid GBK") << QByteArray("[UserDefault]\r\nUserName=\xff\xff\r\n");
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
            QCOMPARE(readBytes(ini()), content);
        }
    }

    void aDirectoryInPlaceOfTheFileIsHarmless()
    {
        QDir(dir.path()).mkdir(QStringLiteral("UserDefault.ini"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName"), QStringLiteral("admin")), QStringLiteral("admin"));
        QDir(dir.path()).rmdir(QStringLiteral("UserDefault.ini"));
    }

    void aFailedWriteIsSilent()
    {
        setAppFolderOverride(dir.path() + QStringLiteral("/missing-folder"));
        WriteSetting(QStringLiteral("UserName"), QStringLiteral("x"));
        QCOMPARE(ReadSetting(QStringLiteral("UserName")), QString());
    }
};

VELMORA_TEST_CLASS(TstSettings)
#include "tst_settings.moc"
