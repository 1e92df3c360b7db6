#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

// Says the first warning of a kind at once; the ones that follow within the
// interval are counted and said as one line at its end.
class QCopWarningLimit : public QObject
{
public:
    // many: the line for the counted ones, "%1" standing for their number.
    explicit QCopWarningLimit(const QString &many, QObject *parent = nullptr);

    void warn(const QString &text);

private:
    QString m_many;
    QTimer m_window;
    int m_unsaid = 0;
};
