// The window's side of playback: Play, the run's start, its status lines,
// the full-screen window, the end of a run and what it says. They stay
// together because each step reads what the one before set on the window;
// what needs no window is in PlaybackRun, StatusReader and CommandLine.
#include "player.h"

#include "picturebox.h"
#include "commandline.h"
#include "deviceeffects.h"
#include "doclnk.h"
#include "elidedtext.h"
#include "keyhold.h"
#include "mediainfoparser.h"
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
#include <QVBoxLayout>

#include <sys/resource.h>

#include <cerrno>
#include <cstring>

namespace {

// How long the words on a file mplayer moved past may take on the other
// pipe: its rest between small reads is 30 ms.
constexpr int unsaidWaitMs = 250;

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

// A file of the run that mplayer took up and left without playing, or the
// first one when the run could not begin (index -1), in mplayer's words
// when it gave any, else with what is known otherwise.
QString unplayedText(PlaybackRun &run, const QStringList &names, int index, const QString &otherwise)
{
    const QString name = names.value(qMax(index, 0));
    const QString shown = MediaInfoParser::shownText(name);
    const QString reason = MediaInfoParser::boundedText(
        run.reasonFor(index, CommandLine::safeName(name).toUtf8()));
    if (!reason.isEmpty())
        return Player::tr("mplayer could not play %1: %2").arg(shown, reason);
    if (!otherwise.isEmpty())
        return Player::tr("mplayer could not play %1 (%2)").arg(shown, otherwise);
    return Player::tr("mplayer could not play %1").arg(shown);
}

// A run that ended by itself by a signal, or before its last file played,
// says so; one that ended on request, or after playing, is an ordinary end.
QString unexpectedEndText(const OProcess &child, PlaybackRun &run, const QStringList &names)
{
    if (run.endRequested())
        return QString();
    if (child.exitSignal() != 0)
        return Player::tr("mplayer ended unexpectedly while playing %1: killed by signal %2")
            .arg(MediaInfoParser::shownText(names.value(qMax(run.announcedFile(), 0))))
            .arg(child.exitSignal());
    const int unplayed = run.unplayedFile();
    if (unplayed >= 0 || !run.startedPlaying())
        return unplayedText(run, names, unplayed, Player::tr("exit status %1").arg(child.exitCode()));
    return QString();
}

void setButtonImage(QPushButton *button, const char *image)
{
    if (button)
        button->setIcon(QIcon(Resource::loadPixmap(QString::fromLatin1(image))));
}

} // namespace

PictureBox *Player::videoWindow()
{
    if (!fullScreenWindow) {
        fullScreenWindow = new PictureBox(this, Qt::Window);
        fullScreenWindow->setObjectName(QStringLiteral("fullScreen"));
        fullScreenWindow->setWindowTitle(tr("Vemba2"));
        fullScreenWindow->setFocusPolicy(Qt::StrongFocus);
        // Moved into the screen area and back, it keeps its native window,
        // and with it the picture's, which mplayer draws into.
        fullScreenWindow->setAttribute(Qt::WA_NativeWindow);
    }
    return fullScreenWindow;
}

bool Player::isFullScreenShown() const
{
    return fullScreenWindow && fullScreenWindow->isWindow() && fullScreenWindow->isVisible();
}

// The picture moves, with its window, into the player page's screen area;
// mplayer keeps drawing into it and stretches it to its new size.
void Player::leaveFullScreen()
{
    runFullScreen = false;
    QLabel *screen = form->screen;
    if (!screen->layout()) {
        auto *fill = new QVBoxLayout(screen);
        fill->setContentsMargins(0, 0, 0, 0);
    }
    fullScreenWindow->setWindowState(Qt::WindowNoState);
    fullScreenWindow->setParent(screen, Qt::Widget);
    screen->layout()->addWidget(fullScreenWindow);
    fullScreenWindow->show();
    showVideo();
    raise();
    activateWindow();
}

void Player::fitPicture(const QString &name)
{
    if (!fullScreenWindow)
        return;
    const MediaInfo &info = mediaInfo[name];
    // "Ignore aspect" fills the window whatever the picture's shape.
    fullScreenWindow->setPictureSize(settings.noaspect ? QSize() : QSize(info.videoWidth, info.videoHeight));
    // Left in the screen area, it covers the tags of a song that follows.
    if (!fullScreenWindow->isWindow())
        fullScreenWindow->setVisible(isVideoFile(name));
}

void Player::clearVideo()
{
    if (fullScreenWindow)
        fullScreenWindow->hide();
    // Left in the screen area by a run that left full screen, it would cover
    // the next run's video there.
    if (fullScreenWindow && !fullScreenWindow->isWindow()) {
        fullScreenWindow->setParent(this, Qt::Window);
        fullScreenWindow->setWindowTitle(tr("Vemba2"));
    }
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
                                                    videoOutputFor(scale ? videoWindow()->pictureArea() : form->screen));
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

    // No file plays until mplayer announces one.
    isVideo = false;
    runFullScreen = scale;
    const QStringList args = playbackArguments();
    if (runFullScreen)
        fitPicture(currentFile);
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
    // The page that receives the picture is in front before mplayer opens
    // its output, when the run begins with a video.
    if (isVideoFile(runNames.value(0)))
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
    if (line.announced >= 0 && line.announced < runNames.size()) {
        const int unplayed = run->fileAnnounced(line.announced);
        if (unplayed >= 0) {
            // mplayer moved past that file to this one by itself. Its words
            // on why come through the other pipe, which may rest between
            // small reads (and longer on a busy machine): said once they
            // have had the time to come in.
            if (run->hasUnsaid())
                sayUnplayed();
            run->keepUnsaid(unplayed);
            QTimer::singleShot(unsaidWaitMs, this, &Player::sayUnplayed);
        }
        setPlayingFile(runNames.at(line.announced));
    } else if (status.kind == StatusParser::Starting) {
        run->fileStartedPlaying();
        fileStarted();
    }
}

QString Player::unsaidText()
{
    const int unsaid = run->takeUnsaid();
    return unsaid < 0 ? QString() : unplayedText(*run, runNames, unsaid, QString());
}

void Player::sayUnplayed()
{
    const QString text = unsaidText();
    if (!text.isEmpty() && isVisible())
        showIdentifyProblem(text);
}

void Player::showPosition()
{
    const int length = mediaInfo[playingFile].length;
    if (position == shownPosition && length == shownLength)
        return;
    shownPosition = position;
    shownLength = length;
    form->setTime(timeString(position) + QLatin1Char('/') + timeString(length));
    form->progress->setValue(position);
}

void Player::resetClock()
{
    position = 0;
    shownPosition = -1;
    shownLength = -1;
    form->progress->setRange(0, 0);
    form->progress->setValue(0);
    form->setTime(timeString(0) + QLatin1Char('/') + timeString(0));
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
    fitPicture(playingFile);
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
    ElidedText::setText(screen, text);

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
    const QString unsaid = run->isActive() ? unsaidText() : QString();
    const QString unexpected = run->isActive() ? unexpectedEndText(*process, *run, runNames) : QString();
    const bool playQueued = run->isPlayQueued();
    returnToRest();
    const QString playNext = run->end();
    if (stopRetryTimer)
        stopRetryTimer->stop();
    skipUntilPlaying = false;

    updateButtons();
    showStopped();
    isVideo = false;
    setPlayingFile(QString());
    updateWaitDialog();
    // What the clock showed belongs to a file that is not playing.
    if (!unexpected.isEmpty())
        resetClock();
    // A window that closes starts nothing more and tells nobody.
    if (closing)
        return;
    // Nobody is told about a window that was closed meanwhile.
    const QString told = (unsaid.isEmpty() || unexpected.isEmpty()) ? unsaid + unexpected
                                                                     : unsaid + QLatin1Char('\n') + unexpected;
    if (!told.isEmpty() && isVisible())
        showIdentifyProblem(told);
    if (!playNext.isEmpty())
        playIdentified(playNext);
    else if (playQueued)
        playClicked();
}

void Player::receivedStderr(OProcess *, char *buffer, int length)
{
    if (length <= 0)
        return;
    if (settings.debug)
        qDebug().noquote() << QString::fromUtf8(buffer, length);
    // What mplayer says went wrong, for a file it does not play.
    if (run->isActive())
        run->noteErrors(QByteArrayView(buffer, length));
}

void Player::wroteStdin(OProcess *)
{
    if (settings.debug)
        qDebug().noquote() << "wroteStdin()...";
    run->wrote();
}
