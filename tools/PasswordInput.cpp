#include "PasswordInput.h"

#include "Console.h"

#include <cstdio>
#include <iostream>
#include <string>

namespace velmora::admin {
namespace {

bool stdinIsTerminal() { return platform::isTerminal(stdin); }

}  // namespace

bool stderrIsTerminal() { return platform::isTerminal(stderr); }

namespace {

std::optional<std::string> readLine()
{
    std::string line;
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> readHidden(const char *promptText)
{
    std::fputs(promptText, stderr);
    std::fflush(stderr);
    std::optional<std::string> line;
    {
        const platform::ScopedNoEcho quiet;
        line = readLine();
    }
    std::fputs("\n", stderr);
    return line;
}

}  // namespace

std::optional<QString> readNewPassword(const QString &user, QString *error)
{
    std::optional<std::string> first;
    if (stdinIsTerminal()) {
        const QByteArray ask = QStringLiteral("New password for %1: ").arg(user).toUtf8();
        first = readHidden(ask.constData());
        if (!first) {
            *error = QStringLiteral("no password was entered");
            return std::nullopt;
        }
        auto second = readHidden("Repeat the password: ");
        if (!second || *second != *first) {
            *error = QStringLiteral("the two passwords differ; nothing was changed");
            return std::nullopt;
        }
    } else {
        first = readLine();
        if (!first) {
            *error = QStringLiteral("no password on standard input");
            return std::nullopt;
        }
    }
    if (first->empty()) {
        *error = QStringLiteral("the password must not be empty");
        return std::nullopt;
    }
    return QString::fromStdString(*first);
}

}  // namespace velmora::admin
