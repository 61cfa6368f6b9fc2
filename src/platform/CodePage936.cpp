/*
 * Converts text to and from code page 936, with the Windows conversion functions there and with
 * Qt's GBK converter elsewhere. Both variants return nullopt when a conversion fails, rather than
 * a result with replaced characters, and empty input gives an empty result on Windows.
 */
#include "CodePage936.h"

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <QStringDecoder>
#include <QStringEncoder>
#endif

namespace velmora::platform {

#ifdef Q_OS_WIN

namespace {
constexpr UINT kCodePage = 936;
}

std::optional<QByteArray> encodeCp936(const QString &text)
{
    // Answered first, because the Windows call returns 0 for a length of 0, which below counts as
    // failure.
    if (text.isEmpty())
        return QByteArray();
    const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
    const int length = int(text.size());
    // No best fit: a character without a GBK form is refused, not replaced by a look-alike.
    BOOL usedDefault = FALSE;
    // This first call only measures: with no output buffer it returns the bytes needed.
    const int size = WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, length, nullptr, 0, nullptr, &usedDefault);
    if (size <= 0 || usedDefault)
        return std::nullopt;
    QByteArray out(size, Qt::Uninitialized);
    if (WideCharToMultiByte(kCodePage, WC_NO_BEST_FIT_CHARS, wide, length, out.data(), size, nullptr, &usedDefault) != size
        || usedDefault)
        return std::nullopt;
    // A character Windows maps without a default still has to come back as itself.
    const auto back = decodeCp936(out);
    if (!back || *back != text)
        return std::nullopt;
    return out;
}

std::optional<QString> decodeCp936(const QByteArray &bytes)
{
    if (bytes.isEmpty())
        return QString();
    const int length = int(bytes.size());
    const int size = MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.constData(), length, nullptr, 0);
    if (size <= 0)
        return std::nullopt;
    QString out(size, Qt::Uninitialized);
    if (MultiByteToWideChar(kCodePage, MB_ERR_INVALID_CHARS, bytes.constData(), length,
                            reinterpret_cast<wchar_t *>(out.data()), size) != size)
        return std::nullopt;
    return out;
}

#else

std::optional<QByteArray> encodeCp936(const QString &text)
{
    QStringEncoder encoder("GBK", QStringConverter::Flag::Stateless);
    QByteArray out = encoder(text);
    // The conversion runs when its result is assigned to out, so hasError has a meaning only after
    // that line; isValid is false where Qt has no GBK converter.
    if (!encoder.isValid() || encoder.hasError())
        return std::nullopt;
    return out;
}

std::optional<QString> decodeCp936(const QByteArray &bytes)
{
    // Stateless makes an incomplete sequence at the end an error instead of keeping it for a later
    // call.
    QStringDecoder decoder("GBK", QStringConverter::Flag::Stateless);
    QString text = decoder(bytes);
    if (!decoder.isValid() || decoder.hasError())
        return std::nullopt;
    return text;
}

#endif

}  // namespace velmora::platform
