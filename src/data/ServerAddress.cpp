/*
 * Checks and takes apart the text of a server address, and writes addresses back as text for
 * messages and for libpq. parseServerAddress stops at the first part it refuses, so an address it
 * returns has a host, a database name, a port other than 0 and only options from its short list.
 * display() and uri() build their text from those checked parts. withoutPassword edits the URL
 * itself instead, which lets describeLocation use it for an address that parsing refused.
 */
#include "ServerAddress.h"

#include "ServerClient.h"
#include "Translations.h"

#include <QUrl>
#include <QUrlQuery>
#include <algorithm>

namespace velmora::sqldialect {

bool isServerAddress(const QString &location)
{
    const QString t = location.trimmed();
    return t.startsWith(QLatin1String("postgresql://"), Qt::CaseInsensitive)
        || t.startsWith(QLatin1String("postgres://"), Qt::CaseInsensitive);
}

std::optional<ServerAddress> parseServerAddress(const QString &location, QString *why)
{
    // Every check can end in one return: the reason is wrapped in the common message only if the
    // caller asked for it.
    auto refuse = [why](const QString &reason) -> std::optional<ServerAddress> {
        if (why)
            *why = trChinese("ServerAddress", "服务器地址无效:%1(格式为 postgresql://用户@服务器:端口/数据库名)").arg(reason);
        return std::nullopt;
    };
    if (!isServerAddress(location))
        return refuse(trChinese("ServerAddress", "不是以 postgresql:// 开头"));
    const QUrl url(location.trimmed(), QUrl::StrictMode);
    if (!url.isValid())
        return refuse(url.errorString());
    ServerAddress a;
    // The search for a colon catches "user:@host", where a password is given but empty and
    // password() alone would miss it.
    a.hasPassword = !url.password(QUrl::FullyDecoded).isEmpty() || url.userInfo(QUrl::FullyEncoded).contains(QLatin1Char(':'));
    a.user = url.userName(QUrl::FullyDecoded);
    // Checked decoded: "velmora%3Asecret" is "velmora:secret", a user name and a password. The
    // name before the colon is the user; the rest is never shown or kept.
    if (const qsizetype colon = a.user.indexOf(QLatin1Char(':')); colon >= 0) {
        a.hasPassword = true;
        a.user.truncate(colon);
    }
    a.host = url.host(QUrl::FullyDecoded);
    if (a.host.isEmpty())
        return refuse(trChinese("ServerAddress", "没有服务器名"));
    // port() is -1 when the address names none, so only a written ":0" is refused here; the
    // missing port becomes 5432 below.
    if (url.port() == 0)
        return refuse(trChinese("ServerAddress", "端口不对"));
    a.port = url.port(5432);
    QString path = url.path(QUrl::FullyDecoded);
    // Only the separating slash goes: "/velmora" gives "velmora", while "/a/b" leaves "a/b", which
    // is refused below.
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return refuse(trChinese("ServerAddress", "没有数据库名"));
    if (path.contains(QLatin1Char('/')))
        return refuse(trChinese("ServerAddress", "数据库名中不能有“/”"));
    a.database = path;
    // An unescaped "#" ends the path, so "/data#1" would otherwise open the database "data"; such
    // a name has to be written with %23.
    if (url.hasFragment())
        return refuse(trChinese("ServerAddress", "地址中不能有“#”"));
    const QUrlQuery query(url);
    for (const auto &[key, value] : query.queryItems(QUrl::FullyDecoded)) {
        static const QStringList sslModes{QStringLiteral("disable"), QStringLiteral("allow"), QStringLiteral("prefer"),
                                          QStringLiteral("require"), QStringLiteral("verify-ca"), QStringLiteral("verify-full")};
        // An sslmode with a value outside the list falls through to the last branch and is refused
        // like an unknown option.
        if (key == QLatin1String("sslmode") && sslModes.contains(value)) {
            if (auto reason = platform::sslModeRefusal(value)) {
                if (why)
                    *why = *reason;
                return std::nullopt;
            }
            a.options << QStringLiteral("sslmode=") + value;
        } else if (key == QLatin1String("connect_timeout") && !value.isEmpty() && value.size() <= 4
                   && std::all_of(value.begin(), value.end(), [](QChar c) { return c.isDigit() && c.unicode() < 0x80; })) {
            // One to four ASCII digits, so at most 9999; isDigit() alone would also accept the
            // digits of other scripts.
            a.options << QStringLiteral("connect_timeout=") + value;
        } else if (key == QLatin1String("password")) {
            // Noted but not added to the options, so uri() cannot pass it on.
            a.hasPassword = true;
        } else {
            return refuse(trChinese("ServerAddress", "不支持的选项“%1”(可用 sslmode 和 connect_timeout)").arg(key));
        }
    }
    return a;
}

QString ServerAddress::display() const
{
    QString s = user.isEmpty() ? QString() : user + QLatin1Char('@');
    // An IPv6 host needs brackets to keep its colons apart from the port's: "::1" becomes
    // "[::1]:5432/velmora".
    s += host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return s + QStringLiteral(":%1/%2").arg(port).arg(database);
}

QString ServerAddress::uri() const
{
    QUrl url;
    url.setScheme(QStringLiteral("postgresql"));
    // DecodedMode takes the parts as plain text, so a "%" or "@" in a name is escaped and not read
    // as URL syntax.
    url.setUserName(user, QUrl::DecodedMode);
    url.setHost(host, QUrl::DecodedMode);
    url.setPort(port);
    url.setPath(QLatin1Char('/') + database, QUrl::DecodedMode);
    QUrlQuery query;
    for (const QString &o : options)
        query.addQueryItem(o.section(QLatin1Char('='), 0, 0), o.section(QLatin1Char('='), 1));
    url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QString withoutPassword(const QString &location)
{
    if (!isServerAddress(location))
        return location;
    // Tolerant, unlike the parser, so that addresses refused there for their spelling can still be
    // edited here.
    QUrl url(location.trimmed(), QUrl::TolerantMode);
    if (!url.isValid())
        return location;
    url.setPassword(QString());
    const QString user = url.userName(QUrl::FullyDecoded);
    if (const qsizetype colon = user.indexOf(QLatin1Char(':')); colon >= 0)
        url.setUserName(user.left(colon), QUrl::DecodedMode);
    QUrlQuery query(url);
    if (query.hasQueryItem(QStringLiteral("password"))) {
        query.removeAllQueryItems(QStringLiteral("password"));
        url.setQuery(query);
    }
    return url.toString(QUrl::FullyEncoded);
}

QString describeLocation(const QString &location)
{
    if (!isServerAddress(location))
        return trChinese("ServerAddress", "数据库文件 %1").arg(location);
    if (auto a = parseServerAddress(location))
        return trChinese("ServerAddress", "数据库服务器 %1").arg(a->display());
    return trChinese("ServerAddress", "数据库服务器 %1").arg(withoutPassword(location));
}

}  // namespace velmora::sqldialect
