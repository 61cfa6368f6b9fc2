// The conversion of typed text to what a column stores: never a crash, a refusal is a DbError,
// and what is accepted is consistent (a parsed date stores and reads back as the same moment).
// Stored text: any bytes a database file holds read as a text that gives back exactly those bytes.

#include "DateValue.h"
#include "DbError.h"
#include "StoredText.h"

#include <QString>
#include <QUtf8StringView>
#include <QVariant>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

using namespace velmora;
using Kind = velmora::Recordset::ColumnKind;

namespace {

void check(bool condition, const char *what)
{
    if (!condition) {
        fprintf(stderr, "property violated: %s\n", what);
        abort();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view bytes(reinterpret_cast<const char *>(data), size);
    // The bytes need not be valid UTF-8. Whatever stands in for the invalid ones in the text must
    // lead back to them, or saving a row would change data that was just read.
    const QString read = values::textFromStoredUtf8(bytes);
    const auto back = values::storedUtf8OfText(read);
    check(back.has_value() && *back == QByteArray(bytes.data(), qsizetype(bytes.size())),
          "stored bytes read as text give back the same bytes");
    if (QUtf8StringView(bytes.data(), qsizetype(bytes.size())).isValidUtf8())
        check(values::firstUnstorableCharacter(read) < 0 && read.toUtf8() == QByteArray(bytes.data(), qsizetype(bytes.size())),
              "valid UTF-8 reads as the text it encodes");

    // Unlike the reading above, fromUtf8 puts U+FFFD in place of invalid bytes, so the typed text
    // may differ from the stored one for the same input.
    const QString text = QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size));
    const QVariant typed(text);

    // A date goes from typed text to stored text to packed form, and both ways back are compared.
    // A failed check aborts, so packed is not dereferenced when empty.
    if (const auto dt = values::parseDateInput(typed)) {
        check(dt->isValid(), "a parsed date is valid");
        const QString stored = values::storedText(*dt);
        const auto packed = values::packStoredText(stored);
        check(packed.has_value(), "a parsed date's stored text is in the stored form");
        check(values::storedText(*packed) == stored, "the stored text survives packing");
        check(values::toDateTime(*packed) == *dt, "the packed form is the same moment");
    }
    // The other direction, for text that did not come from a parsed date: what packing accepts
    // must already be in the exact form that unpacking writes.
    if (const auto packed = values::packStoredText(text))
        check(values::storedText(*packed) == text, "a stored text packs and unpacks unchanged");

    for (Kind kind : {Kind::Integer, Kind::Real, Kind::DateTime, Kind::Text, Kind::Other}) {
        try {
            // The same text is tried on each kind of column. Null is a permitted result for
            // numbers and dates, and for Other any result will do.
            const QVariant v = values::toStoredValue(typed, kind, QStringLiteral("列"));
            switch (kind) {
            case Kind::Integer:
                check(v.isNull() || v.typeId() == QMetaType::LongLong, "a whole number is stored as one");
                break;
            case Kind::Real:
                check(v.isNull() || (v.typeId() == QMetaType::Double && std::isfinite(v.toDouble())),
                      "a number is stored finite");
                break;
            case Kind::DateTime:
                check(v.isNull() || values::packStoredText(v.toString()).has_value(), "a date is stored in the stored form");
                break;
            case Kind::Text:
                check(v.toString() == text, "text is stored exactly as typed");
                break;
            case Kind::Other:
                break;
            }
        } catch (const DbError &e) {
            // A DbError is the one permitted way to refuse; another exception would leave this
            // function and end the run.
            check(!e.description().isEmpty(), "a refusal says why");
            check(kind != Kind::Text, "text is never refused");
        }
    }
    return 0;
}
