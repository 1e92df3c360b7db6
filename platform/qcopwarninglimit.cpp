/*
 * Limits repeated warnings: the first is said at once and opens a five-second window; the ones
 * within it are only counted, and the count is said at its end, which opens a new window.
 */
#include "qcopwarninglimit.h"

namespace {

constexpr int warningIntervalMs = 5000;

} // namespace

QCopWarningLimit::QCopWarningLimit(const QString &many, QObject *parent) : QObject(parent), m_many(many)
{
    m_window.setSingleShot(true);
    m_window.setInterval(warningIntervalMs);
    connect(&m_window, &QTimer::timeout, this, [this] {
        if (m_unsaid == 0)
            return;
        qWarning("%s", qPrintable(m_many.arg(m_unsaid)));
        m_unsaid = 0;
        m_window.start();
    });
}

void QCopWarningLimit::warn(const QString &text)
{
    if (m_window.isActive()) {
        ++m_unsaid;
        return;
    }
    qWarning("%s", qPrintable(text));
    m_window.start();
}
