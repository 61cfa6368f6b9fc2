// The seams to the system (src/platform), with the same expectations on Linux and on Windows
// (where the suite runs under Wine): code page 936, the pinyin order, the per-user and the
// installed folders, replacing a file, the narrow name a C library opens, the helper program,
// the server client's tools and encryption.
#include "CodePage936.h"
#include "FileAccess.h"
#include "HelperProgram.h"
#include "PinyinCollation.h"
#include "ServerClient.h"
#include "Settings.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UserFolders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <cstdio>

using namespace velmora;
using namespace velmora::platform;
using namespace velmora::testing;

// QTest runs the slots in one process, and a failed QVERIFY or QCOMPARE returns from its slot at
// once. Whatever a test changes for the whole process (the folder override, the registry key,
// ProgramFiles) is therefore put back by a scope guard and not by a last line that might not be
// reached.
class TstPlatform : public QObject {
    Q_OBJECT
private slots:
    void codePage936_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");  // empty: no GBK form
        QTest::newRow("ASCII") << QStringLiteral("C:\\Data.mdb") << QByteArray("C:\\Data.mdb");
        QTest::newRow("Chinese") << QStringLiteral("数据库") << QByteArray("\xca\xfd\xbe\xdd\xbf\xe2");
        // One byte, where the Chinese characters take two. A decoder that took any byte from 0x80
        // up as the first of a pair would fail on the way back.
        QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray("\x80");
        // The second byte, 0x40, lies in the ASCII range, so the bytes have to be decoded in
        // pairs; the high bit of a single byte does not tell what it belongs to.
        QTest::newRow("a GBK extension character") << QStringLiteral("丂") << QByteArray("\x81\x40");
        QTest::newRow("emoji") << QStringLiteral("😀") << QByteArray();
        QTest::newRow("lone surrogate") << QString(QChar(0xd800)) << QByteArray();
        QTest::newRow("Korean") << QStringLiteral("한") << QByteArray();
    }
    void codePage936()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        const auto encoded = encodeCp936(text);
        // Empty bytes stand for "must be refused", so a row that expects empty text to encode to
        // empty bytes cannot be written in this table.
        QCOMPARE(encoded.has_value(), !bytes.isEmpty());
        if (!encoded)
            return;
        QCOMPARE(*encoded, bytes);
        QCOMPARE(decodeCp936(bytes), std::optional<QString>(text));
    }

    // Bytes that are no GBK are refused, not read as something else.
    void invalidGbkIsRefused()
    {
        // A first byte with nothing after it, a pair outside the code, and a good letter followed
        // by a pair whose second byte is not allowed: one bad pair refuses the whole text.
        for (const QByteArray &bad : {QByteArray("\x81"), QByteArray("\xff\xff"), QByteArray("a\x81\x7f")})
            QVERIFY2(!IniFile::decodeGbk(bad), bad.toHex().constData());
        // Encoding for an INI file does not refuse. The two Chinese characters keep their two
        // bytes each and the emoji, two UTF-16 units long, becomes a single question mark: five
        // bytes in all.
        QCOMPARE(IniFile::encodeGbk(QStringLiteral("路径😀")), QByteArray("\xc2\xb7\xbe\xb6?"));
    }

    void pinyinOrder()
    {
        const PinyinCollator c;
        QStringList names{QStringLiteral("赵六"), QStringLiteral("会员10"), QStringLiteral("阿里"), QStringLiteral("张三"),
                          QStringLiteral("会员9"), QStringLiteral("白云"), QStringLiteral("李四")};
        // std::sort needs a strict order, so equal names must give false; hence "< 0". 会员9 has to
        // come before 会员10, which a comparison by characters would turn round because 1 sorts
        // before 9.
        std::sort(names.begin(), names.end(), [&](const QString &a, const QString &b) { return c.compare(a, b) < 0; });
        QCOMPARE(names, (QStringList{QStringLiteral("阿里"), QStringLiteral("白云"), QStringLiteral("会员9"),
                                     QStringLiteral("会员10"), QStringLiteral("李四"), QStringLiteral("张三"),
                                     QStringLiteral("赵六")}));
        QCOMPARE(c.compare(QStringLiteral("张三"), QStringLiteral("张三")), 0);
    }

    // The per-user folder follows the session's variable (%APPDATA%, $XDG_CONFIG_HOME); an
    // installed copy keeps its settings there, a copy anywhere else beside itself.
    void settingsOfAnInstalledCopyGoPerUser()
    {
        QTemporaryDir user, program;
        const ScopedUserConfigFolder config(user.path());
        QCOMPARE(QDir::cleanPath(userConfigFolder()), QDir::cleanPath(user.path()));
        setAppFolderOverride(program.path());
        const auto restore = qScopeGuard([] { setAppFolderOverride(QString()); });
        QVERIFY(folderIsWritable(program.path()));
        // With no installation recorded for this folder the settings lie beside the program. The
        // same call gives the per-user path further down, once the registry names the folder.
        QCOMPARE(SettingsFilePath(), program.path() + QStringLiteral("/UserDefault.ini"));
        if (kOnWindows) {
            // What the installer records, and the uninstaller removes again.
            QSettings key(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE\\Velmora"), QSettings::NativeFormat);
            key.setValue(QStringLiteral("InstallDir"), QDir::toNativeSeparators(program.path()));
            // Writes the value out before installedProgramFolder() looks for it.
            key.sync();
            const auto removeKey = qScopeGuard([] {
                // remove() takes a key below the one opened, so the parent is opened here and the
                // whole Velmora key goes, not just its value.
                QSettings(QStringLiteral("HKEY_LOCAL_MACHINE\\SOFTWARE"), QSettings::NativeFormat).remove(QStringLiteral("Velmora"));
            });
            QCOMPARE(installedProgramFolder(), program.path() + QLatin1Char('/'));
            QCOMPARE(SettingsFilePath(), user.path() + QStringLiteral("/Velmora/UserDefault.ini"));
        } else {
            // On Linux the answer is fixed: the override with a temporary folder does not change
            // it.
            QCOMPARE(installedProgramFolder(), QStringLiteral("/usr/bin/"));
        }
    }

    void aMissingFolderIsNotWritable() { QVERIFY(!folderIsWritable(QDir::tempPath() + QStringLiteral("/velmora-no-such-folder"))); }

    void replaceFileReplacesOrKeepsBoth()
    {
        QTemporaryDir dir;
        const QString from = dir.filePath(QStringLiteral("新.part")), to = dir.filePath(QStringLiteral("备份.mdb"));
        writeBytes(from, "new");
        writeBytes(to, "old");
        QString why;
        QVERIFY2(replaceFile(from, to, &why), qPrintable(why));
        QCOMPARE(fileBytes(to), QByteArray("new"));
        // The source is gone, so the call moves the file and does not leave a second copy.
        QVERIFY(!QFileInfo::exists(from));
        // A folder in the way: refused with the system's reason, the part stays.
        writeBytes(from, "next");
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
        QVERIFY(!replaceFile(from, dir.filePath(QStringLiteral("folder")), &why));
        QVERIFY(!why.isEmpty());
        QCOMPARE(fileBytes(from), QByteArray("next"));
    }

    // A library that opens files with the narrow fopen (libxlsxwriter) reaches a file with a
    // Chinese name, whatever the system's code page; a missing file is made for that.
    void aNarrowNameOpensTheFile()
    {
        QTemporaryDir dir;
        // The folder's name has Chinese characters and a blank too, so the narrow name has to work
        // for the whole path and not just for its last part.
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("导出 文件夹")));
        const QString path = dir.filePath(QStringLiteral("导出 文件夹/资金流 导出.xlsx"));
        const QByteArray name = narrowFileName(path);
        std::FILE *f = std::fopen(name.constData(), "wb");
        QVERIFY2(f, name.constData());
        std::fputs("written through fopen", f);
        std::fclose(f);
        // Read back by the full Unicode path: the bytes went into this very file and not into one
        // with a garbled name beside it.
        QCOMPARE(fileBytes(path), QByteArray("written through fopen"));
    }

    void thePrintHelperIsBesideTheProgram()
    {
        const QString helper = siblingProgram(QStringLiteral("velmora-print"));
        QCOMPARE(QFileInfo(helper).fileName(), kOnWindows ? QStringLiteral("velmora-print.exe") : QStringLiteral("velmora-print"));
        QVERIFY2(QFileInfo(helper).isExecutable(), qPrintable(helper));
        // Qt's offscreen platform plugin needs no display, so the helper can start where there is
        // none.
        QCOMPARE(printHelperEnvironment().value(QStringLiteral("QT_QPA_PLATFORM")), QStringLiteral("offscreen"));
    }

    void anEncryptedConnectionNeedsSsl()
    {
        // Neither mode insists on encryption, so both are accepted whether or not the client
        // library has SSL.
        QCOMPARE(sslModeRefusal(QStringLiteral("prefer")), std::nullopt);
        QCOMPARE(sslModeRefusal(QStringLiteral("disable")), std::nullopt);
        for (const char *mode : {"require", "verify-ca", "verify-full"}) {
            const auto refusal = sslModeRefusal(QString::fromLatin1(mode));
            // The expectation follows the client library in use: with SSL none of the three modes
            // is refused, without it all three are.
            QCOMPARE(refusal.has_value(), !serverClientHasSsl());
            if (refusal)
                QVERIFY2(refusal->contains(QString::fromLatin1(mode)) && refusal->contains(QStringLiteral("加密连接")),
                         qPrintable(*refusal));
        }
    }

    // pg_dump on PATH; on Windows also in the newest PostgreSQL installation folder.
    void theServersDumpToolIsFound()
    {
        if (!kOnWindows) {
            // Only found or not found is compared, so the test holds on machines with and without
            // pg_dump.
            QCOMPARE(findServerTool(QStringLiteral("pg_dump")).isEmpty(), QStandardPaths::findExecutable(QStringLiteral("pg_dump")).isEmpty());
            return;
        }
        QTemporaryDir programFiles;
        // As text 9.6 sorts after 15, so picking the newest needs a comparison by number. The
        // newest is also neither the first nor the last folder made.
        for (const char *version : {"9.6", "15", "13"}) {
            QVERIFY(QDir(programFiles.path()).mkpath(QStringLiteral("PostgreSQL/%1/bin").arg(QLatin1String(version))));
            writeBytes(programFiles.filePath(QStringLiteral("PostgreSQL/%1/bin/pg_dump.exe").arg(QLatin1String(version))), "MZ");
        }
        // Read before the variable is overwritten; the guard below writes this value back.
        const QByteArray saved = qgetenv("ProgramFiles");
        qputenv("ProgramFiles", QDir::toNativeSeparators(programFiles.path()).toLocal8Bit());
        const auto restore = qScopeGuard([&] { qputenv("ProgramFiles", saved); });
        QCOMPARE(QDir::cleanPath(findServerTool(QStringLiteral("pg_dump"))),
                 QDir::cleanPath(programFiles.filePath(QStringLiteral("PostgreSQL/15/bin/pg_dump.exe"))));
        // No version folder holds pg_restore, so the result is empty and not a path to a file that
        // does not exist.
        QVERIFY(findServerTool(QStringLiteral("pg_restore")).isEmpty());
        QVERIFY(serverToolsMissing().contains(QStringLiteral("pg_dump.exe")));
    }
};

VELMORA_TEST_CLASS(TstPlatform)
#include "tst_platform.moc"
