/*
 * Sends the device's power settings to the system: screensaver intervals and LCD blanking go out
 * as QCop messages to QPE/System, and returnToRest undoes what playback changed.
 */
#include "player.h"

#include "deviceeffects.h"
#include "keyhold.h"
#include "playbackrun.h"
#include "qcopenvelope.h"

#include <QDebug>

void Player::setSuspendEnabled(bool enable)
{
    QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("setScreenSaverIntervals(int,int,int)"));
    if (enable) {
        if (settings.debug)
            qDebug().noquote() << QStringLiteral("Enabling suspend with %1 %2 %3")
                                      .arg(suspendIntervals[0])
                                      .arg(suspendIntervals[1])
                                      .arg(suspendIntervals[2]);
        e << qint32(suspendIntervals[0]) << qint32(suspendIntervals[1]) << qint32(suspendIntervals[2]);
    } else {
        if (settings.debug)
            qDebug().noquote() << "Disabling suspend";
        // Disabling sends three zeros in place of the stored suspendIntervals.
        e << qint32(0) << qint32(0) << qint32(0);
    }
}

void Player::blankLCD()
{
    QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"));
    e << qint32(1);
    lcdBlanked = true;
}

void Player::unblankLCD()
{
    QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"));
    e << qint32(0);
    lcdBlanked = false;
}

void Player::returnToRest()
{
    if (keyHold)
        keyHold->release();
    showChosenView();
    clearVideo();
    // The key hold, view and video are reset on every call; the rest runs only once per restDue,
    // so repeated calls do not restore twice.
    if (!restDue)
        return;
    restDue = false;
    setSuspendEnabled(true);
    // The clock is put back only when a run exists, switched it itself, and it now differs from
    // the saved one.
    if (run && run->switchedClock() && getCccr() != run->savedClock())
        setCccr(run->savedClock());
    if (settings.lcd_off)
        unblankLCD();
}
