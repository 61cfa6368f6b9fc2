/*
 * Gets a new password from standard input. At a terminal readNewPassword has readHidden prompt
 * twice with the echo off; otherwise it takes one line through readLine. Both routes keep the end
 * of input (nullopt) apart from an empty line, which is refused at the end.
 */
#include "PasswordInput.h"

#include "AdminOutput.h"
#include "Console.h"

#include <QCoreApplication>

#include <cstdio>
#include <iostream>
#include <string>

namespace velmora::admin {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(PasswordInput)
};

bool stdinIsTerminal() { return platform::isTerminal(stdin); }

}  // namespace

bool stderrIsTerminal() { return platform::isTerminal(stderr); }

namespace {

std::optional<std::string> readLine()
{
    std::string line;
    // A last line without a line break still counts; only a failed read that brought no text gives
    // nullopt.
    if (!std::getline(std::cin, line) && line.empty())
        return std::nullopt;
    // Drops the carriage return of a CRLF line ending.
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

std::optional<std::string> readHidden(const QString &promptText)
{
    err(promptText);
    std::fflush(stderr);
    std::optional<std::string> line;
    {
        // The inner block ends the no-echo state before the line break is written.
        const platform::ScopedNoEcho quiet;
        line = readLine();
    }
    err(QStringLiteral("\n"));
    return line;
}

}  // namespace

std::optional<QString> readNewPassword(const QString &user, QString *error)
{
    std::optional<std::string> first;
    if (stdinIsTerminal()) {
        first = readHidden(Text::tr("New password for %1: ").arg(user));
        if (!first) {
            *error = Text::tr("no password was entered");
            return std::nullopt;
        }
        auto second = readHidden(Text::tr("Repeat the password: "));
        if (!second || *second != *first) {
            *error = Text::tr("the two passwords differ; nothing was changed");
            return std::nullopt;
        }
    } else {
        first = readLine();
        if (!first) {
            *error = Text::tr("no password on standard input");
            return std::nullopt;
        }
    }
    if (first->empty()) {
        *error = Text::tr("the password must not be empty");
        return std::nullopt;
    }
    return QString::fromStdString(*first);
}

}  // namespace velmora::admin
