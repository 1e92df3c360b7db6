#pragma once

#include <QByteArray>
#include <QDataStream>
#include <QString>

// Collects a message's arguments and sends it when it goes out of scope.
class QCopEnvelope : public QDataStream
{
public:
    QCopEnvelope(const QString &channel, const QString &message);
    ~QCopEnvelope();

    QCopEnvelope(const QCopEnvelope &) = delete;
    QCopEnvelope &operator=(const QCopEnvelope &) = delete;

private:
    QString m_channel;
    QString m_message;
    QByteArray m_data;
};
