#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <optional>

class QIODevice;

namespace velmora::import::jetstream {

// What the Jet reader (velmora-jet, a process of its own) tells the import, one frame after
// another on its standard output: a frame is its length (4 bytes, big-endian) and a QDataStream
// of its kind and content.
enum class Kind : quint8 {
    Catalogue = 1,  // description (text), tables (names)
    Columns = 2,    // names, count (the table's row count, -1 when unknown)
    Row = 3,        // values, text (the row's problem, empty for none)
    End = 4,        // after the last row of a table
    Failure = 5,    // text: why the file cannot be read further
};

struct Message {
    Kind kind = Kind::End;
    QString text;
    QStringList names;
    QVariantList values;
    qint64 count = -1;
};

void write(QIODevice &to, const Message &message);

// The frames of a stream of bytes that comes in pieces.
class FrameReader {
public:
    void append(const QByteArray &bytes);
    // The next whole frame; nothing while it is not whole yet. Throws DbError when the bytes are
    // no frame.
    std::optional<Message> take();

private:
    QByteArray buffer_;
    qsizetype at_ = 0;  // where the next frame begins
};

}  // namespace velmora::import::jetstream
