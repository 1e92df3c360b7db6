/*
 * Drives a shown Player main window through its pages, menus, tool buttons, close rules, QCop
 * messages and real playback, using a fresh window for every test function. PlayerTestAccess wraps
 * Player's menu handlers, item lookup, playing file and identify queue, so tests can call menu
 * entries by numeric id without opening a menu. Each x_data function supplies rows that the test x
 * reads with QFETCH. Tests that play generated media stop the child and wait for it to end, so
 * cleanup finds nothing running. Dialogs are answered by callbacks registered with
 * modaldialog::whenShown before the action that opens them.
 */
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDataStream>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QHelpEvent>
#include <QToolTip>
#include <QWindow>

#include "config.h"
#include "elidedtext.h"
#include "inputdialog.h"
#include "oprocess.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "qpemenubar.h"
#include "sldlgwait.h"
#include "slfileselector.h"
#include "trackdetailsform.h"
#include "menuclick.h"
#include "modaldialog.h"
#include "testenv.h"
#include "testmedia.h"

#include <csignal>

// Static helpers that each take the Player by reference and forward to one of its members, so
// tests can act on menu ids and read internal state directly.
class PlayerTestAccess
{
public:
    // Gives null for a separator's position, as separatorsTakeAPosition checks, so only real
    // entries come back.
    static QAction *item(Player &p, QMenu *menu, int id) { return p.menuItem(menu, id); }
    static void fileMenu(Player &p, int id) { p.fileMenu(id); }
    static void viewMenu(Player &p, int id) { p.viewMenu(id); }
    static void helpMenu(Player &p, int id) { p.helpMenu(id); }
    // Returns playingFile, which doubleClickPlaysTheRow polls to see which row the child has
    // switched to.
    static QString playing(Player &p) { return p.playingFile; }
    // Names the user added wait for identification, or none do.
    static void setAdding(Player &p, bool adding)
    {
        // Clearing first makes the call repeatable: setAdding(false) always leaves an empty queue,
        // and one queued name under IdentifyQueue::Add is enough for isAddingFiles to report true.
        p.identifyQueue.clear();
        if (adding)
            p.identifyQueue.add(QStringList{QStringLiteral("/doc/waiting.mp3")}, IdentifyQueue::Add);
    }
};

// The main window as it comes up, its pages, menus, buttons and close rules.
class TestPlayerWindow : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void captionAndPages();
    void formWidgets();
    void menuTexts_data();
    void menuTexts();
    void separatorsTakeAPosition();
    void toolButtons_data();
    void toolButtons();
    void buttonStates_data();
    void buttonStates();
    void playlistAndSlider();
    void viewItemsFlipOncePerClick();
    void turnLcdOffNeverChecked();
    void columnChooser();
    void fileOpenShowsFilePage();
    void aboutBox();
    void setCurrentFile_data();
    void setCurrentFile();
    void timeString_data();
    void timeString();
    void blankLcdMessage_data();
    void blankLcdMessage();
    void malformedMessagesAreIgnored();
    void closeWhileBlanked();
    void closeWhilePlaying();
    void closeOnFilePage();
    void closeFromLauncherOnFilePage();
    void closeKillsTheRunningChild();
    void destructionSaves_data();
    void destructionSaves();
    void longTitleKeepsWindowAndDialogOnScreen();
    void menusOpenFromTheKeyboardWhilePlaying_data();
    void menusOpenFromTheKeyboardWhilePlaying();
    void doubleClickPlaysTheRow();
    void refusedAddressLeavesThePlainCaption();

private:
    // Created by init and deleted by cleanup; a test that deletes it itself sets it to null so
    // that cleanup's delete does nothing.
    Player *player = nullptr;
    // Holds the generated mp3 and wav files and belongs to the test object, so files from earlier
    // tests stay until the object goes away.
    QTemporaryDir media;
    // A row for a file, made current; its length as identification would give it.
    void addRow(const QString &name, int length);
    // Rests the mouse on the label until its tool tip shows: the whole text,
    // no line of it wider than the screen.
    void checkToolTipWithinScreen(QLabel *label);
    // Clicks Play and waits until position reaches at least 1, which shows the child is really
    // playing and not only started.
    void clickPlay();
    // Clicks Stop and waits for the child to end, so the test leaves no process for cleanup to
    // kill.
    void stopAndWait();
};

void TestPlayerWindow::initTestCase()
{
    // Matches the "vemba2" used by the application QCop channel and by the Config file these tests
    // read.
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
}

void TestPlayerWindow::init()
{
    // A new Player for every test, so one test's page, checked items, playlist rows or flags never
    // reach the next.
    player = new Player;
    player->resize(480, 640);
    player->show();
    // The geometry checks in formWidgets and the tool tip tests need a laid-out, exposed window.
    QVERIFY(QTest::qWaitForWindowExposed(player, vembatest::LongWait));
}

void TestPlayerWindow::cleanup()
{
    // A test that fails before stopAndWait leaves the child running; SIGKILL ends it at once, and
    // the wait lets isRunning fall before the Player is deleted. The null check covers
    // destructionSaves, which deletes the player itself.
    if (player && player->process->isRunning()) {
        player->process->kill(SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
    }
    delete player;
    player = nullptr;
}

void TestPlayerWindow::captionAndPages()
{
    QCOMPARE(player->windowTitle(), QStringLiteral("Vemba2"));
    QCOMPARE(player->centralWidget(), player->stack);
    // Two pages: the form at index 0 and the file selector at index 1, with the form shown first.
    QCOMPARE(player->stack->count(), 2);
    QCOMPARE(player->stack->widget(0), player->form);
    QCOMPARE(player->stack->widget(1), player->fileSelector);
    QCOMPARE(player->stack->currentWidget(), player->form);
    QVERIFY(player->fileSelector->filter() != nullptr);
    QVERIFY(player->waitDialog);
    QCOMPARE(player->waitDialog->text(), QStringLiteral("Loading file(s)..."));
    QVERIFY(!player->waitDialog->isVisible());
    QVERIFY(player->process);
    QVERIFY(!player->process->isRunning());
    // A new window is idle: it is not playing, paused, identifying, adding, blanked or waiting to
    // play after identification.
    QVERIFY(!player->playing && !player->paused && !player->isIdentifying() && !player->isAddingFiles());
    QVERIFY(!player->lcdBlanked && !player->isPlayAfterIdentify() && !player->isVideo);
    QVERIFY(player->currentFile.isEmpty());
    // Only the range 0 to 100 is checked, not a particular value.
    QVERIFY(player->volume >= 0 && player->volume <= 100);
}

void TestPlayerWindow::formWidgets()
{
    PlayerBase *form = player->form;
    QCOMPARE(form->time->text(), QStringLiteral("00:00/00:00"));
    QCOMPARE(form->playlist->objectName(), QStringLiteral("playlist"));
    QCOMPARE(form->screen->objectName(), QStringLiteral("screen"));
    QCOMPARE(form->progress->orientation(), Qt::Horizontal);
    QVERIFY(!form->screen->pixmap().isNull());
    QCOMPARE(form->screen->palette().color(QPalette::Window), QColor(Qt::black));
    QVERIFY(!form->stop_button->isEnabled());
    const QList<QPushButton *> buttons{form->start_button, form->rev_button, form->play_button,
                                        form->stop_button, form->fwd_button, form->end_button,
                                        form->eject_button};
    // left starts at -1 so that a first button at x 0 still passes; each following button must lie
    // strictly further right.
    int left = -1;
    for (QPushButton *b : buttons) {
        QVERIFY2(!b->icon().isNull(), qPrintable(b->objectName()));
        QVERIFY(b->text().isEmpty());
        QVERIFY(b->width() >= 30 && b->height() >= 30);
        QVERIFY2(b->x() > left, "buttons in row order");
        left = b->x();
    }
    // The rows stay at the bottom, the list or the screen above them.
    QVERIFY(form->progress->y() > form->playlist->y());
    QVERIFY(form->play_button->y() > form->progress->y());
    // The play row's bottom must lie within 30 px of the form's bottom, which keeps the buttons in
    // the last row.
    QVERIFY(form->play_button->geometry().bottom() > form->height() - 30);
}

void TestPlayerWindow::menuTexts_data()
{
    QTest::addColumn<int>("menu");
    QTest::addColumn<int>("id");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("checkable");
    // The rows skip File ids 3 and 5 and View id 2, because those positions are separators, as
    // separatorsTakeAPosition checks.
    QTest::newRow("open") << 0 << 0 << "Open..." << false;
    QTest::newRow("url") << 0 << 1 << "Open URL..." << false;
    QTest::newRow("save") << 0 << 2 << "Save playlist..." << false;
    QTest::newRow("info") << 0 << 4 << "File info..." << false;
    QTest::newRow("prefs") << 0 << 6 << "Preferences..." << false;
    QTest::newRow("scale") << 1 << 0 << "Scale" << true;
    QTest::newRow("lcd") << 1 << 1 << "Turn LCD Off" << false;
    QTest::newRow("playlist") << 1 << 3 << "Playlist" << true;
    QTest::newRow("slider") << 1 << 4 << "Slider" << true;
    QTest::newRow("about") << 2 << 0 << "About" << false;
}

void TestPlayerWindow::menuTexts()
{
    QFETCH(int, menu);
    QFETCH(int, id);
    QFETCH(QString, text);
    QFETCH(bool, checkable);
    // The menu column indexes this array: 0 is File, 1 is View and 2 is Help, the same order as
    // the menu bar entries compared below.
    QMenu *menus[] = {player->filePopup, player->viewPopup, player->helpPopup};
    QAction *a = PlayerTestAccess::item(*player, menus[menu], id);
    QVERIFY(a);
    // The underlined letter aside, the item says what the menu always said.
    QCOMPARE(QString(a->text()).remove(QLatin1Char('&')), text);
    QCOMPARE(a->isCheckable(), checkable);
    // The id is the item's position in its menu.
    QCOMPARE(menus[menu]->actions().indexOf(a), id);

    const QList<QAction *> bar = player->menuBar->actions();
    QCOMPARE(bar.size(), 3);
    // The bar titles keep their &, so the letters F, V and H stay the ones that
    // menusOpenFromTheKeyboardWhilePlaying presses.
    QCOMPARE(bar.at(menu)->text(), (QStringList{"&File", "&View", "&Help"}).at(menu));
    QCOMPARE(bar.at(menu)->menu(), menus[menu]);
}

void TestPlayerWindow::separatorsTakeAPosition()
{
    const QList<QAction *> file = player->filePopup->actions();
    QCOMPARE(file.size(), 7);
    QVERIFY(file.at(3)->isSeparator());
    QVERIFY(file.at(5)->isSeparator());
    QCOMPARE(player->viewPopup->actions().size(), 5);
    QVERIFY(player->viewPopup->actions().at(2)->isSeparator());
    // Looking up a separator's position gives null rather than the separator action.
    QVERIFY(!PlayerTestAccess::item(*player, player->filePopup, 3));
    QVERIFY(!PlayerTestAccess::item(*player, player->viewPopup, 2));
    // A separator's position or an unknown id does nothing.
    PlayerTestAccess::fileMenu(*player, 3);
    PlayerTestAccess::fileMenu(*player, 5);
    PlayerTestAccess::viewMenu(*player, 2);
    // Id 9 lies past the five actions of View.
    PlayerTestAccess::viewMenu(*player, 9);
    // Had any of these calls acted, the page would have changed or the LCD would have gone blank.
    QCOMPARE(player->stack->currentWidget(), player->form);
    QVERIFY(!player->lcdBlanked);
}

void TestPlayerWindow::toolButtons_data()
{
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("group");
    // label is the button text and group its tool tip; for info and columns the two are the same.
    QTest::newRow("info") << 0 << "File Info" << "File Info";
    QTest::newRow("add") << 1 << "Add to playlist" << "Add track to playlist";
    QTest::newRow("remove") << 2 << "Remove from playlist" << "Remove track from playlist";
    QTest::newRow("up") << 3 << "Move up" << "Move track up in playlist";
    QTest::newRow("down") << 4 << "Move down" << "Move track down in playlist";
    QTest::newRow("columns") << 5 << "Columns" << "Columns";
}

void TestPlayerWindow::toolButtons()
{
    QFETCH(int, index);
    QFETCH(QString, label);
    QFETCH(QString, group);
    QToolButton *buttons[] = {player->infoButton, player->addButton, player->removeButton,
                              player->upButton, player->downButton, player->columnsButton};
    QToolButton *b = buttons[index];
    QVERIFY(b);
    QCOMPARE(b->text(), label);
    QCOMPARE(b->toolTip(), group);
    QVERIFY(!b->icon().isNull());
    QCOMPARE(b->parentWidget(), player->toolBar);
    // Only the columns button carries a menu, and InstantPopup opens it on a press rather than
    // after a hold.
    if (index == 5) {
        QCOMPARE(b->menu(), player->columnsPopup);
        QCOMPARE(b->popupMode(), QToolButton::InstantPopup);
    }
}

void TestPlayerWindow::buttonStates_data()
{
    QTest::addColumn<bool>("filePage");
    QTest::addColumn<bool>("listShown");
    QTest::addColumn<bool>("row");
    QTest::addColumn<bool>("adding");
    // info, add, remove, up, down, columns
    QTest::addColumn<QList<bool>>("enabled");
    // The rows expect these rules. On the form, info needs a current row, and remove, up and down
    // also need the list shown. Add is enabled only on the file page and only while no names are
    // being added. Columns is enabled only when the list is shown on the form.
    QTest::newRow("list, no row") << false << true << false << false
                                  << QList<bool>{false, false, false, false, false, true};
    QTest::newRow("list, row") << false << true << true << false
                               << QList<bool>{true, false, true, true, true, true};
    QTest::newRow("screen, row") << false << false << true << false
                                 << QList<bool>{true, false, false, false, false, false};
    QTest::newRow("file page, row") << true << true << true << false
                                    << QList<bool>{false, true, false, false, false, false};
    QTest::newRow("file page, adding") << true << true << false << true
                                       << QList<bool>{false, false, false, false, false, false};
}

void TestPlayerWindow::buttonStates()
{
    QFETCH(bool, filePage);
    QFETCH(bool, listShown);
    QFETCH(bool, row);
    QFETCH(bool, adding);
    QFETCH(QList<bool>, enabled);
    PlaylistView *list = player->form->playlist;
    if (row) {
        list->addToPlaylist(QStringLiteral("/doc/a.mp3"), MediaInfo());
        list->setCurrentItem(list->topLevelItem(0));
        QVERIFY(list->currentItem());
    }
    player->showPlaylist(listShown);
    PlayerTestAccess::setAdding(*player, adding);
    // The cast is needed because the two operands have different pointer types; QWidget is the
    // type they share.
    player->stack->setCurrentWidget(filePage ? static_cast<QWidget *>(player->fileSelector)
                                             : static_cast<QWidget *>(player->form));
    // Called directly, so the states reflect all three settings above whether or not changing them
    // triggers an update by itself.
    player->updateButtons();
    const QList<bool> actual{player->infoButton->isEnabled(), player->addButton->isEnabled(),
                             player->removeButton->isEnabled(), player->upButton->isEnabled(),
                             player->downButton->isEnabled(), player->columnsButton->isEnabled()};
    // Reset before the compare, so a failed QCOMPARE returning early does not leave the queue
    // filled.
    PlayerTestAccess::setAdding(*player, false);
    QCOMPARE(actual, enabled);
}

void TestPlayerWindow::playlistAndSlider()
{
    PlayerBase *form = player->form;
    QAction *listItem = PlayerTestAccess::item(*player, player->viewPopup, 3);
    QAction *sliderItem = PlayerTestAccess::item(*player, player->viewPopup, 4);
    // The playlist and the screen share one space: hiding one shows the other, and the View item
    // and the columns button follow the list.
    player->showPlaylist(false);
    QVERIFY(form->playlist->isHidden());
    QVERIFY(!form->screen->isHidden());
    QVERIFY(!listItem->isChecked());
    QVERIFY(!player->columnsButton->isEnabled());
    player->showPlaylist(true);
    QVERIFY(!form->playlist->isHidden());
    QVERIFY(form->screen->isHidden());
    QVERIFY(listItem->isChecked());
    QVERIFY(player->columnsButton->isEnabled());

    player->showSlider(false);
    QVERIFY(form->progress->isHidden() && form->time->isHidden());
    QVERIFY(!sliderItem->isChecked());
    // Polled because the relayout after hiding the slider row may come later; the buttons must
    // still reach the bottom.
    QTRY_VERIFY_WITH_TIMEOUT(form->play_button->geometry().bottom() > form->height() - 30, vembatest::LongWait);
    player->showSlider(true);
    QVERIFY(!form->progress->isHidden() && !form->time->isHidden());
    QVERIFY(sliderItem->isChecked());

    // Dragging the slider by hand changes nothing else.
    form->progress->setRange(0, 100);
    // Emitting sliderMoved alone stands for a drag; with nothing playing, the time label stays at
    // zero and no playback starts.
    emit form->progress->sliderMoved(40);
    QCOMPARE(form->time->text(), QStringLiteral("00:00/00:00"));
    QVERIFY(!player->playing);
}

void TestPlayerWindow::viewItemsFlipOncePerClick()
{
    QAction *listItem = PlayerTestAccess::item(*player, player->viewPopup, 3);
    QAction *scaleItem = PlayerTestAccess::item(*player, player->viewPopup, 0);
    // Starts from whatever state init left, so the test holds for either default.
    const bool shown = listItem->isChecked();
    // trigger toggles a checkable action and emits triggered once; if the handler toggled it
    // again, the check mark and the list would disagree.
    listItem->trigger();
    QCOMPARE(listItem->isChecked(), !shown);
    QCOMPARE(player->form->playlist->isHidden(), shown);
    listItem->trigger();
    QCOMPARE(listItem->isChecked(), shown);
    QCOMPARE(player->form->playlist->isHidden(), !shown);

    const bool scale = player->scale;
    scaleItem->trigger();
    QCOMPARE(player->scale, !scale);
    QCOMPARE(scaleItem->isChecked(), !scale);
    // Calling the handler by id flips scale back and updates the check mark too, so the menu path
    // and the code path agree.
    PlayerTestAccess::viewMenu(*player, 0);
    QCOMPARE(player->scale, scale);
    QCOMPARE(scaleItem->isChecked(), scale);
}

void TestPlayerWindow::turnLcdOffNeverChecked()
{
    // Turn LCD Off is not checkable, so triggering it blanks the LCD but leaves the item
    // unchecked.
    QAction *lcd = PlayerTestAccess::item(*player, player->viewPopup, 1);
    lcd->trigger();
    QVERIFY(player->lcdBlanked);
    QVERIFY(!lcd->isChecked());
    // Puts the LCD back on before the player is deleted.
    player->unblankLCD();
}

void TestPlayerWindow::columnChooser()
{
    PlaylistView *list = player->form->playlist;
    const QStringList names = list->columnNames();
    const QList<QAction *> items = player->columnsPopup->actions();
    // The first two columns get no item: seven names give five items, and qMax keeps fewer than
    // two names from giving a negative count.
    QCOMPARE(items.size(), qMax(0, int(names.size()) - 2));
    if (items.isEmpty())
        QSKIP("the playlist names no columns");
    // Each item names its column and has an underlined letter of its own.
    QMap<QChar, QString> letters;
    for (int k = 0; k < items.size(); ++k) {
        const QString text = items.at(k)->text();
        QCOMPARE(QString(text).remove(QLatin1Char('&')), names.at(k + 2));
        const QKeySequence mnemonic = QKeySequence::mnemonic(text);
        QVERIFY2(!mnemonic.isEmpty(), qPrintable(text));
        // mnemonic gives a sequence such as Alt+C; its last character, lowered, is the item's
        // letter.
        const QChar letter = mnemonic.toString().back().toLower();
        QVERIFY2(!letters.contains(letter),
                 qPrintable(QStringLiteral("%1 and %2 share %3").arg(letters.value(letter), text, letter)));
        letters.insert(letter, text);
    }

    // The item at position k is column k + 2.
    QAction *item = items.at(1);
    // Checked first, so the trigger's toggle lands on unchecked and hides section 3, which is item
    // 1 plus 2.
    item->setChecked(true);
    item->trigger();
    QVERIFY(!item->isChecked());
    QVERIFY(list->header()->isSectionHidden(3));
    item->trigger();
    QVERIFY(item->isChecked());
    QVERIFY(!list->header()->isSectionHidden(3));
    // When shown again, the column sizes itself to its contents.
    QCOMPARE(list->header()->sectionResizeMode(3), QHeaderView::ResizeToContents);

    // From the keyboard: the button opens the menu, the last item's letter
    // turns its column off.
    QAction *last = items.last();
    // The last item's column: with seven names the last item is index 4, and its column is 6.
    const int column = int(names.size()) - 1;
    QVERIFY(!list->header()->isSectionHidden(column));
    // The columns button is disabled while the list is hidden, so the View menu's Playlist entry
    // shows the list first.
    if (list->isHidden())
        QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->viewPopup, QStringLiteral("Playlist")));
    QVERIFY(player->columnsButton->isEnabled());
    // The button's menu runs its own loop until it closes.
    bool pressed = false;
    // The timer fires inside the popup's loop and polls every 10 ms until the menu is visible,
    // then stops, so the letter is sent exactly once and only when the menu can take it.
    QTimer poll;
    poll.setInterval(10);
    connect(&poll, &QTimer::timeout, this, [&] {
        if (!player->columnsPopup->isVisible())
            return;
        poll.stop();
        // key() drops the Alt modifier, because inside an open menu the bare letter picks the
        // item.
        QTest::keyClick(player->columnsPopup, QKeySequence::mnemonic(last->text())[0].key());
        pressed = true;
    });
    poll.start();
    QTest::mouseClick(player->columnsButton, Qt::LeftButton);
    // pressed together with a closed popup shows that the letter both reached the menu and chose
    // an item.
    QTRY_VERIFY_WITH_TIMEOUT(pressed && !player->columnsPopup->isVisible(), vembatest::LongWait);
    QVERIFY(list->header()->isSectionHidden(column));
    QVERIFY(!last->isChecked());
}

void TestPlayerWindow::fileOpenShowsFilePage()
{
    // File > Open switches to the selector page, where Add is enabled and Info, which needs the
    // form, is not.
    PlayerTestAccess::item(*player, player->filePopup, 0)->trigger();
    QCOMPARE(player->stack->currentWidget(), player->fileSelector);
    QVERIFY(player->addButton->isEnabled());
    QVERIFY(!player->infoButton->isEnabled());
}

void TestPlayerWindow::aboutBox()
{
    QString caption;
    QString text;
    QString problem;
    // Registered before the menu is chosen, because the box runs modally. The callback reads the
    // box and presses Return to close it; problem must stay empty on success, as checked below.
    modaldialog::whenShown<QMessageBox>([&](QMessageBox *box) {
        caption = box->windowTitle();
        text = box->text();
        QTest::keyClick(box, Qt::Key_Return);
    }, &problem);
    QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->helpPopup, QStringLiteral("About")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QCOMPARE(caption, QStringLiteral("Vemba 2"));
    QCOMPARE(text, QStringLiteral("Vemba 2 v0.4 (SL-C7x0)\nMplayer Qtopia GUI\n"));
    // No modal widget remains, so the Return press closed the box.
    QVERIFY(!QApplication::activeModalWidget());
    // Other ids open nothing (a box would block here).
    PlayerTestAccess::helpMenu(*player, 1);
}

void TestPlayerWindow::setCurrentFile_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("row");
    // The caption uses the base name up to its first dot: My.Song.mp3 gives My.
    QTest::newRow("dotted") << "/doc/My.Song.mp3" << "My - Vemba2" << "/doc/My.Song.mp3" << true;
    // An empty name leaves the plain caption and an empty, non-null currentFile.
    QTest::newRow("empty") << "" << "Vemba2" << "" << false;
    // A relative name becomes absolute against the current directory, so the row is added under
    // the absolute name.
    QTest::newRow("relative") << "a.ogg" << "a - Vemba2" << QDir::current().absoluteFilePath("a.ogg") << true;
    QTest::newRow("stream") << "http://radio.example/live.mp3" << "live - Vemba2"
                            << "http://radio.example/live.mp3" << true;
    // A stream address with nothing after its last slash keeps the whole address as its caption
    // name.
    QTest::newRow("stream root") << "http://radio.example/" << "http://radio.example/ - Vemba2"
                                 << "http://radio.example/" << true;
    // A name the playlist does not hold is not named.
    QTest::newRow("file without a row") << "/doc/My.Song.mp3" << "Vemba2" << "/doc/My.Song.mp3" << false;
    QTest::newRow("stream without a row") << "http://radio.example/live.mp3" << "Vemba2"
                                          << "http://radio.example/live.mp3" << false;
}

void TestPlayerWindow::setCurrentFile()
{
    QFETCH(QString, name);
    QFETCH(QString, caption);
    QFETCH(QString, file);
    QFETCH(bool, row);
    if (row)
        player->form->playlist->addToPlaylist(file, MediaInfo());
    // Setting a prior name first makes each row prove that the second call replaces the caption
    // and the file, and gives an empty name something to clear.
    player->setCurrentFile(QStringLiteral("/x/y.mp3"));
    player->setCurrentFile(name);
    QCOMPARE(player->windowTitle(), caption);
    QCOMPARE(player->currentFile, file);
    QVERIFY(!player->currentFile.isNull());
}

void TestPlayerWindow::timeString_data()
{
    QTest::addColumn<int>("seconds");
    QTest::addColumn<QString>("text");
    QTest::newRow("0") << 0 << "00:00";
    QTest::newRow("59") << 59 << "00:59";
    // Minutes are not folded into hours: 3600 s gives 60:00, and 3725 s gives 62 minutes and 5
    // seconds, so 62:05.
    QTest::newRow("3600") << 3600 << "60:00";
    QTest::newRow("3725") << 3725 << "62:05";
    // Above 99 minutes the minute field widens to three digits.
    QTest::newRow("6000") << 6000 << "100:00";
}

void TestPlayerWindow::timeString()
{
    QFETCH(int, seconds);
    QFETCH(QString, text);
    QCOMPARE(Player::timeString(seconds), text);
}

void TestPlayerWindow::blankLcdMessage_data()
{
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("blanked");
    // Any non-zero value blanks the LCD and zero unblanks it.
    QTest::newRow("1") << 1 << true;
    QTest::newRow("2") << 2 << true;
    QTest::newRow("0") << 0 << false;
}

void TestPlayerWindow::blankLcdMessage()
{
    QFETCH(int, value);
    QFETCH(bool, blanked);
    // Starting from the opposite state makes each row prove a change.
    player->lcdBlanked = !blanked;
    QByteArray data;
    // The value is written as a 32-bit QDataStream integer to match the int in the message
    // signature.
    QDataStream(&data, QIODevice::WriteOnly) << qint32(value);
    QVERIFY(QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"), data));
    // Delivery over the channel does not happen within send, hence the polling compare.
    QTRY_COMPARE_WITH_TIMEOUT(player->lcdBlanked, blanked, vembatest::LongWait);
}

void TestPlayerWindow::malformedMessagesAreIgnored()
{
    // A string whose length runs past the body, an empty body, an unknown message.
    QByteArray bad;
    QDataStream(&bad, QIODevice::WriteOnly) << quint32(0x7ffffff0);
    // Sent without checking the result, since only the player's reaction matters.
    QCopChannel::send(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("setDocument(QString)"), bad);
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"), QByteArray());
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("nothing(int)"), QByteArray("\1\2"));
    QByteArray blank;
    QDataStream(&blank, QIODevice::WriteOnly) << qint32(1);
    // The valid message goes last, so seeing the LCD blank shows that the player still handles
    // messages after the bad ones.
    QCopChannel::send(QStringLiteral("QPE/System"), QStringLiteral("setBlankLCD(int)"), blank);
    QTRY_VERIFY_WITH_TIMEOUT(player->lcdBlanked, vembatest::LongWait);
    // The bad setDocument body started no identification and added no files.
    QVERIFY(!player->isIdentifying());
    QVERIFY(!player->isAddingFiles());
}

void TestPlayerWindow::closeWhileBlanked()
{
    player->lcdBlanked = true;
    // A close while blanked is refused and only unblanks; the second close then succeeds.
    QVERIFY(!player->close());
    QVERIFY(!player->lcdBlanked);
    QVERIFY(player->isVisible());
    QVERIFY(player->close());
    QVERIFY(!player->isVisible());
}

void TestPlayerWindow::closeWhilePlaying()
{
    // Setting the flag directly, with no child running, tests the refusal rule apart from the
    // process.
    player->playing = true;
    QVERIFY(!player->close());
    QVERIFY(player->isVisible());
    // Cleared again so the close goes through and cleanup has nothing to stop.
    player->playing = false;
    QVERIFY(player->close());
}

void TestPlayerWindow::closeOnFilePage()
{
    PlayerTestAccess::fileMenu(*player, 0);
    QCOMPARE(player->stack->currentWidget(), player->fileSelector);
    // A close on the file page is refused and goes back to the form, where Add is disabled.
    QVERIFY(!player->close());
    QCOMPARE(player->stack->currentWidget(), player->form);
    QVERIFY(!player->addButton->isEnabled());
    QVERIFY(player->isVisible());
}

void TestPlayerWindow::closeFromLauncherOnFilePage()
{
    auto *app = qobject_cast<QPEApplication *>(QCoreApplication::instance());
    QVERIFY(app);
    // Made the main widget so the quit() message on the application channel applies to it; it is
    // cleared at the end, before cleanup deletes the player.
    app->setMainWidget(player);
    PlayerTestAccess::fileMenu(*player, 0);
    QVERIFY(QCopChannel::send(QStringLiteral("QPE/Application/vemba2"), QStringLiteral("quit()")));
    // quit() on the file page only goes back to the form, and the window stays open.
    QTRY_COMPARE_WITH_TIMEOUT(player->stack->currentWidget(), player->form, vembatest::LongWait);
    QVERIFY(player->isVisible());
    app->setMainWidget(nullptr);
}

void TestPlayerWindow::closeKillsTheRunningChild()
{
    OProcess *proc = player->process;
    // The spy is set up before start, so the exit signal during the close is counted.
    QSignalSpy exited(proc, &OProcess::processExited);
    proc->clearArguments();
    // A child that would outlast the test, so only the close can end it early.
    proc->addArgument("sleep");
    proc->addArgument("30");
    QVERIFY(proc->start(OProcess::NotifyOnExit, OProcess::AllChannels));
    // The close waits (within a bound) for the child's end.
    QVERIFY(player->close());
    // Exactly one exit signal by the time close returns shows that the close does not return
    // before the child has ended.
    QCOMPARE(exited.count(), 1);
    QVERIFY(!proc->isRunning());
    // Not a normal exit, because the child was killed rather than left to finish.
    QVERIFY(!proc->normalExit());
}

void TestPlayerWindow::destructionSaves_data()
{
    QTest::addColumn<bool>("savePlaylist");
    QTest::newRow("save playlist on") << true;
    QTest::newRow("save playlist off") << false;
}

void TestPlayerWindow::destructionSaves()
{
    QFETCH(bool, savePlaylist);
    const QString list = Player::autoPlaylistPath();
    QDir().mkpath(QFileInfo(list).path());
    // Old files are removed so that the checks below see only what this destruction wrote.
    QFile::remove(list);
    QFile::remove(Config::configFile(QStringLiteral("vemba2")));
    // No saved list to restore: the restore is over at once.
    player->loadPlaylist();
    player->form->playlist->addToPlaylist(QStringLiteral("/doc/a.mp3"), MediaInfo());
    // Only the setting decides, since the playlist holds a row either way.
    player->settings.saveplaylist = savePlaylist;
    // scale holds the value after the toggle below, which is the value the destruction must save.
    const bool scale = !player->scale;
    PlayerTestAccess::viewMenu(*player, 0);
    // Deleting rather than closing is what saves here; player is nulled so that cleanup skips it.
    delete player;
    player = nullptr;

    Config cfg(QStringLiteral("vemba2"));
    QVERIFY(cfg.isValid());
    cfg.setGroup(QStringLiteral("View"));
    // The default passed is the opposite of the expected value, so a missing entry fails the
    // compare.
    QCOMPARE(cfg.readBoolEntry(QStringLiteral("Scale"), !scale), scale);
    QCOMPARE(QFile::exists(list), savePlaylist);
}

void TestPlayerWindow::addRow(const QString &name, int length)
{
    MediaInfo info;
    info.length = length;
    // The info is also stored in mediaInfo, as identification would store it, so lookups of the
    // length by name find it.
    player->mediaInfo[name] = info;
    PlaylistView *list = player->form->playlist;
    list->addToPlaylist(name, info);
    // Making the row current also names it in the caption, as refusedAddressLeavesThePlainCaption
    // shows with "kept - Vemba2".
    list->setCurrentItem(list->rowFor(name));
}

void TestPlayerWindow::checkToolTipWithinScreen(QLabel *label)
{
    const QString whole = label->toolTip();
    QVERIFY(!whole.isEmpty());
    // Hides any tip left over, so the visibility check below sees the new one.
    QToolTip::hideText();
    QTRY_VERIFY_WITH_TIMEOUT(!QToolTip::isVisible(), vembatest::LongWait);
    // What the application sends the widget under a mouse that rests there
    // (the offscreen platform moves no mouse).
    const QPoint at = label->rect().center();
    QHelpEvent rest(QEvent::ToolTip, at, label->mapToGlobal(at));
    QApplication::sendEvent(label, &rest);
    QTRY_VERIFY_WITH_TIMEOUT(QToolTip::isVisible(), vembatest::LongWait);
    QLabel *tip = nullptr;
    // The tool tip is a top-level QLabel named qtooltip_label; the last visible one found is
    // taken.
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (w->objectName() == QLatin1String("qtooltip_label") && w->isVisible())
            tip = qobject_cast<QLabel *>(w);
    }
    QVERIFY(tip);
    const QRect screen = tip->screen()->geometry();
    QVERIFY2(tip->width() <= screen.width(),
             qPrintable(QStringLiteral("tool tip %1 px wide, screen %2").arg(tip->width()).arg(screen.width())));
    QVERIFY2(screen.contains(tip->frameGeometry()),
             qPrintable(QStringLiteral("tool tip at %1,%2").arg(tip->x()).arg(tip->y())));
    const QStringList lines = tip->text().split(QLatin1Char('\n'));
    // More lines than the text's own newlines plus one shows that the tip had to wrap: a text with
    // no newline must show at least two lines.
    QVERIFY(lines.size() > whole.count(QLatin1Char('\n')) + 1);
    for (const QString &line : lines)
        QVERIFY(tip->fontMetrics().horizontalAdvance(line) <= tip->contentsRect().width());
    // Only where the lines break may a blank have gone.
    static const QRegularExpression blanks(QStringLiteral("\\s"));
    // Wrapping removed or changed only whitespace, so every non-blank character of the text is in
    // the tip.
    QCOMPARE(QString(tip->text()).remove(blanks), QString(whole).remove(blanks));
    QToolTip::hideText();
}

void TestPlayerWindow::clickPlay()
{
    QTest::mouseClick(player->form->play_button, Qt::LeftButton);
    // playing is checked right after the click, so the click sets it; position comes from the
    // child, hence the wait.
    QVERIFY(player->playing);
    QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
}

void TestPlayerWindow::stopAndWait()
{
    QTest::mouseClick(player->form->stop_button, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!player->process->isRunning(), vembatest::LongWait);
    QVERIFY(!player->playing);
}

// A 1,024-character title without a blank to break at: the screen area
// shows what fits and the whole in its tool tip, and neither the window nor
// the information dialog grows past the screen.
void TestPlayerWindow::longTitleKeepsWindowAndDialogOnScreen()
{
    QVERIFY(media.isValid());
    const QString title(1024, QLatin1Char('W'));
    const QString path = media.filePath(QStringLiteral("long-title.mp3"));
    QVERIFY(testmedia::writeMp3Id3v2(path, {{"TIT2", title.toUtf8()}, {"TPE1", "Artist"}}, 38 * 20));
    // A window narrower than the title makes elision certain.
    player->resize(480, 400);
    // The playlist is hidden so that the screen label, where the title is shown, is visible.
    if (!player->form->playlist->isHidden())
        QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->viewPopup, QStringLiteral("Playlist")));
    QVERIFY(player->form->playlist->isHidden());
    // The row and the identified title arrive later, so both are awaited before the row is made
    // current.
    player->identifyFiles({path});
    QTRY_COMPARE_WITH_TIMEOUT(player->form->playlist->topLevelItemCount(), 1, vembatest::LongWait);
    QTRY_COMPARE_WITH_TIMEOUT(player->mediaInfo[path].title, title, vembatest::LongWait);
    player->form->playlist->setCurrentItem(player->form->playlist->topLevelItem(0));

    clickPlay();
    QLabel *screen = player->form->screen;
    QTRY_VERIFY_WITH_TIMEOUT(ElidedText::fullText(screen).contains(title), vembatest::LongWait);
    // A short wait lets any resize caused by the new text settle before the frame is measured.
    QTest::qWait(100);
    const QRect available = player->screen()->availableGeometry();
    QVERIFY2(available.contains(player->frameGeometry()),
             qPrintable(QStringLiteral("window %1 px wide").arg(player->frameGeometry().width())));
    // The third line of the screen text holds the title.
    const QString shown = screen->text().section(QLatin1Char('\n'), 2, 2);
    QVERIFY(shown.startsWith(QLatin1String("Title: W")));
    // The elided line ends with the ellipsis character U+2026.
    QVERIFY(shown.endsWith(QChar(0x2026)));
    QVERIFY(screen->fontMetrics().horizontalAdvance(shown) <= screen->contentsRect().width());
    QVERIFY(screen->toolTip().contains(title));
    QVERIFY(screen->text().contains(QLatin1String("Artist: Artist\n")));
    checkToolTipWithinScreen(screen);
    // A failed check inside the helper only marks the test failed; returning here stops the rest,
    // and cleanup kills the child that is still playing.
    if (QTest::currentTestFailed())
        return;
    stopAndWait();

    QString problem;
    QRect dialogFrame;
    QString titleTip;
    int titleRight = 0;
    // The dialog is modal, so its frame and title label are read from the callback while it is
    // open, and Close then dismisses it.
    modaldialog::whenShown<TrackDetailsForm>([&](TrackDetailsForm *dialog) {
        dialogFrame = dialog->frameGeometry();
        titleTip = dialog->title_label->toolTip();
        // titleRight is how far the shown text's width exceeds the label's content width; zero or
        // less means the text fits.
        titleRight = dialog->title_label->fontMetrics().horizontalAdvance(dialog->title_label->text())
                     - dialog->title_label->contentsRect().width();
        checkToolTipWithinScreen(dialog->title_label);
        modaldialog::clickButton(dialog, QDialogButtonBox::Close);
    }, &problem);
    QTest::mouseClick(player->infoButton, Qt::LeftButton);
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY2(available.contains(dialogFrame),
             qPrintable(QStringLiteral("dialog %1 px wide").arg(dialogFrame.width())));
    QCOMPARE(titleTip, title);
    QVERIFY(titleRight <= 0);
    QVERIFY(!QApplication::activeModalWidget());
}

void TestPlayerWindow::menusOpenFromTheKeyboardWhilePlaying_data()
{
    QTest::addColumn<int>("key");
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<int>("menu");
    QTest::newRow("Alt+F") << int(Qt::Key_F) << int(Qt::AltModifier) << 0;
    QTest::newRow("Alt+V") << int(Qt::Key_V) << int(Qt::AltModifier) << 1;
    QTest::newRow("Alt+H") << int(Qt::Key_H) << int(Qt::AltModifier) << 2;
    // F10 opens the first menu, the same as Alt+F.
    QTest::newRow("F10") << int(Qt::Key_F10) << int(Qt::NoModifier) << 0;
}

// The run holds the window's keys, but not the ones that open the menus;
// no key action runs on the way, and Escape closes the menu, not the run.
void TestPlayerWindow::menusOpenFromTheKeyboardWhilePlaying()
{
    QFETCH(int, key);
    QFETCH(int, modifiers);
    QFETCH(int, menu);
    QMenu *menus[] = {player->filePopup, player->viewPopup, player->helpPopup};
    QVERIFY(media.isValid());
    const QString song = media.filePath(QStringLiteral("menu-keys.wav"));
    QVERIFY(testmedia::writeWav(song, 40));
    addRow(song, 40);
    // Every letter of the menus bound to an action: none may run.
    player->settings.keys[5] = Qt::Key_F;
    player->settings.keys[2] = Qt::Key_V;
    player->settings.keys[1] = Qt::Key_H;
    // Key events need the active window, so the test waits until the window is active.
    player->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(player, vembatest::LongWait));
    clickPlay();
    const bool muted = player->muted;
    // Focus goes to the playlist, so the key reaches a child of the window.
    player->form->playlist->setFocus();
    QTest::keyClick(player->form->playlist, Qt::Key(key), Qt::KeyboardModifiers(modifiers));
    QTRY_VERIFY_WITH_TIMEOUT(menus[menu]->isVisible(), vembatest::LongWait);
    QVERIFY(player->playing);
    QVERIFY(!player->paused);
    QCOMPARE(player->muted, muted);
    QTest::keyClick(menus[menu], Qt::Key_Escape);
    QTRY_VERIFY_WITH_TIMEOUT(!menus[menu]->isVisible(), vembatest::LongWait);
    // Gives any later handling of Escape time to act before playing is checked again.
    QTest::qWait(200);
    QVERIFY(player->playing);
    QVERIFY(player->process->isRunning());
    stopAndWait();
}

// A double-click plays its row, also while another one plays.
void TestPlayerWindow::doubleClickPlaysTheRow()
{
    QVERIFY(media.isValid());
    const QString first = media.filePath(QStringLiteral("first.wav"));
    const QString second = media.filePath(QStringLiteral("second.wav"));
    QVERIFY(testmedia::writeWav(first, 40));
    QVERIFY(testmedia::writeWav(second, 40));
    addRow(first, 40);
    addRow(second, 40);
    player->showPlaylist(true);
    PlaylistView *list = player->form->playlist;
    // Row 0 is current, so the double-click on row 1 must play its own row and not the current
    // one.
    list->setCurrentItem(list->topLevelItem(0));
    // What a mouse sends: a click, then a press that is a double-click, and its release.
    const auto doubleClick = [list](int row) {
        const QPoint at = list->visualItemRect(list->topLevelItem(row)).center();
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseRelease(list->viewport(), Qt::LeftButton, {}, at);
    };
    doubleClick(1);
    // Right after the double-click, either the flag or the child shows that playback has started.
    QVERIFY(player->playing || player->process->isRunning());
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTestAccess::playing(*player), second, vembatest::LongWait);
    QTRY_VERIFY_WITH_TIMEOUT(player->position >= 1, vembatest::LongWait);
    // A double-click on row 0 while row 1 plays must switch to row 0, and must neither stop
    // playback nor be ignored.
    doubleClick(0);
    QTRY_COMPARE_WITH_TIMEOUT(PlayerTestAccess::playing(*player), first, vembatest::LongWait);
    QTRY_VERIFY_WITH_TIMEOUT(player->playing && player->position >= 1, vembatest::LongWait);
    // The caption follows the new file's base name.
    QCOMPARE(player->windowTitle(), QStringLiteral("first - Vemba2"));
    stopAndWait();
}

// An address that gives no row leaves no name in the title bar.
void TestPlayerWindow::refusedAddressLeavesThePlainCaption()
{
    QVERIFY(media.isValid());
    const QString song = media.filePath(QStringLiteral("kept.wav"));
    QVERIFY(testmedia::writeWav(song, 2));
    addRow(song, 2);
    QCOMPARE(player->windowTitle(), QStringLiteral("kept - Vemba2"));
    // Listening and then closing the server gives a local port that nothing listens on, so
    // connections to it are refused.
    quint16 port = 0;
    {
        QTcpServer closed;
        QVERIFY(closed.listen(QHostAddress::LocalHost));
        port = closed.serverPort();
    }
    const QString address = QStringLiteral("http://127.0.0.1:%1/refused.mp3").arg(port);
    QString problem;
    modaldialog::whenShown<InputDialog>([&](InputDialog *dialog) {
        // Clears any earlier entry, types the address into the combo and accepts the dialog with
        // Return.
        dialog->combo->setFocus();
        dialog->combo->lineEdit()->clear();
        QTest::keyClicks(dialog->combo, address);
        modaldialog::pressKey(dialog, Qt::Key_Return);
    }, &problem);
    QVERIFY(vembatest::chooseFromMenu(player->menuBar, player->filePopup, QStringLiteral("Open URL...")));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    // currentFile takes the address even though it never plays.
    QCOMPARE(player->currentFile, address);
    QTRY_VERIFY_WITH_TIMEOUT(!player->isIdentifying(), vembatest::LongWait);
    // Only the kept row remains, because the refused address added none.
    QCOMPARE(player->form->playlist->topLevelItemCount(), 1);
    QVERIFY(!player->playing);
    // The caption falls back to the plain name, naming neither kept nor the address.
    QCOMPARE(player->windowTitle(), QStringLiteral("Vemba2"));
}

// Runs the test object under a QPEApplication, the type closeFromLauncherOnFilePage expects the
// instance to be.
VEMBA_TEST_MAIN_APP(TestPlayerWindow, QPEApplication)
#include "tst_playerwindow.moc"
