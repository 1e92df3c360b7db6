#pragma once

#include <QString>

// What mplayer's identification pass found out about one file or stream.
// Texts start unset, except the two codec texts, which start empty: an empty
// video format is how a file without video is recognised.
struct MediaInfo
{
    QString title;
    QString artist;
    QString album;
    QString year;
    QString comment;
    QString track;
    QString genre;
    QString fileName;
    QString audioCodec = QStringLiteral("");
    int audioFormat = 0;
    int audioBitrate = 0;
    int audioRate = 0;
    int audioChannels = 0;
    int length = 0;
    QString videoFormat = QStringLiteral("");
    int videoBitrate = 0;
    int videoWidth = 0;
    int videoHeight = 0;
    float fps = 0.0f;
    int aspect = 0;
};
