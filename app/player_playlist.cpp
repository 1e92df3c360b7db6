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

bool Player::savePlaylist(const QString &path, QString *error)
{
    QStringList names = rowNames();
    if (path == autoPlaylistPath()) {
        const bool exists = QFileInfo::exists(path);
        if (!restore.hasBegun() && exists) {
            // Never restored in this run: what it holds is kept as it is.
            bool ok = false;
            restore.keep(PlaylistFile::readEntries(path, PlaylistFile::codecFor(settings.enc_mp3), &ok));
            savedListUnreadable = !ok;
        }
        if (savedListUnreadable && exists) {
            qWarning().noquote() << QStringLiteral("The saved playlist %1 could not be read whole; it is left as it is.")
                                        .arg(path);
            return true;
        }
        bool unchanged = false;
        names = restore.compose(names, &unchanged);
        if (unchanged && exists)
            return true;
    }
    return writePlaylist(path, names, error);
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
    QString reason;
    if (DataFile::write(path, PlaylistFile::write(names, PlaylistFile::codecFor(settings.enc_mp3)), &reason))
        return true;
    qWarning().noquote() << QStringLiteral("Could not write the playlist %1: %2").arg(path, reason);
    if (error)
        *error = reason;
    return false;
}

QString Player::autoPlaylistPath()
{
    return QPEApplication::documentDir() + QStringLiteral("/.playlist/Playlist.m3u");
}

void Player::loadPlaylist()
{
    if (restore.hasBegun() || isPlayAfterIdentify())
        return;
    const QString path = autoPlaylistPath();
    bool ok = false;
    const QList<PlaylistFile::Entry> entries = QFileInfo::exists(path)
        ? PlaylistFile::readEntries(path, PlaylistFile::codecFor(settings.enc_mp3), &ok)
        : QList<PlaylistFile::Entry>();
    savedListUnreadable = QFileInfo::exists(path) && !ok;
    const QStringList names = restore.begin(entries);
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
    if (kept == 0 || savedAtClose)
        return;
    if (!restoreKeptBox) {
        restoreKeptBox = new QMessageBox(QMessageBox::Information, tr("Vemba2"), QString(), QMessageBox::Ok, this);
        restoreKeptBox->setObjectName(QStringLiteral("restoreKeptBox"));
        restoreKeptBox->setWindowModality(Qt::NonModal);
    }
    restoreKeptBox->setText(kept == 1
        ? tr("1 entry of the saved playlist could not be opened; it is kept in the saved playlist.")
        : tr("%1 entries of the saved playlist could not be opened; they are kept in the saved playlist.")
              .arg(kept));
    restoreKeptBox->show();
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
        // The history holds what was typed; a path stands there as the
        // absolute name it was opened as, once.
        QStringList history = InputDialog::splitHistory(dialog->history());
        const int typedAt = history.indexOf(typed);
        if (name != typed && typedAt >= 0) {
            if (history.contains(name))
                history.removeAt(typedAt);
            else
                history[typedAt] = name;
        } else if (!history.contains(name)) {
            history.append(name);
        }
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
    if (QFileInfo::exists(path)) {
        QMessageBox ask(QMessageBox::Question, tr("Save playlist..."),
                        tr("%1 already exists. Replace it?").arg(path), QMessageBox::Yes | QMessageBox::No, this);
        ask.setObjectName(QStringLiteral("replacePlaylistBox"));
        ask.setDefaultButton(QMessageBox::No);
        if (ask.exec() != QMessageBox::Yes)
            return;
    }
    QString error;
    if (!writePlaylist(path, rowNames(), &error))
        QMessageBox::warning(this, tr("Save playlist..."),
                             tr("The playlist could not be written to %1: %2.").arg(path, error));
}
