#include "player.h"

#include "commandline.h"
#include "deviceeffects.h"
#include "doclnk.h"
#include "keyhold.h"
#include "argumentbudget.h"
#include "playbackrun.h"
#include "oprocess.h"
#include "playerbase.h"
#include "playlistview.h"
#include "resource.h"
#include "sldlgwait.h"
#include "slfileselector.h"
#include "statusparser.h"

#include <QDebug>
#include <QFont>
#include <QFrame>
#include <QGuiApplication>
#include <QIcon>
#include <QLabel>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QTreeWidgetItem>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace {

// Where video goes: without a display into nothing; under X11 into a
// window of the player's, the player page's screen area or, with scale on,
// the full-screen window.
CommandLine::VideoOutput videoOutputFor(QWidget *window)
{
    CommandLine::VideoOutput output;
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return output;
    output.display = true;
    if (window && platform == QLatin1String("xcb"))
        output.windowId = static_cast<unsigned long long>(window->winId());
    return output;
}

// A run that ended by itself by a signal, or before it played anything,
// says so; one that ended on request, or after playing, is an ordinary end.
QString unexpectedEndText(const OProcess &child, const PlaybackRun &run)
{
    if (run.endRequested())
        return QString();
    if (child.exitSignal() != 0)
        return Player::tr("mplayer ended unexpectedly: killed by signal %1").arg(child.exitSignal());
    if (!run.startedPlaying())
        return Player::tr("mplayer ended unexpectedly without playing: exit status %1").arg(child.exitCode());
    return QString();
}

void setButtonImage(QPushButton *button, const char *image)
{
    if (button)
        button->setIcon(QIcon(Resource::loadPixmap(QString::fromLatin1(image))));
}

} // namespace

QWidget *Player::videoWindow()
{
    if (!fullScreenWindow) {
        fullScreenWindow = new QWidget(this, Qt::Window);
        fullScreenWindow->setObjectName(QStringLiteral("fullScreen"));
        fullScreenWindow->setWindowTitle(tr("Vemba2"));
        fullScreenWindow->setFocusPolicy(Qt::StrongFocus);
        QPalette palette = fullScreenWindow->palette();
        palette.setColor(QPalette::Window, Qt::black);
        fullScreenWindow->setPalette(palette);
        fullScreenWindow->setAutoFillBackground(true);
    }
    return fullScreenWindow;
}

void Player::clearVideo()
{
    if (fullScreenWindow)
        fullScreenWindow->hide();
    // mplayer drew into the screen area's native window behind the toolkit's
    // back; painting it again puts the window's own contents back.
    if (form && form->screen)
        form->screen->repaint();
}

bool Player::isVideoFile(const QString &name)
{
    if (DocLnk(name).type().startsWith(QLatin1String("video/")))
        return true;
    return !mediaInfo[name].videoFormat.isEmpty();
}

// The global options, then the entries in playing order: from the current
// row to the last, then from the first; as many as one run's argument
// vector holds beside the environment.
QStringList Player::playbackArguments()
{
    QStringList args = CommandLine::globalArguments(settings, scale,
                                                    videoOutputFor(scale ? videoWindow() : form->screen));
    PlaylistView *list = form->playlist;
    const int rows = list->topLevelItemCount();
    const int current = list->currentItem() ? list->indexOfTopLevelItem(list->currentItem()) : -1;
    QList<QStringList> entries;
    entries.reserve(rows);
    for (int i = 0; i < rows; ++i) {
        QStringList entry;
        addFileArguments(entry, list->topLevelItem((qMax(current, 0) + i) % rows)->text(0));
        entries.append(entry);
    }

    // The process keeps its environment from run to run and cannot drop a
    // variable, so every run says what it wants.
    const QString external = settings.external_mem ? QStringLiteral("1") : QStringLiteral("0");
    process->setEnvironment(QStringLiteral("MPLAYER_W100_USEEXTVRAM"), external);

    // A list longer than one argument vector holds plays from the current
    // entry as far as it fits.
    QList<QByteArray> global;
    for (const QString &arg : std::as_const(args))
        global.append(arg.toUtf8());
    int taken = 0;
    args = PlaybackRun::fit(args, entries,
                            ArgumentBudget::left(global, {"MPLAYER_W100_USEEXTVRAM=" + external.toUtf8()}),
                            &taken);
    // What the run's announcements are matched against: the names exactly as
    // handed to mplayer.
    runNames.clear();
    QList<QByteArray> announced;
    for (int i = 0; i < taken; ++i) {
        runNames.append(list->topLevelItem((qMax(current, 0) + i) % rows)->text(0));
        announced.append(entries.at(i).constFirst().toUtf8());
    }
    statusReader.start(announced);
    if (taken < rows && settings.debug)
        qDebug().noquote() << QStringLiteral("playClicked(): %1 of %2 entries fit into one run").arg(taken).arg(rows);
    if (settings.debug) {
        QString trace;
        for (const QString &arg : std::as_const(args))
            trace += arg + QLatin1Char(' ');
        qDebug().noquote() << QStringLiteral("Starting mplayer with options: ") + trace;
    }

    return args;
}

void Player::playClicked()
{
    if (process->isRunning() && !playing) {
        // A playback that is still ending after "quit": the next one starts
        // once it has ended.
        if (settings.debug)
            qDebug().noquote() << "playClicked(): mplayer is still ending, Play waits for it.";
        run->queuePlay();
        return;
    }
    if (playing) {
        if (paused)
            resume();
        else
            pause();
        return;
    }
    if (currentFile.isEmpty())
        return;
    skipUntilPlaying = false;

    isVideo = isVideoFile(currentFile);
    runFullScreen = scale;
    const QStringList args = playbackArguments();
    shownPosition = -1;
    shownLength = -1;
    if (!run->start(args, getCccr())) {
        if (settings.debug)
            qDebug().noquote() << "playClicked(): mplayer could not be started.";
        auto *box = findChild<QMessageBox *>(QStringLiteral("mplayerNotStarted"));
        if (!box) {
            box = new QMessageBox(QMessageBox::Warning, tr("Vemba2"), QString(), QMessageBox::Ok, this);
            box->setObjectName(QStringLiteral("mplayerNotStarted"));
            box->setAttribute(Qt::WA_DeleteOnClose);
        }
        box->setText(startFailureText(process->startError()));
        box->open();
        return;
    }

    applyPriority();
    restDue = true;
    setSuspendEnabled(false);
    setPlayingFile(runNames.value(0));
    if (!keyHold) {
        keyHold = new KeyHold(this, [this](QKeyEvent *event) { keyPressEvent(event); }, this);
        keyHold->setPassThrough([this](const QWidget *widget, const QKeyEvent *event) {
            return filePageTakes(widget, event);
        });
    }
    keyHold->alsoFor(runFullScreen ? videoWindow() : nullptr);
    keyHold->hold();
    if (isVideo)
        showVideo();
    playing = true;
    paused = false;
    setButtonImage(form->play_button, "vemba2/player_pause");
    form->stop_button->setEnabled(true);
    updateWaitDialog();
}

void Player::applyPriority()
{
    if (settings.priority <= 0)
        return;
    // mplayer's own priority option is gone; the niceness of the child is the
    // nearest thing, and raising it needs privileges the user may not have.
    const int niceness = -qMin(settings.priority, 20);
    if (::setpriority(PRIO_PROCESS, static_cast<id_t>(process->pid()), niceness) != 0
        && settings.debug) {
        qDebug().noquote() << QStringLiteral("Process priority %1 not applied: %2")
                                  .arg(settings.priority)
                                  .arg(QString::fromLocal8Bit(std::strerror(errno)));
    }
}

void Player::addFileArguments(QStringList &args, const QString &file)
{
    CommandLine::Entry entry;
    entry.name = file;
    entry.video = isVideoFile(file);
    if (entry.video) {
        const MediaInfo &info = mediaInfo[file];
        entry.width = info.videoWidth;
        entry.height = info.videoHeight;
    }
    args << CommandLine::entryArguments(settings, entry);
}

void Player::pause()
{
    sendCommand(QStringLiteral("pause\n"));
    paused = true;
    setButtonImage(form->play_button, "vemba2/player_play");
}

void Player::resume()
{
    sendCommand(QStringLiteral("pause\n"));
    paused = false;
    setButtonImage(form->play_button, "vemba2/player_pause");
}

void Player::stop()
{
    if (paused) {
        // mplayer takes "quit" only while it plays: unpause, quit shortly after.
        sendCommand(QStringLiteral("pause\n"));
        paused = false;
        if (!stopRetryTimer) {
            stopRetryTimer = new QTimer(this);
            stopRetryTimer->setSingleShot(true);
            connect(stopRetryTimer, &QTimer::timeout, this, &Player::stopClicked);
        }
        stopRetryTimer->start(100);
        return;
    }
    if (playing) {
        sendCommand(QStringLiteral("quit\n"));
        playing = false;
        setButtonImage(form->play_button, "vemba2/player_play");
        form->stop_button->setEnabled(false);
    }
}

void Player::stopClicked()
{
    stop();
}

void Player::startClicked()
{
    if (!playing)
        return;
    if (paused)
        resume();
    sendCommand(QStringLiteral("pt_step -1\n"));
}

void Player::endClicked()
{
    if (!playing)
        return;
    if (paused)
        resume();
    sendCommand(QStringLiteral("pt_step +1\n"));
}

void Player::seek(int value, int type)
{
    if (!playing)
        return;
    if (paused)
        resume();
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("seek(): value=%1, type=%2").arg(value).arg(type);
    const int length = mediaInfo[playingFile].length;
    if (type == 2) {
        if (length > 0 && value > length)
            value = length;
        if (position > 0)
            value -= position;
    }
    sendCommand(QStringLiteral("seek %1\n").arg(value));
}

void Player::revClicked()
{
    seek(-10, 0);
}

void Player::fwdClicked()
{
    seek(10, 0);
}

void Player::ejectClicked()
{
    if (playing) {
        if (paused)
            resume();
        sendCommand(QStringLiteral("quit\n"));
    }
    if (stack && fileSelector)
        stack->setCurrentWidget(fileSelector);
    updateButtons();
}

void Player::receivedStdout(OProcess *, char *buffer, int length)
{
    if (length > 0)
        handleStatusLines(statusReader.read(run->feed(QByteArrayView(buffer, length))));
}

// mplayer writes a position line every few milliseconds; of the positions
// that arrive together only the last is shown. Every other line still sees
// the window as the positions before it left it.
void Player::handleStatusLines(const QList<StatusReader::Line> &lines)
{
    bool positionWaiting = false;
    for (const StatusReader::Line &line : lines) {
        // After Stop the run is only ending: what it still says is not shown.
        if (!playing || line.bytes.isEmpty())
            continue;
        const StatusParser::Line status = StatusParser::parse(line.bytes);
        // The clock follows every file, a video too.
        if (status.kind == StatusParser::Position) {
            position = status.position;
            positionWaiting = true;
            continue;
        }
        if (positionWaiting) {
            showPosition();
            positionWaiting = false;
        }
        handleStatusLine(line);
    }
    if (positionWaiting && playing)
        showPosition();
}

// A line other than a position: the rest of a video's output is passed over
// until the next file is announced. Only an announcement of one of the run's
// names changes the playing file; a line that merely looks like one (from a
// tag or a name) is text.
void Player::handleStatusLine(const StatusReader::Line &line)
{
    if (skipUntilPlaying) {
        if (line.announced < 0)
            return;
        skipUntilPlaying = false;
    }
    const StatusParser::Line status = StatusParser::parse(line.bytes);
    if (status.text.isEmpty())
        return;
    if (settings.debug)
        qDebug().noquote() << status.text;
    if (line.announced >= 0 && line.announced < runNames.size())
        setPlayingFile(runNames.at(line.announced));
    else if (status.kind == StatusParser::Starting)
        fileStarted();
}

void Player::showPosition()
{
    const int length = mediaInfo[playingFile].length;
    if (position == shownPosition && length == shownLength)
        return;
    shownPosition = position;
    shownLength = length;
    form->time->setText(timeString(position) + QLatin1Char('/') + timeString(length));
    form->progress->setValue(position);
}

void Player::fileStarted()
{
    updateWaitDialog();

    PlaylistView *list = form->playlist;
    const int rows = list->topLevelItemCount();
    int place = rows;
    if (QTreeWidgetItem *row = list->rowFor(playingFile)) {
        list->setCurrentItem(row);
        place = list->indexOfTopLevelItem(row) + 1;
    }

    isVideo = isVideoFile(playingFile);
    skipUntilPlaying = isVideo;
    if (isVideo)
        showVideo();

    if (settings.cpu) {
        run->clockSwitched();
        const int target = isVideo ? settings.v_cpu : settings.a_cpu;
        if (getCccr() != target)
            setCccr(target);
    }
    if (settings.lcd_off && !isVideo)
        blankLCD();
    else
        unblankLCD();

    const MediaInfo &info = mediaInfo[playingFile];
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("Length: %1").arg(info.length);
    form->progress->setRange(0, info.length);
    form->progress->setSingleStep(1);
    form->progress->setPageStep(1);
    form->progress->setTickInterval(1);

    const QString mode = settings.repeat ? tr("Repeat")
                         : settings.random ? tr("Random")
                                           : tr("Normal");
    const QString text = tr("Artist: ") + info.artist + QLatin1Char('\n')
                         + tr("Album: ") + info.album + QLatin1Char('\n')
                         + tr("Title: ") + info.title + QLatin1Char('\n')
                         + tr("Track: ") + QString::number(place) + QLatin1Char('/')
                         + QString::number(rows) + QLatin1Char('\n')
                         + tr("Mode: ") + mode + QLatin1Char('\n');

    QLabel *screen = form->screen;
    screen->setFrameStyle(QFrame::Box | QFrame::Sunken);
    QFont font(QStringLiteral("helvetica"), 24, QFont::Bold);
    font.setItalic(false);
    screen->setFont(font);
    QPalette palette = screen->palette();
    palette.setColor(QPalette::Window, Qt::white);
    screen->setPalette(palette);
    screen->setAutoFillBackground(true);
    screen->setText(text);

    // A new file: the clock starts again from 0 and this file's length.
    position = 0;
    shownPosition = -1;
    shownLength = -1;
    showPosition();
}

void Player::showStopped()
{
    if (stopRetryTimer)
        stopRetryTimer->stop();
    playing = false;
    paused = false;
    setButtonImage(form->play_button, "vemba2/player_play");
    form->stop_button->setEnabled(false);
}

void Player::processExited(OProcess *)
{
    // A last line without its end still belongs to this run.
    handleStatusLines(statusReader.finish(run->flush()));
    if (settings.debug)
        qDebug().noquote() << "processExited()...";
    // The run returns to rest while it still knows what it switched; then
    // commands still waiting were meant for this child, and nothing may
    // retry a stop on the next one.
    const QString unexpected = run->isActive() ? unexpectedEndText(*process, *run) : QString();
    const bool playQueued = run->isPlayQueued();
    returnToRest();
    const QString playNext = run->end();
    if (stopRetryTimer)
        stopRetryTimer->stop();
    skipUntilPlaying = false;

    updateButtons();
    showStopped();
    setPlayingFile(QString());
    updateWaitDialog();
    // A window that closes starts nothing more and tells nobody.
    if (closing)
        return;
    // Nobody is told about a window that was closed meanwhile.
    if (!unexpected.isEmpty() && isVisible())
        showIdentifyProblem(unexpected);
    if (!playNext.isEmpty())
        playIdentified(playNext);
    else if (playQueued)
        playClicked();
}

void Player::receivedStderr(OProcess *, char *buffer, int length)
{
    if (settings.debug && length > 0)
        qDebug().noquote() << QString::fromUtf8(buffer, length);
}

void Player::wroteStdin(OProcess *)
{
    if (settings.debug)
        qDebug().noquote() << "wroteStdin()...";
    run->wrote();
}
