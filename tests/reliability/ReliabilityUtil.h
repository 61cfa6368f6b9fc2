#pragma once

#include "TestHelpers.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTest>

#include <cstdio>

namespace velmora::testing {

inline QString stressProgram() { return builtProgram(QStringLiteral("velmora-stress")); }

// One figure of a reliability run, printed so that the run's output can be quoted as it stands.
inline void printFigure(const QString &text)
{
    std::printf("RELIABILITY %s\n", text.toUtf8().constData());
    std::fflush(stdout);
}

// The JSON lines of a driver's output; a last line cut by a kill is left out.
inline QList<QJsonObject> jsonLines(const QByteArray &output)
{
    QList<QJsonObject> out;
    for (const QByteArray &line : output.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError err{};
        const QJsonDocument doc = QJsonDocument::fromJson(line, &err);
        if (err.error == QJsonParseError::NoError && doc.isObject())
            out << doc.object();
    }
    return out;
}

// Runs the driver and returns its standard output; fails the test when it does not finish.
inline QByteArray runStress(const QStringList &args, int timeoutMs = 60000, const QString &asUser = QString())
{
    QProcess p;
    if (asUser.isEmpty()) {
        p.start(stressProgram(), args);
    } else {
        p.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), asUser, QStringLiteral("--"), stressProgram()} + args);
    }
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        qWarning("velmora-stress %s did not finish", qPrintable(args.join(' ')));
        return QByteArray();
    }
    return p.readAllStandardOutput();
}


// Permission cases need a user that file permissions apply to: "nobody" through runuser.
inline bool canRunAsNobody()
{
    return runningAsRoot() && !QStandardPaths::findExecutable(QStringLiteral("runuser")).isEmpty();
}

// Lets another user read and enter path (temporary folders are private).
inline void openUpPath(const QString &path)
{
    QFile::setPermissions(path, QFile::permissions(path) | QFile::ReadOther | QFile::ExeOther
                                    | QFile::ReadGroup | QFile::ExeGroup);
}

}  // namespace velmora::testing
