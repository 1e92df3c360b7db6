#include "qcopenvelope.h"

#include "qcopchannel.h"

#include <QBuffer>

// The stream writes into m_data through a buffer of our own: the base class
// is built before the member, so it cannot be handed the array directly.
QCopEnvelope::QCopEnvelope(const QString &channel, const QString &message)
    : m_channel(channel), m_message(message)
{
    auto *buffer = new QBuffer(&m_data);
    buffer->open(QIODevice::WriteOnly);
    setDevice(buffer);
}

QCopEnvelope::~QCopEnvelope()
{
    QIODevice *buffer = device();
    setDevice(nullptr);
    delete buffer;
    QCopChannel::send(m_channel, m_message, m_data);
}
