// velmora-admin speaks the language of the locale it runs under: Chinese under zh_*, English
// otherwise, in its usage, its errors (its own and those it passes on from the database layer,
// written in Chinese there) and its summaries; its tables stay aligned with wide characters. The
// one-time password keeps its form in every language.

#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

using namespace velmora::testing;

namespace {

const QString kChinese = QStringLiteral("zh_CN.UTF-8");
const QString kC = QStringLiteral("C");

// The columns a text takes on a terminal, for the characters of these fixtures: two for each
// Han character and CJK punctuation, one for ASCII.
int columns(QStringView text)
{
    int n = 0;
    for (QChar c : text)
        n += c.unicode() >= 0x2E80 ? 2 : 1;
    return n;
}

}  // namespace

class TstAdminLanguage : public QObject {
    Q_OBJECT

    QTemporaryDir dir;
    QString database;  // made by init, with a second user 李经理
    QString old;       // the old program's tables as CSV files
    int counter = 0;

    QString fresh() { return dir.filePath(QStringLiteral("new%1.mdb").arg(++counter)); }

    // args with DB, OLD, NEW and MISSING put in; *newPath and *missing say what they became.
    QStringList filledIn(QStringList args, QString *newPath, QString *missing)
    {
        *newPath = fresh();
        *missing = fresh();
        for (QString &a : args) {
            if (a == QLatin1String("DB"))
                a = database;
            else if (a == QLatin1String("OLD"))
                a = old;
            else if (a == QLatin1String("NEW"))
                a = *newPath;
            else if (a == QLatin1String("MISSING"))
                a = *missing;
        }
        return args;
    }

private slots:
    // Database files; a skip in initTestCase would end the classes after this one too.
    void init() { VELMORA_SKIP_UNLESS_SQLITE(); }

    void initTestCase()
    {
        database = fresh();
        QCOMPARE(runAdmin({QStringLiteral("init"), database}).exitCode, 0);
        QCOMPARE(runAdmin({QStringLiteral("user"), QStringLiteral("add"), QStringLiteral("李经理"), QStringLiteral("--level"),
                           QStringLiteral("2"), database},
                          "Passwort-2\n")
                     .exitCode,
                 0);
        old = dir.filePath(QStringLiteral("old"));
        QVERIFY(QDir().mkpath(old));
        const QMap<QString, QByteArray> tables{
            {QStringLiteral("渠道结构"), "ID,渠道结构,每台利润,年销售底线,简介\n1,金牌,12.75,1000.5,\n"},
            {QStringLiteral("成员"), "ID,成员名称,地区,电话,结构名称,联系方式\n1,甲商行,银川,0951-1234,金牌,\n"},
            {QStringLiteral("物流"), "ID,采购数量,成员名称,进货日期\n1,5,甲商行,2010-03-01 08:05:30\n2,7,甲商行,2010-03-02 00:00:00\n\n"},
            {QStringLiteral("成员评价"), "ID,成员名称,日期,评价信息\n1,甲商行,2010-03-05 00:00:00,按时付款\n"},
            {QStringLiteral("地区"), "地区\n银川\n"},
            {QStringLiteral("tblUser"), "UserName,Password,UserLevel\nadmin,Old-Secret-1,1\n"}};
        for (auto it = tables.begin(); it != tables.end(); ++it) {
            QFile f(old + QLatin1Char('/') + it.key() + QStringLiteral(".csv"));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(it.value());
        }
    }

    // What a command prints in each language: {NEW}, {MISSING} and {OLD} in the texts stand for
    // the paths of the run.
    void speaksTheLocale_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QStringList>("out");  // texts the standard output holds
        QTest::addColumn<QStringList>("err");  // texts the standard error holds
        QTest::newRow("help, Chinese")
            << kChinese << QStringList{"--help"} << 0
            << QStringList{"用法:\n  velmora-admin --version\n", "  velmora-admin user list 数据库\n",
                           "  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] 旧数据 新数据库\n"
                           "      把旧程序的数据导入进来。"}
            << QStringList{};
        QTest::newRow("help, C") << kC << QStringList{"--help"} << 0
                                 << QStringList{"Usage:\n  velmora-admin --version\n", "  velmora-admin user list DB\n",
                                                "  velmora-admin import [--skip-bad-rows] [--encoding utf-8|gbk] OLD NEW\n"
                                                "      Brings the old program's data across."}
                                 << QStringList{};
        // The tool's words around the database layer's reason, in one language.
        QTest::newRow("error, Chinese") << kChinese << QStringList{"user", "list", "MISSING"} << 1 << QStringList{}
                                        << QStringList{"velmora-admin: 无法打开 {MISSING}: 文件不存在\n"};
        QTest::newRow("error, C") << kC << QStringList{"user", "list", "MISSING"} << 1 << QStringList{}
                                  << QStringList{"velmora-admin: cannot open {MISSING}: the file does not exist\n"};
        QTest::newRow("error, Chinese of Taiwan")
            << QStringLiteral("zh_TW.UTF-8") << QStringList{"user", "list", "MISSING"} << 1 << QStringList{}
            << QStringList{"velmora-admin: 无法打开 {MISSING}: 文件不存在\n"};
        QTest::newRow("error, English locale")
            << QStringLiteral("en_US.UTF-8") << QStringList{"user", "list", "MISSING"} << 1 << QStringList{}
            << QStringList{"velmora-admin: cannot open {MISSING}: the file does not exist\n"};
        QTest::newRow("refused undo, Chinese") << kChinese << QStringList{"undo", "999", "DB"} << 1 << QStringList{}
                                               << QStringList{"velmora-admin: 没有第 999 号变更记录,未撤销任何内容。\n"};
        QTest::newRow("refused undo, C") << kC << QStringList{"undo", "999", "DB"} << 1 << QStringList{}
                                         << QStringList{"velmora-admin: there is no change 999; nothing was undone.\n"};
        QTest::newRow("usage error, Chinese") << kChinese << QStringList{"user", "add", "王", "DB"} << 2 << QStringList{}
                                              << QStringList{"velmora-admin: 缺少 --level\n用法:\n"};
        QTest::newRow("usage error, C") << kC << QStringList{"user", "add", "王", "DB"} << 2 << QStringList{}
                                        << QStringList{"velmora-admin: --level is missing\nUsage:\n"};
        QTest::newRow("import summary, Chinese")
            << kChinese << QStringList{"import", "OLD", "NEW"} << 0
            << QStringList{"正在把 CSV 文件夹 {OLD} 导入 {NEW}\n",
                           "\n用户: 新数据库原有的 0 个用户已换成导入的 1 个;1 个明文密码已存为 argon2id 散列值。\n",
                           "\n已导入到 {NEW}。\n"}
            << QStringList{};
        QTest::newRow("import summary, C")
            << kC << QStringList{"import", "OLD", "NEW"} << 0
            << QStringList{"Importing CSV folder {OLD} into {NEW}\n",
                           "\nUsers: the 0 user(s) of the new database were replaced by the 1 imported; 1 plain-text "
                           "password(s) are stored as argon2id hashes.\n",
                           "\nImported into {NEW}.\n"}
            << QStringList{};
        QTest::newRow("new password, Chinese") << kChinese << QStringList{"init", "NEW"} << 0
                                               << QStringList{"已建立 {NEW}。\nadmin password: "} << QStringList{};
    }
    void speaksTheLocale()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, args);
        QFETCH(int, exitCode);
        QFETCH(QStringList, out);
        QFETCH(QStringList, err);
        QString newPath, missing;
        const ProcessRun r = runAdmin(filledIn(args, &newPath, &missing), {}, locale);
        QCOMPARE(r.exitCode, exitCode);
        const auto paths = [&](QString text) {
            return text.replace(QLatin1String("{MISSING}"), missing)
                .replace(QLatin1String("{NEW}"), newPath)
                .replace(QLatin1String("{OLD}"), old);
        };
        for (const QString &text : out)
            QVERIFY2(r.out.contains(paths(text)), qPrintable(r.out));
        for (const QString &text : err)
            QVERIFY2(r.err.contains(paths(text)), qPrintable(r.err));
        if (err.isEmpty())
            QCOMPARE(r.err, QString());
    }

    // The user list and the import summary as tables: the heading in the locale's words, and each
    // column lined up on the screen though Han characters take two columns (a right-aligned
    // column ends, a left-aligned one begins, at the same place in every line).
    void tablesAlignedByWidth_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QStringList>("heading");
        QTest::addColumn<QList<bool>>("rightAligned");
        QTest::addColumn<int>("rows");
        QTest::newRow("user list, Chinese") << kChinese << QStringList{"user", "list", "DB"}
                                            << QStringList{"用户名", "级别", "密码"} << QList<bool>{false, true, false} << 2;
        QTest::newRow("user list, C") << kC << QStringList{"user", "list", "DB"} << QStringList{"user", "level", "password"}
                                      << QList<bool>{false, true, false} << 2;
        QTest::newRow("import summary, Chinese")
            << kChinese << QStringList{"import", "OLD", "NEW"} << QStringList{"数据表", "读入", "导入", "跳过", "空行", "来源"}
            << QList<bool>{false, true, true, true, true, false} << 6;
        QTest::newRow("import summary, C")
            << kC << QStringList{"import", "OLD", "NEW"}
            << QStringList{"table", "read", "imported", "skipped", "blank lines", "read from"}
            << QList<bool>{false, true, true, true, true, false} << 6;
    }
    void tablesAlignedByWidth()
    {
        QFETCH(QString, locale);
        QFETCH(QStringList, args);
        QFETCH(QStringList, heading);
        QFETCH(QList<bool>, rightAligned);
        QFETCH(int, rows);
        QString newPath, missing;
        const ProcessRun r = runAdmin(filledIn(args, &newPath, &missing), {}, locale);
        QCOMPARE(r.exitCode, 0);
        // The table: its heading and the lines after it with a cell for every column.
        static const QRegularExpression gap(QStringLiteral(" {2,}"));
        QStringList table;
        for (const QString &line : r.out.split(QLatin1Char('\n'))) {
            const QStringList cells = line.split(gap);
            if ((table.isEmpty() && cells == heading) || (!table.isEmpty() && cells.size() == heading.size()))
                table << line;
            else if (!table.isEmpty())
                break;
        }
        QVERIFY2(table.size() == rows + 1, qPrintable(r.out));
        QList<int> edges;  // per column: where its cells begin (left-aligned) or end (right-aligned)
        for (const QString &line : table) {
            const QStringList cells = line.split(gap);
            qsizetype at = 0;
            for (qsizetype i = 0; i < cells.size(); ++i) {
                at = line.indexOf(cells[i], at);
                const int begin = columns(QStringView(line).left(at));
                const int edge = rightAligned[i] ? begin + columns(cells[i]) : begin;
                at += cells[i].size();
                if (edges.size() <= i)
                    edges << edge;
                QVERIFY2(edges[i] == edge, qPrintable(QStringLiteral("column %1 of \"%2\" in:\n%3").arg(i).arg(line, r.out)));
            }
        }
    }
};

VELMORA_TEST_CLASS(TstAdminLanguage)
#include "tst_adminlanguage.moc"
