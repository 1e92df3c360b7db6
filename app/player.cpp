/*
 * Builds and drives the player's main window: a menu row and a button row above a stack whose
 * pages are the player form (playlist or black video screen, transport buttons, slider) and a file
 * selector. Playback runs mplayer in an OProcess wrapped by a PlaybackRun, and sendCommand writes
 * to it. The process's exit and output come back to slots of the window. Two QCop channels bring
 * documents from other copies and LCD blanking from the system. Settings, and the playlist when
 * asked, are written at close, or in the destructor when no close happened.
 */
#include "player.h"

#include "picturebox.h"
#include "config.h"
#include "fileselectionfilter.h"
#include "identifypass.h"
#include "mediainfoparser.h"
#include "oprocess.h"
#include "playbackrun.h"
#include "playerbase.h"
#include "playlistview.h"
#include "qcopchannel.h"
#include "qpeapplication.h"
#include "qpemenubar.h"
#include "qpetoolbar.h"
#include "resource.h"
#include "sldlgwait.h"
#include "slfileselector.h"

#include <QAction>
#include <QCloseEvent>
#include <QDataStream>
#include <QDebug>
#include <QEventLoop>
#include <QFileInfo>
#include <QHeaderView>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QShortcut>
#include <QSlider>
#include <QStackedWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include <functional>

namespace {

// Qt flips a checkable item before it reports the click; the menu handlers
// decide the new state themselves from the one the user saw, so the flip is
// undone first.
QAction *addItem(QMenu *menu, const QString &text, bool checkable,
                 const std::function<void()> &onTrigger)
{
    QAction *action = menu->addAction(text);
    action->setCheckable(checkable);
    // The connection's context is the menu, so it ends with the menu; onTrigger receives the item
    // in the state it had before the click.
    QObject::connect(action, &QAction::triggered, menu, [action, onTrigger] {
        if (action->isCheckable())
            action->setChecked(!action->isChecked());
        onTrigger();
    });
    return action;
}

// A menu item's text with an underlined letter none of the items before it
// took: a word's first letter if one is free, else any other letter or
// digit. The column names are the header's, so the letters follow whatever
// language they are in.
QString withMnemonic(const QString &text, QSet<QChar> &taken)
{
    QString escaped = text;
    // Literal ampersands are doubled so that Qt shows them as text instead of reading them as
    // mnemonic marks.
    escaped.replace(QLatin1Char('&'), QLatin1String("&&"));
    // A position qualifies when its character is a letter or digit whose lower case no earlier
    // item took.
    const auto free = [&](qsizetype i) {
        const QChar c = text.at(i);
        return c.isLetterOrNumber() && !taken.contains(c.toLower());
    };
    qsizetype chosen = -1;
    // First pass, word starts only: for "Bit rate" with 'b' already taken, 'B' at 0 is not free
    // and 'r' at 4 follows a blank, so 4 is chosen.
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if ((i == 0 || !text.at(i - 1).isLetterOrNumber()) && free(i))
            chosen = i;
    }
    // Second pass, reached only when no word start was free: the first free letter or digit
    // anywhere in the text.
    for (qsizetype i = 0; i < text.size() && chosen < 0; ++i) {
        if (free(i))
            chosen = i;
    }
    // Every letter and digit is taken: the text comes back escaped, with no mnemonic.
    if (chosen < 0)
        return escaped;
    taken.insert(text.at(chosen).toLower());
    // Every '&' before the letter became two.
    const qsizetype at = chosen + text.left(chosen).count(QLatin1Char('&'));
    // For "A&B" with 'B' chosen at 2, one '&' lies before it, so the mark goes at 3 of "A&&B",
    // giving "A&&&B".
    return escaped.insert(at, QLatin1Char('&'));
}

// One argument of a QCop message; false when the body does not hold one.
template <typename T>
bool readArgument(const QByteArray &data, T &value)
{
    QDataStream in(data);
    in >> value;
    // A body too short for the value leaves a status other than Ok, and the caller then ignores
    // the message.
    return in.status() == QDataStream::Ok;
}

// A stream address keeps the form it was typed in; only file names are
// resolved against the working folder.
bool isStreamAddress(const QString &name)
{
    static const QRegularExpression scheme(QStringLiteral("^[A-Za-z][A-Za-z0-9+.-]*://"));
    return scheme.match(name).hasMatch();
}

} // namespace

Player::Player(QWidget *parent, Qt::WindowFlags flags) : QMainWindow(parent, flags)
{
    // With an empty name the title is the bare program name, and the playlist, which does not
    // exist yet, is not consulted.
    setCurrentFile(QString());
    // The menus come first: buildMenus adds the top tool bar and the break that puts the buttons
    // added below on a row of their own.
    buildMenus();

    // The button bar docks itself, below the menu bar's row.
    toolBar = new QPEToolBar(this);
    // Each button goes on the toolBar assigned just above, so that assignment must come before
    // these calls.
    infoButton = addToolButton(QStringLiteral("vemba2/info"), tr("File Info"), tr("File Info"));
    connect(infoButton, &QToolButton::clicked, this, &Player::displayFileInfo);
    addButton = addToolButton(QStringLiteral("vemba2/add_to_playlist"), tr("Add to playlist"),
                              tr("Add track to playlist"));
    connect(addButton, &QToolButton::clicked, this, &Player::addToPlaylist);
    removeButton = addToolButton(QStringLiteral("vemba2/remove_from_playlist"),
                                 tr("Remove from playlist"), tr("Remove track from playlist"));
    connect(removeButton, &QToolButton::clicked, this, &Player::removeFromPlaylist);

    stack = new QStackedWidget(this);
    stack->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setCentralWidget(stack);
    form = new PlayerBase(stack);
    stack->addWidget(form);
    stack->setCurrentWidget(form);

    QPalette screenPalette = form->screen->palette();
    screenPalette.setColor(QPalette::Window, Qt::black);
    form->screen->setPalette(screenPalette);
    form->screen->setAutoFillBackground(true);
    form->screen->show();
    form->play_button->setIcon(QIcon(Resource::loadPixmap(QStringLiteral("vemba2/player_play"))));
    // Nothing plays yet, so Stop starts disabled.
    form->stop_button->setEnabled(false);

    PlaylistView *list = form->playlist;
    upButton = addToolButton(QStringLiteral("vemba2/up"), tr("Move up"), tr("Move track up in playlist"));
    connect(upButton, &QToolButton::clicked, list, &PlaylistView::up);
    downButton = addToolButton(QStringLiteral("vemba2/down"), tr("Move down"),
                               tr("Move track down in playlist"));
    connect(downButton, &QToolButton::clicked, list, &PlaylistView::down);

    columnsPopup = new QMenu(this);
    const QStringList names = list->columnNames();
    QSet<QChar> letters;
    // Columns 0 and 1 get no item; column n becomes item n - 2, and columnsMenu adds the 2 back.
    for (int column = 2; column < names.size(); ++column) {
        const int position = column - 2;
        QAction *item = addItem(columnsPopup, withMnemonic(names.at(column), letters), true,
                                [this, position] { columnsMenu(position); });
        item->setChecked(!list->header()->isSectionHidden(column));
        // Stored under its position so that menuItem(columnsPopup, id) finds it.
        menuItems[columnsPopup].insert(position, item);
    }
    columnsButton = addToolButton(QStringLiteral("vemba2/playlist"), tr("Columns"), tr("Columns"));
    columnsButton->setMenu(columnsPopup);
    // InstantPopup opens the menu on a plain click, since the button has no action of its own.
    columnsButton->setPopupMode(QToolButton::InstantPopup);

    connectPlaylist();

    form->start_button->setIcon(QIcon(Resource::loadPixmap(QStringLiteral("vemba2/player_start"))));
    form->end_button->setIcon(QIcon(Resource::loadPixmap(QStringLiteral("vemba2/player_end"))));
    connect(form->start_button, &QPushButton::clicked, this, &Player::startClicked);
    connect(form->end_button, &QPushButton::clicked, this, &Player::endClicked);
    connect(form->play_button, &QPushButton::clicked, this, &Player::playClicked);
    connect(form->stop_button, &QPushButton::clicked, this, &Player::stopClicked);
    connect(form->eject_button, &QPushButton::clicked, this, &Player::ejectClicked);
    connect(form->rev_button, &QPushButton::clicked, this, &Player::revClicked);
    connect(form->fwd_button, &QPushButton::clicked, this, &Player::fwdClicked);

    process = new OProcess(this);
    // The run is built on the process created just above, which the destructor deletes itself.
    run = std::make_unique<PlaybackRun>(process);
    connect(process, &OProcess::processExited, this, &Player::processExited);
    // qOverload picks the receivedStdout signal that takes (OProcess *, char *, int) among its
    // overloads.
    connect(process, qOverload<OProcess *, char *, int>(&OProcess::receivedStdout), this,
            &Player::receivedStdout);
    connect(process, &OProcess::receivedStderr, this, &Player::receivedStderr);
    connect(process, &OProcess::wroteStdin, this, &Player::wroteStdin);

    appChannel = new QCopChannel(QStringLiteral("QPE/Application/vemba2"), this);
    connect(appChannel, &QCopChannel::received, this, [this](const QString &msg, const QByteArray &data) {
        QString document;
        // Only setDocument(QString) with a readable string is acted on; any other message, or a
        // body without a string, is dropped.
        if (msg != QLatin1String("setDocument(QString)") || !readArgument(data, document))
            return;
        // Its sender hears "not accepted" rather than "accepted" and then lost.
        if (closing)
            appChannel->refuse();
        else
            setDocument(document);
    });
    systemChannel = new QCopChannel(QStringLiteral("QPE/System"), this);
    connect(systemChannel, &QCopChannel::received, this, [this](const QString &msg, const QByteArray &data) {
        qint32 blank = 0;
        // A body that holds no qint32 is ignored; any nonzero value means blanked.
        if (msg == QLatin1String("setBlankLCD(int)") && readArgument(data, blank))
            setBlankLCD(blank);
    });

    // Settings must be read before buildFilePage, whose filter is built from settings.types.
    readConfig();
    buildFilePage();

    // Without a QPEApplication instance volume changes are not followed, but the current volume is
    // still read once.
    if (auto *app = qobject_cast<QPEApplication *>(QCoreApplication::instance()))
        connect(app, &QPEApplication::volumeChanged, this, &Player::volumeChanged);
    readVolume();

    // The window stays usable while a pass runs: what is listed already can
    // be played while the rest is identified.
    waitDialog = new SlDlgWait(this, tr("Loading file(s)..."), false, true);
    waitDialog->hide();
    // Cancelling the wait dialog cancels the identify pass it stands for.
    connect(waitDialog, &QDialog::rejected, this, &Player::cancelIdentify);

    connect(form->progress, &QSlider::sliderMoved, this, &Player::sliderMoved);

    if (settings.saveplaylist) {
        // The automatic playlist is loaded a second later from the event loop, not inside the
        // constructor.
        restore.schedule();
        QTimer::singleShot(1000, this, &Player::loadPlaylist);
    }
}

Player::~Player()
{
    // Without a close (the window never shown, destroyed by its owner) the
    // saves come here, where nobody can be asked any more.
    if (!closeSaved) {
        // Failures are not reported here: the results of writeConfig and savePlaylist are dropped.
        writeConfig();
        if (settings.saveplaylist)
            savePlaylist(autoPlaylistPath());
    }
    returnToRest();
    // Nothing of the window may react to a child's end any more.
    if (pass)
        pass->disconnect(this);
    process->disconnect(this);
    form->playlist->model()->disconnect(this);
    delete process;
    process = nullptr;
}

void Player::buildMenus()
{
    const auto item = [this](QMenu *menu, int id, const QString &text, bool checkable,
                             void (Player::*slot)(int)) {
        // Ids skip the separators: File uses 0, 1, 2, 4 and 6, View 0, 1, 3 and 4, the numbers
        // fileMenu and viewMenu switch on.
        menuItems[menu].insert(id, addItem(menu, text, checkable, [this, slot, id] { (this->*slot)(id); }));
    };

    filePopup = new QMenu(this);
    item(filePopup, 0, tr("&Open..."), false, &Player::fileMenu);
    item(filePopup, 1, tr("Open &URL..."), false, &Player::fileMenu);
    item(filePopup, 2, tr("&Save playlist..."), false, &Player::fileMenu);
    filePopup->addSeparator();
    item(filePopup, 4, tr("File &info..."), false, &Player::fileMenu);
    filePopup->addSeparator();
    item(filePopup, 6, tr("&Preferences..."), false, &Player::fileMenu);

    viewPopup = new QMenu(this);
    item(viewPopup, 0, tr("&Scale"), true, &Player::viewMenu);
    item(viewPopup, 1, tr("Turn LCD &Off"), false, &Player::viewMenu);
    viewPopup->addSeparator();
    item(viewPopup, 3, tr("&Playlist"), true, &Player::viewMenu);
    item(viewPopup, 4, tr("S&lider"), true, &Player::viewMenu);

    helpPopup = new QMenu(this);
    item(helpPopup, 0, tr("&About"), false, &Player::helpMenu);

    toolBar = new QToolBar(this);
    toolBar->setMovable(false);
    addToolBar(toolBar);
    menuBar = new QPEMenuBar(toolBar);
    // The menu bar sits inside a fixed tool bar and is never native, so it stays inside the window
    // on every desktop.
    menuBar->setNativeMenuBar(false);
    menuBar->addMenu(filePopup)->setText(tr("&File"));
    menuBar->addMenu(viewPopup)->setText(tr("&View"));
    menuBar->addMenu(helpPopup)->setText(tr("&Help"));
    toolBar->addWidget(menuBar);
    // F10 opens the first menu, as on other desktops; the arrows go on from there.
    auto *openMenus = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(openMenus, &QShortcut::activated, this, [this] {
        // While the menu bar is hidden F10 does nothing.
        if (menuBar->isVisible())
            menuBar->setActiveAction(filePopup->menuAction());
    });
    // The menu bar's bar takes the whole width; the buttons get a row below.
    addToolBarBreak();
}

void Player::buildFilePage()
{
    fileFilter = new FileSelectionFilter(settings.types, this);
    // The selector is the stack's second page; fileMenu(0) switches to it and closeEvent switches
    // back.
    fileSelector = new SlFileSelector(QString(), QString(), stack);
    fileSelector->setFilter(fileFilter);
    connect(fileSelector, &SlFileSelector::fileSelected, this, &Player::fileSelected);
    connect(fileSelector, &SlFileSelector::keyPressed, this, &Player::keyPressed);
    fileSelector->setListView();
    stack->addWidget(fileSelector);
    // With both pages in place the buttons now match the form page being shown.
    updateButtons();
}

QToolButton *Player::addToolButton(const QString &image, const QString &label, const QString &group)
{
    auto *button = new QToolButton(toolBar);
    button->setIcon(QIcon(Resource::loadPixmap(image)));
    button->setText(label);
    button->setToolTip(group);
    // Only the icon shows; label stays the button's text and group becomes its tool tip.
    button->setToolButtonStyle(Qt::ToolButtonIconOnly);
    toolBar->addWidget(button);
    return button;
}

QAction *Player::menuItem(QMenu *menu, int id) const
{
    // An unknown menu or id gives nullptr; value() never adds an entry to the map.
    return menuItems.value(menu).value(id, nullptr);
}

void Player::closeEvent(QCloseEvent *event)
{
    // A session that ends closes the window whatever it shows.
    const bool ending = QPEApplication::isTerminating();
    // Each close does one step: after a blank it only unblanks, while playing it only stops, on
    // the file page it returns to the form, and only on the form does it save and end. A
    // terminating session skips straight to the last step.
    if (lcdBlanked && !ending) {
        lcdBlanked = false;
        event->ignore();
    } else if (playing && !ending) {
        stop();
        event->ignore();
    } else if (stack->currentWidget() == form || ending) {
        closing = true;
        // closing stays set while saving, so a document arriving over QCop meanwhile, even while
        // the question box runs its loop, is refused; it is cleared if the user keeps the window
        // open.
        if (!saveAtClose()) {
            closing = false;
            event->ignore();
            return;
        }
        // Order matters: saves first, then the identify pass cancelled and unhooked, then mplayer
        // ended, then returnToRest.
        cancelIdentify();
        // Saved already: nothing that ends later may change the rows.
        if (pass)
            pass->disconnect(this);
        endRunAtClose();
        returnToRest();
        event->accept();
    } else {
        stack->setCurrentWidget(form);
        updateButtons();
        event->ignore();
    }
}

void Player::endRunAtClose()
{
    if (!process->isRunning())
        return;
    // As Stop does: mplayer is asked to quit, and the run hurries a child
    // that does not (SIGTERM, then SIGKILL). Its end comes through the
    // event loop, which puts the device back as after any run.
    if (playing)
        stop();
    else if (!run->endRequested())
        process->stop(PlaybackRun::endWaitMs);
    // A local loop waits until the process exits or three end waits plus half a second pass; user
    // input is held back, so no click acts on the closing window.
    QEventLoop wait;
    QTimer bound;
    bound.setSingleShot(true);
    connect(&bound, &QTimer::timeout, &wait, &QEventLoop::quit);
    connect(process, &OProcess::processExited, &wait, &QEventLoop::quit);
    bound.start(3 * PlaybackRun::endWaitMs + 500);
    // The check avoids waiting out the whole bound when the exit has already come through.
    if (process->isRunning())
        wait.exec(QEventLoop::ExcludeUserInputEvents);
    // Still running after the bound: stopped again with a wait of zero.
    if (process->isRunning())
        process->stop(0);
}

bool Player::saveAtClose()
{
    // One line per failed save; the settings lines name the file Config::configFile gives for
    // "vemba2" or "qpe".
    QStringList failed;
    if (!writeConfig()) {
        if (configSaveFailed)
            failed << tr("The settings could not be saved to %1: %2.")
                          .arg(MediaInfoParser::shownText(Config::configFile(QStringLiteral("vemba2"))), configSaveError);
        if (systemConfigSaveFailed)
            failed << tr("The remote-control setting could not be saved to %1: %2.")
                          .arg(MediaInfoParser::shownText(Config::configFile(QStringLiteral("qpe"))), systemConfigSaveError);
    }
    QString error;
    if (settings.saveplaylist && !savePlaylist(autoPlaylistPath(), &error))
        failed << tr("The playlist could not be saved to %1: %2.").arg(MediaInfoParser::shownText(autoPlaylistPath()), error);
    // A session that ends (a logout, a kill) does not wait for an answer.
    if (failed.isEmpty() || QPEApplication::isTerminating()) {
        // closeSaved keeps the destructor from saving a second time.
        closeSaved = true;
        return true;
    }
    QMessageBox box(QMessageBox::Warning, tr("Vemba2"),
                    failed.join(QLatin1Char('\n')) + QStringLiteral("\n\n")
                        + tr("Close anyway? The changes that could not be saved will be lost."),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("closeSaveFailedBox"));
    // No is the default, so Return keeps the window open.
    box.setDefaultButton(QMessageBox::No);
    // A session that ends while the box is open closes it unanswered: that
    // counts as "Close anyway".
    const bool closeAnyway = box.exec() == QMessageBox::Yes || QPEApplication::isTerminating();
    closeSaved = closeAnyway;
    return closeAnyway;
}

void Player::sendCommand(const QString &command)
{
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("=>") + command;
    if (run)
        run->send(command.toLatin1());
}

void Player::setCurrentFile(const QString &name)
{
    // An empty name clears; an address stays as typed; any other name becomes absolute against the
    // working folder, so "a.avi" in /home/u gives "/home/u/a.avi".
    if (name.isEmpty())
        currentFile = QString::fromLatin1("");
    else if (isStreamAddress(name))
        currentFile = name;
    else
        currentFile = QFileInfo(name).absoluteFilePath();
    showCaption();
}

void Player::setPlayingFile(const QString &name)
{
    playingFile = name;
    // The run is over: the records its files kept after their rows went go now.
    if (name.isEmpty()) {
        // runNames holds the files this run played; a record is dropped only when no playlist row
        // holds its file any more.
        for (const QString &played : std::as_const(runNames)) {
            if (!findRow(played))
                mediaInfo.remove(played);
        }
    }
    showCaption();
}

void Player::showCaption()
{
    const QString &name = playingFile.isEmpty() ? currentFile : playingFile;
    // A name that never became a row (an address refused or given up on)
    // is nothing the window holds.
    const bool held = !playingFile.isEmpty() || (form && findRow(currentFile));
    if (name.isEmpty() || !held) {
        setWindowTitle(tr("Vemba2"));
        return;
    }
    // baseName stops at the first dot, so "/v/a.b.avi" gives "a"; for an address ending in '/' it
    // is empty and the whole address is shown.
    QString base = QFileInfo(name).baseName();
    if (isStreamAddress(name) && base.isEmpty())
        base = name;
    setWindowTitle(MediaInfoParser::shownText(base) + QStringLiteral(" - ") + tr("Vemba2"));
}

QString Player::timeString(int seconds)
{
    // Minutes are not capped at 59: 3725 seconds gives "62:05".
    return QString::asprintf("%02d:%02d", seconds / 60, seconds % 60);
}

void Player::updateButtons()
{
    // Until the stack and the form exist there is nothing to set.
    if (!stack || !form)
        return;
    const bool filePage = fileSelector && stack->currentWidget() == fileSelector;
    const QAction *playlistItem = menuItem(viewPopup, 3);
    const bool listShown = playlistItem && playlistItem->isChecked() && stack->currentWidget() == form;
    const bool hasRow = form->playlist->currentItem() != nullptr;
    const auto enable = [](QToolButton *button, bool on) {
        if (button)
            button->setEnabled(on);
    };
    // Info needs a current row off the file page; Add needs the file page and no adding under way;
    // Remove, Up and Down need the list shown with a row; Columns needs the list shown.
    enable(infoButton, !filePage && hasRow);
    enable(addButton, filePage && !isAddingFiles());
    enable(removeButton, listShown && hasRow);
    enable(upButton, listShown && hasRow);
    enable(downButton, listShown && hasRow);
    enable(columnsButton, listShown);
}

void Player::showPlaylist(bool show)
{
    form->playlist->setVisible(show);
    // The playlist and the video screen share the form's area: one shows while the other hides.
    form->screen->setVisible(!show);
    if (QAction *item = menuItem(viewPopup, 3))
        item->setChecked(show);
    updateButtons();
}

void Player::showVideo()
{
    // Only the first of several showVideo calls records where the user was, so that showChosenView
    // returns there and not to the video.
    if (!videoInFront) {
        videoInFront = true;
        filePageBeforeVideo = fileSelector && stack->currentWidget() == fileSelector;
    }
    stack->setCurrentWidget(form);
    form->playlist->hide();
    form->screen->show();
    updateButtons();
    // The full-screen window is shown only when it is a top-level window of its own and not
    // already visible.
    if (runFullScreen && fullScreenWindow && fullScreenWindow->isWindow() && !fullScreenWindow->isVisible()) {
        fullScreenWindow->showFullScreen();
        fullScreenWindow->raise();
        fullScreenWindow->activateWindow();
        fullScreenWindow->setFocus();
    }
}

void Player::showChosenView()
{
    // Without a showVideo before it there is nothing to undo.
    if (!videoInFront)
        return;
    videoInFront = false;
    if (filePageBeforeVideo && fileSelector && stack->currentWidget() == form)
        stack->setCurrentWidget(fileSelector);
    const QAction *playlistItem = menuItem(viewPopup, 3);
    // The list or the screen follows the View menu's Playlist check, not the state before the
    // video.
    showPlaylist(playlistItem && playlistItem->isChecked());
}

void Player::showSlider(bool show)
{
    form->progress->setVisible(show);
    form->time->setVisible(show);
    if (QAction *item = menuItem(viewPopup, 4))
        item->setChecked(show);
}

void Player::setBlankLCD(int blank)
{
    if (settings.debug)
        qDebug().noquote() << QStringLiteral("Recieved setBlankLCD(int): ") + QString::number(blank);
    // While the flag is set, the next close only clears it.
    lcdBlanked = blank != 0;
}

void Player::fileMenu(int id)
{
    // Open, Open URL, Save playlist and Preferences first tell mplayer to quit; File info leaves
    // playback running.
    if (playing && (id == 0 || id == 1 || id == 2 || id == 6))
        sendCommand(QStringLiteral("quit\n"));
    switch (id) {
    case 0:
        stack->setCurrentWidget(fileSelector);
        updateButtons();
        break;
    case 1:
        openUrl();
        break;
    case 2:
        savePlaylistAs();
        break;
    case 4:
        displayFileInfo();
        break;
    case 6:
        showPreferences();
        break;
    default:
        break;
    }
}

void Player::viewMenu(int id)
{
    QAction *item = menuItem(viewPopup, id);
    switch (id) {
    case 0:
        // Scale only toggles a flag here, and the check mark follows it.
        scale = !scale;
        item->setChecked(scale);
        break;
    case 1:
        blankLCD();
        break;
    case 3:
        // The check is still the one the user saw, since addItem flipped it back, so its negation
        // is the new state.
        showPlaylist(!item->isChecked());
        break;
    case 4:
        showSlider(!item->isChecked());
        break;
    default:
        break;
    }
}

void Player::helpMenu(int id)
{
    if (id != 0)
        return;
    QMessageBox::information(this, tr("Vemba 2"), tr("Vemba 2 v0.4 (SL-C7x0)\nMplayer Qtopia GUI\n"));
}

void Player::columnsMenu(int id)
{
    QAction *item = menuItem(columnsPopup, id);
    if (!item)
        return;
    const bool shown = !item->isChecked();
    item->setChecked(shown);
    // Item 0 is header column 2, as the constructor built the menu.
    const int column = id + 2;
    QHeaderView *header = form->playlist->header();
    if (shown) {
        header->setSectionHidden(column, false);
        // A shown column starts at a width of 100, then fits its contents.
        header->resizeSection(column, 100);
        header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
    } else {
        header->setSectionResizeMode(column, QHeaderView::Interactive);
        header->setSectionHidden(column, true);
    }
    form->playlist->viewport()->update();
}

// Moving the slider does nothing; the position is ignored.
void Player::sliderMoved(int)
{
}
