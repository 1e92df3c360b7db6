#include "player.h"

#include "argumentbudget.h"
#include "identifyoutput.h"
#include "identifypass.h"
#include "identifywalk.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "playbackrun.h"
#include "playerbase.h"
#include "playlistfile.h"
#include "playlistview.h"
#include "sldlgwait.h"
#include "trackdetailsform.h"

#include <QDebug>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QSet>
#include <QTextCodec>

#include <cerrno>
#include <cstring>

namespace {

// A row holds an absolute name, as the current file does; an address stays as given.
QString rowName(const QString &name)
{
    return PlaylistFile::isStreamAddress(name) ? name : QFileInfo(name).absoluteFilePath();
}

// A pass's rows come at its end, and what its output tells of them is kept
// until then: a long list goes in passes of this many names, so that memory
// stays bounded and rows keep coming while a long restore runs.
constexpr qsizetype namesPerPass = 1000;

QTextCodec *tagCodec(const QString &name)
{
    QTextCodec *codec = name.isEmpty() ? nullptr : QTextCodec::codecForName(name.toLatin1());
    return codec ? codec : QTextCodec::codecForLocale();
}

// Why mplayer could not open the name a line of its output is about, in
// the words the user reads; empty for a line that says nothing of it. Only
// its standard output is read, and most of its errors go elsewhere.
QString failureIn(const QString &line)
{
    if (line == QLatin1String("[file] File size is 0 bytes"))
        return Player::tr("empty");
    // The network layer's own words, such as "Connection refused".
    static const QLatin1String attempt("Connection attempt to ");
    static const QLatin1String failed(" failed: ");
    if (line.startsWith(QLatin1Char('[')) && line.contains(attempt)) {
        const qsizetype at = line.lastIndexOf(failed);
        if (at > 0)
            return line.mid(at + failed.size()).trimmed();
    }
    return QString();
}

// What the file itself tells, when mplayer's output did not.
QString failureOf(const QString &name)
{
    if (PlaylistFile::isStreamAddress(name))
        return Player::tr("not reachable");
    const QFileInfo file(name);
    if (!file.exists())
        return Player::tr("missing");
    if (file.isDir())
        return Player::tr("a folder");
    if (file.size() == 0)
        return Player::tr("empty");
    return Player::tr("not a media file");
}

// How a name stands in a message: a file by its name, an address whole.
QString shownName(const QString &name)
{
    if (PlaylistFile::isStreamAddress(name))
        return MediaInfoParser::shownText(name);
    const QString file = QFileInfo(name).fileName();
    return MediaInfoParser::shownText(file.isEmpty() ? name : file);
}

// One string for each codec name, however many records hold it; a file
// that names a codec of its own does not grow the table past a bound.
void shareCodecName(QString &name)
{
    static QSet<QString> names;
    if (name.isEmpty())
        return;
    const auto found = names.constFind(name);
    if (found != names.cend())
        name = *found;
    else if (names.size() < 256)
        names.insert(name);
}

// So many names stand in the message; the rest are counted.
constexpr int shownUnopened = 10;

} // namespace

void Player::identifyFile(const QString &name)
{
    identifyFiles(QStringList{name});
}

void Player::identifyFiles(const QStringList &names)
{
    identify(names, 0);
}

bool Player::isIdentifying() const
{
    return pass || !identifyQueue.isEmpty();
}

bool Player::isAddingFiles() const
{
    return (pass && (pass->batch().asks & IdentifyQueue::Add)) || identifyQueue.has(IdentifyQueue::Add);
}

bool Player::isPlayAfterIdentify() const
{
    return (pass && (pass->batch().asks & IdentifyQueue::Play)) || identifyQueue.has(IdentifyQueue::Play);
}

// Two passes never run at once: what is asked for meanwhile waits and goes
// into the next pass together.
//
// Documents come one message each, all of a command line posted at once: a
// pass for them starts once the messages already waiting have been taken,
// so that they go through mplayer in one run instead of the first alone.
void Player::identify(const QStringList &names, int asks)
{
    if (names.isEmpty())
        return;
    identifyQueue.add(names, asks);
    if (pass) {
        if (settings.debug)
            qDebug().noquote() << "identifyFiles(): waiting for the running pass:" << names.join(QLatin1Char(' '));
    } else if (asks & IdentifyQueue::Play) {
        QMetaObject::invokeMethod(this, &Player::startNextPass, Qt::QueuedConnection);
    } else {
        startNextPass();
    }
    updateButtons();
}

// A pass takes as many waiting names as one argument vector holds beside
// the environment, up to namesPerPass; the rest go into the passes after it.
void Player::startNextPass()
{
    if (pass || identifyQueue.isEmpty())
        return;
    const IdentifyQueue::Batch batch
        = identifyQueue.take(ArgumentBudget::left(IdentifyPass::fixedArguments()), namesPerPass);
    pass = new IdentifyPass(batch, this);
    pass->setSilenceLimit(passSilenceMs);
    // Until the pass's end says the walk counts, only the lines that tell
    // something of a file wait for it; with debug on every line does, to be
    // echoed.
    const bool echo = settings.debug;
    pass->setWalk(tagCodec(settings.enc_mp3), [echo](const IdentifyOutput::Line &line) {
        return echo || MediaInfoParser::match(line.utf8, line.text) >= 0 || !failureIn(line.utf8).isEmpty()
            || MediaInfoParser::soundLine(line.utf8) != MediaInfoParser::NoSoundWord;
    });
    connect(pass, &IdentifyPass::finished, this, &Player::passFinished);
    if (!pass->start()) {
        const int error = pass->startError();
        delete pass;
        pass = nullptr;
        identifyStartFailed(error, batch.asks);
        return;
    }
    updateWaitDialog();
}

// The one place where a pass returns identification to rest: the next pass
// starts, so that mplayer goes through its names while this one's output is
// walked; then its rows go in and the restore learns how it went.
//
// A pass whose output is doubtful (a forged announcement may have been taken
// in turn) gives no rows: its names go through again in two passes of half
// the names, before everything else, until each doubtful one is alone, where
// the output can only describe its own name. The walk took each file's
// stretch of output as it came and staged what it tells; usual output leaves
// its last stretch to be walked after the next pass starts, and what was
// staged goes into the records only then.
void Player::passFinished(IdentifyPass *done)
{
    if (done != pass)
        return;
    pass = nullptr;
    done->deleteLater();
    const IdentifyQueue::Batch &batch = done->batch();
    const IdentifyPass::End end = done->end();
    const bool heldUp = end == IdentifyPass::Silent || end == IdentifyPass::Flooded || end == IdentifyPass::Died;
    const int held = heldUp ? done->lastIndex() : 0;

    IdentifyWalk &walk = done->walk();
    bool doubtful = false;
    if (batch.names.size() > 1
        && (end != IdentifyPass::Completed || walk.announcementShapes() > batch.names.size())) {
        walk.finish();
        doubtful = walk.doubtful();
    }
    // A name that held up an earlier pass right after these names is given
    // up once they went through cleanly; else it is looked at again after
    // what this pass puts back.
    if (!batch.held.isEmpty() && end != IdentifyPass::Cancelled) {
        if (end == IdentifyPass::Completed && !doubtful)
            showPassHeldUp(batch.held, batch.heldBy, batch.heldAsks);
        else
            identifyQueue.prepend(QStringList{batch.held}, batch.heldAsks);
    }
    if (doubtful) {
        if (settings.debug)
            qDebug().noquote() << "identifyFiles(): a line of the output only looks like an announcement;"
                                  " identifying the pass's names again in two passes";
        if (end != IdentifyPass::Cancelled)
            identifyQueue.putBack(batch, 0, IdentifyQueue::InHalves);
    } else if (heldUp) {
        // The names after the one given up (or the one mplayer died on) still
        // get their pass, before the names asked for meanwhile: rows keep the
        // order of the list. The
        // first name's announcement is mplayer's own; a later one may be
        // forged by the file before it, which then held the pass up itself,
        // so the names before it go through again first.
        if (held == 0) {
            identifyQueue.putBack(batch, 1, IdentifyQueue::Together);
            showPassHeldUp(batch.names.at(0), end, IdentifyQueue::asksOf(batch, 0));
        } else {
            identifyQueue.putBackAround(batch, held, end);
        }
    }
    // Restored names that the next pass takes still count as waiting.
    const bool restoreWaiting = identifyQueue.has(IdentifyQueue::Restore);
    startNextPass();

    walk.finish();
    QHash<int, QString> reasons;
    const QStringList identified
        = doubtful || held > 0 ? QStringList() : walkPass(batch, walk, &reasons);
    const QSet<QString> opened(identified.cbegin(), identified.cend());
    // Documents given together play as one: the first of them that could be
    // opened, once all of them have rows, so that the run goes on to the rest.
    if (documentToPlay.isEmpty()) {
        for (qsizetype i = 0; i < batch.names.size(); ++i) {
            const QString name = rowName(batch.names.at(i));
            if ((IdentifyQueue::asksOf(batch, i) & IdentifyQueue::Play) && opened.contains(name)) {
                documentToPlay = name;
                break;
            }
        }
    }
    addIdentifiedRows(identified, documentToPlay);
    readMissingTags(identified);
    restore.identified(identified);
    if (batch.asks & IdentifyQueue::Restore)
        restorePassEnded(restoreWaiting);

    // Every name this pass settled that gave no row, but the restore's, which
    // says itself what it kept; a name given up was told as it was.
    if (!doubtful && (end == IdentifyPass::Completed || (heldUp && held == 0))) {
        QList<QPair<QString, QString>> unopened;
        const qsizetype settled = end == IdentifyPass::Completed ? batch.names.size() : 0;
        for (qsizetype i = 0; i < settled; ++i) {
            const QString &name = batch.names.at(i);
            if ((IdentifyQueue::asksOf(batch, i) & IdentifyQueue::Restore) || opened.contains(rowName(name)))
                continue;
            const QString reason = reasons.value(int(i));
            unopened.append(qMakePair(name, reason.isEmpty() ? failureOf(name) : reason));
        }
        tellUnopened(unopened);
    }

    updateButtons();
    updateWaitDialog();
    playChosenDocument();
}

void Player::playChosenDocument()
{
    if (documentToPlay.isEmpty() || isPlayAfterIdentify())
        return;
    const QString name = documentToPlay;
    documentToPlay.clear();
    playIdentified(name);
}

// The names whose files mplayer could open, in output order. Output before
// the first announcement describes no name of the pass.
QStringList Player::walkPass(const IdentifyQueue::Batch &batch, const IdentifyWalk &walk,
                             QHash<int, QString> *reasons)
{
    const QStringList &names = batch.names;
    QStringList identified;
    QString current;
    int currentIndex = -1;
    bool soundStream = false;
    IdentifyOutput::Handlers handlers;
    if (settings.debug)
        handlers.echo = [](const QString &line) { qDebug().noquote() << line; };
    handlers.playing = [&](int index) {
        currentIndex = index;
        current = rowName(names.at(index));
        soundStream = false;
        if (settings.debug)
            qDebug().noquote() << current + QStringLiteral(" selected.");
    };
    handlers.started = [&]() {
        if (!current.isEmpty() && (identified.isEmpty() || identified.constLast() != current))
            identified.append(current);
    };
    handlers.info = [&](const QString &lineUtf8, const QString &lineText) {
        if (current.isEmpty())
            return;
        parseMediaInfo(current, lineUtf8, lineText);
        if (!reasons)
            return;
        const QString reason = failureIn(lineUtf8);
        if (!reason.isEmpty())
            reasons->insert(currentIndex, reason);
        // mplayer knows the file and goes on without its sound: a file with
        // nothing else to play gives no row for want of a decoder.
        switch (MediaInfoParser::soundLine(lineUtf8)) {
        case MediaInfoParser::SoundStream:
            soundStream = true;
            break;
        case MediaInfoParser::WithoutSound:
            if (soundStream)
                reasons->insert(currentIndex, tr("no decoder for its sound"));
            break;
        case MediaInfoParser::NoSoundWord:
            break;
        }
    };
    walk.walkStaged(handlers);
    return identified;
}

// A name has at most one row: one listed already is only made current.
// The new rows go in at once, and one row becomes current at the end -
// unless something plays, whose row stays current.
void Player::addIdentifiedRows(const QStringList &identified, const QString &playName)
{
    PlaylistView *playlist = form->playlist;
    QList<QPair<QString, MediaInfo>> fresh;
    fresh.reserve(identified.size());
    QSet<QString> taken;
    for (const QString &name : identified) {
        if (playlist->rowFor(name) || taken.contains(name))
            continue;
        taken.insert(name);
        fresh.append(qMakePair(name, mediaInfo[name]));
    }
    playlist->addRows(fresh);
    if (settings.debug) {
        for (const auto &row : std::as_const(fresh))
            qDebug().noquote() << row.first + QStringLiteral(" added.");
    }
    QTreeWidgetItem *row = playlist->rowFor(playName);
    if (!row && !identified.isEmpty())
        row = playlist->rowFor(identified.constLast());
    if (row && !playing && !process->isRunning())
        playlist->setCurrentItem(row);
}

// A launcher document plays once it has its row; a run that plays
// something else ends first.
void Player::playIdentified(const QString &name)
{
    QTreeWidgetItem *row = form->playlist->rowFor(name);
    if (!row)
        return;
    if (!process->isRunning()) {
        form->playlist->setCurrentItem(row);
        playClicked();
        return;
    }
    run->playAfterwards(name);
    if (playing)
        stop();
}

// The wait dialog's Cancel: the pass ends with the rows it has so far, and
// nothing that waited for it is identified.
void Player::cancelIdentify()
{
    restore.cancel();
    identifyQueue.clear();
    if (pass)
        pass->cancel();
    // Restored names that only waited are not reached: the restore is over.
    if (!(pass && (pass->batch().asks & IdentifyQueue::Restore)))
        restorePassEnded(false);
    if (!pass)
        playChosenDocument();
}

// Without a child nothing would ever end the pass: the waiting names are
// dropped with it. The box does not block, so the window stays usable.
void Player::identifyStartFailed(int error, int asks)
{
    identifyQueue.clear();
    Q_UNUSED(asks);
    // Restored names that waited are dropped with the rest.
    restorePassEnded(false);
    if (settings.debug)
        qDebug().noquote() << "identifyFiles(): mplayer could not be started";
    updateButtons();
    updateWaitDialog();
    showIdentifyProblem(startFailureText(error));
    playChosenDocument();
}

// A name given up is told with the names that gave no row, so that every
// name a pass could not take stands in the one box, however many there are.
void Player::showPassHeldUp(const QString &name, int end, int asks)
{
    if (end == IdentifyPass::Died) {
        if (!(asks & IdentifyQueue::Restore))
            tellUnopened({qMakePair(name, tr("mplayer ended on it"))});
        return;
    }
    if (end == IdentifyPass::Silent)
        tellUnopened({qMakePair(name, tr("no answer for %1 seconds").arg(qMax(1, (passSilenceMs + 500) / 1000)))});
    else
        tellUnopened({qMakePair(name, tr("more than 1 MiB of output"))});
}

// One box says it all: while it is up, names that give no row later join
// the ones it names; closed, it starts afresh. It keeps the names it shows
// and counts the rest, so that a box left open while names keep failing
// holds no more than its text.
void Player::tellUnopened(const QList<QPair<QString, QString>> &names)
{
    bool added = false;
    QSet<QString> given;
    for (const auto &entry : names) {
        bool known = given.contains(entry.first);
        for (const auto &told : std::as_const(unopened))
            known = known || told.first == entry.first;
        if (known)
            continue;
        given.insert(entry.first);
        if (unopened.size() < shownUnopened)
            unopened.append(entry);
        else
            ++unopenedRest;
        added = true;
    }
    if (!added)
        return;
    if (!unopenedBox) {
        unopenedBox = new QMessageBox(QMessageBox::Information, tr("Vemba2"), QString(), QMessageBox::Ok, this);
        unopenedBox->setObjectName(QStringLiteral("unopenedBox"));
        unopenedBox->setWindowModality(Qt::NonModal);
        connect(unopenedBox, &QDialog::finished, this, [this] {
            unopened.clear();
            unopenedRest = 0;
        });
    }
    QStringList shown;
    for (const auto &told : std::as_const(unopened))
        shown << tr("%1 (%2)").arg(shownName(told.first), MediaInfoParser::shownText(told.second));
    QString list = shown.join(tr(", "));
    if (unopenedRest > 0)
        list = tr("%1 and %2 more").arg(list, QString::number(unopenedRest));
    const qsizetype count = unopened.size() + unopenedRest;
    const QString text = count == 1
        ? tr("1 file could not be opened: %1.").arg(list)
        : tr("%1 files could not be opened: %2.").arg(QString::number(count), list);
    if (settings.debug)
        qDebug().noquote() << text;
    unopenedBox->setText(text);
    unopenedBox->show();
    unopenedBox->raise();
}

void Player::showIdentifyProblem(const QString &text)
{
    if (!startFailedBox) {
        startFailedBox = new QMessageBox(QMessageBox::Warning, tr("Vemba2"), QString(), QMessageBox::Ok, this);
        startFailedBox->setObjectName(QStringLiteral("startFailedBox"));
        startFailedBox->setWindowModality(Qt::NonModal);
    }
    startFailedBox->setText(text);
    startFailedBox->show();
    startFailedBox->raise();
}

QString Player::startFailureText(int error)
{
    if (error == ENOENT || error == 0)
        return tr("mplayer could not be started. Is it installed and on the search path?");
    if (error == E2BIG)
        return tr("mplayer could not be started: its command line is longer than the system allows (%1).")
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    return tr("mplayer could not be started: %1.").arg(QString::fromLocal8Bit(std::strerror(error)));
}

void Player::updateWaitDialog()
{
    if (!waitDialog)
        return;
    const bool wanted = pass && !playing;
    if (wanted && !waitDialog->isVisible())
        waitDialog->show();
    else if (!wanted && waitDialog->isVisible())
        waitDialog->hide();
}

void Player::parseMediaInfo(const QString &file, const QString &lineUtf8, const QString &lineText)
{
    const int row = MediaInfoParser::match(lineUtf8, lineText);
    if (row < 0)
        return;
    MediaInfo &info = mediaInfo[file];
    MediaInfoParser::apply(row, info, lineUtf8, lineText);
    // A long list holds a record a file: the name mplayer gives back is the
    // row's own, and the codecs are a few names for all of them.
    if (info.fileName == file && !info.fileName.isSharedWith(file))
        info.fileName = file;
    shareCodecName(info.audioCodec);
    shareCodecName(info.videoFormat);
}

void Player::displayFileInfo()
{
    if (currentFile.isEmpty())
        return;
    TrackDetailsForm dialog(this, tr("File info").toLatin1().constData(), true);
    dialog.setWindowTitle(tr("File info") + QStringLiteral(" - ") + MediaInfoParser::shownText(QFileInfo(currentFile).fileName()));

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
