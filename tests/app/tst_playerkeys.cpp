/*
 * Tests how Player maps key codes to its twenty numbered actions and how a key press is
 * dispatched. Each test gets a new, shown Player with fixed keyboard and remote bindings, starting
 * on the playlist page. lookup calls keyToAction directly against the bindings, the page, playback
 * and blanking, while the other tests send real key events and watch the side effects: the mute
 * flag, the volume and the stored qpe Volume entries. Forwarder, the playlist and the file
 * selector check that a press reaching the Player both through the keyPressed signal and through
 * Qt's propagation to parents runs its action only once.
 */
#include <QKeyEvent>
#include <QStackedWidget>
#include <QTreeWidget>

#include "config.h"
#include "devicepaths.h"
#include "keycodes.h"
#include "player.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qpeapplication.h"
#include "slfileselector.h"
#include "testenv.h"

using Bindings = QMap<int, int>;

// A child that hands every press to the window and then leaves it to Qt,
// as the playlist and the file selector do.
class Forwarder : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    // When true, the child accepts the press, which stops Qt from passing it to the parent
    // widgets; when false, Qt propagates it, so the Player can see the same press a second time.
    bool acceptAfter = false;
signals:
    void keyPressed(QKeyEvent *event, bool &accepted);

protected:
    // The Player gets the press through the signal first; only afterwards does the child decide
    // whether Qt passes it on.
    void keyPressEvent(QKeyEvent *event) override
    {
        bool accepted = false;
        emit keyPressed(event, accepted);
        if (acceptAfter)
            event->accept();
        else
            event->ignore();
    }
};

// Key codes to the twenty actions, and each press dispatched exactly once.
class TestPlayerKeys : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void lookup_data();
    void lookup();
    void bindingsAreReadAtEveryPress();
    void dispatch_data();
    void dispatch();
    void combinationsRunNoAction_data();
    void combinationsRunNoAction();
    void remoteButtonStepsTheVolume();
    void forwardedPressRunsOnce_data();
    void forwardedPressRunsOnce();
    void twoForwardedPressesInOneTurnRunTwice();
    void playlistAndSelectorPressesRunOnce_data();
    void playlistAndSelectorPressesRunOnce();

private:
    static Bindings defaultKeys();
    static Bindings defaultRemote();
    void showPage(const QString &page);
    int storedVolume();

    Player *player = nullptr;
};

Bindings TestPlayerKeys::defaultKeys()
{
    // Action id to key code for ids 1 to 20, each action bound to one code.
    return Bindings{{1, 0x20},  {2, 0x1004}, {3, 0x1013}, {4, 0x1015}, {5, 0x4D},
                    {6, 0x1014}, {7, 0x1012}, {8, 0x43},  {9, 0x58},  {10, 0x56},
                    {11, 0x5A}, {12, 0x4E},  {13, 0x42}, {14, 0x4F}, {15, 0x53},
                    {16, 0x41}, {17, 0x52},  {18, 0x55}, {19, 0x44}, {20, 0x49}};
}

Bindings TestPlayerKeys::defaultRemote()
{
    // Only six actions have a remote binding; lookups consult this map as well as the keyboard
    // one.
    return Bindings{{1, 0x201D}, {2, 0x201C}, {3, 0x2020}, {4, 0x2021}, {12, 0x201F}, {13, 0x201E}};
}

void TestPlayerKeys::initTestCase()
{
    QCoreApplication::setApplicationName(QStringLiteral("vemba2"));
    // With a mixer path that does not exist, the level is followed through the qpe Volume entries
    // that storedVolume reads.
    DevicePaths::setMixerDevice(QStringLiteral("/nonexistent/mixer"));
}

void TestPlayerKeys::init()
{
    {
        // Both entries are written before the Player is built, so every test starts unmuted at 50,
        // which remoteButtonStepsTheVolume checks first.
        Config qpe(QStringLiteral("qpe"));
        qpe.setGroup(QStringLiteral("Volume"));
        qpe.writeEntry(QStringLiteral("VolumeMute"), false);
        qpe.writeEntry(QStringLiteral("VolumePercent"), 50);
    }
    player = new Player;
    // Bindings are set here rather than taken from whatever the Player loaded, so the rows can
    // rely on them.
    player->settings.keys = defaultKeys();
    player->settings.remoteKeys = defaultRemote();
    player->resize(480, 640);
    player->show();
    // Key clicks need a shown window, so each test waits until it is exposed.
    QVERIFY(QTest::qWaitForWindowExposed(player, vembatest::LongWait));
    showPage(QStringLiteral("list"));
}

void TestPlayerKeys::cleanup()
{
    delete player;
    player = nullptr;
}

void TestPlayerKeys::showPage(const QString &page)
{
    // "screen" hides the playlist; "file" and "list" show it, and the stack then shows the file
    // selector for "file" and the form otherwise.
    player->showPlaylist(page != QLatin1String("screen"));
    player->stack->setCurrentWidget(page == QLatin1String("file")
                                        ? static_cast<QWidget *>(player->fileSelector)
                                        : static_cast<QWidget *>(player->form));
}

int TestPlayerKeys::storedVolume()
{
    Config qpe(QStringLiteral("qpe"));
    qpe.setGroup(QStringLiteral("Volume"));
    // -1 means no level is stored.
    return qpe.readNumEntry(QStringLiteral("VolumePercent"), -1);
}

void TestPlayerKeys::lookup_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<Bindings>("keys");
    QTest::addColumn<Bindings>("remote");
    QTest::addColumn<bool>("blanked");
    QTest::addColumn<QString>("page");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<int>("action");

    const Bindings k = defaultKeys();
    const Bindings r = defaultRemote();
    // Escape runs action 1 although no binding holds its code, unless the screen is blanked.
    QTest::newRow("escape") << 0x1000 << k << r << false << "list" << false << 1;
    QTest::newRow("escape, blanked") << 0x1000 << k << r << true << "list" << false << 0;
    // Escape keeps action 1 even when bound to action 5, and when blanked it runs nothing at all,
    // bound or not, on any page.
    Bindings escapeBound = k;
    escapeBound[5] = 0x1000;
    QTest::newRow("escape bound elsewhere") << 0x1000 << escapeBound << r << false << "list" << false << 1;
    QTest::newRow("escape bound, blanked") << 0x1000 << escapeBound << r << true << "screen" << true << 0;
    // Up and Down belong to the shown playlist while nothing plays; on the screen page, or while
    // playing, they run their bound actions 3 and 4.
    QTest::newRow("up, playlist shown") << 0x1013 << k << r << false << "list" << false << 0;
    QTest::newRow("up, screen shown") << 0x1013 << k << r << false << "screen" << false << 3;
    QTest::newRow("up, playlist, playing") << 0x1013 << k << r << false << "list" << true << 3;
    QTest::newRow("down, file page") << 0x1015 << k << r << false << "file" << false << 0;
    // The file page moves and opens with these keys itself, playing or not.
    QTest::newRow("down, file page, playing") << 0x1015 << k << r << false << "file" << true << 0;
    QTest::newRow("up, file page, playing") << 0x1013 << k << r << false << "file" << true << 0;
    // Return runs action 2 on the playlist but nothing on the file page.
    QTest::newRow("return, file page") << 0x1004 << k << r << false << "file" << false << 0;
    QTest::newRow("return, file page, playing") << 0x1004 << k << r << false << "file" << true << 0;
    QTest::newRow("return, playlist") << 0x1004 << k << r << false << "list" << false << 2;
    QTest::newRow("down, screen shown") << 0x1015 << k << r << false << "screen" << false << 4;
    QTest::newRow("space") << 0x20 << k << r << false << "list" << false << 1;
    QTest::newRow("return") << 0x1004 << k << r << false << "list" << false << 2;
    QTest::newRow("M") << 0x4D << k << r << false << "list" << false << 5;
    QTest::newRow("left") << 0x1012 << k << r << false << "list" << true << 7;
    QTest::newRow("I") << 0x49 << k << r << true << "file" << false << 20;
    QTest::newRow("remote stop") << 0x201D << k << r << false << "list" << false << 1;
    QTest::newRow("remote volume up") << 0x2020 << k << r << false << "list" << false << 3;
    QTest::newRow("remote next") << 0x201F << k << r << false << "list" << false << 12;
    QTest::newRow("remote prev") << 0x201E << k << r << false << "list" << false << 13;
    QTest::newRow("unbound Q") << 0x51 << k << r << false << "list" << false << 0;
    QTest::newRow("digit unbound") << 0x35 << k << r << false << "list" << true << 0;
    // Code 0 matches no action.
    QTest::newRow("code 0, unbound actions") << 0 << k << r << false << "list" << false << 0;
    // With both maps empty, even space runs nothing.
    QTest::newRow("nothing bound") << 0x20 << Bindings() << Bindings() << false << "list" << false << 0;
    // When one code is bound to several actions across the two maps, the lowest id wins: key 3
    // beats remote 5, remote 6 beats key 7, and a code bound in both maps under the same id gives
    // that id.
    Bindings lowKey = k;
    lowKey[3] = 0x51;
    Bindings highRemote = r;
    highRemote[5] = 0x51;
    QTest::newRow("key of 3, remote of 5") << 0x51 << lowKey << highRemote << false << "list" << false << 3;
    Bindings bothKey = k;
    bothKey[4] = 0x51;
    Bindings bothRemote = r;
    bothRemote[4] = 0x51;
    QTest::newRow("both bindings of 4") << 0x51 << bothKey << bothRemote << false << "list" << false << 4;
    Bindings remoteFirst = k;
    remoteFirst[7] = 0x51;
    Bindings remoteLow = r;
    remoteLow[6] = 0x51;
    QTest::newRow("lowest id wins") << 0x51 << remoteFirst << remoteLow << false << "list" << false << 6;
    // No action has id 0: an entry under it, which a load leaves in place,
    // must not hide the action the code is bound to.
    Bindings zeroKey = k;
    zeroKey[0] = 0x51;
    zeroKey[7] = 0x51;
    Bindings zeroRemote = r;
    zeroRemote[0] = 0x51;
    QTest::newRow("entry under id 0") << 0x51 << zeroKey << zeroRemote << false << "list" << false << 7;
}

void TestPlayerKeys::lookup()
{
    QFETCH(int, code);
    QFETCH(Bindings, keys);
    QFETCH(Bindings, remote);
    QFETCH(bool, blanked);
    QFETCH(QString, page);
    QFETCH(bool, playing);
    QFETCH(int, action);
    // Each row replaces both maps and the state that keyToAction reads; no event is sent here.
    player->settings.keys = keys;
    player->settings.remoteKeys = remote;
    player->lcdBlanked = blanked;
    player->playing = playing;
    showPage(page);
    QCOMPARE(player->keyToAction(code), action);
    // Looking up never adds bindings.
    QCOMPARE(player->settings.keys, keys);
    QCOMPARE(player->settings.remoteKeys, remote);
    player->playing = false;
    player->lcdBlanked = false;
}

void TestPlayerKeys::bindingsAreReadAtEveryPress()
{
    // Each lookup reads the current maps: binding action 14 to the code takes effect at once, and
    // setting it back to 0 takes it away again.
    QCOMPARE(player->keyToAction(0x51), 0);
    player->settings.keys[14] = 0x51;
    QCOMPARE(player->keyToAction(0x51), 14);
    player->settings.keys[14] = 0;
    QCOMPARE(player->keyToAction(0x51), 0);
}

void TestPlayerKeys::dispatch_data()
{
    QTest::addColumn<int>("qtKey");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("playing");
    QTest::addColumn<bool>("video");
    QTest::addColumn<int>("length");
    QTest::addColumn<bool>("blanked");
    // accepted is whether the Player took the event, mutes whether the mute flag flipped.
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<bool>("mutes");

    // The digit 5 is bound to Mute in every row, so the bindings show whether they were consulted.
    QTest::newRow("M") << int(Qt::Key_M) << "m" << false << false << 0 << false << true << true;
    QTest::newRow("unbound Q") << int(Qt::Key_Q) << "q" << false << false << 0 << false << false << false;
    QTest::newRow("no code") << 0 << "" << false << false << 0 << false << false << false;
    QTest::newRow("unknown key") << int(Qt::Key_Hangul) << "" << false << false << 0 << false << false << false;
    QTest::newRow("escape, blanked") << int(Qt::Key_Escape) << "" << false << false << 0 << true << false << false;
    // While audio plays, a digit is accepted but its binding does not run, whether the length is 0
    // or 185; with video playing, or nothing playing, the binding runs.
    QTest::newRow("digit, audio, no length") << int(Qt::Key_5) << "5" << true << false << 0 << false << true << false;
    QTest::newRow("digit, audio, length") << int(Qt::Key_5) << "5" << true << false << 185 << false << true << false;
    QTest::newRow("digit, video") << int(Qt::Key_5) << "5" << true << true << 185 << false << true << true;
    QTest::newRow("digit, stopped") << int(Qt::Key_5) << "5" << false << false << 185 << false << true << true;
    QTest::newRow("digit 7 unbound, stopped") << int(Qt::Key_7) << "7" << false << false << 0 << false << false << false;
}

void TestPlayerKeys::dispatch()
{
    QFETCH(int, qtKey);
    QFETCH(QString, text);
    QFETCH(bool, playing);
    QFETCH(bool, video);
    QFETCH(int, length);
    QFETCH(bool, blanked);
    QFETCH(bool, accepted);
    QFETCH(bool, mutes);

    // Action 5 is bound to M's code on the keyboard and to the digit's code on the remote, so
    // every row that runs a binding flips mute.
    player->settings.keys[5] = 0x4D;
    player->settings.remoteKeys[5] = 0x35;
    player->currentFile = QStringLiteral("/doc/a.mp3");
    // Each row sets the length recorded for the current file.
    player->mediaInfo[player->currentFile].length = length;
    player->playing = playing;
    player->isVideo = video;
    player->lcdBlanked = blanked;
    const bool before = player->muted;

    // A QKeyEvent starts accepted, and sendEvent hands it to the Player itself, not to a focus
    // widget; isAccepted afterwards shows whether the Player ignored it.
    QKeyEvent event(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(player, &event);
    QCOMPARE(event.isAccepted(), accepted);
    QCOMPARE(player->muted != before, mutes);
    player->playing = false;
    player->lcdBlanked = false;
}

// A binding is the key alone (Shift aside, which makes the letter); with
// Alt, Ctrl or Meta the key is the menus' or nobody's.
void TestPlayerKeys::combinationsRunNoAction_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::addColumn<bool>("mutes");
    QTest::newRow("M alone") << int(Qt::NoModifier) << true;
    QTest::newRow("Shift+M") << int(Qt::ShiftModifier) << true;
    QTest::newRow("Alt+M") << int(Qt::AltModifier) << false;
    QTest::newRow("Ctrl+M") << int(Qt::ControlModifier) << false;
    QTest::newRow("Meta+M") << int(Qt::MetaModifier) << false;
    QTest::newRow("Ctrl+Alt+M") << int(Qt::ControlModifier | Qt::AltModifier) << false;
}

void TestPlayerKeys::combinationsRunNoAction()
{
    QFETCH(int, modifiers);
    QFETCH(bool, mutes);
    // Clicking on the playlist makes the press travel through it to the Player; only Shift may
    // accompany a bound key.
    player->settings.keys[5] = 0x4D;
    const bool before = player->muted;
    QTest::keyClick(player->form->playlist, Qt::Key_M, Qt::KeyboardModifiers(modifiers));
    QCOMPARE(player->muted != before, mutes);
}

void TestPlayerKeys::remoteButtonStepsTheVolume()
{
    // Each step moves the level by 5 and is written back at once: 50 to 55, two steps down to 45,
    // then Up on the screen page back to 50.
    QCOMPARE(player->volume, 50);
    QTest::keyClick(player, Qt::Key_VolumeUp);
    QCOMPARE(player->volume, 55);
    QCOMPARE(storedVolume(), 55);
    QTest::keyClick(player, Qt::Key_VolumeDown);
    QTest::keyClick(player, Qt::Key_VolumeDown);
    QCOMPARE(storedVolume(), 45);
    // Up/Down on the screen page: the keyboard bindings of the volume.
    showPage(QStringLiteral("screen"));
    QTest::keyClick(player, Qt::Key_Up);
    QCOMPARE(storedVolume(), 50);
    // On the list page they belong to the list.
    showPage(QStringLiteral("list"));
    QKeyEvent up(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QCoreApplication::sendEvent(player, &up);
    // The Player ignores Up here so the list can take it, and the stored level stays 50.
    QVERIFY(!up.isAccepted());
    QCOMPARE(storedVolume(), 50);
}

void TestPlayerKeys::forwardedPressRunsOnce_data()
{
    QTest::addColumn<bool>("childAccepts");
    QTest::newRow("child ignores, Qt propagates") << false;
    QTest::newRow("child accepts") << true;
}

void TestPlayerKeys::forwardedPressRunsOnce()
{
    QFETCH(bool, childAccepts);
    // The child sits inside the form, so an ignored press propagates up to the Player after the
    // signal has already handed it over.
    auto *child = new Forwarder(player->form);
    child->acceptAfter = childAccepts;
    connect(child, &Forwarder::keyPressed, player, &Player::keyPressed);
    const bool before = player->muted;
    QTest::keyClick(child, Qt::Key_M);
    // One toggle means one run; a second run would have flipped the flag back to before.
    QCOMPARE(player->muted, !before);
    // Lets any deferred work of the first press finish, so the press below is judged on its own.
    QTest::qWait(0);
    // A direct press afterwards runs as usual.
    QTest::keyClick(player, Qt::Key_M);
    // The once-only rule must not swallow the next, separate press.
    QCOMPARE(player->muted, before);
}

void TestPlayerKeys::twoForwardedPressesInOneTurnRunTwice()
{
    auto *child = new Forwarder(player->form);
    connect(child, &Forwarder::keyPressed, player, &Player::keyPressed);
    const int before = player->volume;
    showPage(QStringLiteral("screen"));
    // Each Up on the screen page steps the volume by 5, so before + 10 shows both presses ran
    // once; a dropped second press would give +5, double runs +20.
    QTest::keyClick(child, Qt::Key_Up);
    QTest::keyClick(child, Qt::Key_Up);
    QCOMPARE(player->volume, before + 10);
}

void TestPlayerKeys::playlistAndSelectorPressesRunOnce_data()
{
    QTest::addColumn<bool>("selector");
    QTest::newRow("playlist") << false;
    QTest::newRow("file selector") << true;
}

void TestPlayerKeys::playlistAndSelectorPressesRunOnce()
{
    QFETCH(bool, selector);
    showPage(selector ? QStringLiteral("file") : QStringLiteral("list"));
    QWidget *target = selector ? static_cast<QWidget *>(player->fileSelector->listWidget())
                               : static_cast<QWidget *>(player->form->playlist);
    // Focus puts the list widget first in line for the click.
    target->setFocus();
    const bool before = player->muted;
    // M (Mute) is taken by the list's type-ahead search; F is unbound here and
    // left to propagate, Mute bound to it shows a second run.
    QTest::keyClick(target, Qt::Key_M);
    QTest::qWait(0);
    QCOMPARE(player->muted, !before);
    // Bindings store keys from 0x01000000 up shifted down into the 0x1000 range: Qt::Key_F2,
    // 0x01000031, gives 0x1031.
    player->settings.keys[5] = int(Qt::Key_F2) - 0x01000000 + 0x1000;
    QTest::keyClick(target, Qt::Key_F2);
    QTest::qWait(0);
    // The F2 press flipped mute back, so it too ran exactly once.
    QCOMPARE(player->muted, before);
}

VEMBA_TEST_MAIN_APP(TestPlayerKeys, QPEApplication)
#include "tst_playerkeys.moc"
