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

// mplayer's own demuxer prints an MP3's ID3v1 tag (format 0x55), whose
// fields a richer tag beside it may replace however complete they are.
bool printsId3v1(const MediaInfo &info)
{
    return info.audioFormat == 0x55 && info.videoFormat.isEmpty();
}

// What mplayer gave stays; the file's own tag only fills a gap.
bool fill(QString &field, const QString &value)
{
    if (!field.isEmpty() || value.isEmpty())
        return false;
    field = MediaInfoParser::boundedText(value);
    return true;
}

// A field the file's tag has replaces mplayer's; one it lacks keeps it.
bool replace(QString &field, const QString &value)
{
    const QString text = MediaInfoParser::boundedText(value);
    if (text.isEmpty() || field == text)
        return false;
    field = text;
    return true;
}

bool applyAll(MediaInfo &info, const MediaInfo &tags, bool (*apply)(QString &, const QString &))
{
    bool changed = apply(info.title, tags.title);
    changed = apply(info.artist, tags.artist) || changed;
    changed = apply(info.album, tags.album) || changed;
    changed = apply(info.year, tags.year) || changed;
    changed = apply(info.comment, tags.comment) || changed;
    changed = apply(info.track, tags.track) || changed;
    changed = apply(info.genre, tags.genre) || changed;
    // mplayer knows no length for a stream whose header does not give one
    // (a WavPack written to a pipe); the file's own reading may.
    if (info.length <= 0 && tags.length > 0) {
        info.length = tags.length;
        changed = true;
    }
    return changed;
}

} // namespace

// Only listed files are read, and only those with a tag field or a length
// that mplayer left empty, or with an ID3v1 tag it printed; addresses are
// never opened.
void Player::readMissingTags(const QStringList &names)
{
    if (!form || !form->playlist)
        return;
    QStringList files;
    for (const QString &name : names) {
        const auto record = mediaInfo.constFind(name);
        if (record != mediaInfo.constEnd() && findRow(name)
            && (lacksTags(*record) || record->length <= 0 || printsId3v1(*record))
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
        if (!result.opened || record == mediaInfo.end() || !row)
            continue;
        const int length = record->length;
        if (!applyAll(*record, result.tags, result.replacesPrinted ? replace : fill))
            continue;
        // A document played at once may have started before its length came.
        if (length != record->length && playing && result.name == playingFile) {
            form->progress->setRange(0, record->length);
            showPosition();
        }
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
