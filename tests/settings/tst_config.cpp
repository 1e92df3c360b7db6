/*
 * Checks how Player loads and saves its two settings files, vemba2 and qpe, in QPEApplication's
 * settings folder. It covers first-start defaults, restarts, the saved text, broken or unreadable
 * entries, screen-saver intervals, failed saves and the close question. init removes both files
 * before each test, so each new Player reads only what the test has just written. A Player that
 * goes out of scope leaves its settings in the file, and the restart tests depend on that.
 * FileSizeLimit forces a save to fail. describePath and describeFolder fingerprint a folder so
 * that a separately started player can be shown to have left a file untouched.
 */
#include "testenv.h"
#include "modaldialog.h"

#include "columnlayout.h"
#include "devicepaths.h"
#include "keyactions.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "settingsdescription.h"

#include <QAction>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QSlider>
#include <QTemporaryDir>
#include <QTextCodec>

#include <csignal>
#include <memory>
#include <pwd.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

class PlayerTestAccess
{
public:
    static QAction *item(const Player &player, QMenu *menu, int id) { return player.menuItem(menu, id); }
    static QString acceptSettings(Player &player, const PlayerSettings &accepted)
    {
        // Returns an empty string when the accepted settings were saved and a message when they
        // were not, as acceptedSettingsKeepBothHistories checks.
        return player.acceptSettings(accepted);
    }
};

namespace {

// The file-type list a first start must hold, compared whole in firstStartDefaults.
const QString defaultTypes =
    QStringLiteral("*.mp3;*.ogg;*.wma;*.wav;*.asf;*.au;*.avi;*.mpeg;*.mpg;*.mv1;*.mov;*.wmv;*.pls;*.m3u;"
                   "*.flac;*.oga;*.opus;*.m4a;*.aac;*.mp4;*.m4v;*.mkv;*.webm;*.ogv;*.flv");

QString settingsFile(const char *name)
{
    // For example, "qpe" gives <settingsDir>/qpe.conf.
    return QPEApplication::settingsDir() + QLatin1Char('/') + QLatin1String(name) + QLatin1String(".conf");
}

void removeFiles()
{
    // Removing both makes the next Player start from defaults; QFile::remove just returns false
    // when a file is absent.
    QFile::remove(settingsFile("vemba2"));
    QFile::remove(settingsFile("qpe"));
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failing QVERIFY here returns from writeFile only; the caller goes on running, but the test
    // is already marked as failed.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // "<missing>" stands for an absent file, so comparisons can tell no file from an empty one.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

using settingstest::describe;
using settingstest::withChanges;

QHeaderView *headerOf(const Player &player)
{
    return player.form->playlist->header();
}

bool checked(const Player &player, QMenu *menu, int id)
{
    const QAction *item = PlayerTestAccess::item(player, menu, id);
    // A missing action counts as unchecked, so a wrong id fails a comparison instead of
    // dereferencing null.
    return item && item->isChecked();
}

// The window state that the load restores besides the record.
QStringList describeWindow(const Player &player)
{
    QStringList out;
    out << QStringLiteral("scale=%1").arg(player.scale);
    out << QStringLiteral("item 0=%1").arg(checked(player, player.viewPopup, 0));
    out << QStringLiteral("item 3=%1").arg(checked(player, player.viewPopup, 3));
    out << QStringLiteral("item 4=%1").arg(checked(player, player.viewPopup, 4));
    out << QStringLiteral("playlist hidden=%1").arg(player.form->playlist->isHidden());
    out << QStringLiteral("slider hidden=%1").arg(player.form->progress->isHidden());
    const QHeaderView *header = headerOf(player);
    // Only columns 2..9 have per-column entries in the file, so 0 and 1 are left out.
    for (int n = 2; n <= 9; ++n) {
        out << QStringLiteral("column %1: position %2, hidden %3, mode %4, size %5, chooser %6")
                   .arg(n)
                   .arg(header->visualIndex(n))
                   .arg(header->isSectionHidden(n))
                   .arg(int(header->sectionResizeMode(n)))
                   .arg(header->sectionResizeMode(n) == QHeaderView::Interactive ? header->sectionSize(n) : -1)
                   .arg(checked(player, player.columnsPopup, n - 2));
    }
    out << QStringLiteral("intervals=%1 %2 %3")
               .arg(player.suspendIntervals[0])
               .arg(player.suspendIntervals[1])
               .arg(player.suspendIntervals[2]);
    return out;
}

// Filled by captureMessage while it is installed as the handler; each test clears it before use.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &line)
{
    capturedMessages << line;
}

// Files written while it lives cannot grow past a few bytes, which makes a
// save fail even for root.
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        // Only the soft limit is lowered. The saved limits are kept so the destructor can put them
        // back.
        getrlimit(RLIMIT_FSIZE, &saved);
        rlimit limited = saved;
        limited.rlim_cur = bytes;
        // active reports whether setrlimit succeeded; the tests QVERIFY it before relying on a
        // save failing.
        active = setrlimit(RLIMIT_FSIZE, &limited) == 0;
    }
    // Restores the limit at scope exit, so later writes in the same test are not cut short.
    ~FileSizeLimit() { setrlimit(RLIMIT_FSIZE, &saved); }
    bool active = false;

private:
    rlimit saved{};
};

// The logical columns in the order the header shows them, hidden ones left
// out: what the user sees.
QList<int> shownOrder(const QHeaderView *header)
{
    QList<int> order;
    for (int v = 0; v < header->count(); ++v) {
        // Walks the visual places 0..count-1 and maps each back to its logical column.
        const int column = header->logicalIndex(v);
        if (!header->isSectionHidden(column))
            order << column;
    }
    return order;
}

// Drags the section of `column` with the mouse and drops it on the far half
// of the section of `onto`, so that it takes that section's place.
void dragSection(QHeaderView *header, int column, int onto)
{
    QWidget *viewport = header->viewport();
    const int y = header->height() / 2;
    // The press lands in the middle of the dragged section, in viewport coordinates.
    const int fromX = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
    const int ontoLeft = header->sectionViewportPosition(onto);
    const bool rightwards = header->visualIndex(onto) > header->visualIndex(column);
    // The drop point is inside the target's far edge. For a target at x 200 and width 80, a
    // rightward drag drops at 278 and a leftward drag at 201.
    const int toX = rightwards ? ontoLeft + header->sectionSize(onto) - 2 : ontoLeft + 1;
    QTest::mousePress(viewport, Qt::LeftButton, {}, QPoint(fromX, y));
    const int steps = 8;
    for (int i = 1; i <= steps; ++i)
        QTest::mouseMove(viewport, QPoint(fromX + (toX - fromX) * i / steps, y));
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, QPoint(toX, y));
}

// What a path is, for telling whether anything changed it: its type and
// mode, and a link's target, a folder's entries or a file's bytes.
QByteArray describePath(const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    struct stat st;
    // lstat describes a link itself rather than its target, so a loop of links can still be
    // described.
    if (::lstat(name.constData(), &st) != 0)
        return "<missing>";
    // The mode is written in octal, for example 100644 for a regular file with rw-r--r--.
    QByteArray out = QByteArray::number(uint(st.st_mode), 8) + ' ';
    if (S_ISLNK(st.st_mode)) {
        char target[4096];
        // readlink does not add a terminating null, so only n bytes are taken; a failed call gives
        // an empty target.
        const ssize_t n = ::readlink(name.constData(), target, sizeof target);
        out += "link to " + QByteArray(target, n > 0 ? int(n) : 0);
    } else if (S_ISDIR(st.st_mode)) {
        // Entries are sorted by name and include hidden and system ones, so two descriptions of an
        // unchanged folder compare equal.
        const QStringList entries = QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot, QDir::Name);
        out += "folder of " + entries.join(QLatin1Char(' ')).toUtf8();
        for (const QString &entry : entries)
            out += " | " + describePath(path + QLatin1Char('/') + entry);
    } else {
        // Readable as root whatever its mode.
        QFile f(path);
        QCryptographicHash hash(QCryptographicHash::Sha256);
        // If the file cannot be opened, the hash covers no bytes, but the size is still recorded.
        if (f.open(QIODevice::ReadOnly))
            hash.addData(&f);
        out += QByteArray::number(f.size()) + " bytes " + hash.result().toHex();
    }
    return out;
}

// Every entry of a folder, described.
QMap<QString, QByteArray> describeFolder(const QString &folder)
{
    QMap<QString, QByteArray> out;
    const QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                       | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString &entry : entries)
        out.insert(entry, describePath(folder + QLatin1Char('/') + entry));
    return out;
}

} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void firstStartDefaults_data();
    void firstStartDefaults();
    void roundTripAcrossRestarts();
    void savedTextHoldsTheKeys();
    void remoteOwner_data();
    void remoteOwner();
    void columnEntries_data();
    void columnEntries();
    void movedColumnsSurviveRestart();
    void draggedOrderSurvivesRestart_data();
    void draggedOrderSurvivesRestart();
    void unreadableEntriesGiveDefaults_data();
    void unreadableEntriesGiveDefaults();
    void screenSaverIntervals_data();
    void screenSaverIntervals();
    void failedSaveKeepsSettings();
    void closeQuestionNamesTheReason_data();
    void closeQuestionNamesTheReason();
    void unreadableFileIsLeftAsItWas_data();
    void unreadableFileIsLeftAsItWas();
    void acceptedSettingsKeepBothHistories();
    void reloadKeepsBindingsOfOtherIds();

private:
    // Holds the device files for the whole run; it lives as long as the test object, so the paths
    // given to DevicePaths stay valid for every test.
    QTemporaryDir devices;
};

void TestConfig::initTestCase()
{
    // A save over the size limit must fail, not kill the test.
    std::signal(SIGXFSZ, SIG_IGN);
    const QString clock = devices.filePath(QStringLiteral("cccr_change"));
    // The clock file holds 2c1, and the first-start rows expect v_cpu and a_cpu to be 0x2C1, the
    // same value.
    writeFile(clock, "2c1\n");
    DevicePaths::setCccrFile(clock);
    // The mixer path points into the temporary folder at a file that is never created.
    DevicePaths::setMixerDevice(devices.filePath(QStringLiteral("no-mixer")));
}

void TestConfig::init()
{
    removeFiles();
}

void TestConfig::firstStartDefaults_data()
{
    QTest::addColumn<QVariant>("actual");
    QTest::addColumn<QVariant>("expected");

    // QtTest runs a data function before init, so this one removes the files itself.
    removeFiles();
    // Every row is read from this one Player while the table is filled, so the test function only
    // compares values.
    Player player;
    const PlayerSettings &s = player.settings;
    auto row = [](const char *name, const QVariant &actual, const QVariant &expected) {
        QTest::newRow(name) << actual << expected;
    };
    row("Scale", player.scale, false);
    row("View item 0", checked(player, player.viewPopup, 0), false);
    row("View item 3", checked(player, player.viewPopup, 3), false);
    row("playlist hidden", player.form->playlist->isHidden(), true);
    row("screen label hidden", player.form->screen->isHidden(), false);
    row("View item 4", checked(player, player.viewPopup, 4), true);
    row("slider hidden", player.form->progress->isHidden(), false);
    row("time label hidden", player.form->time->isHidden(), false);
    row("random", s.random, false);
    row("repeat", s.repeat, false);
    row("normal", s.normal, true);
    row("cpu", s.cpu, false);
    row("v_cpu", s.v_cpu, 0x2C1);
    row("a_cpu", s.a_cpu, 0x2C1);
    row("priority", s.priority, 0);
    row("debug", s.debug, false);
    // isNull rather than isEmpty: an absent entry must leave the string null.
    row("mplayeroptions is null", s.mplayeroptions.isNull(), true);
    row("types", s.types, defaultTypes);
    row("history is null", s.history.isNull(), true);
    row("url_history is null", s.url_history.isNull(), true);
    row("cache", s.cache, false);
    row("cache_size", s.cache_size, 0);
    row("bandwidth", s.bandwidth, 0);
    row("doublebuffer", s.doublebuffer, true);
    row("framedrop", s.framedrop, true);
    row("directrendering", s.directrendering, true);
    row("crop", s.crop, false);
    row("rotate", s.rotate, false);
    row("index", s.index, false);
    row("external_mem", s.external_mem, true);
    row("noaspect", s.noaspect, false);
    row("resample", s.resample, true);
    row("lcd_off", s.lcd_off, false);
    row("fade", s.fade, false);
    row("playonclick", s.playonclick, false);
    row("saveplaylist", s.saveplaylist, false);
    row("remote", s.remote, true);
    // Both encodings default to the name of the locale's codec.
    const QString localeCodec = QString::fromLatin1(QTextCodec::codecForLocale()->name());
    row("enc_mp3", s.enc_mp3, localeCodec);
    row("enc_playlist", s.enc_playlist, localeCodec);
    row("keys entries", s.keys.size(), 20);
    row("remoteKeys entries", s.remoteKeys.size(), 20);

    // Entry id - 1 of each list is the expected binding for action id, for keys and remote keys
    // respectively.
    const QList<int> keys{0x20, 0x1004, 0x1013, 0x1015, 0x4D, 0x1014, 0x1012, 0x43, 0x58, 0x56,
                          0x5A, 0x4E, 0x42, 0x4F, 0x53, 0x41, 0x52, 0x55, 0x44, 0x49};
    const QList<int> remote{0x201D, 0x201C, 0x2020, 0x2021, 0, 0, 0, 0, 0, 0,
                            0, 0x201F, 0x201E, 0, 0, 0, 0, 0, 0, 0};
    for (int id = 1; id <= 20; ++id) {
        const QByteArray stem = keyActionInfo(id)->stem;
        // value(id, -1) turns a missing id into -1, so it fails the comparison instead of reading
        // as 0.
        QTest::newRow(stem + "_K") << QVariant(s.keys.value(id, -1)) << QVariant(keys.at(id - 1));
        QTest::newRow(stem + "_R") << QVariant(s.remoteKeys.value(id, -1)) << QVariant(remote.at(id - 1));
    }
    const QHeaderView *header = headerOf(player);
    for (int n = 2; n <= 9; ++n) {
        const QByteArray column = "column " + QByteArray::number(n);
        // By default, column n sits at visual place n and is shown, automatic and checked in the
        // chooser.
        QTest::newRow(column + " position") << QVariant(header->visualIndex(n)) << QVariant(n);
        QTest::newRow(column + " automatic")
            << QVariant(header->sectionResizeMode(n) == QHeaderView::ResizeToContents) << QVariant(true);
        QTest::newRow(column + " shown") << QVariant(!header->isSectionHidden(n)) << QVariant(true);
        QTest::newRow(column + " chooser") << QVariant(checked(player, player.columnsPopup, n - 2))
                                          << QVariant(true);
    }
    // With no qpe file the intervals are 20, 30 and 60, the same fallback screenSaverIntervals
    // uses.
    row("dim interval", player.suspendIntervals[0], 20);
    row("light-off interval", player.suspendIntervals[1], 30);
    row("suspend interval", player.suspendIntervals[2], 60);
}

void TestConfig::firstStartDefaults()
{
    QFETCH(QVariant, actual);
    QFETCH(QVariant, expected);
    QCOMPARE(actual, expected);
}

void TestConfig::roundTripAcrossRestarts()
{
    // expected is copied from the first Player before it goes away, so the restart is compared
    // with what was set rather than with a reload.
    PlayerSettings expected;
    QStringList window;
    {
        Player first;
        PlayerSettings &s = first.settings;
        s.normal = false;
        s.repeat = true;
        s.random = true;
        s.cpu = true;
        s.v_cpu = 0x1A2B3C4D;
        // The top bit set makes a negative int, -2147483647, which checks that signed values
        // round-trip.
        s.a_cpu = int(0x80000001u);
        s.priority = 7;
        // The leading and trailing spaces must survive the save and load.
        s.mplayeroptions = QStringLiteral(" -vf eq2=1.2 -af volume=3 ");
        s.debug = true;
        s.types = QStringLiteral("*.flac;*.mka");
        s.url_history = QStringLiteral("http://a/b?c=d,rtsp://e/f");
        // The history looks like a group header, a comment and a separator, and it holds non-ASCII
        // characters, so the value has to be stored escaped.
        s.history = QStringLiteral("[not a group]\n#nor a comment\\ = \u00e9\u266b");
        s.cache = true;
        s.cache_size = 512;
        s.bandwidth = -4;
        s.framedrop = false;
        s.directrendering = false;
        s.doublebuffer = false;
        s.crop = true;
        s.rotate = true;
        s.index = true;
        s.external_mem = false;
        s.noaspect = true;
        s.resample = false;
        s.lcd_off = true;
        s.fade = true;
        s.playonclick = true;
        s.saveplaylist = true;
        s.enc_mp3 = QStringLiteral("ISO-8859-15");
        s.enc_playlist = QStringLiteral("KOI8-R");
        s.remote = false;
        for (int id = 1; id <= 20; ++id) {
            s.keys[id] = 0x30 + id;
            // Keys become 0x31..0x44. Remote keys are 0 for ids 4, 8, 12, 16 and 20, and 0x2100 +
            // id otherwise.
            s.remoteKeys[id] = id % 4 == 0 ? 0 : 0x2100 + id;
        }
        first.scale = true;
        PlayerTestAccess::item(first, first.viewPopup, 0)->setChecked(true);
        first.showPlaylist(true);
        first.showSlider(false);
        QHeaderView *header = headerOf(first);
        // From the default order, column 7 moves to place 2, giving 0,1,7,2,3,4,5,6,8,9. Column 3,
        // now at place 4, then moves to 9, giving 0,1,7,2,4,5,6,8,9,3.
        header->moveSection(header->visualIndex(7), 2);
        header->moveSection(header->visualIndex(3), 9);
        header->setSectionResizeMode(5, QHeaderView::Interactive);
        // Only column 5 gets a fixed width, 133, which the check below reads back.
        header->resizeSection(5, 133);
        expected = s;
        window = describeWindow(first);
    }
    // The end of the first Player's scope must have written the file.
    QVERIFY(QFile::exists(settingsFile("vemba2")));
    Player second;
    QCOMPARE(describe(second.settings), describe(expected));
    QCOMPARE(second.settings.keys.size(), 20);
    QCOMPARE(second.settings.remoteKeys.size(), 20);
    const QStringList restored = describeWindow(second);
    // The first six lines are scale, the three View items and the two hidden flags; the columns
    // are checked separately below.
    QCOMPARE(restored.mid(0, 6), window.mid(0, 6));
    const QHeaderView *header = headerOf(second);
    // These are the places of columns 2..9 from the two moves above: column 2 at 3, column 3 at 9,
    // column 7 at 2, and so on.
    QCOMPARE(ColumnLayout::positionsOf(header), (ColumnLayout::Positions{3, 9, 4, 5, 6, 2, 7, 8}));
    QCOMPARE(header->sectionSize(5), 133);
}

void TestConfig::savedTextHoldsTheKeys()
{
    {
        Player player;
        player.settings.types = QStringLiteral("*.ogg");
        QVERIFY(player.writeConfig());
    }
    const QString saved = QString::fromUtf8(readFile(settingsFile("vemba2")));
    const QStringList lines = saved.split(QLatin1Char('\n'));
    // Numbers are written in decimal: 0x20 is 32, 0x1004 is 4100, 0x201D is 8221 and 0x201F is
    // 8223.
    for (const char *line : {"PlayStop_K = 32", "PauseResume_K = 4100", "FileInfo_K = 73",
                             "PlayStop_R = 8221", "Next_R = 8223", "Mute_R = 0", "types = *.ogg",
                             "normal = 1", "repeat = 0", "slider = 1", "playlist = 0", "Scale = 0",
                             "2 = 2", "9 = 9", "remote = 1", "cache_size = 0"})
        QVERIFY2(lines.contains(QLatin1String(line)), line);

    // 90 entries, each in its group: the 40 bindings and both encodings in
    // "Controls".
    QMap<QString, int> perGroup;
    // group holds the last header seen; lines before any header are counted under the empty name.
    QString group;
    for (const QString &line : lines) {
        if (line.startsWith(QLatin1Char('[')))
            group = line.mid(1, line.size() - 2);
        else if (line.contains(QLatin1String(" = ")))
            ++perGroup[group];
        if (line.startsWith(QLatin1String("enc_")) || line.contains(QLatin1String("_K = "))
            || line.contains(QLatin1String("_R = ")))
            QCOMPARE(group, QStringLiteral("Controls"));
    }
    // 3 + 12 + 3 + 8 + 3 + 18 + 43 = 90 entries in all.
    const QMap<QString, int> expected{{QStringLiteral("View"), 3},     {QStringLiteral("Player"), 12},
                                      {QStringLiteral("Media Stream"), 3}, {QStringLiteral("Video"), 8},
                                      {QStringLiteral("Audio"), 3},    {QStringLiteral("Playlist"), 18},
                                      {QStringLiteral("Controls"), 43}};
    QCOMPARE(perGroup, expected);
    for (int n = 2; n <= 9; ++n) {
        const QString width = QString::number(n) + QStringLiteral("w = ");
        const auto it = std::find_if(lines.cbegin(), lines.cend(),
                                     [&width](const QString &l) { return l.startsWith(width); });
        QVERIFY(it != lines.cend());
        // The width may be any value, so only its sign is checked, after skipping the "Nw = "
        // prefix.
        QVERIFY2(it->mid(width.size()).toInt() >= 0, qPrintable(*it));
    }
}

void TestConfig::remoteOwner_data()
{
    QTest::addColumn<bool>("remote");
    QTest::addColumn<QByteArray>("master");

    QTest::newRow("owns the remote") << true << QByteArray("master = vemba2");
    QTest::newRow("leaves it") << false << QByteArray("master = musicplayer");
}

void TestConfig::remoteOwner()
{
    QFETCH(bool, remote);
    QFETCH(QByteArray, master);
    // The qpe file already holds another group; the save must keep VolumePercent and add the
    // Remocon group next to it.
    writeFile(settingsFile("qpe"), "[Volume]\nVolumePercent = 40\n");
    Player player;
    player.settings.remote = remote;
    QVERIFY(player.writeConfig());
    const QList<QByteArray> lines = readFile(settingsFile("qpe")).split('\n');
    // remote alone decides which master value is written.
    QVERIFY(lines.contains(master));
    QVERIFY(lines.contains("[Remocon]"));
    QVERIFY(lines.contains("VolumePercent = 40"));
}

void TestConfig::columnEntries_data()
{
    QTest::addColumn<QByteArray>("entries");   // of the group "Playlist"
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("hidden");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("size");   // -1: automatic, not looked at
    QTest::addColumn<bool>("chooser");
    QTest::addColumn<ColumnLayout::Positions>("positions");
    QTest::addColumn<int>("iconAt");   // the position of column 1

    const ColumnLayout::Positions plain = ColumnLayout::defaultPositions();
    const int manual = QHeaderView::Interactive;
    const int automatic = QHeaderView::ResizeToContents;
    // A width of 0 hides column 3, unchecks its chooser item and leaves it in manual mode.
    QTest::newRow("hidden") << QByteArray("3w = 0\n") << 3 << true << manual << 0 << false << plain << 1;
    // A negative stored width means automatic, as in the applyWidth rows.
    QTest::newRow("automatic") << QByteArray("3w = -7\n") << 3 << false << automatic << -1 << true << plain
                               << 1;
    QTest::newRow("manual width") << QByteArray("4w = 120\n") << 4 << false << manual << 120 << true << plain
                                  << 1;
    QTest::newRow("own position") << QByteArray("5 = 5\n") << 5 << false << automatic << -1 << true << plain
                                  << 1;
    QTest::newRow("reversed")
        << QByteArray("2 = 9\n3 = 8\n4 = 7\n5 = 6\n6 = 5\n7 = 4\n8 = 3\n9 = 2\n") << 2 << false
        << automatic << -1 << true << ColumnLayout::Positions{9, 8, 7, 6, 5, 4, 3, 2} << 1;
    // Unnamed columns keep their default places, so column 5 at 3 clashes with column 3. The whole
    // order then falls back to the default.
    QTest::newRow("two on one position")
        << QByteArray("5 = 3\n8 = 2\n2 = 8\n") << 5 << false << automatic << -1 << true << plain << 1;
    // One position out of range rejects the whole order, including the valid-looking 2 = 9.
    QTest::newRow("past the end") << QByteArray("9 = 42\n2 = 9\n") << 9 << false << automatic << -1 << true
                                  << plain << 1;
    QTest::newRow("negative") << QByteArray("9 = -1\n2 = 9\n") << 9 << false << automatic << -1 << true
                              << plain << 1;
    // Column 2 takes place 1, which frees places 0 and 2, so column 1 moves to 2.
    QTest::newRow("onto the icon column")
        << QByteArray("2 = 1\n") << 2 << false << automatic << -1 << true
        << ColumnLayout::Positions{1, 3, 4, 5, 6, 7, 8, 9} << 2;
    // Places 1..8 are taken, so column 1 goes to the free place 9.
    QTest::newRow("icon column last")
        << QByteArray("2 = 1\n3 = 2\n4 = 3\n5 = 4\n6 = 5\n7 = 6\n8 = 7\n9 = 8\n") << 2 << false
        << automatic << -1 << true << ColumnLayout::Positions{1, 2, 3, 4, 5, 6, 7, 8} << 9;
}

void TestConfig::columnEntries()
{
    QFETCH(QByteArray, entries);
    QFETCH(int, column);
    QFETCH(bool, hidden);
    QFETCH(int, mode);
    QFETCH(int, size);
    QFETCH(bool, chooser);
    QFETCH(ColumnLayout::Positions, positions);
    QFETCH(int, iconAt);

    // Only the Playlist group is written; everything else comes from defaults.
    writeFile(settingsFile("vemba2"), "[Playlist]\n" + entries);
    Player player;
    const QHeaderView *header = headerOf(player);
    QCOMPARE(header->isSectionHidden(column), hidden);
    QCOMPARE(int(header->sectionResizeMode(column)), mode);
    if (size >= 0)
        QCOMPARE(header->sectionSize(column), size);
    QCOMPARE(checked(player, player.columnsPopup, column - 2), chooser);
    QCOMPARE(ColumnLayout::positionsOf(header), positions);
    // visualIndex(1) shows where column 1 ended up after the order was applied.
    QCOMPARE(header->visualIndex(1), iconAt);
}

void TestConfig::movedColumnsSurviveRestart()
{
    // Column 9 to place 2, then column 2 to place 6, then column 5 to place 8 give
    // 0,1,9,3,4,2,6,7,5,8, which is these places for columns 2..9.
    const ColumnLayout::Positions moved{5, 3, 4, 8, 6, 7, 9, 2};
    {
        Player first;
        QHeaderView *header = headerOf(first);
        // As the user would: drag three columns, narrow one, hide one.
        header->moveSection(header->visualIndex(9), 2);
        header->moveSection(header->visualIndex(2), 6);
        header->moveSection(header->visualIndex(5), 8);
        header->setSectionResizeMode(4, QHeaderView::Interactive);
        header->resizeSection(4, 77);
        header->setSectionHidden(6, true);
        // Chooser item 4 is column 6, so hiding the column and unchecking its item go together.
        PlayerTestAccess::item(first, first.columnsPopup, 4)->setChecked(false);
        QCOMPARE(ColumnLayout::positionsOf(header), moved);
    }
    {
        Player second;
        const QHeaderView *header = headerOf(second);
        QCOMPARE(ColumnLayout::positionsOf(header), moved);
        QCOMPARE(header->sectionSize(4), 77);
        QVERIFY(header->isSectionHidden(6));
        QVERIFY(!checked(second, second.columnsPopup, 4));
        for (int n : {2, 3, 4, 5, 7, 8, 9})
            QVERIFY(checked(second, second.columnsPopup, n - 2));
        // Saved once, every column comes back with a fixed width.
        for (int n = 2; n <= 9; ++n)
            QCOMPARE(header->sectionResizeMode(n), QHeaderView::Interactive);
    }
    // The third Player reads the file the second one wrote, so the order must survive two saves.
    Player third;
    QCOMPARE(ColumnLayout::positionsOf(headerOf(third)), moved);
}

void TestConfig::draggedOrderSurvivesRestart_data()
{
    QTest::addColumn<QList<int>>("drags");   // pairs: the column dragged, the column dropped on
    QTest::addColumn<QList<int>>("shown");   // the order the drags give

    QTest::newRow("name to the end") << QList<int>{2, 9} << QList<int>{1, 3, 4, 5, 6, 7, 8, 9, 2};
    QTest::newRow("track to the front") << QList<int>{9, 1} << QList<int>{9, 1, 2, 3, 4, 5, 6, 7, 8};
    QTest::newRow("icon to the end") << QList<int>{1, 9} << QList<int>{2, 3, 4, 5, 6, 7, 8, 9, 1};
    QTest::newRow("icon into the middle") << QList<int>{1, 5} << QList<int>{2, 3, 4, 5, 1, 6, 7, 8, 9};
    QTest::newRow("icon to the end, title to the front")
        << QList<int>{1, 9, 7, 2} << QList<int>{7, 2, 3, 4, 5, 6, 8, 9, 1};
    QTest::newRow("name before the icon") << QList<int>{2, 1} << QList<int>{2, 1, 3, 4, 5, 6, 7, 8, 9};
    QTest::newRow("three moves") << QList<int>{4, 8, 1, 6, 9, 2}
                                 << QList<int>{9, 2, 3, 5, 6, 1, 7, 8, 4};
}

void TestConfig::draggedOrderSurvivesRestart()
{
    QFETCH(QList<int>, drags);
    QFETCH(QList<int>, shown);
    {
        Player first;
        first.showPlaylist(true);
        // The window is given room and shown, so sections have real positions for the mouse drags.
        first.resize(1000, 600);
        first.show();
        QVERIFY(QTest::qWaitForWindowExposed(&first, vembatest::LongWait));
        QHeaderView *header = headerOf(first);
        QVERIFY(header->sectionsMovable());
        // Drags are taken in pairs; an odd last entry would be ignored.
        for (int i = 0; i + 1 < drags.size(); i += 2)
            dragSection(header, drags[i], drags[i + 1]);
        // The expected lists never contain column 0, so it is hidden in this header.
        QCOMPARE(shownOrder(header), shown);
    }
    Player second;
    // The order after the restart, including column 1's place, comes only from the saved file.
    QCOMPARE(shownOrder(headerOf(second)), shown);
}

void TestConfig::unreadableEntriesGiveDefaults_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("changes");   // from the first-start record

    QTest::newRow("empty file") << QByteArray() << QStringList();
    QTest::newRow("binary") << QByteArray("\x00\xff\xfe\x01[\x80\x81=\x00\n\xc3(\xa0\xa1 = \xf0\x28", 20)
                            << QStringList();
    // Only well-formed entries are taken. Mute_K = 77 shows up as keys[5]=0x4d. The overflowing
    // priority, "maybe", "12x", the empty PlayStop_K, the entry without "=" and rotate after the
    // unclosed header all keep their defaults.
    QTest::newRow("broken entries")
        << QByteArray("[Player]\nrepeat = 1\npriority = 99999999999999\ndebug = maybe\n"
                      "[Media Stream]\ncache_size = 12x\nbandwidth = 64\n"
                      "[Video\nrotate = 1\n"
                      "garbage line without separator\n"
                      "[Controls]\nPlayStop_K = \nMute_K = 77\nenc_mp3 = UTF-8\nNext_R")
        << QStringList{QStringLiteral("repeat=on"), QStringLiteral("bandwidth=64"),
                       QStringLiteral("keys[5]=0x4d"), QStringLiteral("enc_mp3=\"UTF-8\"")};
    // The file ends in the middle of a key; the entries before it still count.
    QTest::newRow("cut in the middle of a key")
        << QByteArray("[Player]\ncpu = 1\ntypes = *.ogg\n[Controls]\nPauseRes")
        << QStringList{QStringLiteral("cpu=on"), QStringLiteral("types=\"*.ogg\"")};
}

void TestConfig::unreadableEntriesGiveDefaults()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, changes);
    QStringList defaults;
    {
        Player reference;
        defaults = describe(reference.settings);
    }
    // The reference Player's end wrote a file, so it is removed before the test content is
    // written.
    removeFiles();
    writeFile(settingsFile("vemba2"), content);
    Player player;
    // A stored empty text is not told apart from a missing one in the
    // file, so only the entries that held a value are compared as such.
    QCOMPARE(describe(player.settings), withChanges(defaults, changes));
}

void TestConfig::screenSaverIntervals_data()
{
    QTest::addColumn<QByteArray>("qpe");   // "<missing>": no file
    QTest::addColumn<QList<int>>("intervals");   // dim, light-off, suspend; empty: kept

    QTest::newRow("no file") << QByteArray("<missing>") << QList<int>();
    QTest::newRow("other groups only") << QByteArray("[Volume]\nVolumePercent = 50\n") << QList<int>();
    // Without Interval, the dim and light-off entries are not taken either, so the defaults stay.
    QTest::newRow("no Interval")
        << QByteArray("[Screensaver]\nInterval_LightOff = 5\nInterval_Dim = 3\n") << QList<int>();
    // With only Interval present, suspend becomes 120 and dim and light-off keep 20 and 30.
    QTest::newRow("Interval only") << QByteArray("[Screensaver]\nInterval = 120\n") << QList<int>{20, 30, 120};
    QTest::newRow("all three")
        << QByteArray("[Screensaver]\nInterval_Dim = 15\nInterval = 90\nInterval_LightOff = 45\n")
        << QList<int>{15, 45, 90};
}

void TestConfig::screenSaverIntervals()
{
    QFETCH(QByteArray, qpe);
    QFETCH(QList<int>, intervals);
    if (qpe != "<missing>")
        writeFile(settingsFile("qpe"), qpe);
    Player player;
    // An empty list means the defaults 20, 30 and 60 on first load.
    const QList<int> first = intervals.isEmpty() ? QList<int>{20, 30, 60} : intervals;
    QCOMPARE((QList<int>{player.suspendIntervals[0], player.suspendIntervals[1], player.suspendIntervals[2]}),
             first);
    // A reload without the key leaves what the window held.
    player.suspendIntervals[0] = 1;
    player.suspendIntervals[1] = 2;
    player.suspendIntervals[2] = 3;
    player.readConfig();
    // The values 1, 2 and 3 survive the reload only when the file has no Interval.
    const QList<int> again = intervals.isEmpty() ? QList<int>{1, 2, 3} : intervals;
    QCOMPARE((QList<int>{player.suspendIntervals[0], player.suspendIntervals[1], player.suspendIntervals[2]}),
             again);
}

void TestConfig::failedSaveKeepsSettings()
{
    Player player;
    player.settings.types = QStringLiteral("*.old");
    // A good file is written first, so the failed save can be compared against it.
    QVERIFY(player.writeConfig());
    const QByteArray old = readFile(settingsFile("vemba2"));

    player.settings.types = QStringLiteral("*.accepted");
    player.settings.keys[Mute] = 0x50;
    player.showSlider(false);
    bool saved = true;
    capturedMessages.clear();
    {
        // 64 bytes is less than the settings text, so the write fails partway through.
        FileSizeLimit limit(64);
        QVERIFY(limit.active);
        // The handler is swapped only around the save, so the failure line is captured and normal
        // output returns before the checks.
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        saved = player.writeConfig();
        qInstallMessageHandler(previous);
    }
    QVERIFY(!saved);
    QVERIFY2(capturedMessages.contains(QStringLiteral("writeConfig(): the settings could not be saved")),
             qPrintable(capturedMessages.join(QLatin1Char('\n'))));
    // The old file must be byte-for-byte the same: the failed save neither truncated nor
    // half-wrote it.
    QCOMPARE(readFile(settingsFile("vemba2")), old);

    // What the preferences flow does next must not bring the old file back.
    QTest::ignoreMessage(QtWarningMsg, "readConfig(): the last save failed; the settings in memory are kept");
    // ignoreMessage expects exactly this warning, and the reload must keep the accepted types,
    // binding and slider state.
    player.readConfig();
    QCOMPARE(player.settings.types, QStringLiteral("*.accepted"));
    QCOMPARE(player.settings.keys.value(Mute), 0x50);
    QVERIFY(!checked(player, player.viewPopup, 4));

    // Once a save succeeds again, the file is the one that counts.
    QVERIFY(player.writeConfig());
    player.settings.types = QStringLiteral("*.unsaved");
    // After a successful save, readConfig reads the file, so the unsaved *.unsaved gives way to
    // *.accepted.
    player.readConfig();
    QCOMPARE(player.settings.types, QStringLiteral("*.accepted"));
    QCOMPARE(player.settings.keys.value(Mute), 0x50);
    QVERIFY(!checked(player, player.viewPopup, 4));
}

void TestConfig::closeQuestionNamesTheReason_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("line");
    QTest::newRow("the settings file is a folder") << QStringLiteral("folder")
        << QStringLiteral("The settings could not be saved to %1: the file could not be read whole (not a regular "
                          "file); it is left as it was, without this run's changes.").arg(settingsFile("vemba2"));
    QTest::newRow("the system settings file is a folder") << QStringLiteral("system folder")
        << QStringLiteral("The remote-control setting could not be saved to %1: the file could not be read whole "
                          "(not a regular file); it is left as it was, without this run's changes.")
               .arg(settingsFile("qpe"));
    // "File too large" is the system's text for EFBIG, which a write past the size limit gives
    // once SIGXFSZ is ignored.
    QTest::newRow("no room for the settings") << QStringLiteral("full")
        << QStringLiteral("The settings could not be saved to %1: File too large.").arg(settingsFile("vemba2"));
}

// The close's question says why a settings file could not be saved, in the
// system's words; No keeps the window, Yes closes it.
void TestConfig::closeQuestionNamesTheReason()
{
    QFETCH(QString, kind);
    QFETCH(QString, line);
    if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(settingsFile("vemba2")));
    if (kind == QLatin1String("system folder"))
        QVERIFY(QDir().mkpath(settingsFile("qpe")));
    Player player;
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player, vembatest::LongWait));
    // unique_ptr sets the limit only for "full" and lets reset lift it before the cleanup writes.
    std::unique_ptr<FileSizeLimit> limit;
    if (kind == QLatin1String("full")) {
        limit = std::make_unique<FileSizeLimit>(64);
        QVERIFY(limit->active);
    }
    QString text;
    QString problem;
    // Return presses the box's default button; close() returning false shows that this button
    // keeps the window.
    modaldialog::whenShown<QMessageBox>([&](QMessageBox *box) {
        text = box->text();
        modaldialog::pressKey(box, Qt::Key_Return);
    }, &problem);
    QVERIFY(!player.close());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // The text may run over several lines, and the expected reason must be one of them.
    QVERIFY2(text.split(QLatin1Char('\n')).contains(line), qPrintable(text));
    QVERIFY(player.isVisible());

    modaldialog::whenShown<QMessageBox>([&](QMessageBox *box) {
        QTest::mouseClick(box->button(QMessageBox::Yes), Qt::LeftButton);
    }, &problem);
    QVERIFY(player.close());
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    limit.reset();
    // The folders are removed here because init's QFile::remove only removes files.
    QDir(settingsFile("vemba2")).removeRecursively();
    QDir(settingsFile("qpe")).removeRecursively();
}

void TestConfig::unreadableFileIsLeftAsItWas_data()
{
    QTest::addColumn<QString>("file");     // the settings file's bare name
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("reason");   // as the window gives it
    for (const char *file : {"vemba2", "qpe"}) {
        const QString name = QLatin1String(file) + QStringLiteral(".conf");
        // Each kind of unreadable file is tried once for each of the two settings files.
        QTest::addRow("%s: mode 000", file) << file << "mode 000" << "Permission denied";
        QTest::addRow("%s: a loop of links", file) << file << "loop" << "Too many levels of symbolic links";
        QTest::addRow("%s: 17 MiB", file) << file << "17 MiB" << "larger than 16 MiB";
        QTest::addRow("%s: a folder", file) << file << "folder" << "not a regular file";
    }
}

// A settings file that exists but could not be read whole holds the user's
// entries, which the run does not know: the run goes on with the defaults,
// the window names the file once, with why, and the close leaves it as it
// was and says so. The other file is saved as always.
void TestConfig::unreadableFileIsLeftAsItWas()
{
    QFETCH(QString, file);
    QFETCH(QString, kind);
    QFETCH(QString, reason);

    // The child player gets this folder as HOME and is expected to use its Settings subfolder,
    // kept apart from the test's own files.
    QTemporaryDir home(QStringLiteral("/tmp/vemba2-kept-XXXXXX"));
    QVERIFY(home.isValid());
    for (const char *sub : {"Settings", "Documents", "runtime", ".mplayer"})
        QVERIFY(QDir().mkpath(home.path() + QLatin1Char('/') + QLatin1String(sub)));
    // The runtime folder is owner-only (0700), the mode XDG_RUNTIME_DIR is required to have.
    QVERIFY(QFile::setPermissions(home.path() + QStringLiteral("/runtime"),
                                  QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
    // Null audio and video outputs keep the child player from needing real devices.
    writeFile(home.path() + QStringLiteral("/.mplayer/config"), "ao=null\nvo=null\n");
    const QString folder = home.path() + QStringLiteral("/Settings");
    const QString path = folder + QLatin1Char('/') + file + QStringLiteral(".conf");
    const QString other = folder + (file == QLatin1String("qpe") ? QStringLiteral("/vemba2.conf")
                                                                 : QStringLiteral("/qpe.conf"));
    // These entries stand for the user's settings that the run must not overwrite.
    const QByteArray entries = file == QLatin1String("qpe")
        ? QByteArray("[Remocon]\nmaster = vemba2\n[Screensaver]\nInterval = 120\n[Volume]\nVolumePercent = 35\n")
        : QByteArray("[Player]\nmplayeroptions = -vf eq2=1.2\nrepeat = 1\n[Controls]\nMute_K = 80\n"
                     "[Playlist]\nsaveplaylist = 1\n");

    // Mode 000 stops an ordinary user, not root: as root the player runs as
    // nobody, in a home of nobody's.
    QString program = QStringLiteral(VEMBA_BOX_PLAYER);
    QStringList arguments;
    if (kind == QLatin1String("mode 000")) {
        writeFile(path, entries);
        QVERIFY(QFile::setPermissions(path, {}));
        if (::geteuid() == 0) {
            const passwd *nobody = ::getpwnam("nobody");
            if (!nobody)
                QSKIP("there is no user nobody to run the player as");
            // lchown changes a link itself, and the iterator covers every entry below the home, so
            // nobody owns the whole tree.
            QDirIterator it(home.path(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                            QDirIterator::Subdirectories);
            QVERIFY(::chown(QFile::encodeName(home.path()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            while (it.hasNext())
                QVERIFY(::lchown(QFile::encodeName(it.next()).constData(), nobody->pw_uid, nobody->pw_gid) == 0);
            const QStringList as{QStringLiteral("--reuid=%1").arg(nobody->pw_uid),
                                 QStringLiteral("--regid=%1").arg(nobody->pw_gid), QStringLiteral("--clear-groups")};
            // nobody must reach the player's file and the home, and not the settings file.
            QProcess check;
            // The shell gets $0, $1 and $2 as the player, the Settings folder and the file: it
            // must be executable, the folder writable and the file unreadable.
            check.start(QStringLiteral("setpriv"),
                        as + QStringList{QStringLiteral("/bin/sh"), QStringLiteral("-c"),
                                         QStringLiteral("test -x \"$0\" && test -w \"$1\" && ! test -r \"$2\""),
                                         program, folder, path});
            if (!check.waitForFinished(vembatest::LongWait) || check.exitStatus() != QProcess::NormalExit
                || check.exitCode() != 0)
                QSKIP("the player cannot be run as nobody here (setpriv, or the build folder out of its reach)");
            // The player is then started through setpriv with nobody's user and group ids.
            arguments = as + QStringList{program};
            program = QStringLiteral("setpriv");
        }
    } else if (kind == QLatin1String("loop")) {
        QVERIFY(QFile::link(path + QStringLiteral(".loop"), path));
        // The two links point at each other, so opening either fails with "Too many levels of
        // symbolic links".
        QVERIFY(QFile::link(path, path + QStringLiteral(".loop")));
    } else if (kind == QLatin1String("17 MiB")) {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(entries), entries.size());
        // Each comment line is 2 + 1021 + 1 = 1024 bytes, so 17 × 1024 lines make 17 MiB on top of
        // the entries.
        const QByteArray comment = "# " + QByteArray(1021, 'x') + '\n';
        for (int i = 0; i < 17 * 1024; ++i)
            QCOMPARE(f.write(comment), comment.size());
        f.close();
        // Mode 0640 leaves the file readable, so only its size stops the read.
        QVERIFY(f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup));
    } else {
        QVERIFY(QDir().mkpath(path));
        // The folder holds a file, so describeFolder shows that its contents are also untouched.
        writeFile(path + QStringLiteral("/inside"), entries);
    }
    QMap<QString, QByteArray> before = describeFolder(folder);
    // The other file is left out because the run is expected to write it.
    before.remove(QFileInfo(other).fileName());

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home.path() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("MPLAYER_HOME"), home.path() + QStringLiteral("/.mplayer"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    QProcess player;
    player.setProcessEnvironment(env);
    player.setProcessChannelMode(QProcess::SeparateChannels);
    QByteArray said;
    QByteArray traces;
    // Standard output carries the child's lines such as "ready" and the box texts; standard error
    // is kept for failure messages.
    connect(&player, &QProcess::readyReadStandardOutput, &player, [&] { said += player.readAllStandardOutput(); });
    connect(&player, &QProcess::readyReadStandardError, &player, [&] { traces += player.readAllStandardError(); });
    player.start(program, arguments);
    QVERIFY(player.waitForStarted(vembatest::LongWait));
    QTRY_VERIFY2_WITH_TIMEOUT(said.contains("ready\n") || player.state() != QProcess::Running,
                              traces.constData(), vembatest::LongWait);
    // The wait above also ends if the child exits, so an early exit fails here, with its traces
    // shown.
    QCOMPARE(player.state(), QProcess::Running);
    // The child closes when it reads "close" on its standard input.
    player.write("close\n");
    QVERIFY2(player.waitForFinished(vembatest::LongWait), said.constData());
    // Output that arrived after the last signal is read now, before the lines are parsed.
    said += player.readAllStandardOutput();
    QCOMPARE(player.exitStatus(), QProcess::NormalExit);
    QVERIFY2(player.exitCode() == 0, traces.constData());

    QMap<QString, QByteArray> after = describeFolder(folder);
    const QByteArray saved = readFile(other);
    after.remove(QFileInfo(other).fileName());
    // Every entry except the other file must be unchanged: same type, mode, link target and bytes.
    QCOMPARE(after, before);
    // The other file took this run's settings.
    if (file == QLatin1String("qpe"))
        QVERIFY2(saved.contains("[Playlist]\n") && saved.contains("\nsaveplaylist = 0\n"), saved.constData());
    else
        QCOMPARE(saved, QByteArray("[Remocon]\nmaster = vemba2\n"));

    QStringList keptBoxes;
    QStringList closeBoxes;
    for (const QByteArray &line : said.split('\n')) {
        const QString text = QString::fromUtf8(line);
        if (text.startsWith(QLatin1String("settingsKeptBox: ")))
            keptBoxes << text;
        else if (text.startsWith(QLatin1String("closeSaveFailedBox: ")))
            closeBoxes << text;
    }
    // Named once, with why, and only this file.
    QCOMPARE(keptBoxes, QStringList{QStringLiteral("settingsKeptBox: %1 could not be read whole (%2). This run uses "
                                                   "the default settings, and the file is left as it was.")
                                        .arg(path, reason)});
    // Exactly one close question, holding the line checked below.
    QCOMPARE(closeBoxes.size(), 1);
    const QString saying = (file == QLatin1String("qpe") ? QStringLiteral("The remote-control setting")
                                                         : QStringLiteral("The settings"))
        + QStringLiteral(" could not be saved to %1: the file could not be read whole (%2); it is left as it was, "
                         "without this run's changes.")
              .arg(path, reason);
    const QStringList closeLines =
        closeBoxes.first().mid(int(qstrlen("closeSaveFailedBox: "))).split(QStringLiteral("\\n"));
    QVERIFY2(closeLines.contains(saying), qPrintable(closeBoxes.first()));
    // The file that was saved must not be named as a failure.
    QVERIFY2(!closeBoxes.first().contains(other), qPrintable(closeBoxes.first()));
}

void TestConfig::acceptedSettingsKeepBothHistories()
{
    Player player;
    player.settings.history = QStringLiteral("kept");
    player.settings.url_history = QStringLiteral("http://a/,http://b/");

    // What the dialog hands back: no history of either kind.
    PlayerSettings accepted = player.settings;
    // Null histories stand for the dialog not sending any, so acceptSettings must keep the
    // Player's own.
    accepted.history = QString();
    accepted.url_history = QString();
    accepted.types = QStringLiteral("*.wav");
    accepted.remoteKeys[Next] = 0x2020;
    // An empty return means the accepted settings were saved.
    QCOMPARE(PlayerTestAccess::acceptSettings(player, accepted), QString());
    QCOMPARE(player.settings.history, QStringLiteral("kept"));
    QCOMPARE(player.settings.url_history, QStringLiteral("http://a/,http://b/"));
    QCOMPARE(player.settings.types, QStringLiteral("*.wav"));
    QCOMPARE(player.settings.remoteKeys.value(Next), 0x2020);
    const QList<QByteArray> lines = readFile(settingsFile("vemba2")).split('\n');
    QVERIFY(lines.contains("history = kept"));
    QVERIFY(lines.contains("url_history = http://a/,http://b/"));
    // 0x2020 is written as 8224.
    QVERIFY(lines.contains("Next_R = 8224"));

    // A failed save leaves the accepted record in place and reports it.
    accepted.types = QStringLiteral("*.mka");
    QString failed;
    {
        FileSizeLimit limit(64);
        QVERIFY(limit.active);
        const QtMessageHandler previous = qInstallMessageHandler(captureMessage);
        // With the 64-byte limit the save fails, but the accepted record still replaces the one in
        // memory.
        failed = PlayerTestAccess::acceptSettings(player, accepted);
        qInstallMessageHandler(previous);
    }
    QCOMPARE(failed, QStringLiteral("The settings could not be saved."));
    QCOMPARE(player.settings.types, QStringLiteral("*.mka"));
    QCOMPARE(player.settings.history, QStringLiteral("kept"));
    // The file still holds the last saved types, *.wav.
    QVERIFY(readFile(settingsFile("vemba2")).split('\n').contains("types = *.wav"));
}

// A load sets the entries of the twenty actions and nothing else: an entry
// under another id stays as it was.
void TestConfig::reloadKeepsBindingsOfOtherIds()
{
    // The file binds only two ids, Mute for keys and Next for remote keys.
    writeFile(settingsFile("vemba2"), "[Controls]\nMute_K = 80\nNext_R = 0\n");
    Player player;
    // Ids 0 and 21 lie outside the twenty actions, so a load must not touch them.
    player.settings.keys[0] = 0x51;
    player.settings.keys[21] = 0x52;
    player.settings.remoteKeys[0] = 0x2020;
    player.settings.keys[Mute] = 0x41;
    player.settings.remoteKeys[Next] = 0x201C;
    player.readConfig();
    // Twenty loaded keys plus ids 0 and 21 make 22; twenty remote keys plus id 0 make 21.
    QCOMPARE(player.settings.keys.size(), 22);
    QCOMPARE(player.settings.keys.value(0), 0x51);
    QCOMPARE(player.settings.keys.value(21), 0x52);
    QCOMPARE(player.settings.remoteKeys.size(), 21);
    QCOMPARE(player.settings.remoteKeys.value(0), 0x2020);
    // Mute and Next take the file's values over the ones set in memory.
    QCOMPARE(player.settings.keys.value(Mute), 0x50);
    QCOMPARE(player.settings.remoteKeys.value(Next), 0);
}

VEMBA_TEST_MAIN_APP(TestConfig, QPEApplication)
#include "tst_config.moc"
