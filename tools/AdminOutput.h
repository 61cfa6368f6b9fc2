#pragma once

#include <QString>
#include <QStringList>

namespace velmora::users {
struct NewLogin;
}

namespace velmora::admin {

// The tool's standard output and standard error: text written whole as UTF-8 (a NUL in it cuts
// nothing off); on a Windows console as its characters, whatever the console's code page.
void out(const QString &text);
void err(const QString &text);

// "Usage:", the heading of the usage text.
QString usageHeading();

// text with a capital first letter, for a text that begins a line ("the database file x" in
// English; Chinese has none).
QString capitalized(const QString &text);

// items joined as a list in a sentence ("a, b, c").
QString listed(const QStringList &items);

// A new server login and its password, shown once: "NAME (level N) password: PASSWORD", the same
// in every language (a script may read it).
QString newLoginText(const users::NewLogin &login);

// The problems of the options that every command has.
QString optionNeedsValue(const QString &option);
QString optionGivenTwice(const QString &option);
QString unknownOption(const QString &option);

// "velmora-admin: problem" and the usage text of the command on the standard error; returns
// kExitUsage.
int usageError(const QString &problem, const QString &usage);

}  // namespace velmora::admin
