#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

#include "mediainfo.h"
#include "playersettings.h"
#include "tagreader.h"

class DocLnk;
class FileSelectionFilter;
class OProcess;
class PlayerBase;
class QAction;
class QCloseEvent;
class QCopChannel;
class QKeyEvent;
class QMenu;
class QPEMenuBar;
class QStackedWidget;
class QTimer;
class QToolBar;
class QToolButton;
class QTreeWidgetItem;
class SlDlgWait;
class SlFileSelector;

// The main window and the controller of the whole program. Its methods live
// with the subsystem that owns them: app/ (window, playlist, keys, volume),
// engine/ (identification, playback, device effects), settings/ (load, save).
class Player : public QMainWindow
{
    Q_OBJECT
    friend class PlayerTestAccess;

public:
    explicit Player(QWidget *parent = nullptr, Qt::WindowFlags flags = {});
    ~Player() override;

    // Writes one slave command (a line ending in "\n") to mplayer's stdin.
    void sendCommand(const QString &command);
    void setCurrentFile(const QString &name);
    static QString timeString(int seconds);

    // Tool buttons and pages
    void updateButtons();
    void showPlaylist(bool show);
    void showSlider(bool show);

    // Adding entries
    bool addFile(const QString &name);
    bool addFile(const QFileInfo &file);
    bool addDirectory(const QFileInfo &dir);

    // Playlist files
    bool loadPlaylistFile(const QFileInfo &list);
    // False when the file could not be written.
    bool savePlaylist(const QString &path);
    static QString autoPlaylistPath();

    // Keys
    int keyToAction(int key);

    // System volume
    void readVolume();
    void writeVolume();
    void volumeUp();
    void volumeDown();
    void setVolume(int value);
    void setMute(bool on);

    // Identification
    void identifyFile(const QString &name);
    void identifyFiles(const QStringList &names);
    void parseMediaInfo(const QString &file, const QString &lineUtf8, const QString &lineText);
    // After a pass: the tags mplayer did not print, read from the files.
    void readMissingTags(const QStringList &names);

    // Transport
    void pause();
    void resume();
    void stop();
    void seek(int value, int type);

    // Device effects
    void setSuspendEnabled(bool enable);
    void blankLCD();
    void unblankLCD();

    // Settings load and save; writeConfig is false when the file could not be written.
    void readConfig();
    bool writeConfig();

    // The playlist's row for a full name, or null.
    QTreeWidgetItem *findRow(const QString &fullName) const;
    // Is the named file a video: its MIME type, else its identified video format.
    bool isVideoFile(const QString &name);

public slots:
    void displayFileInfo();
    void keyPressed(QKeyEvent *event, bool &accepted);
    void loadPlaylist();
    void setDocument(const QString &document);
    void setBlankLCD(int blank);
    void volumeChanged(bool muted);

protected:
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

protected slots:
    void fileSelected(const QFileInfo &file);

private slots:
    void fileMenu(int id);
    void viewMenu(int id);
    void helpMenu(int id);
    void columnsMenu(int id);
    void startClicked();
    void endClicked();
    void playClicked();
    void ejectClicked();
    void stopClicked();
    void revClicked();
    void fwdClicked();
    void processExited(OProcess *proc);
    void receivedStdout(OProcess *proc, char *buffer, int length);
    void receivedStderr(OProcess *proc, char *buffer, int length);
    void wroteStdin(OProcess *proc);
    void addToPlaylist();
    void removeFromPlaylist();
    void currentChanged(QTreeWidgetItem *item);
    void clicked(QTreeWidgetItem *item);
    void sliderMoved(int value);

private:
    // Construction helpers (app/)
    QToolButton *addToolButton(const QString &image, const QString &label,
                               const QString &group);
    QAction *menuItem(QMenu *menu, int id) const;
    // Connects the playlist's signals to the window (app/, playlist part).
    void connectPlaylist();
    // Writes the next queued slave command when no write is pending.
    void writeNextCommand();
    // The walk over a finished identification pass's output (engine/).
    void identificationFinished();
    // Starts a pass that had to wait for the child to end (engine/).
    void startPendingIdentify();
    void addFileArguments(QStringList &args, const QString &file);
    // The File menu's flows: "Open URL...", "Save playlist..." (app/, playlist
    // part) and "Preferences..." (settings/).
    void openUrl();
    void savePlaylistAs();
    void showPreferences();

public:
    // Fields, in the order the rest of the program knows them.
    SlFileSelector *fileSelector = nullptr;
    FileSelectionFilter *fileFilter = nullptr;
    QToolBar *toolBar = nullptr;
    QPEMenuBar *menuBar = nullptr;
    QMenu *filePopup = nullptr;
    QMenu *viewPopup = nullptr;
    QMenu *helpPopup = nullptr;
    QMenu *columnsPopup = nullptr;
    QToolButton *addButton = nullptr;
    QToolButton *removeButton = nullptr;
    QToolButton *infoButton = nullptr;
    QToolButton *upButton = nullptr;
    QToolButton *downButton = nullptr;
    QToolButton *columnsButton = nullptr;
    QStackedWidget *stack = nullptr;
    PlayerBase *form = nullptr;
    SlDlgWait *waitDialog = nullptr;
    bool scale = false;
    bool playing = false;
    bool paused = false;
    bool identifying = false;
    bool addingFiles = false;
    bool lcdBlanked = false;
    bool playAfterIdentify = false;
    bool isVideo = false;
    bool skipUntilPlaying = false;
    QString identifyOutputUtf8;
    QString identifyOutputText;
    QString currentFile;
    OProcess *process = nullptr;
    PlayerSettings settings;
    int savedCccr = 0;
    QMap<QString, MediaInfo> mediaInfo;
    QCopChannel *appChannel = nullptr;
    QCopChannel *systemChannel = nullptr;
    int suspendIntervals[3] = {20, 30, 60};
    bool muted = false;
    int volume = 0;
    int position = 0;

private:
    // Menu item id -> action, per menu.
    QMap<QMenu *, QMap<int, QAction *>> menuItems;

    // Slave commands waiting for the process to take them; the front one is
    // being written while commandPending is set.
    QList<QByteArray> commandQueue;
    bool commandPending = false;

    // Playlist files: the automatic save may only replace the saved playlist
    // once the restore has finished or the user has changed the list.
    bool playlistRestored = false;
    bool playlistChanged = false;

    // Identification: names asked for while a child still ran.
    QStringList pendingIdentify;

    // Playback: every key pressed in the window goes to the key handler
    // while a run lasts.
    class KeyHold *keyHold = nullptr;
    // Identification: reads the files' own tags off the window's thread.
    TagReader *tagReader = nullptr;
    void applyReadTags(const QList<TagReader::Result> &results);

    // Playback: the one 100 ms retry of a stop while paused.
    QTimer *stopRetryTimer = nullptr;

    // Identification: the pass's raw stdout, split and decoded once the child has ended.
    QByteArray identifyOutputRaw;
    // Identification: what the waiting requests asked for besides their names.
    bool pendingAddingFiles = false;
    bool pendingPlayAfterIdentify = false;
    bool runningPassPlaysAfter = false;
    void deferIdentify(const QStringList &names);
    void identifyStartFailed();
    void selectOrAddIdentified();
    class QMessageBox *startFailedBox = nullptr;

    // Window: the end of a run drops the commands meant for it; a command is
    // only ever written to the child that was running when it was given.
    void clearCommandQueue();
    int commandPid = 0;
    // Window: construction steps, the key actions and the list-page test.
    void buildMenus();
    void buildFilePage();
    void runAction(int id);
    bool listPageInFront() const;
    // Window: a playing video is seen whatever view is chosen; the chosen
    // view comes back when the run ends.
    void showVideo();
    void showChosenView();
    bool videoInFront = false;
    bool filePageBeforeVideo = false;
    // Window: a press that a child forwarded and then let propagate to the
    // window is the same event; it must not run its action twice.
    bool isForwardedEcho(const QKeyEvent *event) const;
    const QKeyEvent *forwardedKey = nullptr;
    int forwardedKeyCode = 0;
    quint64 forwardedKeyTime = 0;
    bool forwardingKey = false;

    // Playlist files: the automatic restore in progress and the names it handed
    // on; it ends at the first child end after which none of them is waiting
    // or being identified (playlistRestoreFinished() checks that, after the
    // window's own handling of each child end).
    bool playlistRestoring = false;
    QStringList playlistRestoreNames;
    QMetaObject::Connection playlistRestoreWatch;
    void playlistRestoreFinished();
    void endPlaylistRestore();
    void playlistRowsChanged();
    QStringList readPlaylistFile(const QFileInfo &list) const;
    bool writePlaylist(const QString &path);

    // Playback: the status output cut into lines across block borders, and
    // what the window last showed of it, so that it repaints only on change.
    std::shared_ptr<class LineSplitter> statusLines;
    int shownPosition = -1;
    int shownLength = -1;
    // Playback: this run switched the CPU clock, so its end puts it back.
    bool cccrSwitched = false;
    void handleStatusLine(QByteArrayView line);
    void fileStarted();
    void showPosition();
    void showStopped();
    void applyPriority();
    // Playback: mplayer's status output is read in batches; this timer ends
    // the short pause after the socket has been drained.
    QTimer *statusReadTimer = nullptr;

    // Settings: after a failed save the file is older than the settings in
    // memory, so a reload would undo them; the accepted preferences' take-over,
    // which says what could not be saved (empty when everything was).
    bool configSaveFailed = false;
    bool systemConfigSaveFailed = false;
    QString acceptSettings(const PlayerSettings &accepted);
};
