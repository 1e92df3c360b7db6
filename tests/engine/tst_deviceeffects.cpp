/*
 * Checks getCccr, setCccr and the failure paths of the mixer calls, with DevicePaths aimed at
 * files in a temporary folder made for each test. init makes the folder and points the clock path
 * at a file inside it that does not exist yet. cleanup restores PATH, which installFakeSudo
 * changes so that a sudo script is found first. That script leaves sudo.args and sudo.stdin in the
 * folder, so a test can tell whether setCccr ran sudo by whether sudo.args exists. MessageCapture
 * collects the log text a call emits, so it can be compared with what the row expects.
 */
#include "testenv.h"

#include "deviceeffects.h"
#include "devicepaths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <unistd.h>

namespace {

// Shared by captureMessage and MessageCapture, and cleared whenever a MessageCapture is made, so
// lines logged before the newest capture began are dropped.
QStringList capturedMessages;

void captureMessage(QtMsgType, const QMessageLogContext &, const QString &text)
{
    capturedMessages << text;
}

// Collects every debug and warning line while it lives.
class MessageCapture
{
public:
    MessageCapture()
    {
        capturedMessages.clear();
        // Keeps the handler that was installed before, so the destructor can put it back;
        // capturing ends when the object leaves scope.
        previous = qInstallMessageHandler(captureMessage);
    }
    ~MessageCapture() { qInstallMessageHandler(previous); }
    QStringList lines() const { return capturedMessages; }

private:
    QtMessageHandler previous = nullptr;
};

QByteArray readAll(const QString &path)
{
    QFile f(path);
    // The text "<missing>" marks an absent or unreadable file, so a comparison with expected
    // contents fails instead of matching an empty file.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // Truncate makes the file hold exactly these bytes, even when it already existed with longer
    // contents.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

} // namespace

class TestDeviceEffects : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();

    void getCccrReadsHex_data();
    void getCccrReadsHex();
    void setCccrWritesEightHexDigits_data();
    void setCccrWritesEightHexDigits();
    void setCccrRefusesZero();
    void setCccrNeverCreatesTheFile();
    void setCccrRunsSudoWithoutShell_data();
    void setCccrRunsSudoWithoutShell();
    void mixerFailures_data();
    void mixerFailures();

private:
    // A stand-in for sudo that records its arguments and its input, then
    // does what the row asks for.
    void installFakeSudo(const QByteArray &tail);

    QTemporaryDir *dir = nullptr;
    QString clockFile;
    QByteArray savedPath;
};

void TestDeviceEffects::init()
{
    // A new folder for each test keeps one test's clock file, sudo logs and bin folder from being
    // seen by the next; cleanup deletes it.
    dir = new QTemporaryDir;
    QVERIFY(dir->isValid());
    clockFile = dir->filePath(QStringLiteral("cccr_change"));
    // The clock path names a file that is not created here: tests that need it write it, and
    // setCccrNeverCreatesTheFile relies on it being absent.
    DevicePaths::setCccrFile(clockFile);
    // Saved before any test changes PATH, so cleanup can undo installFakeSudo even when a test
    // stops early.
    savedPath = qgetenv("PATH");
}

void TestDeviceEffects::cleanup()
{
    qputenv("PATH", savedPath);
    delete dir;
    dir = nullptr;
}

void TestDeviceEffects::installFakeSudo(const QByteArray &tail)
{
    const QString bin = dir->filePath(QStringLiteral("bin"));
    QVERIFY(QDir().mkpath(bin));
    const QString script = bin + QStringLiteral("/sudo");
    const QByteArray log = QFile::encodeName(dir->path());
    // The script writes each argument on its own line to sudo.args and copies its standard input
    // to sudo.stdin, then runs tail, which decides the outcome, e.g. "exit 1" for a refusal or
    // "exec sleep 30" for a call that does not end.
    writeFile(script, "#!/bin/sh\n"
                      "printf '%s\\n' \"$@\" > '" + log + "/sudo.args'\n"
                      "cat > '" + log + "/sudo.stdin'\n" + tail);
    QVERIFY(QFile::setPermissions(script, QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                              | QFileDevice::ExeOwner));
    // Putting the bin folder first makes a PATH lookup of sudo find this script before any other.
    qputenv("PATH", QFile::encodeName(bin) + ':' + savedPath);
}

void TestDeviceEffects::getCccrReadsHex_data()
{
    QTest::addColumn<QByteArray>("content");   // "<missing>": no file
    QTest::addColumn<int>("value");

    // Anything that is not hex digits reads as 0, including an absent or empty file; leading
    // zeros, a trailing newline and either letter case are accepted.
    QTest::newRow("no file") << QByteArray("<missing>") << 0;
    QTest::newRow("lower case") << QByteArray("2c1\n") << 0x2C1;
    QTest::newRow("upper case") << QByteArray("2C1") << 0x2C1;
    QTest::newRow("eight digits") << QByteArray("000002C1\n") << 0x2C1;
    QTest::newRow("not a number") << QByteArray("none\n") << 0;
    QTest::newRow("empty") << QByteArray() << 0;
}

void TestDeviceEffects::getCccrReadsHex()
{
    QFETCH(QByteArray, content);
    QFETCH(int, value);
    if (content != "<missing>")
        writeFile(clockFile, content);
    QCOMPARE(getCccr(), value);
}

void TestDeviceEffects::setCccrWritesEightHexDigits_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<QByteArray>("written");

    QTest::newRow("0x2C1") << 0x2C1 << QByteArray("000002C1\n");
    QTest::newRow("0x1F") << 0x1F << QByteArray("0000001F\n");
    // The value is an int, so 0x80000A0B is negative here; the row expects the bits printed
    // unsigned, with no minus sign.
    QTest::newRow("top bit") << int(0x80000A0Bu) << QByteArray("80000A0B\n");
}

void TestDeviceEffects::setCccrWritesEightHexDigits()
{
    QFETCH(int, value);
    QFETCH(QByteArray, written);
    // Starts from an existing writable file holding a value different from each row's.
    writeFile(clockFile, "161\n");
    // A writable file is written directly: sudo must not even be asked.
    installFakeSudo("exit 0\n");
    setCccr(value);
    QCOMPARE(readAll(clockFile), written);
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("sudo.args"))));
    // Reading back through getCccr checks that the format setCccr writes is the one getCccr
    // parses.
    QCOMPARE(getCccr(), value);
}

void TestDeviceEffects::setCccrRefusesZero()
{
    writeFile(clockFile, "2c1\n");
    installFakeSudo("exit 0\n");
    // The test expects setCccr(0) to change nothing: the file keeps its text and sudo is not run.
    setCccr(0);
    QCOMPARE(readAll(clockFile), QByteArray("2c1\n"));
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("sudo.args"))));
}

void TestDeviceEffects::setCccrNeverCreatesTheFile()
{
    installFakeSudo("exit 0\n");
    MessageCapture capture;
    // With no clock file, setCccr writes none, does not turn to sudo and logs nothing.
    setCccr(0x2C1);
    QVERIFY(!QFileInfo::exists(clockFile));
    QVERIFY(!QFileInfo::exists(dir->filePath(QStringLiteral("sudo.args"))));
    QCOMPARE(capture.lines(), QStringList());
}

void TestDeviceEffects::setCccrRunsSudoWithoutShell_data()
{
    QTest::addColumn<QByteArray>("tail");
    QTest::addColumn<QStringList>("messages");

    QTest::newRow("sudo succeeds") << QByteArray("exit 0\n") << QStringList();
    QTest::newRow("sudo refuses")
        << QByteArray("exit 1\n")
        << QStringList{QStringLiteral("setCccr(): could not set the CPU clock to 000002C1")};
    // The hanging row expects setCccr to return and warn just as it does for a refusal.
    QTest::newRow("sudo hangs")
        << QByteArray("exec sleep 30\n")
        << QStringList{QStringLiteral("setCccr(): could not set the CPU clock to 000002C1")};
}

void TestDeviceEffects::setCccrRunsSudoWithoutShell()
{
    QFETCH(QByteArray, tail);
    QFETCH(QStringList, messages);
    // The process runs as root here, and root may write any regular file; a
    // read-only sysctl file is one that exists and that even root cannot open
    // for writing.
    const QString unwritable = QStringLiteral("/proc/sys/kernel/osrelease");
    // access reports the file as not writable only when this process really cannot write it; if it
    // can, setCccr would not need sudo, so the test is skipped.
    if (!QFileInfo::exists(unwritable) || ::access(QFile::encodeName(unwritable).constData(), W_OK) == 0)
        QSKIP("no existing file that this process cannot write");
    // init points the path back into the temporary folder before the next test.
    DevicePaths::setCccrFile(unwritable);
    installFakeSudo(tail);

    MessageCapture capture;
    setCccr(0x2C1);
    QCOMPARE(capture.lines(), messages);
    // sudo receives -n, tee and the path as separate arguments, one per line in the log, and the
    // value reaches tee's standard input as eight hex digits and a newline, so no shell parses the
    // value or the path.
    QCOMPARE(readAll(dir->filePath(QStringLiteral("sudo.args"))),
             QByteArray("-n\ntee\n") + QFile::encodeName(unwritable) + '\n');
    QCOMPARE(readAll(dir->filePath(QStringLiteral("sudo.stdin"))), QByteArray("000002C1\n"));
}

void TestDeviceEffects::mixerFailures_data()
{
    QTest::addColumn<QString>("kind");

    QTest::newRow("missing device") << QStringLiteral("missing");
    QTest::newRow("regular file") << QStringLiteral("file");
    QTest::newRow("folder") << QStringLiteral("folder");
}

void TestDeviceEffects::mixerFailures()
{
    QFETCH(QString, kind);
    // missing leaves nothing at the path; a regular file and a folder both exist, but neither
    // answers mixer requests.
    const QString device = dir->filePath(QStringLiteral("mixer"));
    if (kind == QLatin1String("file"))
        writeFile(device, QByteArray(64, '\0'));
    else if (kind == QLatin1String("folder"))
        QVERIFY(QDir().mkpath(device));
    DevicePaths::setMixerDevice(device);

    // Each of the two calls must log this line exactly once and return -1.
    const QStringList once{QStringLiteral("Unable to open mixer device.")};
    {
        MessageCapture capture;
        QCOMPARE(getMixerVolume(), -1);
        QCOMPARE(capture.lines(), once);
    }
    {
        MessageCapture capture;
        QCOMPARE(setMixerVolume(150), -1);
        QCOMPARE(capture.lines(), once);
    }
    // The mixer calls must not write into a regular file at the device path: its 64 zero bytes
    // stay as they were.
    if (kind == QLatin1String("file"))
        QCOMPARE(readAll(device), QByteArray(64, '\0'));
}

VEMBA_TEST_MAIN_CORE(TestDeviceEffects)
#include "tst_deviceeffects.moc"
