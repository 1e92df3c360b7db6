/*
 * Tests CharsetChooser, a combo box whose items are codec names taken from the text-codec
 * registry. initTestCase registers two marker codecs, at MIB 2999 and MIB 3000, before any chooser
 * is built. registryNames walks MIBs 0 to 2999 to produce the list the items must equal. The tests
 * check selection by exact name, by alias and by a name in other case, and that a name with no
 * item is kept until the user chooses. They also check that a repeated name selects its earlier
 * item and that a chooser made later in the run shows the first chooser's list.
 */
#include "testenv.h"

#include "choosecombo.h"

#include "charsetchooser.h"
#include "qpeapplication.h"

#include <QAbstractItemView>
#include <QTextCodec>
#include <algorithm>

namespace {

QStringList itemTexts(const QComboBox &combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts.append(combo.itemText(i));
    return texts;
}

// A codec of our own at a chosen MIB number; constructing one registers it.
class MarkerCodec : public QTextCodec
{
public:
    MarkerCodec(int mib, const QByteArray &name) : mib(mib), codecName(name) {}
    QByteArray name() const override { return codecName; }
    int mibEnum() const override { return mib; }

protected:
    // Both conversions are plain Latin-1, which is enough for a codec that is used only for its
    // name and MIB.
    QString convertToUnicode(const char *in, int length, ConverterState *) const override
    {
        return QString::fromLatin1(in, length);
    }
    QByteArray convertFromUnicode(const QChar *in, int length, ConverterState *) const override
    {
        return QString(in, length).toLatin1();
    }

private:
    int mib;
    QByteArray codecName;
};

} // namespace

class TestCharsetChooser : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void holdsRegistryNamesInMibOrder();
    void setCurrentCodec_data();
    void setCurrentCodec();
    void unknownNameIsKeptUntilUserChooses();
    void repeatedNameSelectsEarlierItem();
    void looksUpMibsBelow3000Only();
    void registryIsAskedOncePerRun();

private:
    QStringList registryNames() const;
};

// The choosers of a run ask the registry once, on first use: codecs of our
// own are registered before any chooser exists.
void TestCharsetChooser::initTestCase()
{
    // Both markers stay registered for the whole run. MIB 2999 falls inside the range a chooser
    // reads and MIB 3000 falls just past it.
    new MarkerCodec(2999, "X-Vemba-Marker-2999");
    new MarkerCodec(3000, "X-Vemba-Marker-3000");
    // The registry's first walk makes codecs, and one of them then answers
    // for MIB 0; from the second walk on it answers alike.
    registryNames();
}

// What the registry answers for every MIB number from 0 to 2999.
QStringList TestCharsetChooser::registryNames() const
{
    QStringList names;
    // The bound is 3000, the same limit looksUpMibsBelow3000Only expects the chooser to use.
    for (int mib = 0; mib < 3000; ++mib) {
        // MIBs with no codec are skipped. A codec that answers several MIBs is appended once for
        // each, which is how a name can appear twice.
        if (QTextCodec *codec = QTextCodec::codecForMib(mib))
            names.append(QString::fromLatin1(codec->name()));
    }
    return names;
}

void TestCharsetChooser::holdsRegistryNamesInMibOrder()
{
    QWidget parent;
    CharsetChooser chooser(&parent, "s_enc_mp3");
    const QStringList expected = registryNames();
    QVERIFY(expected.contains(QStringLiteral("UTF-8")));
    QCOMPARE(itemTexts(chooser), expected);
    QVERIFY(!chooser.isEditable());
    // A fresh chooser starts on item 0, so currentCodec gives the first registry name.
    QCOMPARE(chooser.currentIndex(), 0);
    QCOMPARE(chooser.currentCodec(), expected.first());
}

void TestCharsetChooser::setCurrentCodec_data()
{
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown"); // null: no item shown

    QTest::newRow("exact UTF-8") << QStringLiteral("UTF-8") << QStringLiteral("UTF-8");
    QTest::newRow("exact ISO-8859-15") << QStringLiteral("ISO-8859-15") << QStringLiteral("ISO-8859-15");
    QTest::newRow("exact KOI8-R") << QStringLiteral("KOI8-R") << QStringLiteral("KOI8-R");
    // An alias is shown under the registry's own name; for example, "latin1" selects the item
    // "ISO-8859-1".
    QTest::newRow("alias latin1") << QStringLiteral("latin1") << QStringLiteral("ISO-8859-1");
    QTest::newRow("alias utf8") << QStringLiteral("utf8") << QStringLiteral("UTF-8");
    QTest::newRow("other case") << QStringLiteral("koi8-r") << QStringLiteral("KOI8-R");
    QTest::newRow("unknown") << QStringLiteral("X-No-Such-Codec") << QString();
    QTest::newRow("empty") << QString() << QString();
}

void TestCharsetChooser::setCurrentCodec()
{
    QFETCH(QString, stored);
    QFETCH(QString, shown);

    QWidget parent;
    CharsetChooser chooser(&parent);
    chooser.setCurrentCodec(stored);
    // A null shown value marks rows where no item may be selected. In those rows currentCodec must
    // return the stored text unchanged, the empty one included.
    if (shown.isNull()) {
        QCOMPARE(chooser.currentIndex(), -1);
        QCOMPARE(chooser.currentCodec(), stored);
    } else {
        QCOMPARE(chooser.currentText(), shown);
        QCOMPARE(chooser.currentCodec(), shown);
    }
}

void TestCharsetChooser::unknownNameIsKeptUntilUserChooses()
{
    QWidget parent;
    CharsetChooser chooser(&parent);
    chooser.setCurrentCodec(QStringLiteral("UTF-8"));
    chooser.setCurrentCodec(QStringLiteral("X-No-Such-Codec"));
    QCOMPARE(chooser.currentCodec(), QStringLiteral("X-No-Such-Codec"));

    // Once the user picks an item, its text replaces the unmatched name that was kept.
    choose(&chooser, 0);
    QCOMPARE(chooser.currentCodec(), chooser.itemText(0));
}

void TestCharsetChooser::repeatedNameSelectsEarlierItem()
{
    QWidget parent;
    CharsetChooser chooser(&parent);
    const QStringList texts = itemTexts(chooser);
    int earlier = -1;
    // The loop finds the first index whose text appears again later in the list.
    for (int i = 0; i < texts.size() && earlier < 0; ++i) {
        if (texts.lastIndexOf(texts.at(i)) != i)
            earlier = i;
    }
    if (earlier < 0)
        QSKIP("this registry names no codec twice");
    // Starting on the last item makes the check fail if setCurrentCodec either left the index
    // alone or picked the later duplicate.
    chooser.setCurrentIndex(texts.size() - 1);
    chooser.setCurrentCodec(texts.at(earlier));
    QCOMPARE(chooser.currentIndex(), earlier);
}

void TestCharsetChooser::looksUpMibsBelow3000Only()
{
    QWidget parent;
    CharsetChooser chooser(&parent);
    const QStringList texts = itemTexts(chooser);
    // The items follow MIB order, so the marker at 2999, the highest MIB read, must come last.
    QCOMPARE(texts.last(), QStringLiteral("X-Vemba-Marker-2999"));
    QVERIFY(!texts.contains(QStringLiteral("X-Vemba-Marker-3000")));

    // This name is registered but has no item, so it is kept as an unmatched value with no item
    // selected.
    chooser.setCurrentCodec(QStringLiteral("X-Vemba-Marker-3000"));
    QCOMPARE(chooser.currentIndex(), -1);
    QCOMPARE(chooser.currentCodec(), QStringLiteral("X-Vemba-Marker-3000"));
}

void TestCharsetChooser::registryIsAskedOncePerRun()
{
    QWidget parent;
    const QStringList first = itemTexts(CharsetChooser(&parent));
    // The codec is registered after one chooser has been built, and registryNames then does see
    // it. A later chooser still matching the first list shows that the items come from a single
    // read of the registry.
    new MarkerCodec(2998, "X-Vemba-Registered-Later");
    QVERIFY(registryNames().contains(QStringLiteral("X-Vemba-Registered-Later")));

    CharsetChooser later(&parent);
    QCOMPARE(itemTexts(later), first);
}

VEMBA_TEST_MAIN_APP(TestCharsetChooser, QPEApplication)

#include "tst_pickers_charset.moc"
