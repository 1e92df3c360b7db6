/*
 * Tests CpuSpeedCombo, which fills its items from a text file of "label,hexvalue" lines at
 * tableFile(). Each test writes the file with writeTable before building a combo, and cleanup
 * deletes it after the test. itemSpeeds picks each item in turn and reads currentSpeed, so values
 * are seen only through selection. The data rows fix which lines are dropped or kept. Other tests
 * cover repeated labels, stored values that match no item, the first entry selected by default and
 * a missing file.
 */
#include "testenv.h"

#include "choosecombo.h"

#include "cpuspeedcombo.h"
#include "qpeapplication.h"

#include <QAbstractItemView>
#include <QFile>

namespace {

QString tableFile()
{
    return QDir::homePath() + QStringLiteral("/Settings/freqchange.conf");
}

bool writeTable(const QByteArray &content)
{
    QFile file(tableFile());
    // Returns true only when the file opens and every byte of content is written.
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) == content.size();
}

QStringList itemTexts(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.append(combo.itemText(i));
    return texts;
}

// What currentSpeed gives for each item, chosen as the user would.
QList<int> itemSpeeds(CpuSpeedCombo &combo)
{
    QList<int> speeds;
    for (int i = 0; i < combo.count(); ++i) {
        // currentSpeed reflects the selected item, so each item must be chosen before its value is
        // read.
        choose(&combo, i);
        speeds.append(combo.currentSpeed());
    }
    return speeds;
}

} // namespace

class TestCpuSpeedCombo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void tableLiesInSettingsBesideDocuments();
    void readsTable_data();
    void readsTable();
    void repeatedLabelsTakeLastValue();
    void unmatchedValueIsKeptUntilUserChooses_data();
    void unmatchedValueIsKeptUntilUserChooses();
    void firstEntryBeforeAnySetting();
    void missingTableKeepsStoredValue();
};

void TestCpuSpeedCombo::cleanup()
{
    QFile::remove(tableFile());
}

void TestCpuSpeedCombo::tableLiesInSettingsBesideDocuments()
{
    // The expected path is compared after cleanPath. The second check requires that tablePath
    // holds no ".." segment.
    QCOMPARE(CpuSpeedCombo::tablePath(), QDir::cleanPath(tableFile()));
    QVERIFY(!CpuSpeedCombo::tablePath().contains(QStringLiteral("..")));
}

void TestCpuSpeedCombo::readsTable_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QList<int>>("values");

    QTest::newRow("label with blank") << QByteArray("Eco mode,9c\n") << QStringList{ "Eco mode" }
                                      << QList<int>{ 0x9C };
    // Each row from here to "second comma" expects its line to be dropped and the combo left
    // empty.
    QTest::newRow("empty line") << QByteArray("\n") << QStringList() << QList<int>();
    QTest::newRow("no comma") << QByteArray("Fast\n") << QStringList() << QList<int>();
    QTest::newRow("empty label") << QByteArray(",1a\n") << QStringList() << QList<int>();
    QTest::newRow("not hex") << QByteArray("Fast,zz\n") << QStringList() << QList<int>();
    QTest::newRow("no value") << QByteArray("Fast,\n") << QStringList() << QList<int>();
    QTest::newRow("zero") << QByteArray("Fast,0\n") << QStringList() << QList<int>();
    QTest::newRow("second comma") << QByteArray("Fast,1a,2\n") << QStringList() << QList<int>();
    QTest::newRow("leading blank kept") << QByteArray(" Fast,1a\n") << QStringList{ " Fast" }
                                        << QList<int>{ 0x1A };
    // Hex digits are read in either case, and a last line without a newline is still read.
    QTest::newRow("upper case, no final newline") << QByteArray("Turbo,2C1") << QStringList{ "Turbo" }
                                                  << QList<int>{ 0x2C1 };
    // "# comment,zz" is dropped only because "zz" is not hex. "Fast,0" is dropped for its zero
    // value and ",5" for its empty label, leaving Slow, Mid and High in file order.
    QTest::newRow("mixed, file order, CRLF")
        << QByteArray("Slow,10\r\n# comment,zz\r\n\r\nFast,0\r\nMid,1f\r\n,5\r\nHigh,242\r\n")
        << QStringList{ "Slow", "Mid", "High" } << QList<int>{ 0x10, 0x1F, 0x242 };
    QTest::newRow("no comment syntax") << QByteArray("#Eco,9c\n") << QStringList{ "#Eco" }
                                       << QList<int>{ 0x9C };
}

void TestCpuSpeedCombo::readsTable()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, labels);
    QFETCH(QList<int>, values);

    QVERIFY(writeTable(content));
    QWidget parent;
    CpuSpeedCombo combo(&parent, "s_v_cpu");
    QVERIFY(!combo.isEditable());
    QCOMPARE(itemTexts(combo), labels);
    QCOMPARE(itemSpeeds(combo), values);
}

void TestCpuSpeedCombo::repeatedLabelsTakeLastValue()
{
    // Both "Slow" items yield 0x20, so an item's value follows its label and the later line wins.
    QVERIFY(writeTable("Slow,10\nSlow,20\n"));
    QWidget parent;
    CpuSpeedCombo combo(&parent);
    QCOMPARE(itemTexts(combo), (QStringList{ "Slow", "Slow" }));
    QCOMPARE(itemSpeeds(combo), (QList<int>{ 0x20, 0x20 }));

    // From index 1, setting 0x20 moves the selection to index 0, the first item whose value
    // matches.
    combo.setCurrentIndex(1);
    combo.setCurrentSpeed(0x20);
    QCOMPARE(combo.currentIndex(), 0);

    // The earlier line's value is shadowed, so it is kept as a stored value.
    combo.setCurrentSpeed(0x10);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.currentSpeed(), 0x10);
}

void TestCpuSpeedCombo::unmatchedValueIsKeptUntilUserChooses_data()
{
    QTest::addColumn<int>("stored");

    QTest::newRow("not in table") << 0x55;
    // Neither 0 nor -1 matches a table value, so each is kept as a stored value with no item
    // selected.
    QTest::newRow("no clock") << 0;
    QTest::newRow("negative") << -1;
}

void TestCpuSpeedCombo::unmatchedValueIsKeptUntilUserChooses()
{
    QFETCH(int, stored);

    QVERIFY(writeTable("Eco,9c\nFast,242\n"));
    QWidget parent;
    CpuSpeedCombo combo(&parent);
    combo.setCurrentSpeed(0x242);
    QCOMPARE(combo.currentIndex(), 1);

    combo.setCurrentSpeed(stored);
    QCOMPARE(combo.currentIndex(), -1);
    QCOMPARE(combo.currentSpeed(), stored);

    choose(&combo, 0);
    QCOMPARE(combo.currentSpeed(), 0x9C);
}

void TestCpuSpeedCombo::firstEntryBeforeAnySetting()
{
    QVERIFY(writeTable("Eco,9c\nFast,242\n"));
    QWidget parent;
    CpuSpeedCombo combo(&parent);
    // A combo with a table and no setting starts on its first line.
    QCOMPARE(combo.currentIndex(), 0);
    QCOMPARE(combo.currentSpeed(), 0x9C);
}

void TestCpuSpeedCombo::missingTableKeepsStoredValue()
{
    // cleanup deletes the file after every test, so no table is present here.
    QVERIFY(!QFile::exists(tableFile()));
    QWidget parent;
    CpuSpeedCombo video(&parent, "s_v_cpu");
    CpuSpeedCombo audio(&parent, "s_a_cpu");
    QCOMPARE(video.count(), 0);
    QCOMPARE(audio.count(), 0);
    // With no items and no setting, currentSpeed gives 0.
    QCOMPARE(audio.currentSpeed(), 0);

    // A set value is kept and returned even though the combo has no items.
    video.setCurrentSpeed(0x9C);
    QCOMPARE(video.currentSpeed(), 0x9C);
}

VEMBA_TEST_MAIN_APP(TestCpuSpeedCombo, QPEApplication)

#include "tst_pickers_cpuspeed.moc"
