/*
 * Checks how CommandLine turns PlayerSettings, a scale flag and a VideoOutput into the global
 * mplayer arguments, how each playlist Entry becomes its name, video filters and extra options,
 * and how build joins the two. It also checks how PlaybackRun::fit cuts a long list down to whole
 * entries within a byte budget. Each data row starts from quietSettings and turns on a single
 * option. So every expected list is head, the video output and the cache switch, plus whatever
 * that one row adds. Whole lists are compared, which pins both the presence and the position of
 * each argument.
 */
#include "commandline.h"
#include "playbackhead.h"
#include "playbackrun.h"
#include "testenv.h"

#include <QObject>

namespace {

// Every option of the command line off or 0, except what each row turns on.
PlayerSettings quietSettings()
{
    PlayerSettings s;
    s.noaspect = false;
    s.repeat = false;
    s.random = false;
    s.priority = 0;
    s.index = false;
    s.doublebuffer = false;
    s.directrendering = false;
    s.framedrop = false;
    s.cache = false;
    s.cache_size = 0;
    s.bandwidth = 0;
    s.resample = false;
    s.rotate = false;
    s.crop = false;
    s.mplayeroptions = QString();
    return s;
}

// Opening arguments that every global list starts with. Its first element is the program name,
// which the fake-player tests drop with mid(1).
const QStringList head = vembatest::playbackHead();
// What a VideoOutput without a display yields; the default VideoOutput() used in these rows gives
// the same.
const QStringList nullVideo = {"-vo", "null"};

} // namespace

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    // The place of each option in the expected lists fixes the emit order. -noaspect, -loop or
    // -shuffle, and -idx come before -vo. -double, -fs, -dr and -framedrop come after it. Then
    // follow the cache switch, -bandwidth and -af.
    void globalOptions_data()
    {
        QTest::addColumn<QString>("setting");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<QStringList>("expected");

        // -nocache ends the list whenever the cache is off; the cache rows below either replace it
        // or drop it.
        const QStringList tail = {"-nocache"};
        QTest::newRow("nothing") << QString() << 0 << false << head + nullVideo + tail;
        QTest::newRow("noaspect") << "noaspect" << 1 << false
                                  << head + QStringList{"-noaspect"} + nullVideo + tail;
        QTest::newRow("repeat") << "repeat" << 1 << false << head + QStringList{"-loop", "0"} + nullVideo + tail;
        QTest::newRow("random") << "random" << 1 << false << head + QStringList{"-shuffle"} + nullVideo + tail;
        // With both repeat and random set, only -loop 0 appears and no -shuffle.
        QTest::newRow("repeat wins over random")
            << "repeat+random" << 1 << false << head + QStringList{"-loop", "0"} + nullVideo + tail;
        // A priority of 5 adds no argument at all.
        QTest::newRow("priority never reaches mplayer") << "priority" << 5 << false << head + nullVideo + tail;
        QTest::newRow("index") << "index" << 1 << false << head + QStringList{"-idx"} + nullVideo + tail;
        QTest::newRow("doublebuffer") << "doublebuffer" << 1 << false << head + nullVideo + QStringList{"-double"} + tail;
        // With the default VideoOutput, scaling yields -fs right after the video output.
        // videoOutput below shows when it becomes -zoom or vanishes.
        QTest::newRow("scale") << QString() << 0 << true << head + nullVideo + QStringList{"-fs"} + tail;
        QTest::newRow("directrendering") << "directrendering" << 1 << false
                                         << head + nullVideo + QStringList{"-dr"} + tail;
        QTest::newRow("framedrop") << "framedrop" << 1 << false << head + nullVideo + QStringList{"-framedrop"} + tail;
        // Cache on with a positive size: -cache 2048 takes the place of -nocache.
        QTest::newRow("cache with a size") << "cache" << 2048 << false
                                           << head + nullVideo + QStringList{"-cache", "2048"};
        // Cache on with a size of 0 or below (-5 in the next row) emits neither -cache nor
        // -nocache, so the list ends at the video output.
        QTest::newRow("cache of size 0: neither") << "cache" << 0 << false << head + nullVideo;
        QTest::newRow("cache of negative size: neither") << "cache" << -5 << false << head + nullVideo;
        // cache_size alone, with cache still false, keeps -nocache and the 512 is not used.
        QTest::newRow("cache off whatever its size") << "cache_size" << 512 << false << head + nullVideo + tail;
        // A positive bandwidth follows the cache switch as two arguments; 0 and -1 add nothing.
        QTest::newRow("bandwidth") << "bandwidth" << 128000 << false
                                   << head + nullVideo + tail + QStringList{"-bandwidth", "128000"};
        QTest::newRow("bandwidth 0") << "bandwidth" << 0 << false << head + nullVideo + tail;
        QTest::newRow("bandwidth negative") << "bandwidth" << -1 << false << head + nullVideo + tail;
        // Resample adds a fixed filter string, placed last.
        QTest::newRow("resample") << "resample" << 1 << false
                                  << head + nullVideo + tail + QStringList{"-af", "resample=44100:0:0"};
    }

    void globalOptions()
    {
        QFETCH(QString, setting);
        QFETCH(int, value);
        QFETCH(bool, scale);
        QFETCH(QStringList, expected);
        // Starting from all-off means only the row's setting differs. The chain of ifs maps the
        // row's name to fields, and an empty name leaves everything off.
        PlayerSettings s = quietSettings();
        if (setting == "noaspect") s.noaspect = true;
        if (setting == "repeat") s.repeat = true;
        if (setting == "random") s.random = true;
        if (setting == "repeat+random") s.repeat = s.random = true;
        if (setting == "priority") s.priority = value;
        if (setting == "index") s.index = true;
        if (setting == "doublebuffer") s.doublebuffer = true;
        if (setting == "directrendering") s.directrendering = true;
        if (setting == "framedrop") s.framedrop = true;
        // The cache rows set both the switch and the size, so the size rule is tested with the
        // switch on.
        if (setting == "cache") { s.cache = true; s.cache_size = value; }
        if (setting == "cache_size") s.cache_size = value;
        if (setting == "bandwidth") s.bandwidth = value;
        if (setting == "resample") s.resample = true;
        QCOMPARE(CommandLine::globalArguments(s, scale, CommandLine::VideoOutput()), expected);
    }

    // Turns everything on at once to pin the relative order, which the single-option rows only
    // show against head, -vo and the cache switch. random stays off because repeat would hide it,
    // and priority 3 is expected to add nothing.
    void everyOptionInOrder()
    {
        PlayerSettings s = quietSettings();
        s.noaspect = s.repeat = s.index = s.doublebuffer = s.directrendering = s.framedrop = true;
        s.cache = true;
        s.cache_size = 64;
        s.bandwidth = 9;
        s.resample = true;
        s.priority = 3;
        // scale is true below with the default VideoOutput, hence -fs between -double and -dr.
        // -cache 64 replaces -nocache.
        const QStringList expected = head + QStringList{"-noaspect", "-loop", "0", "-idx", "-vo", "null", "-double",
                                                        "-fs", "-dr", "-framedrop", "-cache", "64", "-bandwidth", "9",
                                                        "-af", "resample=44100:0:0"};
        QCOMPARE(CommandLine::globalArguments(s, true, CommandLine::VideoOutput()), expected);
    }

    // Each row sets display and windowId and gives the arguments expected between head and
    // -nocache.
    void videoOutput_data()
    {
        QTest::addColumn<bool>("display");
        QTest::addColumn<qulonglong>("windowId");
        QTest::addColumn<bool>("scale");
        QTest::addColumn<QStringList>("video");
        // Without a display the window id is not used: 77 adds no -wid.
        QTest::newRow("no display") << false << qulonglong(77) << false << QStringList{"-vo", "null"};
        // With a display the output list is xv,x11 with a trailing comma, and a non-zero window id
        // follows as -wid.
        QTest::newRow("in the window") << true << qulonglong(4194311) << false
                                       << QStringList{"-vo", "xv,x11,", "-wid", "4194311"};
        // -zoom: x11 (a display without Xv) otherwise draws the picture at its own size.
        QTest::newRow("scaled: the player's full-screen window, zoomed")
            << true << qulonglong(4194311) << true << QStringList{"-vo", "xv,x11,", "-wid", "4194311", "-zoom"};
        // Scaling with no display gives neither -zoom nor -fs, even though windowId is 77.
        QTest::newRow("scaled without a display: nothing to zoom")
            << false << qulonglong(77) << true << QStringList{"-vo", "null"};
        // A display but windowId 0: scaling falls back to -fs, and no -wid is given.
        QTest::newRow("scaled without a window of the player's")
            << true << qulonglong(0) << true << QStringList{"-vo", "xv,x11,", "-fs"};
        QTest::newRow("display without a window") << true << qulonglong(0) << false << QStringList{"-vo", "xv,x11,"};
    }

    void videoOutput()
    {
        QFETCH(bool, display);
        QFETCH(qulonglong, windowId);
        QFETCH(bool, scale);
        QFETCH(QStringList, video);
        // Only display and windowId are set and every other setting is quiet, so the tail is
        // always -nocache.
        CommandLine::VideoOutput output;
        output.display = display;
        output.windowId = windowId;
        QCOMPARE(CommandLine::globalArguments(quietSettings(), scale, output),
                 head + video + QStringList{"-nocache"});
    }

    // Rows for entryArguments: media type, frame size, the crop and rotate switches, the extra
    // options and the expected list.
    void entryOptions_data()
    {
        QTest::addColumn<bool>("video");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<bool>("crop");
        QTest::addColumn<bool>("rotate");
        QTest::addColumn<QString>("extra");
        QTest::addColumn<QStringList>("expected");

        const QString name = "/media/clip.avi";
        // Audio entries get no -vf even with crop, rotate and a 640x480 size.
        QTest::newRow("audio: no filters") << false << 640 << 480 << true << true << QString() << QStringList{name};
        // Extra options are split on whitespace; the double space yields no empty argument.
        QTest::newRow("audio keeps the extra options")
            << false << 0 << 0 << false << false << "-ao  alsa" << QStringList{name, "-ao", "alsa"};
        QTest::newRow("video, nothing asked") << true << 640 << 480 << false << false << QString() << QStringList{name};
        QTest::newRow("rotation alone") << true << 640 << 480 << false << true << QString()
                                        << QStringList{name, "-vf", "rotate=1"};
        // Crop picks a smaller standard size. 640x480 crops to 320:240, 800x600 to 640:480,
        // 352x288 to 320:240 and 200x130 to 160:120, so a frame never crops to its own size.
        QTest::newRow("640x480 cropped") << true << 640 << 480 << true << false << QString()
                                         << QStringList{name, "-vf", "crop=320:240"};
        // With rotate on, the crop's width and height swap (240:320) and rotate=1 follows in the
        // same -vf, joined by a comma.
        QTest::newRow("640x480 cropped and rotated") << true << 640 << 480 << true << true << QString()
                                                     << QStringList{name, "-vf", "crop=240:320,rotate=1"};
        QTest::newRow("800x600") << true << 800 << 600 << true << false << QString()
                                 << QStringList{name, "-vf", "crop=640:480"};
        QTest::newRow("352x288") << true << 352 << 288 << true << false << QString()
                                 << QStringList{name, "-vf", "crop=320:240"};
        QTest::newRow("200x130") << true << 200 << 130 << true << false << QString()
                                 << QStringList{name, "-vf", "crop=160:120"};
        // 160x120 has no smaller size to crop to. With rotate also on, even rotate=1 is dropped,
        // unlike the rotation-alone row.
        QTest::newRow("160x120: no crop") << true << 160 << 120 << true << false << QString() << QStringList{name};
        QTest::newRow("160x120 with rotate: nothing at all")
            << true << 160 << 120 << true << true << QString() << QStringList{name};
        // 800x100 is too low for 120 lines, so there is no crop whatever the width.
        QTest::newRow("wide but low: no crop") << true << 800 << 100 << true << false << QString() << QStringList{name};
        // Zero or negative sizes mean no crop.
        QTest::newRow("unknown size: no crop") << true << 0 << 0 << true << false << QString() << QStringList{name};
        QTest::newRow("negative size: no crop") << true << -640 << 480 << true << false << QString()
                                                << QStringList{name};
        // Leading, trailing and doubled spaces are dropped, and the options come after the
        // filters.
        QTest::newRow("filters, then the extra options")
            << true << 640 << 480 << true << false << " -speed 2  -nosound "
            << QStringList{name, "-vf", "crop=320:240", "-speed", "2", "-nosound"};
    }

    void entryOptions()
    {
        QFETCH(bool, video);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(bool, crop);
        QFETCH(bool, rotate);
        QFETCH(QString, extra);
        QFETCH(QStringList, expected);
        // Crop and rotate reach the filters only through the settings; the size and the video flag
        // come from the entry.
        PlayerSettings s = quietSettings();
        s.crop = crop;
        s.rotate = rotate;
        s.mplayeroptions = extra;
        CommandLine::Entry entry;
        entry.name = "/media/clip.avi";
        entry.video = video;
        entry.width = width;
        entry.height = height;
        QCOMPARE(CommandLine::entryArguments(s, entry), expected);
    }

    // Builds the whole line: the global arguments once, then each entry's name followed by its own
    // copy of the extra options. Entries stay in list order (b, c, a), not sorted.
    void extraOptionsFollowEveryEntry()
    {
        PlayerSettings s = quietSettings();
        s.resample = true;
        s.mplayeroptions = "-speed  2";
        // Three default entries with no video flag set, so no filters appear between the names.
        QList<CommandLine::Entry> entries(3);
        entries[0].name = "/m/b.mp3";
        entries[1].name = "/m/c.mp3";
        entries[2].name = "/m/a.mp3";
        const QStringList expected = head + QStringList{"-vo", "null", "-nocache", "-af", "resample=44100:0:0",
                                                        "/m/b.mp3", "-speed", "2", "/m/c.mp3", "-speed", "2",
                                                        "/m/a.mp3", "-speed", "2"};
        QCOMPARE(CommandLine::build(s, false, CommandLine::VideoOutput(), entries), expected);
    }

    // A name starting with '-' would be read as an option, so it gets './' in front. Names
    // starting with '/' or a URL scheme stay as they are.
    void namesNeverBecomeOptions_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("argument");
        QTest::newRow("option-like") << "-vo" << "./-vo";
        QTest::newRow("double dash") << "--help" << "./--help";
        QTest::newRow("absolute") << "/m/-x.mp3" << "/m/-x.mp3";
        QTest::newRow("stream") << "http://host/-x" << "http://host/-x";
    }

    void namesNeverBecomeOptions()
    {
        QFETCH(QString, name);
        QFETCH(QString, argument);
        CommandLine::Entry entry;
        entry.name = name;
        // value(0) gives an empty string on an empty list, so a missing name fails the compare
        // instead of reading out of range.
        QCOMPARE(CommandLine::entryArguments(quietSettings(), entry).value(0), argument);
    }

    // Each argument costs its bytes, its final zero and its pointer (8 bytes).
    void longListsFitWholeEntries_data()
    {
        // Entry costs: a.wav01 is one 10-byte argument, costing 19, and b.wav01 with its two
        // arguments costs 38. So 57 fits the first two exactly, 56 only the first, 5 none, and
        // 1000 all three (76). The rows charge only the entries against the budget, not the head.
        QTest::addColumn<int>("budget");
        QTest::addColumn<int>("taken");
        QTest::newRow("all") << 1000 << 3;
        QTest::newRow("exactly two entries") << 3 * (10 + 1 + 8) << 2;
        QTest::newRow("one byte short of two") << 3 * (10 + 1 + 8) - 1 << 1;
        QTest::newRow("not even the first") << 5 << 0;
    }

    void longListsFitWholeEntries()
    {
        QFETCH(int, budget);
        QFETCH(int, taken);
        const QList<QStringList> entries{{"/m/a.wav01"}, {"/m/b.wav01", "-vf rotate"}, {"/m/c.wav01"}};
        // Starts at -1 so that a fit which never writes the count fails the compare.
        int got = -1;
        // An entry is taken whole or not at all: b's two arguments are never split.
        const QStringList arguments = PlaybackRun::fit({"mplayer"}, entries, budget, &got);
        QCOMPARE(got, taken);
        // The result is the head followed by the taken entries, in order.
        QStringList expected{"mplayer"};
        for (int i = 0; i < taken; ++i)
            expected += entries.at(i);
        QCOMPARE(arguments, expected);
    }
};

VEMBA_TEST_MAIN_CORE(TestCommandLine)
#include "tst_playback_commandline.moc"
