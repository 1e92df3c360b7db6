/*
 * Tests the settings store Config through the files it leaves under the Settings folder in the
 * home directory. Each test writes entries and then lets the object flush or be destroyed. It then
 * checks the raw bytes on disk, or reads them back with a fresh Config so that the parser, not the
 * in-memory state, is tested. init() wipes and recreates the folder before every slot, so no test
 * sees another's files. Static helpers read and write raw bytes and fingerprint a folder, so
 * hand-made or damaged files can be planted and a test can prove that nothing on disk changed.
 */
#include "config.h"
#include "qpeapplication.h"
#include "testenv.h"
#include "testfiles.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest/QtTest>

#include <climits>
#include <sys/stat.h>
#include <unistd.h>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    // The folder that every bare Config name maps into; the first slot checks that
    // Config::configFile and QPEApplication::settingsDir both agree with it.
    static QString settings() { return QDir::homePath() + QStringLiteral("/Settings"); }

    // Returns the marker text "<unreadable>" rather than an empty array when the file cannot be
    // opened, so a missing or unreadable file never compares equal to an empty one.
    static QByteArray fileBytes(const QString &path)
    {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return QByteArray("<unreadable>");
        return f.readAll();
    }

    // Each entry of a folder with its type and mode, and a link's target,
    // a folder's entries or a file's bytes.
    static QMap<QString, QByteArray> describeFolder(const QString &folder)
    {
        QMap<QString, QByteArray> out;
        // Hidden and system entries are listed too, so a FIFO, a device, a broken link or a stray
        // dot file left beside the settings counts as a change.
        const QStringList names = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System
                                                         | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString &name : names) {
            const QString path = folder + QLatin1Char('/') + name;
            struct stat st;
            // The map entry is created before lstat, so a name whose lstat fails still appears
            // with empty bytes, and its coming or going is still noticed.
            QByteArray &d = out[name];
            // lstat describes a link itself, so a loop of links still gets a description instead
            // of an error.
            if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
                continue;
            // The mode in octal with its type bits, e.g. a regular file with mode 0644 gives
            // "100644 ", so a change of permissions or type alters the description.
            d = QByteArray::number(uint(st.st_mode), 8) + ' ';
            // A link keeps only its target. A folder recurses into its names and descriptions, so
            // a file put inside shows up. A regular file keeps the SHA-256 of its bytes, so a 17
            // MiB file compares cheaply, and a mode 000 file hashes the "<unreadable>" marker. A
            // FIFO or device carries only its mode and is never opened, since opening a FIFO would
            // wait for a writer.
            if (S_ISLNK(st.st_mode))
                d += QFile::encodeName(QFile::symLinkTarget(path));
            else if (S_ISDIR(st.st_mode))
                d += "folder: " + QStringList(describeFolder(path).keys()).join(QLatin1Char(' ')).toUtf8() + " | "
                    + QByteArrayList(describeFolder(path).values()).join(" | ");
            else if (S_ISREG(st.st_mode))
                d += QCryptographicHash::hash(fileBytes(path), QCryptographicHash::Sha256).toHex();
        }
        return out;
    }

    static void writeBytes(const QString &path, const QByteArray &bytes)
    {
        // Parent folders are made first, so a path inside a folder that does not exist yet, such
        // as the "folder" case's inside file, can still be written.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        QCOMPARE(f.write(bytes), bytes.size());
    }

private slots:
    void init()
    {
        // Removes whatever the previous slot left, then makes the folder again empty, so every
        // slot starts with no config files at all.
        QDir(settings()).removeRecursively();
        QDir().mkpath(settings());
    }

    void userDomainFileIsInTheSettingsFolder()
    {
        QCOMPARE(Config::configFile(QStringLiteral("vemba2")), settings() + QStringLiteral("/vemba2.conf"));
        // Config::File takes the path exactly as given, with no folder prefix and no ".conf"
        // appended.
        QCOMPARE(Config::configFile(QStringLiteral("/x/y.conf"), Config::File), QStringLiteral("/x/y.conf"));
        QCOMPARE(QPEApplication::settingsDir(), settings());
    }

    void everyEntryTypeRoundTripsThroughTheFile()
    {
        {
            // Config::User is named here, while the reread below uses the one-argument form; both
            // are expected to resolve to the same file.
            Config cfg(QStringLiteral("vemba2"), Config::User);
            QVERIFY(!cfg.isValid());   // no file yet
            cfg.setGroup(QStringLiteral("View"));
            cfg.writeEntry(QStringLiteral("Scale"), true);
            cfg.writeEntry(QStringLiteral("slider"), false);
            cfg.setGroup(QStringLiteral("Player"));
            cfg.writeEntry(QStringLiteral("priority"), 5);
            cfg.writeEntry(QStringLiteral("v_cpu"), -42);
            cfg.writeEntry(QStringLiteral("max"), INT_MAX);
            cfg.writeEntry(QStringLiteral("min"), INT_MIN);
            cfg.writeEntry(QStringLiteral("types"), QStringLiteral("*.mp3;*.ogg"));
            cfg.writeEntry(QStringLiteral("name"), "vemba2");
            // The list is joined with the given separator; the blank inside "b c" survives because
            // only ',' splits.
            cfg.writeEntry(QStringLiteral("list"), QStringList() << QStringLiteral("a") << QStringLiteral("b c"),
                           QLatin1Char(','));
            // A null QString still creates the key, with an empty value; the read below then
            // returns empty rather than the default.
            cfg.writeEntry(QStringLiteral("empty"), QString());
            // The explicit flush comes before the destructor at the block's end, and both flush()
            // and lastWriteOk() must report success.
            QVERIFY(cfg.flush());
            QVERIFY(cfg.lastWriteOk());
        }

        // The expected bytes fix the format. Groups and keys are each in byte order, so "Player"
        // precedes "View" and "Scale" precedes "slider" although written the other way. Each entry
        // is "key = value" with one blank on each side, with a blank line between groups and
        // booleans as 1 and 0. Any change to the writer's order or spacing breaks this comparison.
        QCOMPARE(fileBytes(settings() + QStringLiteral("/vemba2.conf")),
                 QByteArray("[Player]\n"
                            "empty = \n"
                            "list = a,b c\n"
                            "max = 2147483647\n"
                            "min = -2147483648\n"
                            "name = vemba2\n"
                            "priority = 5\n"
                            "types = *.mp3;*.ogg\n"
                            "v_cpu = -42\n"
                            "\n"
                            "[View]\n"
                            "Scale = 1\n"
                            "slider = 0\n"));

        Config cfg(QStringLiteral("vemba2"));
        QVERIFY(cfg.isValid());
        QVERIFY(cfg.hasGroup(QStringLiteral("View")));
        QVERIFY(!cfg.hasGroup(QStringLiteral("Audio")));
        cfg.setGroup(QStringLiteral("View"));
        QCOMPARE(cfg.group(), QStringLiteral("View"));
        QVERIFY(cfg.hasKey(QStringLiteral("Scale")));
        // hasKey looks only in the current group: "priority" exists in Player but not in View.
        QVERIFY(!cfg.hasKey(QStringLiteral("priority")));
        QCOMPARE(cfg.readBoolEntry(QStringLiteral("Scale"), false), true);
        QCOMPARE(cfg.readBoolEntry(QStringLiteral("slider"), true), false);
        // A key that is absent returns the default passed in, here true.
        QCOMPARE(cfg.readBoolEntry(QStringLiteral("playlist"), true), true);
        cfg.setGroup(QStringLiteral("Player"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("priority"), 0), 5);
        QCOMPARE(cfg.readNumEntry(QStringLiteral("v_cpu"), 0), -42);
        QCOMPARE(cfg.readNumEntry(QStringLiteral("max"), 0), INT_MAX);
        QCOMPARE(cfg.readNumEntry(QStringLiteral("min"), 0), INT_MIN);
        QCOMPARE(cfg.readNumEntry(QStringLiteral("missing"), 17), 17);
        QCOMPARE(cfg.readEntry(QStringLiteral("types")), QStringLiteral("*.mp3;*.ogg"));
        QCOMPARE(cfg.readEntry(QStringLiteral("name")), QStringLiteral("vemba2"));
        // An empty stored value wins over the default: a key that is present but empty is not
        // missing.
        QCOMPARE(cfg.readEntry(QStringLiteral("empty"), QStringLiteral("deflt")), QString());
        QCOMPARE(cfg.readEntry(QStringLiteral("missing"), QStringLiteral("deflt")), QStringLiteral("deflt"));
        QCOMPARE(cfg.readListEntry(QStringLiteral("list"), QLatin1Char(',')),
                 QStringList() << QStringLiteral("a") << QStringLiteral("b c"));
        QCOMPARE(cfg.readListEntry(QStringLiteral("missing"), QLatin1Char(',')), QStringList());
    }

    void anyStringRoundTripsExactly_data()
    {
        // The rows cover what an escaper must handle: blanks a reader might trim, line breaks that
        // would split the line, and backslashes and text that already look like escapes. They also
        // cover NUL and control characters, lone surrogates that are not valid UTF-16, a leading
        // U+FEFF, non-Latin text and a 5000-character value.
        QTest::addColumn<QString>("value");
        QTest::newRow("empty") << QString();
        QTest::newRow("plain") << QStringLiteral("hello world");
        QTest::newRow("leading and trailing blanks") << QStringLiteral("  two blanks each  ");
        QTest::newRow("only blanks") << QStringLiteral("   ");
        QTest::newRow("tabs") << QStringLiteral("\tin\tthe middle\t");
        QTest::newRow("backslashes") << QStringLiteral("C:\\path\\n\\\\x\\");
        QTest::newRow("newlines") << QStringLiteral("line one\nline two\n");
        QTest::newRow("carriage returns") << QStringLiteral("a\r\nb\rc\r");
        QTest::newRow("escape-looking text") << QStringLiteral("\\s \\u0041 \\n");
        QTest::newRow("equals and brackets") << QStringLiteral("= [Group] # ; key = value");
        // The explicit length of 6 keeps the embedded NUL and the characters after it, which a C
        // string would cut off.
        QTest::newRow("nul and controls") << QString::fromUtf16(u"a\u0000b\u0001\u001f\u007f", 6);
        QTest::newRow("latin-1 and beyond") << QStringLiteral("Grüße, Ölsardinen, ¡olé!");
        QTest::newRow("cjk") << QStringLiteral("音楽プレーヤー");
        QTest::newRow("emoji pair") << QString::fromUtf16(u"\U0001F3B5 note");
        QTest::newRow("lone high surrogate") << QString(QChar(0xd83c)) + QStringLiteral("x");
        QTest::newRow("lone low surrogate at end") << QStringLiteral("x") + QChar(0xdfb5);
        QTest::newRow("byte-order mark") << QString(QChar(0xfeff)) + QStringLiteral("bom");
        QTest::newRow("non-breaking blanks") << QStringLiteral("\u00a0x\u2003");
        QTest::newRow("long") << QString(5000, QLatin1Char('z'));
    }

    void anyStringRoundTripsExactly()
    {
        QFETCH(QString, value);
        {
            Config cfg(QStringLiteral("strings"));
            cfg.setGroup(QStringLiteral("G"));
            cfg.writeEntry(QStringLiteral("value"), value);
            cfg.writeEntry(QStringLiteral("after"), QStringLiteral("next"));
        }
        // Read raw from disk to check the escaping itself, before the reread checks the values.
        const QByteArray bytes = fileBytes(Config::configFile(QStringLiteral("strings")));
        // One line per entry: nothing in a value breaks the line structure.
        QCOMPARE(bytes.count('\n'), 3);
        // Not even a carriage return or a NUL is stored raw, so every such character of the value
        // must have gone through an escape.
        QVERIFY(!bytes.contains('\r'));
        QVERIFY(!bytes.contains('\0'));

        Config cfg(QStringLiteral("strings"));
        cfg.setGroup(QStringLiteral("G"));
        // The "<missing>" default makes a dropped key fail the comparison, even for the empty row.
        QCOMPARE(cfg.readEntry(QStringLiteral("value"), QStringLiteral("<missing>")), value);
        // Reading "after" proves that the value neither swallowed nor broke the following entry.
        QCOMPARE(cfg.readEntry(QStringLiteral("after")), QStringLiteral("next"));
    }

    void anyKeyAndGroupNameRoundTrips_data()
    {
        // Each row puts syntax into a name: a '=' that could end a key, text that looks like a
        // header or a comment, brackets and a trailing backslash in a group, line breaks, and
        // empty names.
        QTest::addColumn<QString>("group");
        QTest::addColumn<QString>("key");
        QTest::newRow("plain") << QStringLiteral("Media Stream") << QStringLiteral("cache_size");
        QTest::newRow("equals in key") << QStringLiteral("G") << QStringLiteral("a=b = c");
        QTest::newRow("key like a group") << QStringLiteral("G") << QStringLiteral("[Other]");
        QTest::newRow("key like a comment") << QStringLiteral("G") << QStringLiteral("# not a comment");
        QTest::newRow("key with semicolon") << QStringLiteral("G") << QStringLiteral(";x");
        QTest::newRow("blanks around key") << QStringLiteral("G") << QStringLiteral("  key  ");
        QTest::newRow("bracket in group") << QStringLiteral("a]b]") << QStringLiteral("k");
        QTest::newRow("backslash at group end") << QStringLiteral("g\\") << QStringLiteral("k\\");
        QTest::newRow("newline in both") << QStringLiteral("g\nh") << QStringLiteral("k\nl");
        QTest::newRow("empty group") << QString() << QStringLiteral("k");
        QTest::newRow("empty key") << QStringLiteral("G") << QString();
        // Entries of the group "" come first in the file, where a U+FEFF
        // would be taken for a byte-order mark.
        QTest::newRow("first key starts with U+FEFF") << QString() << QStringLiteral("\uFEFFkey");
        QTest::newRow("first key U+FEFF then #") << QString() << QStringLiteral("\uFEFF#x");
        QTest::newRow("group starts with U+FEFF") << QStringLiteral("\uFEFFG") << QStringLiteral("k");
    }

    void anyKeyAndGroupNameRoundTrips()
    {
        QFETCH(QString, group);
        QFETCH(QString, key);
        {
            // The target group sits between the groups "Before" and "Z after", so an escaping
            // error that leaks into a neighbour or swallows the next header fails the neighbour
            // checks below.
            Config cfg(QStringLiteral("keys"));
            cfg.setGroup(QStringLiteral("Before"));
            cfg.writeEntry(QStringLiteral("b"), 1);
            cfg.setGroup(group);
            cfg.writeEntry(key, QStringLiteral("the value"));
            cfg.setGroup(QStringLiteral("Z after"));
            cfg.writeEntry(QStringLiteral("z"), 2);
        }
        Config cfg(QStringLiteral("keys"));
        // hasGroup must find even the empty group name and names holding '[' or line breaks.
        QVERIFY(cfg.hasGroup(group));
        cfg.setGroup(group);
        QVERIFY(cfg.hasKey(key));
        QCOMPARE(cfg.readEntry(key), QStringLiteral("the value"));
        cfg.setGroup(QStringLiteral("Before"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("b")), 1);
        cfg.setGroup(QStringLiteral("Z after"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("z")), 2);
    }

    void missingFileIsNotValidAndGivesDefaults()
    {
        // A file that does not exist is not valid, yet every read quietly returns its default.
        Config cfg(QStringLiteral("nothing-here"));
        QVERIFY(!cfg.isValid());
        cfg.setGroup(QStringLiteral("Screensaver"));
        QVERIFY(!cfg.hasKey(QStringLiteral("Interval")));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("Interval"), 60), 60);
        QCOMPARE(cfg.readBoolEntry(QStringLiteral("x"), true), true);
        QCOMPARE(cfg.readEntry(QStringLiteral("x"), QStringLiteral("d")), QStringLiteral("d"));
    }

    void readingWithoutChangesWritesNothing()
    {
        {
            Config cfg(QStringLiteral("untouched"));
            cfg.setGroup(QStringLiteral("G"));
            cfg.readEntry(QStringLiteral("a"));
            QVERIFY(cfg.flush());
        }
        // Only reading and flushing must not create the file: flush() reports success without
        // writing when nothing has changed.
        QVERIFY(!QFile::exists(Config::configFile(QStringLiteral("untouched"))));
    }

    void binaryFileNeverCrashesAndKeepsWhatParses()
    {
        QByteArray junk;
        // A fixed seed and step give the same 4096 bytes on every run, so a failure reproduces.
        quint32 seed = 12345;
        for (int i = 0; i < 4096; ++i) {
            seed = seed * 1103515245u + 12345u;
            // Keeps bits 16 to 23 of each state as the next byte.
            junk.append(char(seed >> 16));
        }
        junk.append('\0');
        junk.append("\xff\xfe\xc3\x28\n");
        junk.append("[Good]\nnumber = 7\ntext = ok\n");
        junk.append(QByteArray(300, '\0'));
        // After a run of 300 NULs, a second "[Good]" header; "flag" below is expected to join the
        // same group as "number" and "text".
        junk.append("\n[Good]\nflag = 1\n");
        writeBytes(Config::configFile(QStringLiteral("binary")), junk);

        Config cfg(QStringLiteral("binary"));
        // Valid although most of the file is junk: the file was read whole, and only some of its
        // lines failed to parse.
        QVERIFY(cfg.isValid());
        cfg.setGroup(QStringLiteral("Good"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("number"), 0), 7);
        QCOMPARE(cfg.readEntry(QStringLiteral("text")), QStringLiteral("ok"));
        QCOMPARE(cfg.readBoolEntry(QStringLiteral("flag"), false), true);
        QCOMPARE(cfg.readNumEntry(QStringLiteral("missing"), -1), -1);
    }

    void brokenLinesReadAsDefaults_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("text");   // what readEntry gives, "<default>" when missing
        QTest::addColumn<int>("number");     // readNumEntry with default -1
        QTest::addColumn<bool>("flag");      // readBoolEntry with default false

        // Each row gives one raw line under "[G]" and what the three readers then return. E.g.
        // "count = 12abc" keeps its text but reads as -1 and false, because a number must be
        // decimal digits with an optional sign and surrounding blanks, and must fit in an int.
        QTest::newRow("no equals sign") << QByteArray("count 5") << "count" << "<default>" << -1 << false;
        // An empty key is allowed, so "= 5" stores 5 under the key "".
        QTest::newRow("no key") << QByteArray("= 5") << "" << "5" << 5 << true;
        // The unclosed "[Other" line is no header, so "count" stays in group G.
        QTest::newRow("unclosed group is no group") << QByteArray("[Other\ncount = 5") << "count" << "5" << 5 << true;
        QTest::newRow("number with letters") << QByteArray("count = 12abc") << "count" << "12abc" << -1 << false;
        QTest::newRow("number too large") << QByteArray("count = 99999999999") << "count" << "99999999999" << -1 << false;
        QTest::newRow("hex is not decimal") << QByteArray("count = 0x10") << "count" << "0x10" << -1 << false;
        QTest::newRow("blanks around number") << QByteArray("count \t=   42   ") << "count" << "42" << 42 << true;
        QTest::newRow("signed numbers") << QByteArray("count = +3") << "count" << "+3" << 3 << true;
        QTest::newRow("bool words") << QByteArray("count = true") << "count" << "true" << -1 << true;
        QTest::newRow("bool nonsense") << QByteArray("count = maybe") << "count" << "maybe" << -1 << false;
        // readBoolEntry is true for the word "true" or a nonzero number, as this row and "bool
        // words" show, while 0 reads false.
        QTest::newRow("bool any number") << QByteArray("count = 2") << "count" << "2" << 2 << true;
        QTest::newRow("broken escapes") << QByteArray("count = \\u12 \\q \\") << "count" << "u12 q \\" << -1 << false;
        QTest::newRow("comment") << QByteArray("# count = 5") << "count" << "<default>" << -1 << false;
        // A trailing carriage return is dropped, so a CRLF file reads like an LF file.
        QTest::newRow("crlf line") << QByteArray("count = 8\r") << "count" << "8" << 8 << true;
        // Invalid UTF-8 decodes the same way QString::fromUtf8 decodes it.
        QTest::newRow("invalid utf-8") << QByteArray("count = \xc3\x28\xa0") << "count" << QString::fromUtf8("\xc3\x28\xa0") << -1 << false;
        QTest::newRow("later line wins") << QByteArray("count = 1\ncount = 2") << "count" << "2" << 2 << true;
        // The explicit length of 14 keeps the NUL inside the line. The NUL and the text after it
        // belong to the value, which is then no number and no flag.
        QTest::newRow("text after a NUL") << QByteArray("count = 2\0junk", 14) << "count"
                                          << QString::fromUtf16(u"2\0junk", 6) << -1 << false;
        QTest::newRow("NUL after the number") << QByteArray("count = 1\0", 10) << "count"
                                              << QString::fromUtf16(u"1\0", 2) << -1 << false;
    }

    void brokenLinesReadAsDefaults()
    {
        QFETCH(QByteArray, line);
        QFETCH(QString, key);
        QFETCH(QString, text);
        QFETCH(int, number);
        QFETCH(bool, flag);
        // The "after = yes" line that follows checks that no broken line swallows the next one.
        writeBytes(Config::configFile(QStringLiteral("broken")), "[G]\n" + line + "\nafter = yes\n");
        Config cfg(QStringLiteral("broken"));
        QVERIFY(cfg.isValid());
        cfg.setGroup(QStringLiteral("G"));
        QCOMPARE(cfg.readEntry(key, QStringLiteral("<default>")), text);
        QCOMPARE(cfg.readNumEntry(key, -1), number);
        QCOMPARE(cfg.readBoolEntry(key, false), flag);
        QCOMPARE(cfg.readEntry(QStringLiteral("after")), QStringLiteral("yes"));
    }

    void editorByteOrderMarkKeepsTheFirstEntry()
    {
        // The three leading bytes form the UTF-8 byte-order mark an editor may write. Unless they
        // are skipped, they would become part of the first key, and "first" would be lost.
        writeBytes(Config::configFile(QStringLiteral("bom")), "\xEF\xBB\xBF" "first = 1\n[G]\nsecond = 2\n");
        Config cfg(QStringLiteral("bom"));
        QVERIFY(cfg.isValid());
        QVERIFY(cfg.hasKey(QStringLiteral("first")));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("first"), -1), 1);
        cfg.setGroup(QStringLiteral("G"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("second"), -1), 2);
    }

    void keptFileIsNeverWritten_data()
    {
        QTest::addColumn<QString>("kind");
        // Each reason is both what readError() returns and the text in the warning and the write
        // error.
        QTest::addColumn<QString>("reason");   // what readError() says
        QTest::newRow("fifo") << "fifo" << "not a regular file";
        QTest::newRow("device") << "device" << "not a regular file";
        QTest::newRow("folder") << "folder" << "not a regular file";
        QTest::newRow("a loop of links") << "loop" << "Too many levels of symbolic links";
        QTest::newRow("mode 000") << "mode 000" << "Permission denied";
        QTest::newRow("larger than the bound") << "large" << "larger than 16 MiB";
        QTest::newRow("larger by the time of the write") << "grown" << "larger than 16 MiB";
    }

    // A file that exists but could not be read whole holds entries this
    // object does not know: neither flush() nor the destructor writes it, and
    // the caller hears why. Opening a FIFO for reading would wait for a
    // writer: the constructor would never return (the test would time out).
    void keptFileIsNeverWritten()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        const QString path = Config::configFile(QStringLiteral("kept"));
        const QByteArray entries("[G]\nn = 7\n");
        // About 17 MiB of '#' after a valid group is over the 16 MiB bound the reason names,
        // although "[G]" at the start would still parse.
        const QByteArray large = entries + QByteArray(17 * 1024 * 1024, '#') + '\n';
        if (kind == QLatin1String("loop")) {
            // Two links that point at each other, so opening either one fails.
            QVERIFY(QFile::link(path + QStringLiteral(".loop"), path));
            QVERIFY(QFile::link(path, path + QStringLiteral(".loop")));
        } else if (kind == QLatin1String("mode 000")) {
            if (::geteuid() == 0)
                QSKIP("root reads a file whatever its mode; the player's settings tests run it as another user");
            writeBytes(path, entries);
            // An empty permission set leaves the file at mode 000.
            QVERIFY(QFile::setPermissions(path, {}));
        } else if (kind == QLatin1String("large")) {
            writeBytes(path, large);
        } else if (kind == QLatin1String("grown")) {
            // The "grown" file starts small so that the constructor reads it; it is enlarged only
            // after that, inside the block below.
            writeBytes(path, entries);
        } else {
            // The fifo, device and folder rows reach here; the helper must report success for each
            // of them or the test stops.
            QVERIFY(vembatest::makeNonRegular(kind, path));
            if (kind == QLatin1String("folder"))
                writeBytes(path + QStringLiteral("/inside"), entries);
        }
        // QRegularExpression::escape makes the reason match literally inside the pattern.
        const QRegularExpression told(QStringLiteral("^Config: .*/kept\\.conf could not be read whole \\(%1\\); "
                                                     "it is left as it was$")
                                          .arg(QRegularExpression::escape(reason)));
        // No attempt to write a kept file may even be made, so any "could not write" warning fails
        // the test.
        QTest::failOnWarning(QRegularExpression(QStringLiteral("^Config: could not write")));
        QMap<QString, QByteArray> before;
        {
            // For "grown" the warning comes only at the flush, after the file has grown, so it is
            // expected later.
            if (kind != QLatin1String("grown"))
                QTest::ignoreMessage(QtWarningMsg, told);
            Config cfg(QStringLiteral("kept"));
            QCOMPARE(cfg.fileName(), path);
            cfg.setGroup(QStringLiteral("G"));
            if (kind == QLatin1String("grown")) {
                QVERIFY(cfg.isValid());
                // The first read succeeded, so the object is not kept yet; the file then changes
                // behind its back.
                QVERIFY(!cfg.isKept());
                QCOMPARE(cfg.readError(), QString());
                QCOMPARE(cfg.readNumEntry(QStringLiteral("n"), 3), 7);
                // Another program makes it larger than the bound meanwhile.
                writeBytes(path, large);
                QTest::ignoreMessage(QtWarningMsg, told);
            } else {
                QVERIFY(!cfg.isValid());
                QVERIFY(cfg.isKept());
                QCOMPARE(cfg.readError(), reason);
                QCOMPARE(cfg.readNumEntry(QStringLiteral("n"), 3), 3);
            }
            // Taken before the write, so the comparisons below cover both flush() and the
            // destructor.
            before = describeFolder(settings());
            cfg.writeEntry(QStringLiteral("n"), 4);
            QVERIFY(!cfg.flush());
            QVERIFY(!cfg.lastWriteOk());
            // E.g. for mode 000 the text is "not written: it could not be read whole (Permission
            // denied)".
            QCOMPARE(cfg.lastWriteError(), QStringLiteral("not written: it could not be read whole (%1)").arg(reason));
            QVERIFY(cfg.isKept());
            QCOMPARE(cfg.readError(), reason);
            // The new value exists only in memory: 4 reads back although it never reached the
            // file.
            QCOMPARE(cfg.readNumEntry(QStringLiteral("n"), 3), 4);   // still in memory
            QCOMPARE(describeFolder(settings()), before);
            // A later change is not written when the object goes either.
            cfg.writeEntry(QStringLiteral("m"), 5);
        }
        // Nothing changed, nothing was put beside it.
        QCOMPARE(describeFolder(settings()), before);
    }

    void unwritableFolderReportsFailure()
    {
        // A path under a regular file can be made by nobody, root included.
        const QString blocker = QDir::homePath() + QStringLiteral("/blocker");
        // The regular file "blocker" stands where a folder would be needed, so making "sub" under
        // it fails with "Not a directory".
        writeBytes(blocker, "a file, not a folder\n");
        const QString path = blocker + QStringLiteral("/sub/x.conf");
        {
            Config cfg(path, Config::File);
            QVERIFY(!cfg.isValid());
            QVERIFY(cfg.lastWriteOk());   // nothing written yet
            cfg.setGroup(QStringLiteral("G"));
            cfg.writeEntry(QStringLiteral("k"), QStringLiteral("v"));
            // The flush names the unwritable path in its warning.
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Config: could not write .*/blocker/sub/x\\.conf")));
            QVERIFY(!cfg.flush());
            QVERIFY(!cfg.lastWriteOk());
            QCOMPARE(cfg.lastWriteError(), QStringLiteral("Not a directory"));
            QCOMPARE(cfg.readEntry(QStringLiteral("k")), QStringLiteral("v"));   // still in memory
            // A change after the failure is tried again when the object goes.
            cfg.writeEntry(QStringLiteral("k2"), QStringLiteral("v2"));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Config: could not write")));
        }
        // Neither the flush nor the destructor's second attempt touched the blocking file.
        QCOMPARE(fileBytes(blocker), QByteArray("a file, not a folder\n"));
    }

    void failedWriteKeepsTheOldFile()
    {
        {
            Config cfg(QStringLiteral("keep"));
            cfg.setGroup(QStringLiteral("G"));
            cfg.writeEntry(QStringLiteral("old"), QStringLiteral("value"));
        }
        const QString path = Config::configFile(QStringLiteral("keep"));
        const QByteArray before = fileBytes(path);
        QCOMPARE(before, QByteArray("[G]\nold = value\n"));

        // The new file cannot be completed, so the old one must survive.
        bool flushed = true;
        bool lastOk = true;
        {
            // A limit of 64 is far below the more than 1000 bytes the new content needs, so the
            // flush is expected to fail.
            vembatest::FileSizeLimit limit(64);
            QVERIFY(limit.isSet());
            Config cfg(QStringLiteral("keep"));
            cfg.setGroup(QStringLiteral("G"));
            cfg.writeEntry(QStringLiteral("big"), QString(1000, QLatin1Char('x')));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Config: could not write .*keep\\.conf")));
            // The results are kept in locals and checked only after the block, once the limit and
            // cfg are gone.
            flushed = cfg.flush();
            lastOk = cfg.lastWriteOk();
            // Set after the flush, so any further write attempt by the destructor fails the test.
            QTest::failOnWarning(QRegularExpression(QStringLiteral("^Config: could not write")));
        }
        QVERIFY(!flushed);
        QVERIFY(!lastOk);
        // Byte for byte the content written in the first block.
        QCOMPARE(fileBytes(path), before);
        // No temporary file is left beside it.
        QCOMPARE(QDir(settings()).entryList(QDir::Files), QStringList() << QStringLiteral("keep.conf"));
    }

    void destructorWritesAndCreatesTheSettingsFolder()
    {
        // init() made the folder; removing it again checks that the destructor creates it itself.
        QVERIFY(QDir(settings()).removeRecursively());
        {
            Config cfg(QStringLiteral("qpe"));
            cfg.setGroup(QStringLiteral("Volume"));
            cfg.writeEntry(QStringLiteral("VolumePercent"), 55);
        }
        Config cfg(QStringLiteral("qpe"));
        QVERIFY(cfg.isValid());
        cfg.setGroup(QStringLiteral("Volume"));
        QCOMPARE(cfg.readNumEntry(QStringLiteral("VolumePercent"), -1), 55);
    }

    void entriesWrittenMeanwhileByOthersSurvive()
    {
        // first is built before second writes, so its copy lacks Interval. Its later flush must
        // keep the newer entry instead of overwriting the file with its own old state.
        Config first(QStringLiteral("shared"));
        {
            Config second(QStringLiteral("shared"));
            second.setGroup(QStringLiteral("Screensaver"));
            second.writeEntry(QStringLiteral("Interval"), 120);
        }
        first.setGroup(QStringLiteral("Volume"));
        first.writeEntry(QStringLiteral("VolumeMute"), true);
        QVERIFY(first.flush());

        Config check(QStringLiteral("shared"));
        check.setGroup(QStringLiteral("Screensaver"));
        QCOMPARE(check.readNumEntry(QStringLiteral("Interval")), 120);
        check.setGroup(QStringLiteral("Volume"));
        QCOMPARE(check.readBoolEntry(QStringLiteral("VolumeMute")), true);
    }

    void removeEntryAndClearGroup()
    {
        {
            Config cfg(QStringLiteral("rm"));
            cfg.setGroup(QStringLiteral("A"));
            cfg.writeEntry(QStringLiteral("a1"), 1);
            cfg.writeEntry(QStringLiteral("a2"), 2);
            cfg.setGroup(QStringLiteral("B"));
            cfg.writeEntry(QStringLiteral("b1"), 1);
        }
        {
            Config cfg(QStringLiteral("rm"));
            cfg.setGroup(QStringLiteral("A"));
            cfg.removeEntry(QStringLiteral("a1"));
            cfg.setGroup(QStringLiteral("B"));
            cfg.clearGroup();
            // clearGroup takes effect in memory at once, before anything is written.
            QVERIFY(!cfg.hasKey(QStringLiteral("b1")));
        }
        // The file keeps no "[B]" header, so a group emptied by clearGroup is not written at all.
        QCOMPARE(fileBytes(Config::configFile(QStringLiteral("rm"))), QByteArray("[A]\na2 = 2\n"));
    }
};

VEMBA_TEST_MAIN_CORE(TestConfig)
#include "tst_config.moc"
