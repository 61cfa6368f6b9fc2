#include "DatabaseCommands.h"

#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "DbError.h"
#include "Prompt.h"
#include "ServerAddress.h"
#include "ServerLogin.h"
#include "Settings.h"
#include "UiCommon.h"

#include <QFileInfo>

namespace velmora {
namespace {

const QString kAskForDatabase = QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!");

// Why db is not open; empty when it is.
QString whyNotOpen(const clsCurrentDb &db)
{
    // Asking for the connection is the test itself: a failure to open arrives as a DbError, whose
    // description becomes the answer.
    try {
        db.connection();
    } catch (const DbError &e) {
        return e.description();
    }
    return QString();
}

}  // namespace

QString AskForDatabase()
{
    if (const QString found = LocateDatabase(); !found.isEmpty())
        return found;
    QString offered = exampleDatabaseLocation();
    for (;;) {
        const std::optional<QString> entry = prompt().inputBox(kAskForDatabase, AppTitle(), offered);
        if (!entry || entry->trimmed().isEmpty()) {
            // The empty result after this tells the caller to stop, as BackupFromMenu does.
            prompt().endProgram();
            return QString();
        }
        const TypedLocation typed = acceptTypedLocation(*entry);
        if (typed.accepted)
            return typed.text;
        offered = typed.text;
    }
}

bool AskForAnotherDatabase()
{
    const QString failing = gDb().location();
    // (Two paths of files that do not exist compare equal as QFileInfos: a server address would
    // pass for the Data.mdb that is not there.)
    const QString beside = AppFolder() + QStringLiteral("Data.mdb");
    if (failing.isEmpty() || (QFileInfo::exists(beside) && QFileInfo(failing) == QFileInfo(beside)))
        return false;
    QString offered = failing;
    for (;;) {
        const std::optional<QString> entry = prompt().inputBox(kAskForDatabase, AppTitle(), offered);
        if (!entry || entry->trimmed().isEmpty())
            return false;
        const TypedLocation typed = checkTypedLocation(*entry);
        offered = typed.text;
        if (!typed.accepted)
            continue;
        // A server opens with the login of its user: before that the login itself tries it.
        const bool opensAtLogin = sqldialect::isServerAddress(typed.text) && !sqldialect::serverLogin();
        // Only a location that opens is remembered: one that does not is said, and asked again.
        if (!opensAtLogin) {
            if (const QString failure = whyNotOpen(clsCurrentDb(typed.text, QStringLiteral("velmora_probe")));
                !failure.isEmpty()) {
                ShowErrorBox(failure);
                continue;
            }
        }
        WriteSetting(QStringLiteral("DataBaseFilePath"), typed.text);
        CloseDatabase();
        if (opensAtLogin) {
            gDb();  // located; the login opens it
            return true;
        }
        if (const QString failure = whyNotOpen(gDb()); !failure.isEmpty()) {
            ShowErrorBox(failure);
            return false;
        }
        return true;
    }
}

void BackupFromMenu()
{
    const QString location = AskForDatabase();
    if (location.isEmpty())
        return;  // the user ended the program instead of naming a database
    // The message about the backup is shown from inside RunBackup; the result returned afterwards
    // also tells whether the connection came back. The two are independent: a backup may succeed
    // and the reopening still fail.
    const BackupResult r = RunBackup(location, [](const BackupResult &r) {
        ShowMessage(r.done ? QStringLiteral("备份成功!") : QStringLiteral("备份失败: ") + r.reason, MsgStyle::Information);
    });
    // Nobody is to work on believing the connection is there.
    if (!r.reopened)
        ShowMessage(QStringLiteral("备份后无法重新打开数据库:%1\r\n程序现在不能读写数据,请稍后用“重新登陆”再打开数据库。")
                        .arg(r.reopenFailure),
                    MsgStyle::Information);
}

}  // namespace velmora
