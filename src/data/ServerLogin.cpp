#include "ServerLogin.h"

#include "DbError.h"
#include "PostgresEngine.h"
#include "SocketWait.h"
#include "Translations.h"

#include <QDeadlineTimer>
#include <QMutex>
#include <QRegularExpression>
#include <QSqlDriver>

#include <libpq-fe.h>

#include <vector>

namespace velmora::sqldialect {
namespace {

QMutex &loginMutex()
{
    static QMutex m;
    return m;
}

std::optional<ServerCredentials> &storedLogin()
{
    static std::optional<ServerCredentials> login;
    return login;
}

// The last SQLSTATE in a verbose libpq message ("... failed: FATAL:  28P01: password ..."): a
// code of five capitals and digits, at least one a digit (so that no severity word is taken),
// after a colon. Several attempts (SSL first, then without) give several; the last one counts.
QString lastSqlState(const QString &message)
{
    static const QRegularExpression code(QStringLiteral(R"(:\s+((?=[A-Z0-9]*[0-9])[A-Z0-9]{5}):\s)"));
    QString found;
    for (auto it = code.globalMatch(message); it.hasNext();)
        found = it.next().captured(1);
    return found;
}

LoginAnswer answerOf(const QString &message)
{
    const QString state = lastSqlState(message);
    if (state.isEmpty())
        return LoginAnswer::Unreachable;  // libpq's own failure: no server answered
    if (state == QLatin1String("28P01"))
        return LoginAnswer::WrongPassword;
    if (state == QLatin1String("42501"))
        return LoginAnswer::NotAUser;
    if (state == QLatin1String("28000")) {
        // The same code for the access rules and for a role that may not log in; the server's
        // routine (sent untranslated) tells them apart.
        return message.contains(QLatin1String("InitializeSessionUserId")) ? LoginAnswer::NoLogin : LoginAnswer::Refused;
    }
    return LoginAnswer::Failed;
}

// The first line of each part of a libpq message without the LOCATION lines, for a message box.
QString readableText(const QString &message)
{
    QStringList lines;
    for (const QString &line : message.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        if (!line.trimmed().startsWith(QLatin1String("LOCATION")) && !line.contains(QLatin1String(".c:")))
            lines << line.trimmed();
    return lines.join(QLatin1Char(' '));
}

}  // namespace

void setServerLogin(const QString &user, const QString &password)
{
    QMutexLocker lock(&loginMutex());
    storedLogin() = ServerCredentials{user, password};
}

void clearServerLogin()
{
    QMutexLocker lock(&loginMutex());
    if (auto &login = storedLogin()) {
        login->password.fill(QChar(0));
        login.reset();
    }
}

std::optional<ServerCredentials> serverLogin()
{
    QMutexLocker lock(&loginMutex());
    return storedLogin();
}

LoginCheck checkServerLogin(const ServerAddress &address, const QString &user, const QString &password)
{
    const ServerAddress a = PostgresEngine::withConnectTimeout(address);
    int timeoutSeconds = PostgresEngine::kConnectTimeoutSeconds;
    std::vector<QByteArray> keys{"host", "port", "dbname", "user", "password", "application_name", "client_encoding"};
    std::vector<QByteArray> values{a.host.toUtf8(), QByteArray::number(a.port), a.database.toUtf8(), user.toUtf8(),
                                   password.toUtf8(), "Velmora", "UTF8"};
    for (const QString &option : a.options) {
        const QString key = option.section(QLatin1Char('='), 0, 0);
        const QString value = option.section(QLatin1Char('='), 1);
        if (key == QLatin1String("connect_timeout"))
            timeoutSeconds = qMax(1, value.toInt());
        keys.push_back(key.toUtf8());
        values.push_back(value.toUtf8());
    }
    std::vector<const char *> k, v;
    for (size_t i = 0; i < keys.size(); ++i) {
        k.push_back(keys[i].constData());
        v.push_back(values[i].constData());
    }
    k.push_back(nullptr);
    v.push_back(nullptr);

    LoginCheck result;
    PGconn *conn = PQconnectStartParams(k.data(), v.data(), 0);
    values[4].fill('\0');  // libpq keeps its own copy
    if (!conn) {
        result.serverText = QStringLiteral("out of memory");
        return result;
    }
    // Verbose messages carry the server's error code: the answer does not depend on its language.
    PQsetErrorVerbosity(conn, PQERRORS_VERBOSE);
    const QDeadlineTimer deadline(qint64(timeoutSeconds) * 1000);
    PostgresPollingStatusType poll = PGRES_POLLING_WRITING;
    bool timedOut = false;
    while (PQstatus(conn) != CONNECTION_BAD && poll != PGRES_POLLING_OK && poll != PGRES_POLLING_FAILED) {
        if (!waitForSocket(PQsocket(conn), poll == PGRES_POLLING_WRITING, int(deadline.remainingTime()))) {
            timedOut = true;
            break;
        }
        poll = PQconnectPoll(conn);
    }
    const QString message = QString::fromUtf8(PQerrorMessage(conn));
    if (timedOut) {
        result.answer = LoginAnswer::Unreachable;
        result.serverText = QStringLiteral("timeout expired");
    } else if (PQstatus(conn) == CONNECTION_OK) {
        result.answer = LoginAnswer::Accepted;
    } else {
        result.answer = answerOf(message);
        result.serverText = readableText(message);
    }
    PQfinish(conn);
    return result;
}

QString serverPasswordSecret(const QSqlDatabase &db, const QString &user, const QString &password)
{
    const QVariant handle = db.driver() ? db.driver()->handle() : QVariant();
    // The driver names the handle's type by libpq's struct (pg_conn*) or its typedef.
    if (!handle.isValid() || (qstrcmp(handle.typeName(), "pg_conn*") != 0 && qstrcmp(handle.typeName(), "PGconn*") != 0))
        throw DbError(trChinese("ServerLogin", "没有到数据库服务器的连接,无法设置密码"));
    PGconn *conn = *static_cast<PGconn *const *>(handle.constData());
    QByteArray plain = password.toUtf8();
    char *secret = PQencryptPasswordConn(conn, plain.constData(), user.toUtf8().constData(), "scram-sha-256");
    plain.fill('\0');
    if (!secret)
        throw DbError(trChinese("ServerLogin", "无法计算服务器密码 (%1)").arg(QString::fromUtf8(PQerrorMessage(conn)).trimmed()));
    const QString text = QString::fromLatin1(secret);
    PQfreemem(secret);
    return text;
}

bool isServerPasswordSecret(const QString &text)
{
    static const QRegularExpression form(QStringLiteral(R"(^SCRAM-SHA-256\$[0-9]+:[A-Za-z0-9+/=]+\$[A-Za-z0-9+/=]+:[A-Za-z0-9+/=]+$)"));
    return form.match(text).hasMatch();
}

}  // namespace velmora::sqldialect
