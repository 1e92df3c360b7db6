#include "player.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QStackedWidget>
#include <QToolButton>
#include <QTreeWidgetItem>

#include <algorithm>

#include "datafile.h"
#include "filedialog.h"
#include "filenames.h"
#include "fileselectionfilter.h"
#include "inputdialog.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "playbackrun.h"
#include "playerbase.h"
#include "playbackrun.h"
#include "playlistfile.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "slfileselector.h"

namespace {

// As the file page lists them: by the last suffix, in any case.
bool isPlaylistFile(const QFileInfo &file)
{
    const QString ext = file.suffix();
    return ext.compare(QLatin1String("m3u"), Qt::CaseInsensitive) == 0
        || ext.compare(QLatin1String("pls"), Qt::CaseInsensitive) == 0;
}

// A folder add leaves playlists out.
bool isListName(const QString &name)
{
    return name.contains(QLatin1String(".m3u")) || name.contains(QLatin1String(".pls"));
}

// Names that are not valid UTF-8 have no text form: QDir leaves them out, a
// launcher hands them over with U+FFFD in them, and mplayer could not be
// given them. Said once, with the folder and the bytes.
void warnUncarried(const QString &folder, const QList<QByteArray> &names)
{
    if (names.isEmpty())
        return;
    QStringList shown;
    for (const QByteArray &name : names)
        shown << FileNames::printable(name);
    qWarning().noquote() << QStringLiteral("Not added from the folder %1, names that are not valid UTF-8: %2")
                                .arg(folder, shown.join(QStringLiteral(", ")));
}

// The names a folder adds: its entries that match the types, playlists left
// out. Those that would match but whose names cannot be carried go to
// *uncarried instead.
QStringList folderEntries(const QFileInfo &folder, const QString &types, QList<QByteArray> *uncarried)
{
    const QString path = folder.absoluteFilePath();
    const QRegularExpression patterns = FileSelectionFilter::compiled(FileSelectionFilter::patterns(types));
    // One reading of the folder, sorted here by a key made once a name:
    // QDir makes a file record for each entry and holds the window for a
    // folder of ten thousand several times as long.
    QList<QByteArray> undecodable;
    QList<QPair<QString, QString>> kept;
    for (const QString &name : FileNames::entries(path, &undecodable)) {
        if (!FileSelectionFilter::matches(name, patterns))
            continue;
        if (isListName(name))
            continue;
        kept.append(qMakePair(name.toLower(), name));
    }
    // In any case, as the file page lists them; names the same but for case
    // in one order every time.
    std::sort(kept.begin(), kept.end());
    QStringList result;
    result.reserve(kept.size());
    for (const auto &entry : std::as_const(kept))
        result << path + QLatin1Char('/') + entry.second;
    // QDir would not list them at all.
    for (const QByteArray &raw : std::as_const(undecodable)) {
        const QString name = QFile::decodeName(raw);
        if (FileSelectionFilter::matches(name, patterns) && !isListName(name))
            uncarried->append(raw);
    }
    return result;
}

// The bytes of a list file written at path, atomically; a failure is said
// with the system's reason.
bool writeList(const QString &path, const QByteArray &bytes, QString *error)
{
    QString reason;
    if (DataFile::write(path, bytes, &reason))
        return true;
    qWarning().noquote() << QStringLiteral("Could not write the playlist %1: %2").arg(path, reason);
    if (error)
        *error = reason;
    return false;
}

} // namespace

bool Player::addFile(const QString &name)
{
    if (name.isEmpty())
        return false;
    // Only a path may begin with "-" here, never an option for mplayer.
    const QString safe = name.startsWith(QLatin1Char('-'))
        ? QFileInfo(name).absoluteFilePath() : name;
    identify(QStringList{safe}, IdentifyQueue::Add);
    return true;
}

bool Player::addFile(const QFileInfo &file)
{
    identify(QStringList{file.absoluteFilePath()}, IdentifyQueue::Add);
    return true;
}

bool Player::addDirectory(const QFileInfo &dir)
{
    QList<QByteArray> uncarried;
    const QStringList names = folderEntries(dir, settings.types, &uncarried);
    warnUncarried(dir.absoluteFilePath(), uncarried);
    if (names.isEmpty())
        return false;
    identify(names, IdentifyQueue::Add);
    return true;
}

bool Player::loadPlaylistFile(const QFileInfo &list)
{
    const QStringList names = playlistEntries(list);
    if (names.isEmpty())
        return false;
    identify(names, IdentifyQueue::Add);
    return true;
}

// The entries that name something; those that name nothing that exists
// are told at once.
QStringList Player::playlistEntries(const QFileInfo &list)
{
    const QList<PlaylistFile::Entry> entries
        = PlaylistFile::readEntries(list.absoluteFilePath(), PlaylistFile::codecFor(settings.enc_mp3)).entries;
    QStringList names;
    QList<QPair<QString, QString>> missing;
    for (const PlaylistFile::Entry &entry : entries) {
        // A line holding a NUL byte is data, no name to tell.
        if (entry.text.isNull())
            continue;
        if (entry.name.isNull())
            missing.append(qMakePair(entry.text, tr("missing")));
        else
            names << entry.name;
    }
    tellUnopened(missing);
    return names;
}

QStringList Player::documentNames(const QString &document)
{
    if (PlaylistFile::isStreamAddress(document))
        return QStringList{document};
    const QFileInfo file(document.isEmpty() ? document : QDir::cleanPath(document));
    if (file.isDir()) {
        QList<QByteArray> uncarried;
        const QStringList names = folderEntries(file, settings.types, &uncarried);
        warnUncarried(file.absoluteFilePath(), uncarried);
        if (names.isEmpty() && uncarried.isEmpty())
            tellUnopened({qMakePair(file.absoluteFilePath(), tr("no media files in it"))});
        return names;
    }
    if (isPlaylistFile(file) && file.isFile()) {
        // A list that names nothing goes to mplayer itself, as the file page hands it on.
        const QStringList names = playlistEntries(file);
        if (!names.isEmpty())
            return names;
    }
    if (!file.exists()) {
        const QList<QByteArray> uncarried = FileNames::undecodableAs(file.absolutePath(), file.fileName());
        if (!uncarried.isEmpty()) {
            warnUncarried(file.absolutePath(), uncarried);
            tellUnopened({qMakePair(file.absoluteFilePath(), tr("its name is not valid UTF-8"))});
            return QStringList();
        }
    }
    return QStringList{file.absoluteFilePath()};
}

bool Player::savePlaylist(const QString &path, QString *error)
{
    if (path != autoPlaylistPath())
        return writePlaylist(path, rowNames(), error);
    const PlaylistFile::Listing now = restore.needsListing()
        ? PlaylistFile::readEntries(path, PlaylistFile::codecFor(settings.enc_mp3)) : PlaylistFile::Listing();
    const PlaylistRestore::Save save = restore.save(rowNames(), QFileInfo::exists(path), now);
    switch (save.action) {
    case PlaylistRestore::Save::Leave:
        return true;
    case PlaylistRestore::Save::Fail:
        qWarning().noquote() << QStringLiteral("Could not save the playlist %1: %2").arg(path, save.reason);
        if (error)
            *error = save.reason;
        return false;
    case PlaylistRestore::Save::Write:
        break;
    }
    QDir().mkpath(QFileInfo(path).path());
    return writeList(path, PlaylistFile::write(save.entries, save.readAs, PlaylistFile::codecFor(settings.enc_mp3)),
                     error);
}

QStringList Player::rowNames() const
{
    QStringList names;
    const PlaylistView *view = form->playlist;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        names << view->topLevelItem(i)->text(0);
    return names;
}

bool Player::writePlaylist(const QString &path, const QStringList &names, QString *error)
{
    if (path == autoPlaylistPath())
        QDir().mkpath(QFileInfo(path).path());
    return writeList(path, PlaylistFile::write(names, PlaylistFile::codecFor(settings.enc_mp3)), error);
}

QString Player::autoPlaylistPath()
{
    return QPEApplication::documentDir() + QStringLiteral("/.playlist/Playlist.m3u");
}

void Player::loadPlaylist()
{
    if (restore.hasBegun() || isPlayAfterIdentify())
        return;
    const QStringList names = restore.begin(
        PlaylistFile::readEntries(autoPlaylistPath(), PlaylistFile::codecFor(settings.enc_mp3)));
    if (names.isEmpty())
        restorePassEnded(false);
    else
        identify(names, IdentifyQueue::Add | IdentifyQueue::Restore);
}

void Player::restorePassEnded(bool namesWaiting)
{
    if (!restore.passEnded(namesWaiting))
        return;
    const int kept = restore.notRestored();
    // Nobody would read it once the window closes.
    if (kept == 0 || closing)
        return;
    if (!restoreKeptBox) {
        restoreKeptBox = new QMessageBox(QMessageBox::Information, tr("Vemba2"), QString(), QMessageBox::Ok, this);
        restoreKeptBox->setObjectName(QStringLiteral("restoreKeptBox"));
        restoreKeptBox->setWindowModality(Qt::NonModal);
    }
    if (restore.wasCancelled())
        restoreKeptBox->setText(kept == 1
            ? tr("1 entry of the saved playlist was not restored because the restore was cancelled; "
                 "it is kept in the saved playlist.")
            : tr("%1 entries of the saved playlist were not restored because the restore was cancelled; "
                 "they are kept in the saved playlist.")
                  .arg(kept));
    else
        restoreKeptBox->setText(kept == 1
            ? tr("1 entry of the saved playlist could not be opened; it is kept in the saved playlist.")
            : tr("%1 entries of the saved playlist could not be opened; they are kept in the saved playlist.")
                  .arg(kept));
    restoreKeptBox->show();
}

// A document given while earlier ones wait for their rows joins them: the
// first of them plays and the run goes on to the others.
void Player::setDocument(const QString &document)
{
    identify(documentNames(document), IdentifyQueue::Add | IdentifyQueue::Play);
}

void Player::fileSelected(const QFileInfo &file)
{
    if (!(isPlaylistFile(file) && loadPlaylistFile(file)))
        addFile(file);
    stack->setCurrentWidget(form);
    updateButtons();
}

void Player::addToPlaylist()
{
    if (!addButton || !addButton->isEnabled())
        return;
    const QFileInfo entry(fileSelector->currentFile(false));
    bool added = false;
    if (isPlaylistFile(entry))
        added = loadPlaylistFile(entry);
    if (!added && entry.isFile())
        added = addFile(entry);
    if (!added && entry.isDir())
        added = addDirectory(entry);
    if (!added)
        return;
    updateButtons();
    fileSelector->setSelectedNext(true);
}

void Player::removeFromPlaylist()
{
    if (!removeButton || !removeButton->isEnabled())
        return;
    QTreeWidgetItem *current = form->playlist->currentItem();
    if (!current)
        return;
    const QString name = current->text(0);
    form->playlist->removeCurrent();
    // A file of the running playback keeps its record (its length for the
    // clock and the seeks) until the run ends; it still plays.
    if (!findRow(name) && !(run->isActive() && runNames.contains(name)))
        mediaInfo.remove(name);
}

void Player::currentChanged(QTreeWidgetItem *item)
{
    if (item) {
        setCurrentFile(item->text(0));
        form->playlist->scrollToItem(item);
    } else {
        setCurrentFile(QString());
    }
    updateButtons();
}

void Player::clicked(QTreeWidgetItem *item)
{
    if (item && settings.playonclick && !playing)
        playClicked();
}

// A double-click plays the row, whatever plays now.
void Player::doubleClicked(QTreeWidgetItem *item)
{
    if (!item)
        return;
    form->playlist->setCurrentItem(item);
    // With play on click the click before it has started this row already.
    if (settings.playonclick && playing && playingFile == item->text(0))
        return;
    if (playing || process->isRunning()) {
        // The run ends first; the end starts the row.
        stop();
        run->queuePlay();
        return;
    }
    playClicked();
}

void Player::connectPlaylist()
{
    PlaylistView *view = form->playlist;
    connect(view, &PlaylistView::currentRowChanged, this, &Player::currentChanged);
    connect(view, &PlaylistView::rowClicked, this, &Player::clicked);
    connect(view, &QTreeWidget::itemDoubleClicked, this, &Player::doubleClicked);
    // The caption names the current file only while it has a row.
    QAbstractItemModel *rows = view->model();
    connect(rows, &QAbstractItemModel::rowsInserted, this, &Player::showCaption);
    connect(rows, &QAbstractItemModel::rowsRemoved, this, &Player::showCaption);
    connect(rows, &QAbstractItemModel::modelReset, this, &Player::showCaption);
    connect(view, &PlaylistView::keyPressed, this, &Player::keyPressed);
}

QTreeWidgetItem *Player::findRow(const QString &fullName) const
{
    return form->playlist->rowFor(fullName);
}

void Player::openUrl()
{
    auto *dialog = new InputDialog(this, tr("Open URL..."), true);
    dialog->setHistory(settings.url_history);
    if (dialog->exec() == QDialog::Accepted && !dialog->text().trimmed().isEmpty()) {
        const QString typed = dialog->text();
        // An address goes to mplayer exactly as typed; anything else is a path.
        const QString name = PlaylistFile::isStreamAddress(typed)
            ? typed : QFileInfo(typed).absoluteFilePath();
        setCurrentFile(name);
        // The history holds what was opened, most recent first, each once: a
        // path stands there as the absolute name it was opened as.
        QStringList history = InputDialog::splitHistory(dialog->history());
        history.removeAll(typed);
        history.removeAll(name);
        history.prepend(name);
        settings.url_history = InputDialog::joinHistory(history);
        writeConfig();
        addFile(name);
    }
    delete dialog;
}

void Player::savePlaylistAs()
{
    FileDialog dialog(1, QStringLiteral("*.m3u"), this, nullptr, true);
    dialog.setTracing(settings.debug);
    dialog.setFileName(QStringLiteral("playlist"));
    dialog.setExtension(QStringLiteral("m3u"));
    // As big as the window, but never taller than the screen leaves room for
    // once the window manager has added its frame.
    QSize fitted = size();
    if (const QScreen *shown = screen())
        fitted = fitted.boundedTo(shown->availableGeometry().size() - (frameGeometry().size() - geometry().size()));
    dialog.setFixedSize(fitted);
    if (dialog.exec() != QDialog::Accepted)
        return;
    const QString path = dialog.filePath();
    if (QFileInfo::exists(path)) {
        QMessageBox ask(QMessageBox::Question, tr("Save playlist..."),
                        tr("%1 already exists. Replace it?").arg(MediaInfoParser::shownText(path)), QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("replacePlaylistBox"));
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes)
            return;
    }
    QString error;
    if (!writePlaylist(path, rowNames(), &error))
        QMessageBox::warning(this, tr("Save playlist..."),
                             tr("The playlist could not be written to %1: %2.").arg(MediaInfoParser::shownText(path), error));
}
