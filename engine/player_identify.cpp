#include "player.h"

#include "identifyoutput.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "playerbase.h"
#include "playlistview.h"
#include "sldlgwait.h"
#include "trackdetailsform.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QTextCodec>

namespace {

// Names that come from outside (typed addresses, playlist entries) must never
// reach mplayer as options; a relative path that happens to start with "-"
// still names the same file once it starts with "./".
QByteArray identifyArgument(const QString &name)
{
    if (name.startsWith(QLatin1Char('-')))
        return "./" + name.toUtf8();
    return name.toUtf8();
}

QTextCodec *tagCodec(const QString &name)
{
    QTextCodec *codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toLatin1());
    return codec ? codec : QTextCodec::codecForLocale();
}

} // namespace

void Player::identifyFile(const QString &name)
{
    identifyFiles(QStringList{name});
}

void Player::identifyFiles(const QStringList &names)
{
    if (names.isEmpty() || !process)
        return;
    // One child at a time: a request made while a pass or a playback runs
    // waits for that child's end instead of being refused.
    // A pass also counts as running until its output has been walked.
    if (process->isRunning() || identifying || !pendingIdentify.isEmpty()) {
        deferIdentify(names);
        if (!process->isRunning() && !identifying)
            startPendingIdentify();
        return;
    }

    identifying = true;
    skipUntilPlaying = false;
    runningPassPlaysAfter = playAfterIdentify;

    process->clearArguments();
    process->addArguments(QStringList{QStringLiteral("mplayer"), QStringLiteral("-identify"),
                                      QStringLiteral("-v"), QStringLiteral("-frames"),
                                      QStringLiteral("0"), QStringLiteral("-vo"),
                                      QStringLiteral("null"), QStringLiteral("-ao"),
                                      QStringLiteral("null")});
    for (const QString &name : names)
        process->addArgument(identifyArgument(name));

    identifyOutputRaw.clear();
    identifyOutputUtf8 = QStringLiteral("");
    identifyOutputText = QStringLiteral("");

    if (waitDialog)
        waitDialog->show();
    if (!process->start(OProcess::NotifyOnExit, OProcess::AllChannels))
        identifyStartFailed();
}

// The waiting requests become one pass. The flags the caller set for this
// request must not act on the running child's end: the adding flag would
// keep a playback's end from restoring the CPU clock, and "play after
// identify" would start playback before these names are in the list.
void Player::deferIdentify(const QStringList &names)
{
    for (const QString &name : names) {
        if (!pendingIdentify.contains(name))
            pendingIdentify.append(name);
    }
    const bool runningKeepsPlay = identifying && runningPassPlaysAfter;
    pendingAddingFiles = pendingAddingFiles || addingFiles;
    pendingPlayAfterIdentify = pendingPlayAfterIdentify || (playAfterIdentify && !runningKeepsPlay);
    playAfterIdentify = runningKeepsPlay;
    if (!identifying)
        addingFiles = false;
    if (settings.debug)
        qDebug().noquote() << "identifyFiles(): waiting for the running child:" << names.join(QLatin1Char(' '));
}

void Player::startPendingIdentify()
{
    if (pendingIdentify.isEmpty() || !process || process->isRunning())
        return;
    const QStringList names = pendingIdentify;
    pendingIdentify.clear();
    addingFiles = addingFiles || pendingAddingFiles;
    playAfterIdentify = playAfterIdentify || pendingPlayAfterIdentify;
    pendingAddingFiles = false;
    pendingPlayAfterIdentify = false;
    identifyFiles(names);
    updateButtons();
}

// Without a child nothing would ever end the pass: the wait dialog would stay
// up and adding would stay disabled. The box does not block, so the window
// stays usable behind it.
void Player::identifyStartFailed()
{
    if (waitDialog)
        waitDialog->hide();
    identifying = false;
    addingFiles = false;
    playAfterIdentify = false;
    runningPassPlaysAfter = false;
    pendingIdentify.clear();
    pendingAddingFiles = false;
    pendingPlayAfterIdentify = false;
    if (settings.debug)
        qDebug().noquote() << "identifyFiles(): mplayer could not be started";
    updateButtons();

    if (!startFailedBox) {
        startFailedBox = new QMessageBox(QMessageBox::Warning, tr("Vemba2"),
                                         tr("mplayer could not be started. Is it installed and on the search path?"),
                                         QMessageBox::Ok, this);
        startFailedBox->setObjectName(QStringLiteral("startFailedBox"));
        startFailedBox->setWindowModality(Qt::NonModal);
    }
    startFailedBox->show();
    startFailedBox->raise();
}

void Player::parseMediaInfo(const QString &file, const QString &lineUtf8, const QString &lineText)
{
    const int row = MediaInfoParser::match(lineUtf8, lineText);
    if (row < 0)
        return;
    MediaInfoParser::apply(row, mediaInfo[file], lineUtf8, lineText);
}

void Player::identificationFinished()
{
    // Reads can end inside a character, so the output is decoded only now,
    // whole; the two texts keep the capture for whoever looks at it later.
    if (!identifyOutputRaw.isEmpty()) {
        identifyOutputUtf8 = QString::fromUtf8(identifyOutputRaw);
        identifyOutputText = tagCodec(settings.enc_mp3)->toUnicode(identifyOutputRaw);
    }
    const QList<IdentifyOutput::Line> lines = identifyOutputRaw.isEmpty()
        ? IdentifyOutput::split(identifyOutputUtf8, identifyOutputText)
        : IdentifyOutput::split(identifyOutputRaw, tagCodec(settings.enc_mp3));

    IdentifyOutput::Handlers handlers;
    if (settings.debug)
        handlers.echo = [](const QString &line) { qDebug().noquote() << line; };
    handlers.playing = [this](const QString &name) {
        if (settings.debug)
            qDebug().noquote() << name + QStringLiteral(" selected.");
        setCurrentFile(name);
    };
    handlers.started = [this]() { selectOrAddIdentified(); };
    handlers.info = [this](const QString &lineUtf8, const QString &lineText) {
        parseMediaInfo(currentFile, lineUtf8, lineText);
    };
    IdentifyOutput::walk(lines, handlers);
    readMissingTags(mediaInfo.keys());

    identifying = false;
    runningPassPlaysAfter = false;
}

// A name has at most one row: an identified file that is listed already only
// becomes the current row again.
void Player::selectOrAddIdentified()
{
    PlaylistView *playlist = form ? form->playlist : nullptr;
    if (!playlist)
        return;
    if (QTreeWidgetItem *row = findRow(currentFile)) {
        playlist->setCurrentItem(row);
        return;
    }
    const QString file = currentFile;
    playlist->addToPlaylist(file, mediaInfo[file]);
    if (settings.debug)
        qDebug().noquote() << file + QStringLiteral(" added.");
    updateButtons();
}

void Player::displayFileInfo()
{
    if (currentFile.isEmpty())
        return;
    TrackDetailsForm dialog(this, tr("File info").toLatin1().constData(), true);
    dialog.setWindowTitle(tr("File info") + QStringLiteral(" - ") + QFileInfo(currentFile).fileName());

    const MediaInfo &info = mediaInfo[currentFile];
    dialog.title_label->setText(info.title);
    dialog.album_label->setText(info.album);
    dialog.artist_label->setText(info.artist);
    dialog.year_label->setText(info.year);
    dialog.comment_label->setText(info.comment);
    dialog.length_label->setText(timeString(info.length));
    dialog.size_label->setText(QString::number(info.videoWidth) + QLatin1Char('x')
                               + QString::number(info.videoHeight));
    dialog.vbitrate_label->setText(QString::number(info.videoBitrate));
    dialog.vformat_label->setText(info.videoFormat);
    dialog.fps_label->setText(QString::number(double(info.fps), 'g', 6));
    dialog.achans_label->setText(QString::number(info.audioChannels));
    dialog.acodec_label->setText(info.audioCodec);
    dialog.arate_label->setText(QString::number(info.audioRate));
    dialog.abitrate_label->setText(QString::number(info.audioBitrate));
    dialog.exec();
}
