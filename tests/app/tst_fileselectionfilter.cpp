/*
 * Table-driven checks of FileSelectionFilter: isAddToList against a list of type patterns and a
 * file name, and patterns splitting a list string into single patterns.
 */
#include <QFileInfo>

#include "fileselectionfilter.h"
#include "testenv.h"

// Which entries the file pages list.
class TestFileSelectionFilter : public QObject
{
    Q_OBJECT
private slots:
    void isAddToList_data();
    void isAddToList();
    void patterns_data();
    void patterns();
};

// A semicolon-separated list of fourteen patterns, each a wildcard on one extension.
static const char *defaultTypes =
    "*.mp3;*.ogg;*.wma;*.wav;*.asf;*.au;*.avi;*.mpeg;*.mpg;*.mv1;*.mov;*.wmv;*.pls;*.m3u";

void TestFileSelectionFilter::isAddToList_data()
{
    QTest::addColumn<QString>("types");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("listed");

    const QString d = QString::fromLatin1(defaultTypes);
    QTest::newRow("plain") << d << "song.mp3" << true;
    QTest::newRow("dots and blanks in the name") << d << "01. Intro.mp3" << true;
    QTest::newRow("upper case") << d << "SONG.MP3" << true;
    QTest::newRow("several dots") << d << "track.01.mp3" << true;
    QTest::newRow("mpeg") << d << "clip.mpeg" << true;
    // A name ending in only part of a listed extension is not listed.
    QTest::newRow("part of an extension") << d << "a.mp" << false;
    QTest::newRow("single letter") << d << "a.m" << false;
    // The name holds a separator and a star, so a match has to be against each pattern alone, not
    // the list's raw text.
    QTest::newRow("across a separator") << d << "a.g;*" << false;
    QTest::newRow("other type") << d << "notes.txt" << false;
    QTest::newRow("no dot") << d << "README" << false;
    QTest::newRow("type only in the middle") << d << "song.mp3.txt" << false;
    QTest::newRow("playlist") << d << "LIST.M3U" << true;
    // An empty list lists nothing. Blanks separate patterns as semicolons do, and case is ignored.
    QTest::newRow("empty types") << "" << "song.mp3" << false;
    QTest::newRow("blank separated") << "*.mp3 *.ogg" << "x.OGG" << true;
    QTest::newRow("m3u dialog: m3u") << "*.m3u" << "list.m3u" << true;
    QTest::newRow("m3u dialog: upper case") << "*.m3u" << "list.M3U" << true;
    QTest::newRow("m3u dialog: pls") << "*.m3u" << "list.pls" << false;
}

void TestFileSelectionFilter::isAddToList()
{
    QFETCH(QString, types);
    QFETCH(QString, name);
    QFETCH(bool, listed);
    FileSelectionFilter filter(types);
    // The entry sits under a folder, so the rows test the file name within a full path.
    QFileInfo entry(QStringLiteral("/some/folder/") + name);
    QCOMPARE(filter.isAddToList(entry), listed);
}

void TestFileSelectionFilter::patterns_data()
{
    QTest::addColumn<QString>("types");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("semicolons") << "*.mp3;*.ogg" << QStringList{"*.mp3", "*.ogg"};
    // Blanks and tabs around and between patterns are dropped, and doubled separators give no
    // empty pattern.
    QTest::newRow("blanks and doubled separators")
        << " *.mp3 ;; *.ogg\t*.wav " << QStringList{"*.mp3", "*.ogg", "*.wav"};
    QTest::newRow("empty") << "" << QStringList{};
}

void TestFileSelectionFilter::patterns()
{
    QFETCH(QString, types);
    QFETCH(QStringList, expected);
    QCOMPARE(FileSelectionFilter::patterns(types), expected);
}

VEMBA_TEST_MAIN(TestFileSelectionFilter)
#include "tst_fileselectionfilter.moc"
