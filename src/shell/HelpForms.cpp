/*
 * Supplies the two windows of the help menu and the table that creates them by item name. The
 * about window shows at once what the program already knows, and leaves the engine's version to a
 * background job whose signals later replace the placeholder text. The guide window reads the
 * README from the resources built into the program, cuts it at the developers' part and renders
 * the rest as Markdown.
 */
#include "HelpForms.h"

#include "BackgroundJob.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "LoginGlobals.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "UiCommon.h"
#include "Version.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QTextBrowser>
#include <QTextDocument>
#include <QVBoxLayout>

// The guide's resources are built into the static shell library; it is initialised by name,
// outside any namespace.
static void initGuideResources() { Q_INIT_RESOURCE(guide); }

namespace velmora {
namespace {

// What the about window says of the database at location.
QString databaseText(const QString &location)
{
    if (location.isEmpty())
        return QStringLiteral("(未打开)");
    if (!sqldialect::isServerAddress(location))
        return QStringLiteral("数据库文件 %1").arg(QDir::toNativeSeparators(location));
    const std::optional<sqldialect::ServerAddress> address = sqldialect::parseServerAddress(location);
    // An address that cannot be taken apart is still shown, but goes through withoutPassword first
    // because the raw text may contain one.
    if (!address)
        return sqldialect::withoutPassword(location);
    // The program works as the login of its user (the address's user is the tools').
    const std::optional<sqldialect::ServerCredentials> login = sqldialect::serverLogin();
    const QString user = login ? login->user : address->user;
    // The database and the user go into one arg call, which fills both places in a single pass, so
    // a "%4" inside the database's name is not mistaken for the user's place.
    return QStringLiteral("服务器 %1:%2,数据库 %3,用户 %4")
        .arg(address->host)
        .arg(address->port)
        .arg(address->database, user.isEmpty() ? QStringLiteral("(默认)") : user);
}

QLabel *valueLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    // Paths and error texts can contain characters such as "<"; as plain text they appear
    // literally instead of being read as markup.
    l->setTextFormat(Qt::PlainText);
    return l;
}

}  // namespace

frmAbout::frmAbout(QWidget *parent) : QDialog(parent), engineJob_(new JobSlot)
{
    setObjectName(QStringLiteral("frmAbout"));
    setWindowTitle(QStringLiteral("关于 Velmora"));
    setModal(true);
    auto *form = new QFormLayout(this);
    version_ = valueLabel(QStringLiteral("lblVersion"), QStringLiteral("Velmora %1").arg(QStringLiteral(VELMORA_VERSION)), this);
    QString location;
    // If this throws, location stays empty, which shows the database as not open and also keeps
    // the engine job below from starting.
    try {
        location = gDb().location();
    } catch (const DbError &) {
    }
    database_ = valueLabel(QStringLiteral("lblDatabase"), databaseText(location), this);
    engine_ = valueLabel(QStringLiteral("lblEngine"), QStringLiteral("正在读取…"), this);
    auto *user = valueLabel(QStringLiteral("lblUser"),
                            gUserName.isEmpty() ? QString() : QStringLiteral("%1(级别 %2)").arg(gUserName, gUserLevel), this);
    form->addRow(QStringLiteral("版本:"), version_);
    form->addRow(QStringLiteral("数据库:"), database_);
    form->addRow(QStringLiteral("数据库引擎:"), engine_);
    form->addRow(QStringLiteral("当前用户:"), user);
    form->addRow(QStringLiteral("Qt:"), valueLabel(QStringLiteral("lblQt"), QString::fromLatin1(qVersion()), this));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("cmdOk"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    form->addRow(buttons);

    // The version comes from the connection (a server's takes a query): a worker reads it.
    if (location.isEmpty()) {
        engine_->setText(QString());
        return;
    }
    // The work runs off the window's thread, so it captures no widget and takes its database from
    // control rather than from gDb().
    auto *job = new BackgroundJob(this, QStringLiteral("正在读取"), location, [](JobControl &control) {
        return QVariant(control.database().engineVersion());
    });
    // Both signals are connected before the job runs, so that no result is missed. Passing this as
    // the context makes the lambdas run in the window's thread and ends the connections when the
    // window is destroyed.
    connect(job, &BackgroundJob::succeeded, this, [this](const QVariant &v) { engine_->setText(v.toString()); });
    connect(job, &BackgroundJob::failed, this,
            [this](const QString &why) { engine_->setText(QStringLiteral("无法读取: ") + why); });
    engineJob_->run(job);
}

// The slot is created without a parent, so the window deletes it itself. This happens before the
// base class destroys the child labels that the job's handlers write to.
frmAbout::~frmAbout() { delete engineJob_; }

QString guideText(const QString &readme)
{
    // The line break is part of the search so that a deeper heading such as "### Tests" does not
    // match. It is kept in the result: in "Use\n## Tests" it is found at 3, and the first 4
    // characters, "Use\n", remain.
    const qsizetype developers = readme.indexOf(QStringLiteral("\n## Tests"));
    return developers < 0 ? readme : readme.left(developers + 1);
}

frmGuide::frmGuide(QWidget *parent) : QWidget(parent, Qt::Window)
{
    // This has to come before the ":/guide" paths are used: resources in a static library are not
    // registered until they are initialised by name.
    initGuideResources();
    setObjectName(QStringLiteral("frmGuide"));
    setWindowTitle(QStringLiteral("使用说明"));
    resize(twipsToPixels(12000), twipsToPixels(9000));
    browser_ = new QTextBrowser(this);
    browser_->setObjectName(QStringLiteral("txtGuide"));
    browser_->setOpenExternalLinks(true);
    // The README names its pictures relative to itself (docs/screenshots/...).
    browser_->setSearchPaths({QStringLiteral(":/guide")});
    QFile readme(QStringLiteral(":/guide/README.md"));
    QString text;
    // If the resource does not open, text stays empty and the window comes up blank.
    if (readme.open(QIODevice::ReadOnly))
        text = guideText(QString::fromUtf8(readme.readAll()));
    browser_->setMarkdown(text);
    browser_->document()->setDocumentMargin(twipsToPixels(180));
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(browser_);
    // A plain QWidget, unlike a QDialog, does not close on Escape by itself.
    auto *close = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(close, &QShortcut::activated, this, &QWidget::close);
    // Over the main window, as the record windows open.
    FillMdiClient(this);
}

// The entries hold functions that create the windows, so building the table creates none. The
// guide is modeless and can stay open during other work; the about window is modal.
MenuFormTable helpMenuForms()
{
    MenuFormTable forms;
    forms.insert(QStringLiteral("mnu_Guide"),
                 {FormKind::Modeless, [](QWidget *parent) { return createForm<frmGuide>(parent); }});
    forms.insert(QStringLiteral("mnu_About"),
                 {FormKind::Modal, [](QWidget *parent) { return createForm<frmAbout>(parent); }});
    return forms;
}

}  // namespace velmora
