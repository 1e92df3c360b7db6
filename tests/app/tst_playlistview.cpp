/*
 * Tests the playlist widget: its column layout, the texts built from a file name and its media
 * record, the row order under adds, moves and removals, column widths, icons, and the key and
 * click signals. Each test builds its own PlaylistView. Tests that need real file sizes get files
 * from file(), which writes them into one temporary directory kept for the whole run. rowOrder
 * drives the view through a small script language given by its data rows and checks both the final
 * order and the last currentRowChanged emission.
 */
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "doclnk.h"
#include "playlistview.h"
#include "testenv.h"

// Lets QVariant hold a row pointer, so that spied signal arguments can be read back with
// value<QTreeWidgetItem *>().
Q_DECLARE_METATYPE(QTreeWidgetItem *)

// The playlist rows: their texts, their order and the signals about them.
class TestPlaylistView : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void columns();
    void columnTexts_data();
    void columnTexts();
    void rowTextsComeFromTheRecord();
    void rowIconsFollowTheType();
    void rowOrder_data();
    void rowOrder();
    void removingTheOnlyRowReportsNoRow();
    void everyAddMakesColumnsManual();
    void automaticColumnsAreMeasuredOnceByTheFirstBatch();
    void measuredWidthsAreTheContentsWidths_data();
    void measuredWidthsAreTheContentsWidths();
    void keysReachReceiversAndTheList();
    void tapsReportTheRowOrNone();

private:
    // Writes bytes copies of 'x' to name inside dir and returns the full path. If the open fails,
    // the path is still returned, and the test then sees a missing file.
    QString file(const QString &name, int bytes);
    // Lives as long as the test object, so files written for one data row stay until the run ends.
    QTemporaryDir dir;
};

void TestPlaylistView::initTestCase()
{
    // Registration lets QSignalSpy record QTreeWidgetItem * arguments; without it the recorded
    // arguments could not be read as row pointers.
    qRegisterMetaType<QTreeWidgetItem *>();
    QVERIFY(dir.isValid());
}

QString TestPlaylistView::file(const QString &name, int bytes)
{
    const QString path = dir.path() + QLatin1Char('/') + name;
    QFile f(path);
    if (f.open(QIODevice::WriteOnly))
        f.write(QByteArray(bytes, 'x'));
    return path;
}

void TestPlaylistView::columns()
{
    PlaylistView view;
    QCOMPARE(view.columnNames(),
             (QStringList{"FullName", "", "Name", "Type", "Size", "Artist", "Album", "Title",
                          "Playtime", "Track"}));
    QCOMPARE(view.columnCount(), 10);
    // Column 0 holds the full name used to find rows; it stays hidden, and the visible name sits
    // in column 2.
    QVERIFY(view.header()->isSectionHidden(0));
    QVERIFY(!view.rootIsDecorated());
    QVERIFY(!view.isSortingEnabled());
    QCOMPARE(view.header()->sectionResizeMode(1), QHeaderView::ResizeToContents);
}

void TestPlaylistView::columnTexts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("type");
    QTest::addColumn<QString>("size");

    // The shown name is everything before the last dot and the type is what follows it. The size
    // is whole kilobytes rounded down: 1023 bytes gives "0 Kb", 1024 gives "1 Kb", 3000 gives "2
    // Kb" (3000 / 1024 = 2).
    QTest::newRow("several dots, 1023 bytes") << "song.live.mp3" << 1023 << "song.live" << "mp3" << "0 Kb";
    QTest::newRow("a dot and a blank") << "01. Intro.mp3" << 10 << "01. Intro" << "mp3" << "0 Kb";
    QTest::newRow("dots in a date") << "party.2024.m3u.flac" << 10 << "party.2024.m3u" << "flac" << "0 Kb";
    QTest::newRow("a leading dot") << ".hidden.ogg" << 10 << ".hidden" << "ogg" << "0 Kb";
    QTest::newRow("1024 bytes") << "one.mp3" << 1024 << "one" << "mp3" << "1 Kb";
    QTest::newRow("no dot") << "noext" << 3000 << "noext" << "" << "2 Kb";
    // An empty name with negative bytes stands for a path in dir that is never written, gone.ogg.
    // A name with a scheme is shown whole, but its type still comes from the last dot.
    QTest::newRow("missing file") << "" << -1 << "gone" << "ogg" << "0 Kb";
    QTest::newRow("stream address shown whole")
        << "http://radio.example:8000/a.b/live.mp3" << -1
        << "http://radio.example:8000/a.b/live.mp3" << "mp3" << "0 Kb";
    QTest::newRow("other scheme") << "mms://h/s" << -1 << "mms://h/s" << "" << "0 Kb";
}

void TestPlaylistView::columnTexts()
{
    QFETCH(QString, name);
    QFETCH(int, bytes);
    QFETCH(QString, shown);
    QFETCH(QString, type);
    QFETCH(QString, size);
    QString fullName = name;
    // Only a non-negative byte count writes a real file; otherwise the name is passed as it
    // stands, as for the stream addresses.
    if (bytes >= 0)
        fullName = file(name, bytes);
    else if (name.isEmpty())
        fullName = dir.path() + QStringLiteral("/gone.ogg");
    const QStringList texts = PlaylistView::columnTexts(fullName, MediaInfo());
    // Only the first three texts are compared, because the record is empty and the remaining
    // columns come from it.
    QCOMPARE(texts.mid(0, 3), (QStringList{shown, type, size}));
}

void TestPlaylistView::rowTextsComeFromTheRecord()
{
    struct Case { int length; const char *shown; };
    // Lengths in seconds are shown as minutes:seconds, and minutes do not roll over into hours:
    // 3725 = 62 * 60 + 5 gives "62:05".
    const Case cases[] = {{0, "00:00"}, {59, "00:59"}, {3600, "60:00"}, {3725, "62:05"}};
    PlaylistView view;
    for (const Case &c : cases) {
        MediaInfo info;
        info.artist = QStringLiteral("Artist");
        info.album = QStringLiteral("Album");
        info.title = QStringLiteral("Title");
        info.track = QStringLiteral("7");
        info.length = c.length;
        const QString name = QStringLiteral("/nowhere/%1.mp3").arg(c.length);
        view.addToPlaylist(name, info);
        // Each add makes the new row current, so the current row is the one just added.
        QTreeWidgetItem *row = view.currentItem();
        QVERIFY(row);
        QCOMPARE(row->text(0), name);
        QCOMPARE(row->text(5), QStringLiteral("Artist"));
        QCOMPARE(row->text(6), QStringLiteral("Album"));
        QCOMPARE(row->text(7), QStringLiteral("Title"));
        QCOMPARE(row->text(8), QString::fromLatin1(c.shown));
        QCOMPARE(row->text(9), QStringLiteral("7"));
    }
}

void TestPlaylistView::rowOrder_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<QString>("order");
    QTest::addColumn<QString>("current");

    // +X adds X, =X makes X current, u up, d down, x removes the current row.
    QTest::newRow("appends in order") << "+P +Q +R" << "PQR" << "R";
    // Trace: +P +Q +R gives PQR; u moves R up, giving PRQ; S then goes right after R, the row
    // added last, wherever R now stands, giving PRSQ.
    QTest::newRow("follows the row added last") << "+P +Q +R u +S" << "PRSQ" << "S";
    // After x removes Q, the row added last is gone, so R goes to the top instead of after it.
    QTest::newRow("after removing the last added, first") << "+P +Q x +R" << "RP" << "R";
    QTest::newRow("remove takes the row below") << "+P +Q +R =Q x" << "PR" << "R";
    QTest::newRow("remove at the end takes the row above") << "+P +Q +R x" << "PQ" << "Q";
    QTest::newRow("remove the only row") << "+P x" << "" << "";
    QTest::newRow("up on the first row") << "+P +Q =P u" << "PQ" << "P";
    QTest::newRow("down on the last row") << "+P +Q d" << "PQ" << "Q";
    QTest::newRow("down, then add after the last added") << "+P +Q +R =P d +S" << "QPRS" << "S";
    QTest::newRow("up twice") << "+P +Q +R u u" << "RPQ" << "R";
    QTest::newRow("same name twice") << "+P +P" << "PP" << "P";
    QTest::newRow("same name twice, the second removed") << "+P +P x" << "P" << "P";
    QTest::newRow("same name twice, the first removed") << "+P +Q +P =P x" << "QP" << "Q";
    // Trace: PQP with the second P current; u u lifts it to the top, giving P P Q. x removes it,
    // and the row below, the first P, becomes current. R then goes to the top because the
    // last-added row is gone.
    QTest::newRow("same name twice, moved and removed") << "+P +Q +P u u x +R" << "RPQ" << "R";
}

void TestPlaylistView::rowOrder()
{
    QFETCH(QString, script);
    QFETCH(QString, order);
    QFETCH(QString, current);

    PlaylistView view;
    // Records every currentRowChanged. After each add, and again at the end, the last emission
    // must name the current row.
    QSignalSpy changed(&view, &PlaylistView::currentRowChanged);
    for (const QString &step : script.split(QLatin1Char(' '))) {
        const QChar op = step.at(0);
        if (op == QLatin1Char('+')) {
            view.addToPlaylist(step.mid(1), MediaInfo());
            QCOMPARE(changed.last().at(0).value<QTreeWidgetItem *>(), view.currentItem());
        } else if (op == QLatin1Char('=')) {
            // findItems matches column 0 exactly; for a name not listed, value(0) yields nullptr,
            // which clears the current row.
            view.setCurrentItem(view.findItems(step.mid(1), Qt::MatchExactly, 0).value(0));
        } else if (op == QLatin1Char('u')) {
            view.up();
        } else if (op == QLatin1Char('d')) {
            view.down();
        } else if (op == QLatin1Char('x')) {
            view.removeCurrent();
        }
    }
    QString rows;
    for (int i = 0; i < view.topLevelItemCount(); ++i)
        rows += view.topLevelItem(i)->text(0);
    QCOMPARE(rows, order);
    QCOMPARE(view.currentItem() ? view.currentItem()->text(0) : QString(), current);
    // Every name still listed finds a row of its own, one removed none.
    for (const QChar name : QStringLiteral("PQRS")) {
        QTreeWidgetItem *row = view.rowFor(QString(name));
        if (order.contains(name)) {
            QVERIFY(row);
            QCOMPARE(row->text(0), QString(name));
            QVERIFY(view.indexOfTopLevelItem(row) >= 0);
        } else {
            QVERIFY(!row);
        }
    }
    // Every script starts with an add, so at least one emission is always recorded.
    QVERIFY(!changed.isEmpty());
    QCOMPARE(changed.last().at(0).value<QTreeWidgetItem *>(), view.currentItem());
}

void TestPlaylistView::removingTheOnlyRowReportsNoRow()
{
    PlaylistView view;
    view.addToPlaylist(QStringLiteral("/a.mp3"), MediaInfo());
    QSignalSpy changed(&view, &PlaylistView::currentRowChanged);
    view.removeCurrent();
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).value<QTreeWidgetItem *>(), nullptr);
    // Removing from an empty list emits nothing more.
    view.removeCurrent();
    QCOMPARE(changed.count(), 1);
}

void TestPlaylistView::everyAddMakesColumnsManual()
{
    PlaylistView view;
    view.addToPlaylist(QStringLiteral("/a.mp3"), MediaInfo());
    // An add sets the columns to manual mode without re-measuring them, so a width set by hand
    // survives the next add.
    view.header()->setSectionResizeMode(5, QHeaderView::ResizeToContents);
    view.header()->resizeSection(3, 77);
    view.addToPlaylist(QStringLiteral("/b.mp3"), MediaInfo());
    for (int column = 2; column < 10; ++column)
        QCOMPARE(view.header()->sectionResizeMode(column), QHeaderView::Interactive);
    QCOMPARE(view.header()->sectionSize(3), 77);
}

void TestPlaylistView::automaticColumnsAreMeasuredOnceByTheFirstBatch()
{
    PlaylistView view;
    view.show();
    const QString wide = QStringLiteral("/m/a-rather-long-name-for-a-song");
    // The first batch measures the columns to their contents and then hands them to the user,
    // column 1 included.
    view.addRows({qMakePair(QStringLiteral("/m/a.mp3"), MediaInfo()), qMakePair(wide + ".mp3", MediaInfo())});
    const int nameWidth = view.header()->sectionSize(2);
    QVERIFY(nameWidth >= view.fontMetrics().horizontalAdvance(QFileInfo(wide).fileName()));
    for (int column = 1; column < 10; ++column)
        QCOMPARE(view.header()->sectionResizeMode(column), QHeaderView::Interactive);
    // A wider name in a later batch leaves column 2 at its first measured width.
    view.addRows({qMakePair(wide + wide.mid(3) + ".mp3", MediaInfo())});
    QCOMPARE(view.header()->sectionSize(2), nameWidth);
    QCOMPARE(view.rowFor(wide + ".mp3"), view.topLevelItem(1));
    QVERIFY(!view.rowFor(QStringLiteral("/m/none.mp3")));
}

// Rows as "name|artist|title", "--" between two adds; tags as "row|title"
// for titles that a tag read gives later.
void TestPlaylistView::measuredWidthsAreTheContentsWidths_data()
{
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<QStringList>("tags");

    QTest::newRow("one row") << QStringList{"a|b|c"} << QStringList();
    QTest::newRow("texts narrower than the titles") << QStringList{"x|y|z", "i|j|"} << QStringList();
    QTest::newRow("widest by glyphs, not by letters")
        << QStringList{"iiiiiiiiiiii|llllllllll|ffffffff", "WWWWWWW|MMMMMM|@@@@@", "mmmm|....|1111"}
        << QStringList();
    QTest::newRow("letters beyond ASCII")
        << QStringList{QString::fromUtf8("Ünïcødé näme|Ærø Ñandú|日本語の曲名"),
                       QString::fromUtf8("short|Łódź|Ωμέγα ψ")}
        << QStringList();
    QTest::newRow("a later title is wider")
        << QStringList{"a|b|", "c|d|short"} << QStringList{"0|a title far wider than any other text here"};
    QTest::newRow("a later title is narrower")
        << QStringList{"a|b|a rather wide title to begin with", "c|d|a title of some width"}
        << QStringList{"0|t"};
    QTest::newRow("rows of a later add count once a tag comes")
        << QStringList{"a|b|c", "--", "a far longer name than the first|an artist as long|", "--", "d|e|f"}
        << QStringList{"0|a title"};
}

// A column in automatic width is as wide as resizeColumnToContents makes it
// from the same texts, after the first rows and after tags read later.
void TestPlaylistView::measuredWidthsAreTheContentsWidths()
{
    QFETCH(QStringList, rows);
    QFETCH(QStringList, tags);
    PlaylistView view;
    view.resize(900, 300);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, vembatest::LongWait));
    QList<QPair<QString, MediaInfo>> added;
    // The trailing "--" flushes the last group, so each group between "--" markers becomes one
    // addRows call.
    for (const QString &row : rows + QStringList{QStringLiteral("--")}) {
        if (row == QLatin1String("--")) {
            view.addRows(added);
            added.clear();
            continue;
        }
        const QStringList parts = row.split(QLatin1Char('|'));
        MediaInfo info;
        info.artist = parts.at(1);
        info.title = parts.at(2);
        added.append(qMakePair(QStringLiteral("/m/") + parts.at(0) + QStringLiteral(".mp3"), info));
    }
    if (!tags.isEmpty()) {
        QList<QTreeWidgetItem *> changed;
        for (const QString &tag : tags) {
            // A tag such as "0|title" writes the title into column 7 of row 0. The changed rows
            // are then re-measured together.
            QTreeWidgetItem *row = view.topLevelItem(tag.section(QLatin1Char('|'), 0, 0).toInt());
            row->setText(7, tag.section(QLatin1Char('|'), 1));
            changed.append(row);
        }
        view.remeasureColumns(changed);
    }
    // Hidden column 0 is skipped. Each other width the view chose must equal what
    // resizeColumnToContents gives for the same texts.
    for (int column = 1; column < 10; ++column) {
        const int measured = view.header()->sectionSize(column);
        view.resizeColumnToContents(column);
        QCOMPARE(measured, view.header()->sectionSize(column));
    }
}

// Each row shows the icon of its file's type, whatever the case of its
// suffix and whatever rows of other types came before.
void TestPlaylistView::rowIconsFollowTheType()
{
    PlaylistView view;
    // Mixed suffix case, names with no suffix, and a dot that sits only in the directory part.
    const QStringList names{"/m/a.mp3", "/m/b.avi", "/m/C.MP3", "/m/d.ogg", "/m/e.Avi", "/m/noext", "/m/x.y/noext"};
    for (const QString &name : names)
        view.addToPlaylist(name, MediaInfo());
    for (int i = 0; i < names.size(); ++i) {
        const QImage shown = view.topLevelItem(i)->icon(1).pixmap(14, 14).toImage();
        // The expected icon is the one DocLnk gives for the same name. Both icons are rendered at
        // 14x14 and compared pixel by pixel.
        const QImage wanted = QIcon(DocLnk(names.at(i)).pixmap()).pixmap(14, 14).toImage();
        QVERIFY2(shown == wanted, qPrintable(names.at(i)));
    }
    QCOMPARE(DocLnk(QStringLiteral("/m/C.MP3")).type(), DocLnk(QStringLiteral("/m/a.mp3")).type());
    QVERIFY(DocLnk(QStringLiteral("/m/b.avi")).type() != DocLnk(QStringLiteral("/m/a.mp3")).type());
}

void TestPlaylistView::keysReachReceiversAndTheList()
{
    PlaylistView view;
    view.addToPlaylist(QStringLiteral("P"), MediaInfo());
    view.addToPlaylist(QStringLiteral("Q"), MediaInfo());
    view.setCurrentItem(view.topLevelItem(0));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, vembatest::LongWait));
    QList<int> seen;
    // The receiver accepts every key. Down still moves the current row from P to Q, which shows
    // the list keeps handling keys a receiver accepted.
    connect(&view, &PlaylistView::keyPressed, this, [&seen](QKeyEvent *event, bool &accepted) {
        seen << event->key();
        accepted = true;
    });
    // With tracing on, each key logs one debug line. ignoreMessage makes the test fail if that
    // exact line is not printed.
    QTest::ignoreMessage(QtDebugMsg, "PlaylistView::keyPressEvent(): 0x1015 0 \"\"");
    QTest::keyClick(&view, Qt::Key_Down);
    QCOMPARE(seen, QList<int>{Qt::Key_Down});
    QCOMPARE(view.currentItem()->text(0), QStringLiteral("Q"));
    QTest::ignoreMessage(QtDebugMsg, "PlaylistView::keyPressEvent(): 0x41 97 \"a\"");
    QTest::keyClick(&view, Qt::Key_A, Qt::NoModifier);

    // Without the debug setting a key goes by without a word.
    view.setTracing(false);
    // Static because the message handler must be a capture-less lambda to convert to
    // QtMessageHandler.
    static QStringList printed;
    printed.clear();
    const QtMessageHandler previous = qInstallMessageHandler(
        [](QtMsgType, const QMessageLogContext &, const QString &text) { printed << text; });
    QTest::keyClick(&view, Qt::Key_Up);
    // The previous handler is restored before any check, so a failing check is reported through
    // the usual output.
    qInstallMessageHandler(previous);
    QCOMPARE(seen.last(), int(Qt::Key_Up));
    QCOMPARE(printed, QStringList());
}

void TestPlaylistView::tapsReportTheRowOrNone()
{
    PlaylistView view;
    view.resize(400, 300);
    view.addToPlaylist(QStringLiteral("P"), MediaInfo());
    view.addToPlaylist(QStringLiteral("Q"), MediaInfo());
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view, vembatest::LongWait));
    QSignalSpy taps(&view, &PlaylistView::rowClicked);
    QTreeWidgetItem *first = view.topLevelItem(0);
    const QRect rect = view.visualItemRect(first);
    // A click at the centre of the first row reports that row and makes it current.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, rect.center());
    QCOMPARE(taps.count(), 1);
    QCOMPARE(taps.at(0).at(0).value<QTreeWidgetItem *>(), first);
    QCOMPARE(view.currentItem(), first);
    // y = 280 lies inside the 300-pixel-high view but below both rows, so the click hits no row
    // and reports nullptr.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(rect.center().x(), 280));
    QCOMPARE(taps.count(), 2);
    QCOMPARE(taps.at(1).at(0).value<QTreeWidgetItem *>(), nullptr);
}

VEMBA_TEST_MAIN(TestPlaylistView)
#include "tst_playlistview.moc"
