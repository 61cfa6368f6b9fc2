#include "StoredText.h"

#include <QStringDecoder>
#include <QUtf8StringView>

namespace velmora::values {
namespace {

constexpr char16_t kEscapeBase = 0xDC00;  // + a byte 0x80..0xFF: an invalid byte of stored text

// The code point of the valid UTF-8 sequence at bytes[i] and its length, or 0 when none starts
// there (a stray continuation byte, an overlong form, a surrogate, beyond U+10FFFF, cut short).
int validSequenceAt(std::string_view bytes, std::size_t i, char32_t &codePoint)
{
    const auto b0 = static_cast<unsigned char>(bytes[i]);
    int length = 0;
    char32_t min = 0;
    if (b0 >= 0xC2 && b0 <= 0xDF) {
        length = 2;
        codePoint = b0 & 0x1F;
        min = 0x80;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        length = 3;
        codePoint = b0 & 0x0F;
        min = 0x800;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        length = 4;
        codePoint = b0 & 0x07;
        min = 0x10000;
    } else {
        return 0;
    }
    if (i + std::size_t(length) > bytes.size())
        return 0;
    for (int k = 1; k < length; ++k) {
        const auto b = static_cast<unsigned char>(bytes[i + std::size_t(k)]);
        if ((b & 0xC0) != 0x80)
            return 0;
        codePoint = (codePoint << 6) | (b & 0x3F);
    }
    if (codePoint < min || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
        return 0;
    return length;
}

}  // namespace

QString textFromStoredUtf8(std::string_view bytes)
{
    const QByteArrayView view(bytes.data(), qsizetype(bytes.size()));
    // Stateless and keeping a leading U+FEFF: QString::fromUtf8 would drop it as a byte-order mark.
    if (QUtf8StringView(bytes.data(), qsizetype(bytes.size())).isValidUtf8()) {
        QStringDecoder decoder(QStringDecoder::Utf8,
                               QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
        return decoder(view);
    }
    QString out;
    out.reserve(qsizetype(bytes.size()));
    for (std::size_t i = 0; i < bytes.size();) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        if (b < 0x80) {
            out += QChar(char16_t(b));
            ++i;
            continue;
        }
        char32_t cp = 0;
        if (const int length = validSequenceAt(bytes, i, cp)) {
            if (cp >= 0x10000) {
                out += QChar(QChar::highSurrogate(cp));
                out += QChar(QChar::lowSurrogate(cp));
            } else {
                out += QChar(char16_t(cp));
            }
            i += std::size_t(length);
            continue;
        }
        out += QChar(char16_t(kEscapeBase + b));
        ++i;
    }
    return out;
}

std::optional<QByteArray> storedUtf8OfText(const QString &text)
{
    if (firstUnstorableCharacter(text) < 0)
        return text.toUtf8();
    QByteArray out;
    out.reserve(text.size() * 3);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            out += QString(text.constData() + i, 2).toUtf8();
            ++i;
        } else if (c >= kEscapeBase + 0x80 && c <= kEscapeBase + 0xFF) {
            out += char(c - kEscapeBase);
        } else if (QChar::isSurrogate(c)) {
            return std::nullopt;
        } else {
            out += QString(QChar(c)).toUtf8();
        }
    }
    return out;
}

QString forUtf16Binding(const QString &text)
{
    if (text.isEmpty() || (text.front() != QChar(0xFEFF) && text.front() != QChar(0xFFFE)))
        return text;
    // The mark in the machine's own byte order, which SQLite reads as "native, as it stands".
    return QChar(0xFEFF) + text;
}

qsizetype firstUnstorableCharacter(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        return i;
    }
    return -1;
}

}  // namespace velmora::values
