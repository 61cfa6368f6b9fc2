#pragma once

#include <QString>
#include <QVariant>

namespace velmora {

// An argon2id hash string of plain (libsodium, interactive limits), salted afresh on every call.
// Throws DbError when the hash cannot be computed (out of memory).
QString hashPassword(const QString &plain);

// True when stored is a hash made by hashPassword (it starts with "$argon2id$").
bool isPasswordHash(const QString &stored);

enum class PasswordCheck {
    NoMatch,
    Match,
    // The stored value is the plain text of an older installation and equals the typed password;
    // the caller replaces it with hashPassword(typed).
    MatchLegacyPlain,
};

// Compares a typed password with the stored column value. A null or empty stored value never
// matches; a hash is verified; a plain text matches only exactly (letter case counts). Every call
// does one argon2id verification, whatever is stored (a null stored value included: the check for
// a user name that is not there), so that its time does not tell what is stored.
PasswordCheck checkPassword(const QVariant &stored, const QString &typed);

// The argon2id verifications done by this process so far.
quint64 passwordVerifications();

// A password of length characters drawn at random from letters and digits that cannot be
// mistaken for one another (no 0/O, 1/l/I). A length below 1 gives an empty text.
QString randomPassword(int length = 12);

}  // namespace velmora
