// Access: no password or hash is ever shown, logged or written to the settings file; the login
// says the same for an unknown name as for a wrong password; the delete right is checked at every
// delete (the edit toolbar and the four record windows).

#include "CurrentDb.h"
#include "LoginCheck.h"
#include "LoginGlobals.h"
#include "Passwords.h"
#include "ScriptedPrompt.h"
#include "RecordTestUtil.h"
#include "ReliabilityUtil.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "Settings.h"
#include "TestDb.h"
#include "TestHelpers.h"
#include "TestRegistry.h"
#include "UsrText.h"
#include "frmLogin.h"
#include "frmUser.h"
#include "usrBar.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>

using namespace velmora;
using namespace velmora::testing;

namespace {

// Everything the process writes to its standard output and error, and every Qt message, while
// the capture lives.
class OutputCapture {
public:
    // File descriptors 1 and 2 are redirected rather than the C++ streams, so writes that bypass
    // Qt, such as a library's printf, land in the temporary file too. The originals are duplicated
    // first so that stop() can put them back.
    OutputCapture()
    {
        file_.open();
        // Text buffered before the capture must leave through the old descriptors, or it would be
        // flushed into the file later and counted as captured.
        std::fflush(stdout);
        std::fflush(stderr);
        savedOut_ = dup(1);
        savedErr_ = dup(2);
        dup2(file_.handle(), 1);
        dup2(file_.handle(), 2);
        // The list outlives each capture because it is static, so messages left by an earlier one
        // are dropped here.
        messages() = QStringList();
        previous_ = qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &m) { messages() << m; });
    }
    ~OutputCapture() { stop(); }
    // Reading ends the capture, so nothing written afterwards is included. Qt messages follow the
    // descriptor output as a block and are not interleaved with it by time.
    QString text()
    {
        stop();
        // The duplicated descriptors share the file's offset, which stands at the end after the
        // writes. Without the rewind nothing would be read.
        file_.seek(0);
        return QString::fromUtf8(file_.readAll()) + messages().join('\n');
    }

private:
    // A Qt message handler is a plain function pointer and cannot carry an object, so its lambda
    // captures nothing and reaches the list through this static function.
    static QStringList &messages()
    {
        static QStringList m;
        return m;
    }
    // Runs once per capture: text() and then the destructor both call it, and a negative savedOut_
    // marks the work as done.
    void stop()
    {
        if (savedOut_ < 0)
            return;
        // Flushed while 1 and 2 still point at the file; after the dup2 calls the buffered
        // remainder would go to the real output and be missing from text().
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(savedOut_, 1);
        dup2(savedErr_, 2);
        close(savedOut_);
        close(savedErr_);
        savedOut_ = savedErr_ = -1;
        qInstallMessageHandler(previous_);
    }
    QTemporaryFile file_;
    int savedOut_ = -1, savedErr_ = -1;
    QtMessageHandler previous_ = nullptr;
};

// The login state is global, so a gLoginOk left true by an earlier success would make a refused
// attempt look accepted.
void resetLogin()
{
    CloseDatabase();
    gLoginOk = false;
    gUserName.clear();
    gUserLevel.clear();
}

// The text includes the number of tries left, 9, so it fits only the first refusal of a window.
// That is why attemptLogin opens a new frmLogin for each attempt.
const QString kFirstRefusal = QStringLiteral("您输入的用户或密码不正确,请重新输入!\r\n还有9机会!");

// One attempt in a fresh login window, which logs in or shows the first refusal; returns the
// messages it showed.
QStringList attemptLogin(const QString &name, const QString &password, bool succeeds)
{
    resetLogin();
    // The script is installed before the window exists, so the refusal box raised during the key
    // click already finds its expected message.
    ScopedScriptedPrompt prompt;
    if (!succeeds)
        prompt->expectMessage(kFirstRefusal);
    frmLogin w;
    w.Load();
    w.show();
    // qFail records a failure but does not leave the function. QVERIFY cannot be used here, since
    // its bare return does not compile in a function that returns a value.
    if (!QTest::qWaitForWindowExposed(&w))
        QTest::qFail("the login window was not shown", __FILE__, __LINE__);
    replaceText(w.TxtUser()->textBox(), name);
    replaceText(w.txtPws(), password);
    // Return in the password box submits the login, so gLoginOk can be read straight after the
    // click.
    QTest::keyClick(w.txtPws(), Qt::Key_Return);
    if (gLoginOk != succeeds)
        QTest::qFail(qPrintable(QStringLiteral("the login of %1 %2").arg(name, gLoginOk ? "succeeded" : "failed")), __FILE__, __LINE__);
    if (!gLoginOk)
        prompt->expectEnd();  // closing the login window ends the program
    w.close();
    return prompt->messages();
}

}  // namespace

class TstAccess : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this after each test function and each data row, also after a failed one, so
    // no login state carries over.
    void cleanup() { resetLogin(); }

    // A login (a wrong password first), then a password change: neither password nor any hash
    // appears on the screen's boxes, in a message, in the settings file, or on stdout/stderr.
    void passwordsAndHashesStayHidden()
    {
        TestDb db;
        // Both passwords mix a character special in SQL (a quote or a semicolon) with Chinese
        // text, whose bytes differ between GBK and UTF-8.
        const QString first = QStringLiteral("Ab'初始9");
        const QString second = QStringLiteral("Zq;新密码7");
        const QString zhang = db.addUser(QStringLiteral("张三"), first);
        db.raw().close();

        QStringList shown;
        QString output;
        {
            OutputCapture capture;
            // The wrong password typed here is the one set later, so a refused entry is also
            // searched for in everything shown and printed.
            shown += attemptLogin(zhang, second, false);
            shown += attemptLogin(zhang, first, true);
            QVERIFY(gLoginOk);

            ScopedScriptedPrompt prompt;
            prompt->expectMessage(QStringLiteral("密码修改成功"));
            frmUser u;
            u.show();
            QVERIFY(QTest::qWaitForWindowExposed(&u));
            for (int i = 0; i < 3; ++i)
                QCOMPARE(u.txtPws1(i)->echoMode(), QLineEdit::Password);
            // Box 0 takes the current password, boxes 1 and 2 the new one twice.
            replaceText(u.txtPws1(0), first);
            replaceText(u.txtPws1(2), second);
            replaceText(u.txtPws1(1), second);
            // Whatever its name suggests, this button submits the password change, as the expected
            // success message shows.
            QTest::mouseClick(u.IsBDel(), Qt::LeftButton);
            shown += prompt->messages();
            output = capture.text();
        }
        // The last two entries are the leading markers of Argon2 and SCRAM hashes. They catch any
        // hash of those kinds, whatever its salt.
        QStringList secrets{first, second, QStringLiteral("$argon2"), QStringLiteral("SCRAM-SHA-256")};
        if (TestDb::onPostgres()) {
            // The server changed the login's password; tblUser holds none.
            const auto address = *sqldialect::parseServerAddress(db.location());
            // The new password must work and the old one must not. Otherwise the searches below
            // could succeed although no change had taken place.
            QCOMPARE(sqldialect::checkServerLogin(address, zhang, second).answer, sqldialect::LoginAnswer::Accepted);
            QCOMPARE(sqldialect::checkServerLogin(address, zhang, first).answer, sqldialect::LoginAnswer::WrongPassword);
            QCOMPARE(db.independentQuery(QStringLiteral("select count(*) from tblUser where Password is not null")),
                     QStringLiteral("0"));
        } else {
            const QString stored = db.scalar(QStringLiteral("select Password from tblUser")).toString();
            QVERIFY(isPasswordHash(stored));
            QCOMPARE(checkPassword(stored, second), PasswordCheck::Match);
            secrets << stored;
        }

        const QByteArray ini = fileBytes(db.folder() + QStringLiteral("UserDefault.ini"));
        // Proves that the login did write the file, so the absence checks that follow are not made
        // on an empty one.
        QVERIFY(ini.contains("UserName="));
        for (const QString &secret : std::as_const(secrets)) {
            // Each secret is searched for in both encodings, because a Chinese password written as
            // GBK would not match its UTF-8 bytes.
            QVERIFY2(!ini.contains(IniFile::encodeGbk(secret)) && !ini.contains(secret.toUtf8()), "the settings file holds a secret");
            QVERIFY2(!output.contains(secret), qPrintable(output));
            QVERIFY2(!shown.join('\n').contains(secret), qPrintable(shown.join('|')));
        }
        // The byte search is case-sensitive, hence the two spellings of the key.
        QVERIFY(!ini.contains("Password") && !ini.contains("PassWord"));
        // Reached only when every check above has held, so the zeros are fixed text and not
        // counters.
        printFigure(QStringLiteral("access%1: a failed and a successful login and a password change: passwords and hashes in "
                                   "the settings file 0, on stdout/stderr and in Qt messages 0, in messages shown 0; "
                                   "every password box shows bullets")
                        .arg(TestDb::onPostgres() ? QStringLiteral(" (PostgreSQL)") : QString()));
    }

    // velmora-admin takes a password from standard input and prints neither it nor a hash.
    void adminToolPrintsNoPassword()
    {
        TestDb db;
        db.raw().close();
        const QString secret = QStringLiteral("Tool'Secret;9");
        const QString li = db.userName(QStringLiteral("李四"));
        QProcess add;
        add.start(builtProgram(QStringLiteral("velmora-admin")),
                  {QStringLiteral("user"), QStringLiteral("add"), li, QStringLiteral("--level"), QStringLiteral("2"), db.path()});
        QVERIFY(add.waitForStarted());
        // The password travels through standard input and is not among the arguments. The newline
        // ends the entry and closing the channel signals end of input.
        add.write((secret + QLatin1Char('\n')).toUtf8());
        add.closeWriteChannel();
        QVERIFY(add.waitForFinished(60000));
        QCOMPARE(add.exitCode(), 0);
        QProcess list;
        list.start(builtProgram(QStringLiteral("velmora-admin")), {QStringLiteral("user"), QStringLiteral("list"), db.path()});
        QVERIFY(list.waitForFinished(60000));
        const QString printed = QString::fromUtf8(add.readAllStandardOutput() + add.readAllStandardError()
                                                  + list.readAllStandardOutput() + list.readAllStandardError());
        // Finding the new user's name shows that the listing ran and its output was read, which
        // gives the next check its meaning.
        QVERIFY2(printed.contains(li), qPrintable(printed));
        QVERIFY2(!printed.contains(secret) && !printed.contains(QStringLiteral("$argon2")), qPrintable(printed));
        // The password must have been stored exactly as typed, quote and semicolon included,
        // without the trailing newline.
        if (TestDb::onPostgres())
            QCOMPARE(sqldialect::checkServerLogin(*sqldialect::parseServerAddress(db.location()), li, secret).answer,
                     sqldialect::LoginAnswer::Accepted);
        else
            QCOMPARE(checkPassword(db.scalar(QStringLiteral("select Password from tblUser where UserName = '李四'")), secret),
                     PasswordCheck::Match);
    }

    // An unknown name, a wrong password, a user without a password and a name held twice all
    // get the same message: the login tells nobody which names exist.
    void loginRevealsNoUserNames()
    {
        TestDb db;
        db.insert(QStringLiteral("tblUser"), {{"UserName", QStringLiteral("张三")}, {"Password", hashPassword(QStringLiteral("right"))}, {"UserLevel", 1}});
        db.insert(QStringLiteral("tblUser"), {{"UserName", QStringLiteral("nopass")}, {"Password", QVariant()}, {"UserLevel", 1}});
        // This name and the next differ only in letter case and share one password, so even the
        // correct password must be refused as ambiguous.
        db.insert(QStringLiteral("tblUser"), {{"UserName", QStringLiteral("twice")}, {"Password", hashPassword(QStringLiteral("right"))}, {"UserLevel", 1}});
        db.insert(QStringLiteral("tblUser"), {{"UserName", QStringLiteral("TWICE")}, {"Password", hashPassword(QStringLiteral("right"))}, {"UserLevel", 1}});
        db.raw().close();
        // The messages for the unknown name are the yardstick: each case in the loop must produce
        // an identical list.
        const QStringList unknown = attemptLogin(QStringLiteral("李四"), QStringLiteral("right"), false);
        for (const auto &[name, password] : QList<QPair<QString, QString>>{{QStringLiteral("张三"), QStringLiteral("wrong")},
                                                                           {QStringLiteral("nopass"), QString()},
                                                                           {QStringLiteral("nopass"), QStringLiteral("x")},
                                                                           {QStringLiteral("twice"), QStringLiteral("right")}}) {
            QCOMPARE(attemptLogin(name, password, false), unknown);
            // Below the window, the result itself must carry no description, so a caller has no
            // cause of refusal to pass on.
            const LoginResult r = checkLogin(name, password);
            QCOMPARE(r.kind, LoginResult::Kind::Failure);
            QCOMPARE(r.description, QString());
        }
        QCOMPARE(checkLogin(QStringLiteral("李四"), QStringLiteral("right")).description, QString());
    }

    // The edit toolbar's 删除: only level 1 may delete; others get the refusal and no request.
    void editToolbarChecksTheDeleteRight_data()
    {
        QTest::addColumn<QString>("level");
        QTest::addColumn<bool>("allowed");
        // Levels 2 and 0 lie on either side of 1, so a check written as "at least" or "at most" 1
        // would fail one of the rows.
        QTest::newRow("level 1") << "1" << true;
        QTest::newRow("level 2") << "2" << false;
        QTest::newRow("level 0") << "0" << false;
        QTest::newRow("no level") << "" << false;
        QTest::newRow("not a number") << "admin" << false;
    }
    void editToolbarChecksTheDeleteRight()
    {
        QFETCH(QString, level);
        QFETCH(bool, allowed);
        ScopedScriptedPrompt prompt;
        if (!allowed)
            prompt->expectMessage(QStringLiteral("你没有权限删除"));
        // The globals are set directly; this test needs neither a login nor a database.
        gLoginOk = true;
        gUserName = QStringLiteral("someone");
        gUserLevel = level;
        usrBar bar;
        bar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&bar));
        QSignalSpy del(&bar, &usrBar::DelData);
        QPushButton *b = bar.findChild<QPushButton *>(QStringLiteral("IsBDelData"));
        // The button stays enabled at every level, so the right is decided on the click and not by
        // greying the button out.
        QVERIFY(b && b->isEnabled());
        QTest::mouseClick(b, Qt::LeftButton);
        // A refused click must not emit DelData at all, since the signal is the request to delete.
        QCOMPARE(del.count(), allowed ? 1 : 0);
    }

    // The record windows' 删除, in each of the four windows.
    void recordWindowsCheckTheDeleteRight_data()
    {
        QTest::addColumn<int>("form");
        QTest::addColumn<QString>("level");
        const char *names[] = {"渠道结构", "成员", "物流", "成员评价"};
        // Four windows times three levels give 12 rows. The index f selects the table, the name
        // column and the window class in the test, so those orders must agree with names.
        for (int f = 0; f < 4; ++f) {
            QTest::addRow("%s, level 1", names[f]) << f << "1";
            QTest::addRow("%s, level 2", names[f]) << f << "2";
            QTest::addRow("%s, no level", names[f]) << f << "";
        }
    }
    void recordWindowsCheckTheDeleteRight()
    {
        QFETCH(int, form);
        QFETCH(QString, level);
        const QStringList tables{QStringLiteral("渠道结构"), QStringLiteral("成员"), QStringLiteral("物流"), QStringLiteral("成员评价")};
        const QStringList nameColumn{QStringLiteral("渠道结构"), QStringLiteral("成员名称"), QStringLiteral("成员名称"), QStringLiteral("成员名称")};
        RecordFixture f(level);
        // The table holds this one row, so the final count is 0 after an allowed delete and 1
        // after a refused one.
        f.db.insert(tables[form], {{nameColumn[form], QStringLiteral("留下")}});
        f.db.raw().close();
        std::unique_ptr<RecordWindow> w;
        switch (form) {
        case 0: w = openWindow<frm渠道结构>(); break;
        case 1: w = openWindow<frm成员>(); break;
        case 2: w = openWindow<frm物流>(); break;
        default: w = openWindow<frm成员评价>(); break;
        }
        const bool allowed = level == QLatin1String("1");
        // The only row gone, the move to the new last record fails with its error box.
        f.prompt->expectMessage(allowed ? QStringLiteral("记录集中没有记录,无法移到最后一条记录。") : QStringLiteral("你没有权限删除"));
        click(w.get(), "cmdDelete");
        // Counted by a separate reader, so the result reflects what is in the database and not
        // what the window's record set believes.
        QCOMPARE(f.db.independentQuery(QStringLiteral("select count(*) from ") + tables[form]), allowed ? QStringLiteral("0") : QStringLiteral("1"));
        w->close();
    }
};

VELMORA_TEST_CLASS(TstAccess)
#include "tst_access.moc"
