// Hostile text through every way text enters the program: the data layer's text columns, the
// typed columns, the login (logic and window), the settings file, the member search and the
// record windows. No crash, no database error caused by the text, every stored value read back
// exactly (checked byte for byte by an independent reader: sqlite3, or psql on PostgreSQL),
// searches matching as their like or equality rule says.

#include "CurrentDb.h"
#include "DbError.h"
#include "HostileText.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "MemberSearch.h"
#include "Passwords.h"
#include "ScriptedPrompt.h"
#include "RecordTestUtil.h"
#include "Recordset.h"
#include "ReliabilityUtil.h"
#include "Schema.h"
#include "Settings.h"
#include "StoredText.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UsrText.h"
#include "frmFind.h"
#include "frmLogin.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSet>
#include <QTest>

#include <algorithm>

using namespace velmora;
using namespace velmora::testing;

namespace {

QString hexOf(const QString &s) { return QString::fromLatin1(s.toUtf8().toHex().toUpper()); }

// The stored bytes of a text column in upper-case hex, as the independent reader selects them
// (citext on PostgreSQL keeps the bytes; only its comparisons ignore letter case).
QString hexColumn(const QString &column)
{
    if (TestDb::onPostgres())
        return QStringLiteral("upper(encode(convert_to(CAST(%1 AS text), 'UTF8'), 'hex'))").arg(column);
    return QStringLiteral("hex(%1)").arg(column);
}

// Text the program refuses to store, with a description and nothing written: NUL on PostgreSQL
// (its text types hold none) and a leading U+FEFF there (its driver drops it when it reads), an
// unpaired surrogate on both engines (neither stores it as it
// stands), and in a column that names a member, structure or region more than 255 characters.
bool storableIn(const QString &s, const QString &column)
{
    if (TestDb::onPostgres() && (s.contains(QChar(QChar::Null)) || s.startsWith(QChar(0xFEFF))))
        return false;
    if (values::firstUnstorableCharacter(s) >= 0)
        return false;
    return !(schema::isNameColumn(column) && s.toUcs4().size() > schema::kMaxNameLength);
}
bool storable(const QString &s) { return storableIn(s, QString()); }

// A name a server login can have: at most 63 bytes, not beginning with pg_, not blank.
bool loginName(const QString &s)
{
    return s.toUtf8().size() <= 63 && !s.startsWith(QLatin1String("pg_")) && !s.trimmed().isEmpty();
}

// " (PostgreSQL)" in the figures of a run on the server, nothing on SQLite.
QString onEngine() { return TestDb::onPostgres() ? QStringLiteral(" (PostgreSQL)") : QString(); }

struct TextTable {
    QString table;
    QStringList textColumns;
};
const QList<TextTable> &textTables()
{
    static const QList<TextTable> t{
        {QStringLiteral("渠道结构"), {QStringLiteral("渠道结构"), QStringLiteral("简介")}},
        {QStringLiteral("成员"), {QStringLiteral("成员名称"), QStringLiteral("地区"), QStringLiteral("电话"),
                                  QStringLiteral("结构名称"), QStringLiteral("联系方式")}},
        {QStringLiteral("物流"), {QStringLiteral("成员名称")}},
        {QStringLiteral("成员评价"), {QStringLiteral("成员名称"), QStringLiteral("评价信息")}},
    };
    return t;
}

// SQLite folds letter case for ASCII letters only.
QString asciiFolded(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

// How SQLite's like reads characters: U+FFFE and U+FFFF as U+FFFD (its UTF-8 reader does so);
// equality compares the bytes.
QString asLikeReads(const QString &s)
{
    QString out = asciiFolded(s);
    if (!TestDb::onPostgres())
        for (QChar &c : out)
            if (c.unicode() == 0xFFFE || c.unicode() == 0xFFFF)
                c = QChar(0xFFFD);
    return out;
}

// How a value comes back from the profile format, as the Windows functions read it too:
// characters GBK lacks as "?", line breaks as blanks, blanks around it and one pair of
// surrounding quotes removed.
QString throughProfileFile(const QString &s)
{
    QString v = s;
    v.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '))
        .replace(QChar(QChar::Null), QLatin1Char(' '));
    QByteArray bytes = IniFile::encodeGbk(v).trimmed();
    if (bytes.size() >= 2 && bytes.front() == '"' && bytes.back() == '"')
        bytes = bytes.mid(1, bytes.size() - 2);
    return IniFile::decodeGbk(bytes).value_or(QStringLiteral("<not GBK>"));
}

// Puts text into a box as a person does: typed when it can be typed, else pasted.
void enterText(QWidget *box, const QString &text)
{
    if (typeable(text)) {
        replaceText(box, text);
        return;
    }
    QTest::mouseClick(box, Qt::LeftButton);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Delete);
    QApplication::clipboard()->setText(text);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_V, Qt::ControlModifier);
}

}  // namespace

class TstHostileText : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(hostileStrings().size() >= 50);
        printFigure(QStringLiteral("hostile text: %1 strings (quotes, \";\", \"--\", \"%\", \"_\", backslashes, control "
                                   "characters, 10,000 and 12,000 characters, emoji, characters outside GBK, noncharacters, "
                                   "lone surrogates, byte-order marks, right-to-left, blanks around)").arg(hostileStrings().size()));
    }

    // Every text column of the four tables: written, read back, edited and deleted through the
    // Recordset; the optimistic lock compares the hostile originals without a false conflict.
    void dataLayerStoresEveryTextExactly()
    {
        TestDb db;
        auto c = db.connect();
        int values = 0, refused = 0;
        QSet<QString> refusals;
        for (const TextTable &t : textTables()) {
            auto rs = c->OpenRecordset(QStringLiteral("select * from ") + t.table);
            QHash<qlonglong, QString> byId;
            for (const auto &[name, hostile] : hostileStrings()) {
                const QString &s = hostile;  // a lambda may not capture a structured binding on every compiler
                const QString why = errorOf([&] {
                    rs->AddNew();
                    for (const QString &col : t.textColumns)
                        rs->SetValue(col, s);
                    rs->UpdateBatch();
                });
                const bool storableHere = std::all_of(t.textColumns.cbegin(), t.textColumns.cend(),
                                                      [&s](const QString &col) { return storableIn(s, col); });
                if (!storableHere) {
                    QVERIFY2(!why.isEmpty(), qPrintable(QStringLiteral("%1 / %2 was saved").arg(t.table, name)));
                    refusals.insert(why.section(QLatin1Char('\n'), 0, 0).trimmed());
                    rs->CancelUpdate();
                    ++refused;
                    continue;
                }
                QVERIFY2(why.isEmpty(), qPrintable(QStringLiteral("%1 / %2: %3").arg(t.table, name, why)));
                byId.insert(rs->Value(QStringLiteral("ID")).toLongLong(), s);
            }
            // The independent reader sees the exact bytes.
            QStringList select{QStringLiteral("ID")};
            for (const QString &col : t.textColumns)
                select << hexColumn(col);
            const QStringList lines = db.independentQuery(QStringLiteral("select %1 from %2").arg(select.join(','), t.table))
                                          .split('\n');
            QCOMPARE(lines.size(), byId.size());
            for (const QString &line : lines) {
                const QStringList parts = line.split('|');
                const QString expected = byId.value(parts.value(0).toLongLong());
                for (int i = 1; i < parts.size(); ++i) {
                    QVERIFY2(parts[i] == hexOf(expected),
                             qPrintable(QStringLiteral("%1.%2 of ID %3 differs").arg(t.table, t.textColumns[i - 1], parts[0])));
                    ++values;
                }
            }
            // Read back through the set, edited from the hostile original, then deleted by it.
            rs->Requery();
            QCOMPARE(rs->RecordCount(), byId.size());
            for (int i = 0; i < rs->RecordCount(); ++i) {
                rs->moveTo(i);
                const QString s = byId.value(rs->Value(QStringLiteral("ID")).toLongLong());
                for (const QString &col : t.textColumns)
                    QVERIFY2(rs->Value(col).toString() == s, qPrintable(t.table + QLatin1Char('.') + col));
                const QString why = errorOf([&] {
                    rs->SetValue(t.textColumns.last(), s + QStringLiteral("改"));
                    rs->UpdateBatch();
                    rs->SetValue(t.textColumns.last(), s);
                    rs->UpdateBatch();
                });
                QVERIFY2(why.isEmpty(), qPrintable(why));
            }
            rs->Requery();
            while (rs->RecordCount() > 0) {
                rs->MoveFirst();
                const QString why = errorOf([&] { rs->Delete(); });
                QVERIFY2(why.isEmpty(), qPrintable(why));
            }
            QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from ") + t.table), QStringLiteral("0"));
        }
        printFigure(QStringLiteral("hostile text, data layer%2: %1 values in the 10 text columns of the four tables written, "
                                   "read back exactly (%3 hex), edited and deleted through the optimistic lock; "
                                   "database errors: 0%4").arg(values).arg(onEngine(), TestDb::onPostgres() ? QStringLiteral("psql") : QStringLiteral("sqlite3"),
                                   refused ? QStringLiteral("; text the program does not store as it stands: %1 saves refused, nothing written (\"%2\")")
                                                 .arg(refused).arg(QStringList(refusals.cbegin(), refusals.cend()).join(QStringLiteral("\" / \"")))
                                           : QString()));
    }

    // Number and date columns refuse hostile text with a description and write nothing.
    void typedColumnsRefuseHostileText()
    {
        TestDb db;
        auto c = db.connect();
        auto rs = c->OpenRecordset(QStringLiteral("select * from 物流"));
        int refused = 0;
        for (const auto &[name, hostile] : hostileStrings()) {
            const QString &s = hostile;  // a lambda may not capture a structured binding on every compiler
            for (const QString &col : {QStringLiteral("采购数量"), QStringLiteral("进货日期")}) {
                rs->AddNew();
                const QString why = errorOf([&] { rs->SetValue(col, s); });
                if (s.trimmed().isEmpty()) {
                    QVERIFY2(why.isEmpty(), qPrintable(why));  // blanks mean no value
                } else {
                    QVERIFY2(why.contains(col), qPrintable(QStringLiteral("%1 / %2: %3").arg(col, name, why)));
                    ++refused;
                }
                rs->CancelUpdate();
            }
        }
        QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from 物流")), QStringLiteral("0"));

        // Digits typed in full width (an input method's full-width mode) are no date, not midnight.
        rs->AddNew();
        const QString why = errorOf([&] { rs->SetValue(QStringLiteral("进货日期"), QStringLiteral("2010-03-01 １２:３０")); });
        if (why.isEmpty()) {
            rs->SetValue(QStringLiteral("采购数量"), 1);
            rs->UpdateBatch();
            QCOMPARE(db.independentQuery(QStringLiteral("select 进货日期 from 物流")), QStringLiteral("2010-03-01 12:30:00"));
        }
        printFigure(QStringLiteral("hostile text, typed columns%3: %1 of %2 entries into 采购数量 and 进货日期 refused with a "
                                   "description naming the column, blanks taken as no value, nothing written")
                        .arg(refused).arg(hostileStrings().size() * 2).arg(onEngine()));
    }

    // The login with hostile names and passwords: exact matches log in, everything else fails
    // without a database error.
    void loginWithHostileText()
    {
        TestDb db;
        CloseDatabase();
        // In a file: plain-text passwords of an older installation, compared exactly and hashed at
        // the login. On a server: logins of those names and passwords, which the server checks.
        const bool server = TestDb::onPostgres();
        const auto userOf = [&](const QString &s) { return server ? db.userName(QStringLiteral("u-") + s) : QStringLiteral("u-") + s; };
        const auto usable = [&](const QString &s) { return storable(s) && (!server || loginName(userOf(s))); };
        for (const auto &[name, s] : hostileStrings()) {
            if (!usable(s))
                continue;
            if (server)
                db.addUser(QStringLiteral("u-") + s, s, 2);
            else
                db.insert(QStringLiteral("tblUser"), {{"UserName", userOf(s)}, {"Password", s}, {"UserLevel", 2}});
        }
        db.raw().close();
        int logins = 0, errors = 0;
        for (const auto &[name, s] : hostileStrings()) {
            const LoginResult unknown = checkLogin(s, s);
            const LoginResult wrong = checkLogin(userOf(s), s + QLatin1Char('x'));
            errors += (unknown.kind != LoginResult::Kind::Failure) + (wrong.kind != LoginResult::Kind::Failure);
            QVERIFY2(unknown.kind == LoginResult::Kind::Failure, qPrintable(name + QLatin1Char(' ') + unknown.description));
            QVERIFY2(wrong.kind == LoginResult::Kind::Failure, qPrintable(name + QLatin1Char(' ') + wrong.description));
            if (!usable(s))
                continue;
            const LoginResult right = checkLogin(userOf(s), s);
            QVERIFY2(right.kind == LoginResult::Kind::Success, qPrintable(name + QLatin1Char(' ') + right.description));
            QCOMPARE(right.userLevel, QStringLiteral("2"));
            ++logins;
        }
        CloseDatabase();
        if (!server) {
            // Every password is now a hash, which the next login verifies.
            QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from tblUser where Password not like '$argon2id$%'")), QStringLiteral("0"));
            QCOMPARE(checkLogin(QStringLiteral("u-O'Brien"), QStringLiteral("O'Brien")).kind, LoginResult::Kind::Success);
            CloseDatabase();
        }
        printFigure(QStringLiteral("hostile text, login%3: %1 hostile names and passwords, each as unknown name, wrong "
                                   "password and right password: every right one logged in, every other refused, "
                                   "database errors: %2").arg(logins).arg(errors).arg(onEngine()));
    }

    // The login window: names and passwords typed (or pasted) into its boxes.
    void loginWindowWithHostileText()
    {
        TestDb db;
        const QString password = QStringLiteral("密码'; --");
        const QString hash = hashPassword(password);
        const bool server = TestDb::onPostgres();
        for (const auto &[name, s] : hostileStrings()) {
            if (!storable(s) || (server && !loginName(db.userName(s))))
                continue;
            if (server)
                db.addUser(s, password, 1);
            else
                db.insert(QStringLiteral("tblUser"), {{"UserName", s}, {"Password", hash}, {"UserLevel", 1}});
        }
        db.raw().close();
        int windows = 0;
        for (const auto &[name, hostile] : hostileStrings()) {
            // On a server the name is the login's, behind the fixture's mark.
            const QString s = server ? db.userName(hostile) : hostile;
            CloseDatabase();
            gLoginOk = false;
            ScopedScriptedPrompt prompt;
            frmLogin w;
            QVERIFY(w.Load());
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            enterText(w.TxtUser()->textBox(), s);
            const QString typedName = w.TxtUser()->Text();
            enterText(w.txtPws(), QStringLiteral("密码'; --"));
            const bool nameArrived = typedName == s && storable(hostile) && (!server || loginName(s));
            // A name the box changed (a line box drops line breaks) is simply no user: the first
            // refusal, no database error.
            if (!nameArrived)
                prompt->expectMessage(QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有9机会!"));
            QTest::mouseClick(w.IsBOK(), Qt::LeftButton);
            QVERIFY2(gLoginOk == nameArrived, qPrintable(name));
            if (nameArrived) {
                QCOMPARE(gUserName, s);
                QCOMPARE(ReadSetting(QStringLiteral("UserName")), throughProfileFile(s));
            }
            ++windows;
            if (!gLoginOk)
                prompt->expectEnd();  // closing the login window ends the program
            w.close();
        }
        CloseDatabase();
        gLoginOk = false;
        gUserName.clear();
        gUserLevel.clear();
        printFigure(QStringLiteral("hostile text, login window%2: %1 hostile user names typed or pasted into 用户名, "
                                   "every one that reached the box logged in").arg(windows).arg(onEngine()));
    }

    // The settings file keeps every value that the profile format can hold; what it cannot hold
    // (characters outside GBK, line breaks) comes back as the format reads it, and no value spoils
    // the other keys.
    void settingsFileWithHostileText()
    {
        TestDb db(false);
        WriteSetting(QStringLiteral("DataBaseFilePath"), QStringLiteral("//fileserver/销售/Data.mdb"));
        for (const auto &[name, s] : hostileStrings()) {
            WriteSetting(QStringLiteral("UserName"), s);
            QVERIFY2(ReadSetting(QStringLiteral("UserName")) == throughProfileFile(s), qPrintable(name));
            QVERIFY2(ReadSetting(QStringLiteral("DataBaseFilePath")) == QStringLiteral("//fileserver/销售/Data.mdb"), qPrintable(name));
        }
    }

    // The member search: containment by like ("%" and "_" keep their wildcard meaning, so they
    // can only widen the result), equality for telephone and region, letter case ignored for
    // ASCII letters as the database compares.
    void memberSearchWithHostileText()
    {
        TestDb db;
        QStringList names;
        for (const auto &[name, s] : hostileStrings()) {
            if (!storableIn(s, QStringLiteral("成员名称")))
                continue;
            db.insert(QStringLiteral("成员"), {{"成员名称", s}, {"地区", s}, {"电话", s}, {"结构名称", s}});
            names << s;
        }
        db.raw().close();
        auto c = db.connect();
        int searches = 0, errors = 0, wrong = 0;
        auto run = [&](const ParamQuery &q) {
            QStringList found;
            auto rs = c->OpenRecordset(q.sql, q.params);
            for (int i = 0; i < rs->RecordCount(); ++i)
                found << rs->valueAt(i, rs->fieldIndex(QStringLiteral("成员名称"))).toString();
            ++searches;
            return QSet<QString>(found.cbegin(), found.cend());
        };
        for (const auto &[name, hostile] : hostileStrings()) {
            const QString &s = hostile;  // a lambda may not capture a structured binding on every compiler
            QSet<QString> contains, equal;
            for (const QString &n : std::as_const(names)) {
                if (asLikeReads(n).contains(asLikeReads(s)))
                    contains << n;
                if (asciiFolded(n) == asciiFolded(s))
                    equal << n;
            }
            const bool wildcards = s.contains(QLatin1Char('%')) || s.contains(QLatin1Char('_'));
            QSet<QString> byName;
            const QString why = errorOf([&] { byName = run(MemberSearch::find(MemberSearchField::Name, s, QString())); });
            errors += !why.isEmpty();
            QVERIFY2(why.isEmpty(), qPrintable(name + QLatin1Char(' ') + why));
            // The engine's like stops at a NUL character: text holding one is no typed search.
            if (!s.contains(QChar(QChar::Null))) {
                if (wildcards)
                    QVERIFY2(byName.contains(contains), qPrintable(name));
                else {
                    wrong += byName != contains;
                    QVERIFY2(byName == contains, qPrintable(name));
                }
            }
            for (const ParamQuery &q : {MemberSearch::find(MemberSearchField::Telephone, s, QString()),
                                        MemberSearch::find(MemberSearchField::Region, s, s), MemberSearch::byStructure(s)}) {
                QSet<QString> found;
                const QString whyEqual = errorOf([&] { found = run(q); });
                errors += !whyEqual.isEmpty();
                QVERIFY2(whyEqual.isEmpty(), qPrintable(name + QLatin1Char(' ') + whyEqual));
                QVERIFY2(found == equal, qPrintable(name));
            }
        }
        printFigure(QStringLiteral("hostile text, member search%2: %1 searches (name contains, telephone, region within "
                                   "structure, structure) over members named by the hostile strings: %3")
                        .arg(searches).arg(onEngine(), errors + wrong == 0
                                               ? QStringLiteral("each found exactly what its like or equality rule says")
                                               : QStringLiteral("%1 failed with a database error, %2 found other rows than their "
                                                                "like rule says, every other one found exactly what its rule says")
                                                     .arg(errors).arg(wrong)));
    }

    // The member search window: text typed into its box and 查找 pressed.
    void memberSearchWindowWithHostileText()
    {
        RecordFixture f;
        for (const auto &[name, s] : hostileStrings())
            if (storableIn(s, QStringLiteral("成员名称")))
                f.db.insert(QStringLiteral("成员"), {{"成员名称", s}, {"电话", s}});
        f.db.raw().close();
        int typed = 0;
        // Equality by telephone: "%" and "_" are ordinary characters there.
        for (const auto &[name, s] : hostileStrings()) {
            if (!typeable(s))
                continue;
            frmFind w;
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            QTest::mouseClick(w.OptOp(1), Qt::LeftButton);  // 电话: equality
            enterText(w.UsrText1()->textBox(), s);
            QTest::mouseClick(w.cmdFind(), Qt::LeftButton);
            QVERIFY2(f.errorBoxes().isEmpty(), qPrintable(f.errorBoxes().join('|')));
            QVERIFY(w.searchRs());
            int expected = 0;
            for (const auto &[n2, other] : hostileStrings())
                expected += storableIn(other, QStringLiteral("成员名称")) && asciiFolded(other) == asciiFolded(s);
            QVERIFY2(w.searchRs()->RecordCount() == expected, qPrintable(name));
            ++typed;
            w.close();
        }
        printFigure(QStringLiteral("hostile text, member search window%2: %1 strings typed into the search box; each "
                                   "found exactly its member, no error box").arg(typed).arg(onEngine()));
    }

    // Every text field of the four record windows, typed or pasted, then 更新: the row holds
    // exactly what the box showed.
    void recordWindowsStoreWhatWasTyped_data()
    {
        QTest::addColumn<int>("form");
        QTest::newRow("渠道结构") << 0;
        QTest::newRow("成员") << 1;
        QTest::newRow("物流") << 2;
        QTest::newRow("成员评价") << 3;
    }
    void recordWindowsStoreWhatWasTyped()
    {
        QFETCH(int, form);
        struct Box {
            int index;
            QString column;
        };
        const QList<QPair<QString, QList<Box>>> forms{
            {QStringLiteral("渠道结构"), {{4, QStringLiteral("渠道结构")}, {1, QStringLiteral("简介")}}},
            {QStringLiteral("成员"), {{1, QStringLiteral("成员名称")}, {2, QStringLiteral("地区")}, {3, QStringLiteral("电话")},
                                      {4, QStringLiteral("结构名称")}, {5, QStringLiteral("联系方式")}}},
            {QStringLiteral("物流"), {{2, QStringLiteral("成员名称")}}},
            {QStringLiteral("成员评价"), {{1, QStringLiteral("成员名称")}, {2, QStringLiteral("评价信息")}}},
        };
        const QString table = forms[form].first;
        RecordFixture f;
        int stored = 0, saved = 0, refused = 0;
        QSet<QString> refusals;
        for (const auto &[name, s] : hostileStrings()) {
            std::unique_ptr<RecordWindow> w;
            switch (form) {
            case 0: w = openWindow<frm渠道结构>(); break;
            case 1: w = openWindow<frm成员>(); break;
            case 2: w = openWindow<frm物流>(); break;
            default: w = openWindow<frm成员评价>(); break;
            }
            click(w.get(), "cmdAdd");
            QStringList shown;
            for (const Box &b : forms[form].second) {
                enterText(field(w.get(), b.index), s);
                shown << fieldText(w.get(), b.index);
            }
            if (form == 2)
                enterText(field(w.get(), 1), QStringLiteral("3"));
            bool refusedByTheEngine = false;
            for (int i = 0; i < shown.size(); ++i)
                refusedByTheEngine = refusedByTheEngine || !storableIn(shown[i], forms[form].second[i].column);
            if (refusedByTheEngine)
                f.expectErrorBox();
            click(w.get(), "cmdUpdate");
            if (refusedByTheEngine) {
                QVERIFY2(!f.errorBoxes().isEmpty(), qPrintable(name + QStringLiteral(" was saved")));
                refusals.insert(f.errorBoxes().first().section(QLatin1Char('\n'), 0, 0).trimmed());
                click(w.get(), "cmdCancel");
                w->close();
                f.prompt->clear();
                QCOMPARE(f.db.independentQuery(QStringLiteral("select count(*) from ") + table), QString::number(saved));
                ++refused;
                continue;
            }
            ++saved;
            QStringList hex;
            for (const Box &b : forms[form].second)
                hex << hexColumn(b.column);
            const QStringList row = f.db.independentQuery(QStringLiteral("select %1 from %2 order by ID desc limit 1").arg(hex.join(','), table))
                                        .split('|');
            for (int i = 0; i < shown.size(); ++i) {
                // A blank-only entry is an empty box: nothing is stored for it.
                if (shown[i].isEmpty())
                    continue;
                QVERIFY2(row.value(i) == hexOf(shown[i]),
                         qPrintable(QStringLiteral("%1.%2 (%3)").arg(table, forms[form].second[i].column, name)));
                // A single-line box drops line breaks; a multi-line box shows a non-breaking space
                // as a blank and cannot hold U+FDD0 and U+FDD1 (its document's frame marks).
                // Nothing else may change.
                if (shown[i] != s)
                    QVERIFY2(s.contains(QLatin1Char('\n')) || s.contains(QLatin1Char('\r')) || s.contains(QChar(0xa0))
                                 || s.contains(QChar(0xFDD0)) || s.contains(QChar(0xFDD1)),
                             qPrintable(name));
                ++stored;
            }
            w->close();
        }
        printFigure(QStringLiteral("hostile text, record window %1%3: %2 field values typed or pasted and saved with 更新, "
                                   "each stored exactly as the box showed it, no error box%4").arg(table).arg(stored).arg(onEngine(),
                        refused ? QStringLiteral("; text the program does not store as it stands: %1 saves refused with an error box, nothing written (\"%2\")")
                                      .arg(refused).arg(QStringList(refusals.cbegin(), refusals.cend()).join(QStringLiteral("\" / \"")))
                                : QString()));
    }
};

VELMORA_TEST_CLASS(TstHostileText)
#include "tst_hostile.moc"
