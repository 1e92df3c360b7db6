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

#include "datafile.h"
#include "filedialog.h"
#include "filenames.h"
#include "fileselectionfilter.h"
#include "inputdialog.h"
#include "oprocess.h"
#include "playerbase.h"
#include "playlistfile.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "slfileselector.h"

namespace {

bool isPlaylistFile(const QFileInfo &file)
{
    const QString ext = file.completeSuffix();
    return ext == QLatin1String("m3u") || ext == QLatin1String("pls");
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
    const QStringList patterns = FileSelectionFilter::patterns(types);
    const QStringList names = QDir(path).entryList(
        QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot,
        QDir::Name | QDir::IgnoreCase);
    QStringList result;
    for (const QString &name : names) {
        if (!FileSelectionFilter::matches(name, patterns))
            continue;
        if (isListName(name))
            continue;
        result << path + QLatin1Char('/') + name;
    }
    // QDir does not list them at all.
    for (const QByteArray &raw : FileNames::undecodable(path)) {
        const QString name = QFile::decodeName(raw);
        if (FileSelectionFilter::matches(name, patterns) && !isListName(name))
            uncarried->append(raw);
    }
    return result;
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

QStringList Player::readPlaylistFile(const QFileInfo &list) const
{
    return PlaylistFile::read(list.absoluteFilePath(), PlaylistFile::codecFor(settings.enc_mp3));
}

bool Player::loadPlaylistFile(const QFileInfo &list)
{
    const QStringList names = readPlaylistFile(list);
    if (names.isEmpty())
        return false;
    identify(names, IdentifyQueue::Add);
    return true;
}

bool Player::savePlaylist(const QString &path)
{
    if (path == autoPlaylistPath() && !restore.maySave() && QFileInfo::exists(path)) {
        // Writing now would replace the saved list by one without it.
        if (settings.debug)
            qDebug().noquote() << QStringLiteral("savePlaylist(): restore not finished, kept ") + path;
        return true;
    }
    return writePlaylist(path);
}

bool Player::writePlaylist(const QString &path)
{
    if (path == autoPlaylistPath())
        QDir().mkpath(QFileInfo(path).path());
    QStringList names;
    const PlaylistView *view = form->playlist;
    for (int i = 0; i < view->topLevelItemCount(); ++i)
        names << view->topLevelItem(i)->text(0);
    QString error;
    if (DataFile::write(path, PlaylistFile::write(names, PlaylistFile::codecFor(settings.enc_mp3)), &error))
        return true;
    qWarning().noquote() << QStringLiteral("Could not write the playlist %1: %2").arg(path, error);
    return false;
}

QString Player::autoPlaylistPath()
{
    return QPEApplication::documentDir() + QStringLiteral("/.playlist/Playlist.m3u");
}

void Player::loadPlaylist()
{
    const QFileInfo list(autoPlaylistPath());
    if (!list.exists()) {
        restore.nothingToRestore();
        return;
    }
    if (isPlayAfterIdentify())
        return;
    const QStringList names = readPlaylistFile(list);
    if (names.isEmpty()) {
        restore.nothingToRestore();
        return;
    }
    restore.begin();
    identify(names, IdentifyQueue::Add | IdentifyQueue::Restore);
}

void Player::setDocument(const QString &document)
{
    const QFileInfo file(document);
    if (!file.exists()) {
        warnUncarried(file.absolutePath(), FileNames::undecodableAs(file.absolutePath(), file.fileName()));
        return;
    }
    identify(QStringList{file.absoluteFilePath()}, IdentifyQueue::Add | IdentifyQueue::Play);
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
    if (!findRow(name))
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

void Player::connectPlaylist()
{
    PlaylistView *view = form->playlist;
    connect(view, &PlaylistView::currentRowChanged, this, &Player::currentChanged);
    connect(view, &PlaylistView::rowClicked, this, &Player::clicked);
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
        QStringList history = InputDialog::splitHistory(dialog->history());
        if (!history.contains(name))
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
    if (!writePlaylist(path))
        QMessageBox::warning(this, tr("Save playlist..."),
                             tr("The playlist could not be written to %1.").arg(path));
}
