#pragma once

#include <QString>

struct MediaInfo;

// Turns one line of mplayer's identification output into one field of a
// MediaInfo. mplayer prints tags in the file's own encoding and everything
// else in UTF-8, so every line comes decoded both ways and each prefix is
// tested on the decoding it belongs to.
class MediaInfoParser
{
public:
    enum Source { TagLine, Utf8Line };
    enum Conversion { Text, Int, Float, Seconds, ClipInfo };

    struct Prefix
    {
        const char *prefix;
        Source source;
        Conversion conversion;
        QString MediaInfo::*text;
        int MediaInfo::*number;
        float MediaInfo::*real;
    };

    // The prefixes in the order they are tried; the first match decides.
    static const Prefix *prefixes(int *count);

    // The index of the prefix that decides the line, or -1 when none does.
    static int match(const QString &lineUtf8, const QString &lineText);
    // Stores the line's value into the field of prefix row.
    static void apply(int row, MediaInfo &info, const QString &lineUtf8, const QString &lineText);
    // match and apply in one; false when the line names no field.
    static bool parse(MediaInfo &info, const QString &lineUtf8, const QString &lineText);

    // True for a line that reports a stream property (the ID_ rows from
    // ID_FILENAME on) rather than a tag.
    static bool isProperty(const QString &lineUtf8);

    // What a line of the output says of the sound of the file it is about.
    // A file that holds a sound stream (mplayer names it, or tried a decoder
    // on it) and after which mplayer goes on without sound has a sound that
    // no decoder of this mplayer takes; without a stream "Audio: no sound"
    // says nothing of the kind, as every silent video prints it.
    enum SoundLine { NoSoundWord, SoundStream, WithoutSound };
    static SoundLine soundLine(const QString &lineUtf8);

    // The field a clip-info name stands for, or null for a name that gives
    // none here.
    static QString MediaInfo::*clipInfoField(const QString &name);

    // A text from outside (a tag, a file name) as the window shows it: every
    // control character, format character (direction overrides, zero-width
    // marks) and line or paragraph separator becomes a blank, so that it
    // can neither break a line nor change how the text around it reads.
    static QString shownText(const QString &value);
    // A text as a record keeps it: shownText, cut after maxText characters.
    static QString boundedText(const QString &value);
    static constexpr int maxText = 1024;

    // A whole decimal number, blanks around it allowed; anything else, or a
    // number beyond 32 bits, is 0.
    static int toInt(const QString &value);
    // The leading decimal number with an optional fraction; 0 without one.
    static float toFloat(const QString &value);
    // Whole seconds of a decimal such as 213.45, cut toward zero; 0 when
    // there is no number or it is beyond 32 bits.
    static int toSeconds(const QString &value);
};
