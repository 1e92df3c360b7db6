#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// The frames of the cross-process QCop transport:
//
//   "QCP1"  quint32 length (big-endian)  payload of that length
//   payload: QDataStream (Qt 6.0 format) of QString channel, QString
//            message, QByteArray data
//
// A receiver answers each frame, in the order of the frames, with four
// bytes: ack() when a listener of the message's channel took it, notTaken()
// otherwise.
class QCopFrame
{
public:
    static constexpr quint32 maxPayload = 1024 * 1024;

    struct Message
    {
        QString channel;
        QString msg;
        QByteArray data;
        bool operator==(const Message &o) const
        {
            return channel == o.channel && msg == o.msg && data == o.data;
        }
    };

    // The frame of a message; empty when it is above maxPayload.
    static QByteArray encode(const QString &channel, const QString &msg, const QByteArray &data);
    static constexpr int answerSize = 4;
    // What a receiver sends back for each frame it has taken.
    static QByteArray ack();
    // ... and for one that no listener of its channel took.
    static QByteArray notTaken();

    // Takes bytes as they arrive, in pieces of any size; gives the messages
    // they complete. Once a frame is broken (a wrong tag, a length above
    // maxPayload, a payload that does not decode or lacks a channel or a
    // message) nothing more is taken.
    class Decoder
    {
    public:
        QList<Message> feed(const QByteArray &bytes);
        bool failed() const { return !m_error.isEmpty(); }
        // Why the stream broke, for a warning.
        QString error() const { return m_error; }
        // Part of a frame waits for more bytes.
        bool pending() const { return !m_buffer.isEmpty(); }

    private:
        QByteArray m_buffer;
        QString m_error;
    };
};
