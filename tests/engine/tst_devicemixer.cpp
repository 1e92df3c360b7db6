// The mixer functions and the volume keys against an OSS mixer that answers.
// A desktop has no /dev/mixer and a plain file takes no ioctl, so this program
// puts its own ioctl in front of the C library's: for the descriptors of the
// file the mixer seam points at, it answers as a mixer driver; every other
// call goes to the C library.

#include "config.h"
#include "deviceeffects.h"
#include "devicepaths.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "testenv.h"

#include <QTemporaryDir>

#include <dlfcn.h>
#include <errno.h>
#include <stdarg.h>
#include <sys/ioctl.h>
#include <sys/soundcard.h>
#include <sys/stat.h>

namespace {

using IoctlFn = int (*)(int, unsigned long, ...);
// Resolved once at start-up with RTLD_NEXT, which finds the next ioctl in lookup order after this
// program's, the C library's; every descriptor the mixer does not own is passed on to it.
IoctlFn realIoctl = reinterpret_cast<IoctlFn>(dlsym(RTLD_NEXT, "ioctl"));

// The driver's state: what it answers and what it was told.
struct FakeMixer
{
    // device and inode identify the mixer file. While inode is 0, owns() claims no descriptor, so
    // calls made before initTestCase go to the C library.
    dev_t device = 0;
    ino_t inode = 0;
    // answersMask, readFails and writeFails decide whether the matching request fails with EINVAL;
    // volume is the word read back and the last word written.
    bool answersMask = true;
    bool readFails = false;
    bool writeFails = false;
    int volume = 0;
    // Every word written, in order, and the number of volume reads, so a test can check how many
    // requests one call made.
    QList<int> written;
    int reads = 0;

    bool owns(int fd) const
    {
        struct stat st;
        // Matching on the device and inode from fstat recognises any descriptor opened on that
        // file, whatever its number and however often the file was opened.
        return inode != 0 && ::fstat(fd, &st) == 0 && st.st_dev == device && st.st_ino == inode;
    }
};

FakeMixer mixer;

} // namespace

extern "C" int ioctl(int fd, unsigned long request, ...) __THROW
{
    va_list args;
    va_start(args, request);
    // The third argument is taken as a pointer for every request; each mixer request answered here
    // passes an int pointer.
    void *arg = va_arg(args, void *);
    va_end(args);
    if (!mixer.owns(fd))
        return realIoctl(fd, request, arg);
    int *word = static_cast<int *>(arg);
    // Sets errno the way a driver that rejects the request does.
    const auto fail = [] {
        errno = EINVAL;
        return -1;
    };
    switch (request) {
    case SOUND_MIXER_READ_DEVMASK:
        if (!mixer.answersMask)
            return fail();
        *word = SOUND_MASK_VOLUME | SOUND_MASK_PCM;
        return 0;
    case SOUND_MIXER_READ_VOLUME:
        if (mixer.readFails)
            return fail();
        ++mixer.reads;
        *word = mixer.volume;
        return 0;
    case SOUND_MIXER_WRITE_VOLUME:
        if (mixer.writeFails)
            return fail();
        mixer.written << *word;
        mixer.volume = *word;
        return 0;
    // Any other request fails, so code that asks something else sees an error.
    default:
        return fail();
    }
}

class TestDeviceMixer : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void levelIsTheMeanOfBothChannels_data();
    void levelIsTheMeanOfBothChannels();
    void setWritesBothChannels_data();
    void setWritesBothChannels();
    void failuresOfAnOpenDevice_data();
    void failuresOfAnOpenDevice();
    void volumeKeysStepTheMixer_data();
    void volumeKeysStepTheMixer();

private:
    QTemporaryDir dir;
};

void TestDeviceMixer::initTestCase()
{
    // Without the C library's ioctl, every call on another descriptor would fail.
    QVERIFY(realIoctl);
    QVERIFY(dir.isValid());
    const QString device = dir.filePath(QStringLiteral("mixer"));
    QFile file(device);
    // An empty regular file is enough: owns() decides by device and inode only and never reads it.
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    struct stat st;
    QCOMPARE(::stat(QFile::encodeName(device).constData(), &st), 0);
    mixer.device = st.st_dev;
    mixer.inode = st.st_ino;
    DevicePaths::setMixerDevice(device);
}

void TestDeviceMixer::init()
{
    // Resets the answers and the record before each test but keeps device and inode, which
    // initTestCase set once.
    mixer.answersMask = true;
    mixer.readFails = false;
    mixer.writeFails = false;
    mixer.volume = 0;
    mixer.written.clear();
    mixer.reads = 0;
}

void TestDeviceMixer::levelIsTheMeanOfBothChannels_data()
{
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("level");

    // The low byte of the word is the left channel and the next byte the right; the level is their
    // mean rounded down, e.g. 0x6364 is left 100, right 99, (100 + 99) / 2 = 99, and 0x3900 is
    // left 0, right 57, 57 / 2 = 28.
    QTest::newRow("both 100") << 0x6464 << 100;
    QTest::newRow("left 100, right 99") << 0x6364 << 99;
    QTest::newRow("left 100, right 0") << 0x0064 << 50;
    QTest::newRow("left 0, right 57") << 0x3900 << 28;
    QTest::newRow("silent") << 0 << 0;
    // Only the low 16 bits count: 0x7F006464 reads as 100 on both channels.
    QTest::newRow("higher bits ignored") << 0x7F006464 << 100;
}

void TestDeviceMixer::levelIsTheMeanOfBothChannels()
{
    QFETCH(int, word);
    QFETCH(int, level);
    mixer.volume = word;
    QCOMPARE(getMixerVolume(), level);
    // Exactly one volume read and no write: reading the level changes nothing.
    QCOMPARE(mixer.reads, 1);
    QVERIFY(mixer.written.isEmpty());
}

void TestDeviceMixer::setWritesBothChannels_data()
{
    QTest::addColumn<int>("percent");
    QTest::addColumn<int>("word");
    QTest::addColumn<int>("result");

    // The percentage is clamped to 0..100 and written to both bytes, and the clamped value is
    // returned: 150 becomes 100, 0x6464; 57 becomes 0x3939; -5 becomes 0.
    QTest::newRow("150") << 150 << 0x6464 << 100;
    QTest::newRow("100") << 100 << 0x6464 << 100;
    QTest::newRow("57") << 57 << 0x3939 << 57;
    QTest::newRow("0") << 0 << 0 << 0;
    QTest::newRow("-5") << -5 << 0 << 0;
}

void TestDeviceMixer::setWritesBothChannels()
{
    QFETCH(int, percent);
    QFETCH(int, word);
    QFETCH(int, result);
    QCOMPARE(setMixerVolume(percent), result);
    // One write for each set call, and a read afterwards gives the same level back.
    QCOMPARE(mixer.written, QList<int>{word});
    QCOMPARE(getMixerVolume(), result);
}

void TestDeviceMixer::failuresOfAnOpenDevice_data()
{
    QTest::addColumn<bool>("answersMask");
    QTest::addColumn<bool>("readFails");
    QTest::addColumn<bool>("writeFails");
    QTest::addColumn<QString>("getMessage");
    QTest::addColumn<int>("getResult");
    QTest::addColumn<QString>("setMessage");
    QTest::addColumn<int>("setResult");

    const QString notMixer = QStringLiteral("Unable to open mixer device.");
    // Without a channel mask the device counts as no mixer: both calls log the open failure,
    // return -1 and write nothing.
    QTest::newRow("no channel mask") << false << false << false << notMixer << -1 << notMixer << -1;
    // An unreadable volume fails only getMixerVolume; setMixerVolume still writes and returns 57
    // with no message.
    QTest::newRow("volume unreadable") << true << true << false << QStringLiteral("Unable to read volume.") << -1
                                       << QString() << 57;
    // A refused write is logged, yet setMixerVolume still returns the clamped 57; the get returns
    // 50 from 0x3232.
    QTest::newRow("volume not taken") << true << false << true << QString() << 50
                                      << QStringLiteral("Unable to set volume.") << 57;
}

void TestDeviceMixer::failuresOfAnOpenDevice()
{
    QFETCH(bool, answersMask);
    QFETCH(bool, readFails);
    QFETCH(bool, writeFails);
    QFETCH(QString, getMessage);
    QFETCH(int, getResult);
    QFETCH(QString, setMessage);
    QFETCH(int, setResult);

    mixer.answersMask = answersMask;
    mixer.readFails = readFails;
    mixer.writeFails = writeFails;
    // 0x3232 is 50 on both channels, the level expected when reads work.
    mixer.volume = 0x3232;
    if (!getMessage.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, getMessage.toUtf8().constData());
    QCOMPARE(getMixerVolume(), getResult);
    if (!setMessage.isEmpty())
        QTest::ignoreMessage(QtDebugMsg, setMessage.toUtf8().constData());
    QCOMPARE(setMixerVolume(57), setResult);
    // A write is recorded only when the mask was answered and writes were not set to fail.
    QCOMPARE(mixer.written.isEmpty(), !answersMask || writeFails);
}

void TestDeviceMixer::volumeKeysStepTheMixer_data()
{
    QTest::addColumn<int>("word");      // the mixer before the press
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("written");   // the word the press writes
    QTest::addColumn<int>("stored");    // "VolumePercent" afterwards

    // The keys move the mean level by 5 and write it to both channels: 0x3232 (50) goes to 55,
    // 0x3737; left 100, right 96 is 98, goes up to 103 and is clamped to 100; 3 goes down to 0;
    // left 40, right 20 is 30 and goes down to 25, 0x1919. Mute writes 0 but stores the level from
    // before, 50.
    QTest::newRow("up from 50") << 0x3232 << int(Qt::Key_Up) << 0x3737 << 55;
    QTest::newRow("up from left 100, right 96") << 0x6064 << int(Qt::Key_Up) << 0x6464 << 100;
    QTest::newRow("down from 3") << 0x0303 << int(Qt::Key_Down) << 0 << 0;
    QTest::newRow("down from left 40, right 20") << 0x1428 << int(Qt::Key_Down) << 0x1919 << 25;
    QTest::newRow("mute") << 0x3232 << int(Qt::Key_M) << 0 << 50;
}

void TestDeviceMixer::volumeKeysStepTheMixer()
{
    QFETCH(int, word);
    QFETCH(int, key);
    QFETCH(int, written);
    QFETCH(int, stored);

    {
        // The block ends this Config object before the Player is made. VolumeMute false and 77 are
        // the settings the window starts from, and each row's stored value shows that the press
        // replaced 77 with a level derived from the mixer.
        Config qpe(QStringLiteral("qpe"));
        qpe.setGroup(QStringLiteral("Volume"));
        qpe.writeEntry(QStringLiteral("VolumeMute"), false);
        qpe.writeEntry(QStringLiteral("VolumePercent"), 77);
    }
    mixer.volume = word;
    Player player;
    player.show();
    QVERIFY(QTest::qWaitForWindowExposed(&player, vembatest::LongWait));
    // The screen, not the playlist, is shown: Up and Down are the volume keys.
    player.showPlaylist(false);
    // Drops any writes made while the window came up, so only the key press's write is compared.
    mixer.written.clear();
    QTest::keyClick(&player, Qt::Key(key));
    QCOMPARE(mixer.written, QList<int>{written});
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    // -1 as the default makes a missing entry fail the comparison.
    QCOMPARE(qpe.readNumEntry(QStringLiteral("VolumePercent"), -1), stored);
}

VEMBA_TEST_MAIN_APP(TestDeviceMixer, QPEApplication)
#include "tst_devicemixer.moc"
