/*
 * Carries messages between the Jet reader and the import as length-prefixed frames. write
 * serialises one message into a payload and puts its size in front; on the receiving side append
 * collects whatever bytes arrive and take cuts the next complete frame from them. Both directions
 * depend on the same stream version and the same field order.
 */
#include "JetStream.h"

#include "DbError.h"

#include <QCoreApplication>
#include <QDataStream>
#include <QIODevice>
#include <QtEndian>

namespace velmora::import::jetstream {
namespace {

struct Text {
    Q_DECLARE_TR_FUNCTIONS(JetStream)
};

constexpr QDataStream::Version kVersion = QDataStream::Qt_6_4;
// A row of 255 memo columns of 1 MiB each stays below this.
constexpr quint32 kMaxFrameBytes = quint32(1) << 30;

}  // namespace

void write(QIODevice &to, const Message &message)
{
    QByteArray payload;
    {
        QDataStream s(&payload, QIODevice::WriteOnly);
        s.setVersion(kVersion);
        s << quint8(message.kind) << message.text << message.names << message.values << message.count;
    }
    const quint32 size = qToBigEndian(quint32(payload.size()));
    to.write(reinterpret_cast<const char *>(&size), sizeof size);
    to.write(payload);
}

void FrameReader::append(const QByteArray &bytes)
{
    // Consumed bytes are dropped only once they make up half the buffer, so many small frames do
    // not each shift the remainder.
    if (at_ > 0 && at_ >= buffer_.size() / 2) {
        buffer_.remove(0, at_);
        at_ = 0;
    }
    buffer_ += bytes;
}

std::optional<Message> FrameReader::take()
{
    if (buffer_.size() - at_ < 4)
        return std::nullopt;
    const quint32 size = qFromBigEndian<quint32>(buffer_.constData() + at_);
    if (size > kMaxFrameBytes)
        throw DbError(Text::tr("the Jet reader sent a frame of %1 bytes").arg(size));
    // at_ stays put, so the same header is read again once more bytes have come.
    if (quint64(buffer_.size() - at_ - 4) < size)
        return std::nullopt;
    Message m;
    {
        QDataStream s(QByteArray::fromRawData(buffer_.constData() + at_ + 4, qsizetype(size)));
        s.setVersion(kVersion);
        quint8 kind = 0;
        s >> kind >> m.text >> m.names >> m.values >> m.count;
        if (s.status() != QDataStream::Ok || kind < quint8(Kind::Catalogue) || kind > quint8(Kind::Failure))
            throw DbError(Text::tr("the Jet reader sent a frame that cannot be read"));
        m.kind = Kind(kind);
    }
    at_ += qsizetype(size) + 4;
    return m;
}

}  // namespace velmora::import::jetstream
