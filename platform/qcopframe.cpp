/*
 * Builds and parses the byte frames of the cross-process transport. encode() serializes a message
 * and puts a tag and a big-endian length before it; ack() and notTaken() give the four-byte
 * answers. A Decoder collects chunks of any size and cuts off each complete frame; its state is
 * the buffer of unconsumed bytes and an error string that, once set, stops all further parsing.
 */
#include "qcopframe.h"

#include <QDataStream>
#include <QIODevice>

#include <cstring>

namespace {

constexpr char frameTag[4] = { 'Q', 'C', 'P', '1' };
constexpr char ackTag[4] = { 'Q', 'C', 'A', '1' };
constexpr char notTakenTag[4] = { 'Q', 'C', 'N', '1' };
// Four tag bytes followed by the four length bytes.
constexpr int headerSize = 8;

} // namespace

QByteArray QCopFrame::encode(const QString &channel, const QString &msg, const QByteArray &data)
{
    QByteArray payload;
    {
        QDataStream out(&payload, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << channel << msg << data;
    }
    // The limit covers the whole serialized payload, including QDataStream's length prefixes of
    // the three fields.
    if (quint32(payload.size()) > maxPayload)
        return QByteArray();
    QByteArray frame(frameTag, 4);
    const quint32 n = quint32(payload.size());
    // Most significant byte first: n = 300 gives the bytes 00 00 01 2C.
    frame.append(char(n >> 24)).append(char(n >> 16)).append(char(n >> 8)).append(char(n));
    frame += payload;
    return frame;
}

QByteArray QCopFrame::ack()
{
    return QByteArray(ackTag, 4);
}

QByteArray QCopFrame::notTaken()
{
    return QByteArray(notTakenTag, 4);
}

QList<QCopFrame::Message> QCopFrame::Decoder::feed(const QByteArray &bytes)
{
    QList<Message> messages;
    if (failed())
        return messages;
    m_buffer += bytes;
    // Offset of the first byte not yet consumed by a complete frame.
    qsizetype at = 0;
    while (m_buffer.size() - at >= headerSize) {
        const char *frame = m_buffer.constData() + at;
        if (memcmp(frame, frameTag, 4) != 0) {
            m_error = QStringLiteral("a peer sent something that is not a message");
            break;
        }
        const uchar *h = reinterpret_cast<const uchar *>(frame) + 4;
        const quint32 length = (quint32(h[0]) << 24) | (quint32(h[1]) << 16) | (quint32(h[2]) << 8) | h[3];
        if (length > maxPayload) {
            m_error = QStringLiteral("a peer announced a message above the size limit");
            break;
        }
        // An incomplete payload stops the loop; its bytes from at onward stay for the next feed().
        if (m_buffer.size() - at < headerSize + qsizetype(length))
            break;
        const QByteArray payload = m_buffer.mid(at + headerSize, length);
        at += headerSize + length;

        QDataStream in(payload);
        in.setVersion(QDataStream::Qt_6_0);
        Message m;
        in >> m.channel >> m.msg >> m.data;
        // atEnd() rejects trailing bytes inside a payload; empty names are refused as frameOf()
        // refuses them.
        if (in.status() != QDataStream::Ok || !in.atEnd() || m.channel.isEmpty() || m.msg.isEmpty()) {
            m_error = QStringLiteral("a peer sent a malformed message");
            break;
        }
        messages.append(m);
    }
    // After an error the buffer is dropped, so pending() is false; messages decoded before the
    // broken frame in this call are still returned.
    if (failed())
        m_buffer.clear();
    else
        m_buffer.remove(0, at);
    return messages;
}
