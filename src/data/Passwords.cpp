#include "Passwords.h"

#include "DbError.h"
#include "Translations.h"

#include <sodium.h>

#include <atomic>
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
        throw DbError(trChinese("Passwords", "无法初始化密码库"));
}

std::atomic<quint64> verifications{0};

bool verifyHash(const QByteArray &hash, const QString &typed)
{
    ++verifications;
    const QByteArray utf8 = typed.toUtf8();
    return crypto_pwhash_str_verify(hash.constData(), utf8.constData(), static_cast<unsigned long long>(utf8.size()))
        == 0;
}

// A hash with the limits of hashPassword, of 32 random bytes that were thrown away once it was
// made: checking a typed password against it costs what checking against a stored hash costs. It
// only evens out the time of a failed login: a match against it is never a match. Fixed, so that
// a login does not first spend a hash's time on making it; made afresh only when this libsodium's
// interactive limits differ from the ones it was made with.
const QByteArray &decoyHash()
{
    static const QByteArray hash = [] {
        QByteArray fixed("$argon2id$v=19$m=65536,t=2,p=1$Xg3iw/+oq0EzNphIwodx8Q$SDl8oepY2QZYzyMVUCtDroJ6DXdLpYHh+HrRUwKemec");
        if (crypto_pwhash_str_needs_rehash(fixed.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                           crypto_pwhash_MEMLIMIT_INTERACTIVE)
            != 0)
            fixed = hashPassword(randomPassword(24)).toLatin1();
        return fixed;
    }();
    return hash;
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
        throw DbError(trChinese("Passwords", "无法计算密码的散列值(内存不足)"));
    return QString::fromLatin1(out);
}

bool isPasswordHash(const QString &stored) { return stored.startsWith(kHashPrefix); }

PasswordCheck checkPassword(const QVariant &stored, const QString &typed)
{
    ensureSodium();
    const QByteArray &decoy = decoyHash();
    const QString text = stored.isNull() ? QString() : stored.toString();
    const QByteArray hash = text.toLatin1();
    // needs_rehash tells a hash libsodium can check (0: made with these limits, 1: with others)
    // from a damaged one (-1), which verify would refuse at once.
    if (isPasswordHash(text) && hash.size() < crypto_pwhash_STRBYTES && QString::fromLatin1(hash) == text
        && crypto_pwhash_str_needs_rehash(hash.constData(), crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                          crypto_pwhash_MEMLIMIT_INTERACTIVE)
               != -1)
        return verifyHash(hash, typed) ? PasswordCheck::Match : PasswordCheck::NoMatch;
    // No hash to check (a null, empty or plain-text password, a damaged hash): the same work is
    // done on the decoy, so the time a failed login takes tells nothing about the stored value.
    verifyHash(decoy, typed);
    if (text.isEmpty() || isPasswordHash(text))
        return PasswordCheck::NoMatch;
    return text == typed ? PasswordCheck::MatchLegacyPlain : PasswordCheck::NoMatch;
}

quint64 passwordVerifications() { return verifications.load(); }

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
