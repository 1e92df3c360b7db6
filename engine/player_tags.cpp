#include "player.h"

#include "mediainfoparser.h"
#include "playerbase.h"
#include "playlistfile.h"
#include "playlistview.h"
#include "tagreader.h"

#include <QDebug>
#include <QSet>
#include <QTreeWidgetItem>

namespace {

bool lacksTags(const MediaInfo &info)
{
    return info.title.isEmpty() || info.artist.isEmpty() || info.album.isEmpty() || info.year.isEmpty()
        || info.comment.isEmpty() || info.track.isEmpty() || info.genre.isEmpty();
}

// What mplayer gave stays; the file's own tag only fills a gap.
bool fill(QString &field, const QString &value)
{
    if (!field.isEmpty() || value.isEmpty())
        return false;
    field = MediaInfoParser::boundedText(value);
    return true;
}

bool fillAll(MediaInfo &info, const MediaInfo &tags)
{
    bool changed = fill(info.title, tags.title);
    changed = fill(info.artist, tags.artist) || changed;
    changed = fill(info.album, tags.album) || changed;
    changed = fill(info.year, tags.year) || changed;
    changed = fill(info.comment, tags.comment) || changed;
    changed = fill(info.track, tags.track) || changed;
    return fill(info.genre, tags.genre) || changed;
}

} // namespace

// Only listed files are read, and only those with a tag field that mplayer
// left empty; addresses are never opened.
void Player::readMissingTags(const QStringList &names)
{
    if (!form || !form->playlist)
        return;
    QStringList files;
    for (const QString &name : names) {
        const auto record = mediaInfo.constFind(name);
        if (record != mediaInfo.constEnd() && findRow(name) && lacksTags(*record)
            && !PlaylistFile::isStreamAddress(name))
            files << name;
    }
    if (files.isEmpty())
        return;
    if (!tagReader) {
        tagReader = new TagReader(this);
        connect(tagReader, &TagReader::tagsRead, this, &Player::applyReadTags);
    }
    if (settings.debug)
        qDebug().noquote() << "readMissingTags(): reading the tags of" << files.size() << "files";
    tagReader->read(files);
}

void Player::applyReadTags(const QList<TagReader::Result> &results)
{
    if (!form || !form->playlist)
        return;
    QList<QTreeWidgetItem *> changed;
    for (const TagReader::Result &result : results) {
        // A row removed meanwhile took its record with it; none is made again.
        const auto record = mediaInfo.find(result.name);
        QTreeWidgetItem *row = findRow(result.name);
        if (!result.opened || record == mediaInfo.end() || !row || !fillAll(*record, result.tags))
            continue;
        const QStringList texts = PlaylistView::columnTexts(result.name, *record);
        bool rowChanged = false;
        for (int column = 2; column < texts.size() + 2; ++column) {
            if (row->text(column) != texts.at(column - 2)) {
                row->setText(column, texts.at(column - 2));
                rowChanged = true;
            }
        }
        if (rowChanged)
            changed.append(row);
    }
    // Once for the batch, and only the changed rows' texts are measured.
    if (!changed.isEmpty())
        form->playlist->remeasureColumns(changed);
}
