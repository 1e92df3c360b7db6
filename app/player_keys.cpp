#include "player.h"

#include "config.h"
#include "deviceeffects.h"
#include "keycodes.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopenvelope.h"
#include "slfileselector.h"

#include <QDebug>
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTimer>

namespace {

constexpr int volumeStep = 5;
// The level taken when neither the mixer nor the system configuration knows one.
constexpr int defaultVolume = 50;

int clampVolume(int value)
{
    return value < 0 ? 0 : (value > 100 ? 100 : value);
}

// The stored level of the system configuration, when it holds a usable one.
int storedVolume(const Config &qpe, const QString &key)
{
    const int value = qpe.readNumEntry(key, -1);
    return value < 0 ? -1 : clampVolume(value);
}

QString keyTrace(const QKeyEvent *event, int code)
{
    const QString text = event->text();
    const int ascii = text.isEmpty() ? 0 : text.at(0).unicode();
    return QStringLiteral("keyPressEvent(): 0x") + QString::number(code, 16) + QLatin1Char(' ')
        + QString::number(ascii) + QStringLiteral(" \"") + text + QLatin1Char('"');
}

} // namespace

// The keys the file page moves and opens with; there they are its own.
bool Player::usedByFilePage(int key)
{
    switch (key) {
    case KeyCodes::Return:
    case KeyCodes::Enter:
    case KeyCodes::Up:
    case KeyCodes::Down:
    case KeyCodes::PageUp:
    case KeyCodes::PageDown:
    case KeyCodes::Home:
    case KeyCodes::End:
        return true;
    default:
        return false;
    }
}

bool Player::isMenuCombination(const QKeyEvent *event)
{
    return event->modifiers() & (Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier);
}

bool Player::filePageInFront() const
{
    return stack && fileSelector && stack->currentWidget() == fileSelector;
}

// While a run holds the keys, the file page still moves and opens with its own.
bool Player::filePageTakes(const QWidget *widget, const QKeyEvent *event) const
{
    return event->type() != QEvent::KeyRelease && filePageInFront() && widget
        && (widget == fileSelector || fileSelector->isAncestorOf(widget))
        && usedByFilePage(KeyCodes::fromEvent(event));
}

int Player::keyToAction(int key)
{
    // 0 is what an unbound action holds; it must never find one.
    if (key == 0)
        return 0;
    if (key == KeyCodes::Escape)
        return lcdBlanked ? 0 : PlayStop;
    if (filePageInFront() && usedByFilePage(key))
        return 0;
    if ((key == KeyCodes::Up || key == KeyCodes::Down) && listPageInFront() && !playing)
        return 0;
    // Entries under other ids, which a load leaves in place, bind nothing.
    for (int id = PlayStop; id <= FileInfo; ++id) {
        if (settings.remoteKeys.value(id, 0) == key)
            return id;
        if (settings.keys.value(id, 0) == key)
            return id;
    }
    return 0;
}

bool Player::listPageInFront() const
{
    const QWidget *page = stack ? stack->currentWidget() : nullptr;
    if (!page)
        return false;
    if (fileSelector && page == fileSelector)
        return true;
    return page == form && !form->playlist->isHidden();
}

void Player::keyPressed(QKeyEvent *event, bool &)
{
    if (!event)
        return;
    forwardingKey = true;
    keyPressEvent(event);
    forwardingKey = false;
    // The child may leave the press ignored; Qt then hands the same event on
    // to its parents and so to this window once more.
    forwardedKey = event;
    forwardedKeyCode = event->key();
    forwardedKeyTime = event->timestamp();
    QTimer::singleShot(0, this, [this] { forwardedKey = nullptr; });
}

bool Player::isForwardedEcho(const QKeyEvent *event) const
{
    return !forwardingKey && forwardedKey == event && forwardedKeyCode == event->key()
        && forwardedKeyTime == event->timestamp();
}

void Player::keyPressEvent(QKeyEvent *event)
{
    if (isForwardedEcho(event)) {
        forwardedKey = nullptr;
        return;
    }
    const int code = KeyCodes::fromEvent(event);
    if (settings.debug)
        qDebug().noquote() << keyTrace(event, code);

    // A binding is a key of its own: Alt+F is the File menu's, never F's action.
    if (isMenuCombination(event)) {
        event->ignore();
        return;
    }
    if (code == KeyCodes::Escape && isFullScreenShown()) {
        leaveFullScreen();
        return;
    }
    if (playing && !isVideo && code >= 0x30 && code <= 0x39) {
        const int digit = code - 0x30;
        const int length = mediaInfo[playingFile].length;
        if (length >= 1)
            seek(int(qint64(length) * (digit * 10) / 100), 2);
        return;
    }
    if (event->key() == 0 || code == 0 || code == KeyCodes::Unknown) {
        event->ignore();
        return;
    }
    const int id = keyToAction(code);
    if (id < PlayStop || id > FileInfo) {
        event->ignore();
        return;
    }
    runAction(id);
}

void Player::runAction(int id)
{
    switch (id) {
    case PlayStop: stop(); break;
    case PauseResume: playClicked(); break;
    case VolumeUp: volumeUp(); break;
    case VolumeDown: volumeDown(); break;
    case Mute: setMute(!muted); break;
    case Forward10: fwdClicked(); break;
    case Backward10: revClicked(); break;
    case Forward60: seek(60, 0); break;
    case Backward60: seek(-60, 0); break;
    case Forward600: seek(600, 0); break;
    case Backward600: seek(-600, 0); break;
    case Next: endClicked(); break;
    case Prev: startClicked(); break;
    case OSD: sendCommand(QStringLiteral("osd\n")); break;
    case Subtitles: sendCommand(QStringLiteral("sub_visibility\n")); break;
    case AddToPlaylist: addToPlaylist(); break;
    case RemoveFromPlaylist: removeFromPlaylist(); break;
    case PlaylistUp: form->playlist->up(); break;
    case PlaylistDown: form->playlist->down(); break;
    case FileInfo: displayFileInfo(); break;
    default: break;
    }
}

// The mixer is silent while muted, so the level then comes from the system
// configuration; an unreadable mixer falls back to the level stored there.
void Player::readVolume()
{
    Config qpe(QStringLiteral("qpe"), Config::User);
    qpe.setGroup(QStringLiteral("Volume"));
    muted = qpe.readBoolEntry(QStringLiteral("VolumeMute"), false);
    int level = muted ? storedVolume(qpe, QStringLiteral("VolumeRightPercent")) : getMixerVolume();
    if (level < 0)
        level = storedVolume(qpe, QStringLiteral("VolumePercent"));
    volume = level < 0 ? defaultVolume : clampVolume(level);
}

void Player::writeVolume()
{
    volume = clampVolume(volume);
    Config qpe(QStringLiteral("qpe"), Config::User);
    qpe.setGroup(QStringLiteral("Volume"));
    qpe.writeEntry(QStringLiteral("VolumePercent"), volume);
    qpe.writeEntry(QStringLiteral("VolumeRightPercent"), volume);
    // Recorded so that the next step starts from the kept level instead of
    // the silenced mixer, and unmuting finds the level again.
    qpe.writeEntry(QStringLiteral("VolumeMute"), muted);
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("Setting volume: ") + QString::number(volume)
                + QStringLiteral(", muted: ") + QString::number(muted ? 1 : 0);
    setMixerVolume(muted ? 0 : volume);
    {
        QCopEnvelope e(QStringLiteral("QPE/System"), QStringLiteral("volumeChange(bool)"));
        e << qint32(muted ? 1 : 0);
    }
    qpe.flush();
}

void Player::volumeUp()
{
    readVolume();
    setVolume(volume + volumeStep);
}

void Player::volumeDown()
{
    readVolume();
    setVolume(volume - volumeStep);
}

void Player::setVolume(int value)
{
    volume = clampVolume(value);
    writeVolume();
}

void Player::setMute(bool on)
{
    muted = on;
    writeVolume();
}

void Player::volumeChanged(bool isMuted)
{
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("volumeChanged()");
    if (!isMuted)
        readVolume();
    muted = isMuted;
}
