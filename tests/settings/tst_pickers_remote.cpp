/*
 * Tests RemoteKeyCombo, which lists remote-control buttons as bracketed texts, each tied to a key
 * code. The expected items come in the order of their texts, and getCurrentKey returns the code of
 * the chosen item. A code with no item leaves nothing selected but is still returned until the
 * user chooses. CollidingTranslator gives two source texts one translation, so the combo must
 * merge them into a single item.
 */
#include "testenv.h"

#include "choosecombo.h"

#include "qpeapplication.h"
#include "remotekeycombo.h"

#include <QAbstractItemView>
#include <QTranslator>

namespace {

// Gives Stop and Play/Pause one text, as a careless translation might.
class CollidingTranslator : public QTranslator
{
public:
    bool isEmpty() const override { return false; }
    QString translate(const char *context, const char *sourceText, const char *, int) const override
    {
        // Only strings in the QComboBox context are given a text; an empty result leaves every
        // other string untranslated.
        if (qstrcmp(context, "QComboBox") != 0)
            return QString();
        if (qstrcmp(sourceText, "<Stop>") == 0 || qstrcmp(sourceText, "<Play/Pause>") == 0)
            return QStringLiteral("<Halt>");
        return QString();
    }
};

} // namespace

class TestRemoteKeyCombo : public QObject
{
    Q_OBJECT

private slots:
    void itemsFollowMapOrder_data();
    void itemsFollowMapOrder();
    void firstItemBeforeAnySetting();
    void setCurrentKeySelectsButton_data();
    void setCurrentKeySelectsButton();
    void unknownCodeIsKeptUntilUserChooses_data();
    void unknownCodeIsKeptUntilUserChooses();
    void namesThatTranslateAlikeMakeOneItem();
};

void TestRemoteKeyCombo::itemsFollowMapOrder_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("code");

    // Items come in the order of their texts, so "<None>", with code 0, sits at index 2.
    QTest::newRow("0") << 0 << QStringLiteral("<Backward>") << 0x201E;
    QTest::newRow("1") << 1 << QStringLiteral("<Forward>") << 0x201F;
    QTest::newRow("2") << 2 << QStringLiteral("<None>") << 0;
    QTest::newRow("3") << 3 << QStringLiteral("<Play/Pause>") << 0x201C;
    QTest::newRow("4") << 4 << QStringLiteral("<Stop>") << 0x201D;
    QTest::newRow("5") << 5 << QStringLiteral("<Volume Down>") << 0x2021;
    QTest::newRow("6") << 6 << QStringLiteral("<Volume Up>") << 0x2020;
}

void TestRemoteKeyCombo::itemsFollowMapOrder()
{
    QFETCH(int, index);
    QFETCH(QString, text);
    QFETCH(int, code);

    QWidget parent;
    RemoteKeyCombo combo(&parent);
    QCOMPARE(combo.count(), 7);
    QVERIFY(!combo.isEditable());
    QCOMPARE(combo.itemText(index), text);
    choose(&combo, index);
    QCOMPARE(combo.getCurrentKey(), code);
}

void TestRemoteKeyCombo::firstItemBeforeAnySetting()
{
    QWidget parent;
    RemoteKeyCombo combo(&parent, "cbPlayStop_R");
    QCOMPARE(combo.objectName(), QStringLiteral("cbPlayStop_R"));
    QCOMPARE(combo.currentIndex(), 0);
    // With no setting, the first item, Backward with code 0x201E, is selected.
    QCOMPARE(combo.getCurrentKey(), 0x201E);
}

void TestRemoteKeyCombo::setCurrentKeySelectsButton_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("index");

    QTest::newRow("none") << 0 << 2;
    QTest::newRow("stop") << 0x201D << 4;
    QTest::newRow("play/pause") << 0x201C << 3;
    QTest::newRow("backward") << 0x201E << 0;
    QTest::newRow("volume up") << 0x2020 << 6;
}

void TestRemoteKeyCombo::setCurrentKeySelectsButton()
{
    QFETCH(int, code);
    QFETCH(int, index);

    QWidget parent;
    RemoteKeyCombo combo(&parent);
    // Starting from a code with no item makes each row move from an unmatched state to its button.
    combo.setCurrentKey(0x4D);
    combo.setCurrentKey(code);
    QCOMPARE(combo.currentIndex(), index);
    QCOMPARE(combo.getCurrentKey(), code);
}

void TestRemoteKeyCombo::unknownCodeIsKeptUntilUserChooses_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<int>("chosen");
    QTest::addColumn<int>("chosenCode");

    QTest::newRow("letter, then first item") << 0x4D << 0 << 0x201E;
    QTest::newRow("arrow, then none") << 0x1013 << 2 << 0;
    QTest::newRow("unknown key, then stop") << 0xFFFF << 4 << 0x201D;
}

void TestRemoteKeyCombo::unknownCodeIsKeptUntilUserChooses()
{
    QFETCH(int, code);
    QFETCH(int, chosen);
    QFETCH(int, chosenCode);

    QWidget parent;
    RemoteKeyCombo combo(&parent);
    combo.setCurrentKey(code);
    QCOMPARE(combo.currentIndex(), -1);
    // Reading the code twice shows that reading does not clear the kept value.
    QCOMPARE(combo.getCurrentKey(), code);
    QCOMPARE(combo.getCurrentKey(), code);

    choose(&combo, chosen);
    QCOMPARE(combo.getCurrentKey(), chosenCode);
}

void TestRemoteKeyCombo::namesThatTranslateAlikeMakeOneItem()
{
    CollidingTranslator translator;
    QVERIFY(QCoreApplication::installTranslator(&translator));
    {
        QWidget parent;
        RemoteKeyCombo combo(&parent);
        // Seven texts with two merged into one leave six items.
        QCOMPARE(combo.count(), 6);
        // "<Halt>" sorts after "<Forward>" and so takes index 2.
        QCOMPARE(combo.itemText(2), QStringLiteral("<Halt>"));

        // The later of the two names holds the text.
        combo.setCurrentKey(0x201C);
        QCOMPARE(combo.currentIndex(), 2);
        QCOMPARE(combo.getCurrentKey(), 0x201C);

        // Stop's code lost its item to Play/Pause, so it is kept as an unmatched value.
        combo.setCurrentKey(0x201D);
        QCOMPARE(combo.currentIndex(), -1);
        QCOMPARE(combo.getCurrentKey(), 0x201D);
    }
    // The translator is a local, so it is removed before it goes out of scope, leaving the
    // application no pointer to it.
    QCoreApplication::removeTranslator(&translator);
}

VEMBA_TEST_MAIN_APP(TestRemoteKeyCombo, QPEApplication)

#include "tst_pickers_remote.moc"
