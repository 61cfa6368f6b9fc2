#include "Passwords.h"

#include "DbError.h"

#include <sodium.h>

#include <mutex>

namespace velmora {
namespace {

const QString kHashPrefix = QStringLiteral("$argon2id$");

void ensureSodium()
{
    static std::once_flag once;
    static bool ready = false;
    std::call_once(once, [] { ready = sodium_init() >= 0; });
    if (!ready)
        throw DbError(QStringLiteral("无法初始化密码库"));
}

}  // namespace

QString hashPassword(const QString &plain)
{
    ensureSodium();
    const QByteArray utf8 = plain.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, utf8.constData(), static_cast<unsigned long long>(utf8.size()),
                              crypto_pwhash_OPSLIMIT_INTERACTIVE, crypto_pwhash_MEMLIMIT_INTERACTIVE,
                              crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        throw DbError(QStringLiteral("无法计算密码的散列值(内存不足)"));
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored) { return stored.startsWith(kHashPrefix); }

PasswordCheck checkPassword(const QVariant &stored, const QString &typed)
{
    if (stored.isNull())
        return PasswordCheck::NoMatch;
    const QString text = stored.toString();
    if (text.isEmpty())
        return PasswordCheck::NoMatch;
    if (isPasswordHash(text)) {
        ensureSodium();
        const QByteArray hash = text.toLatin1();
        if (hash.size() >= crypto_pwhash_STRBYTES)
            return PasswordCheck::NoMatch;
        const QByteArray utf8 = typed.toUtf8();
        return crypto_pwhash_str_verify(hash.constData(), utf8.constData(),
                                        static_cast<unsigned long long>(utf8.size()))
                       == 0
                   ? PasswordCheck::Match
                   : PasswordCheck::NoMatch;
    }
    return text == typed ? PasswordCheck::MatchLegacyPlain : PasswordCheck::NoMatch;
}

QString randomPassword(int length)
{
    static const char alphabet[] = "abcdefghijkmnopqrstuvwxyzABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    constexpr uint32_t size = sizeof(alphabet) - 1;
    ensureSodium();
    QString out;
    for (int i = 0; i < length; ++i)
        out += QLatin1Char(alphabet[randombytes_uniform(size)]);
    return out;
}

}  // namespace velmora
