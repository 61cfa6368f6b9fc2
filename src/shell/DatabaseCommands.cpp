#include "DatabaseCommands.h"

#include "Backup.h"
#include "Common.h"
#include "CurrentDb.h"
#include "Prompt.h"
#include "UiCommon.h"

namespace velmora {

QString AskForDatabase()
{
    if (const QString found = LocateDatabase(); !found.isEmpty())
        return found;
    QString offered = exampleDatabaseLocation();
    for (;;) {
        const std::optional<QString> entry = prompt().inputBox(
            QStringLiteral("程序同一目录下没有对应数据库,请输入数据位置!"), AppTitle(), offered);
        if (!entry || entry->trimmed().isEmpty()) {
            prompt().endProgram();
            return QString();
        }
        const TypedLocation typed = acceptTypedLocation(*entry);
        if (typed.accepted)
            return typed.text;
        offered = typed.text;
    }
}

void BackupFromMenu()
{
    const QString location = AskForDatabase();
    if (location.isEmpty())
        return;  // the user ended the program instead of naming a database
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
