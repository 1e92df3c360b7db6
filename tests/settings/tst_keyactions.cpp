/*
 * Checks the key-action table and its lookup by id. The first test walks the whole table,
 * requiring ids that run from 1 in index order and a stem on every entry that is non-empty and
 * unique. The data-driven lookup test expects keyActionInfo to return null for ids outside the
 * table. For known ids it expects the matching entry, with its key name, remote name and label as
 * given in the rows.
 */
#include "testenv.h"

#include "keyactions.h"

#include <QSet>

class TestKeyActions : public QObject
{
    Q_OBJECT

private slots:
    void tableIsInIdOrderWithUniqueStems();
    void lookup_data();
    void lookup();
};

void TestKeyActions::tableIsInIdOrderWithUniqueStems()
{
    QSet<QString> stems;
    for (int i = 0; i < keyActionCount; ++i) {
        const KeyActionInfo &action = keyActions()[i];
        // Ids start at 1, so the entry at index i must carry id i + 1; for example,
        // keyActions()[0] must be id 1.
        QCOMPARE(int(action.id), i + 1);
        QVERIFY(!QString::fromLatin1(action.stem).isEmpty());
        stems.insert(QString::fromLatin1(action.stem));
    }
    // The set holds each distinct stem once, so its size reaches keyActionCount only when no two
    // entries share a stem.
    QCOMPARE(stems.size(), keyActionCount);
}

void TestKeyActions::lookup_data()
{
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("keyName");   // empty: no such action
    QTest::addColumn<QString>("remoteName");
    QTest::addColumn<QString>("label");

    // Id 0 lies below the first id, which the table test fixes at 1; the rows for 21 and -1 also
    // expect no entry.
    QTest::newRow("0") << 0 << QString() << QString() << QString();
    QTest::newRow("21") << 21 << QString() << QString() << QString();
    QTest::newRow("-1") << -1 << QString() << QString() << QString();
    QTest::newRow("PlayStop") << int(PlayStop) << QStringLiteral("PlayStop_K")
                              << QStringLiteral("PlayStop_R") << QStringLiteral("Stop");
    QTest::newRow("Prev") << int(Prev) << QStringLiteral("Prev_K") << QStringLiteral("Prev_R")
                          << QStringLiteral("Previous");
    QTest::newRow("FileInfo") << int(FileInfo) << QStringLiteral("FileInfo_K")
                              << QStringLiteral("FileInfo_R") << QStringLiteral("File Info");
}

void TestKeyActions::lookup()
{
    QFETCH(int, id);
    QFETCH(QString, keyName);
    QFETCH(QString, remoteName);
    QFETCH(QString, label);
    const KeyActionInfo *action = keyActionInfo(id);
    // An empty expected key name marks the rows where lookup must fail, so only a null result is
    // checked there.
    if (keyName.isEmpty()) {
        QVERIFY(!action);
        return;
    }
    QVERIFY(action);
    QCOMPARE(int(action->id), id);
    QCOMPARE(keyActionKeyName(*action), keyName);
    QCOMPARE(keyActionRemoteName(*action), remoteName);
    QCOMPARE(keyActionLabel(*action), label);
}

VEMBA_TEST_MAIN_CORE(TestKeyActions)
#include "tst_keyactions.moc"
