#pragma once

#include <QByteArray>
#include <QFileInfo>
#include <QHash>
#include <QPair>
#include <QList>
#include <QMainWindow>
#include <QMap>
#include <QString>
#include <QStringList>

#include <memory>

#include "identifyoutput.h"
#include "identifyqueue.h"
#include "mediainfo.h"
#include "playersettings.h"
#include "playlistrestore.h"
#include "statusreader.h"
#include "tagreader.h"

class PictureBox;
class DocLnk;
class FileSelectionFilter;
class IdentifyPass;
class IdentifyWalk;
class OProcess;
class PlaybackRun;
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
    // False, with the reason in *error, when the file could not be written.
    // The automatic playlist keeps what the restore did not bring back, and
    // fails (the file left as it was) when it could not be read whole.
    bool savePlaylist(const QString &path, QString *error = nullptr);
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
    // A pass runs or names wait for one.
    bool isIdentifying() const;
    // Names the user added are being identified: adding is disabled meanwhile.
    bool isAddingFiles() const;
    // A launcher document is being identified, to be played once it is.
    bool isPlayAfterIdentify() const;
    // Why a child could not be started, for the user.
    static QString startFailureText(int error);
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
    void doubleClicked(QTreeWidgetItem *item);
    void sliderMoved(int value);

private:
    // Construction helpers (app/)
    QToolButton *addToolButton(const QString &image, const QString &label,
                               const QString &group);
    QAction *menuItem(QMenu *menu, int id) const;
    // Connects the playlist's signals to the window (app/, playlist part).
    void connectPlaylist();
    // Identification (engine/): names with what their request asks, the
    // next pass from the waiting names, the end of a pass, its walk and its rows.
    void identify(const QStringList &names, int asks);
    void startNextPass();
    void passFinished(IdentifyPass *done);
    // reasons, when given, gets for a name's index why mplayer said it could not open it.
    QStringList walkPass(const IdentifyQueue::Batch &batch, const IdentifyWalk &walk,
                         QHash<int, QString> *reasons = nullptr);
    void addIdentifiedRows(const QStringList &identified, const QString &playName);
    void playIdentified(const QString &name);
    void cancelIdentify();
    void identifyStartFailed(int error, int asks);
    void showIdentifyProblem(const QString &text);
    // The name an identification pass was given up on, how, and what was
    // asked for it; told with the names that gave no row.
    void showPassHeldUp(const QString &name, int end, int asks);
    // Names that gave no row, each with why, in a box that does not block:
    // the names it shows, and how many more there are.
    void tellUnopened(const QList<QPair<QString, QString>> &names);
    QList<QPair<QString, QString>> unopened;
    qsizetype unopenedRest = 0;
    class QMessageBox *unopenedBox = nullptr;
    // The document that plays once the documents given with it have rows.
    QString documentToPlay;
    void playChosenDocument();
    // A document's names: a playlist's entries, a folder's files, else itself.
    QStringList documentNames(const QString &document);
    // The wait dialog is up exactly while a pass runs and nothing plays.
    void updateWaitDialog();
    QStringList playbackArguments();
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
    bool lcdBlanked = false;
    // The file that plays is a video (false until mplayer announces one).
    bool isVideo = false;
    bool skipUntilPlaying = false;
    QString currentFile;
    OProcess *process = nullptr;
    PlayerSettings settings;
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

    // Playback: the run in the window's process, with its commands, its
    // status lines and what it switched on the device.
    std::unique_ptr<PlaybackRun> run;

    // Playlist files: where the automatic restore stands.
    PlaylistRestore restore;
    // Set while the window closes, from its saves on (its question
    // included): a document handed over from then on would reach neither the
    // rows nor the saved playlist, and nothing more is shown or started.
    bool closing = false;

    // Identification: the names waiting for a pass, the pass running beside
    // any playback, and how long it may stay silent.
    IdentifyQueue identifyQueue;
    IdentifyPass *pass = nullptr;
    int passSilenceMs = 30000;

    // Playback: every key pressed in the window goes to the key handler
    // while a run lasts.
    class KeyHold *keyHold = nullptr;
    // Identification: reads the files' own tags off the window's thread.
    TagReader *tagReader = nullptr;
    void applyReadTags(const QList<TagReader::Result> &results);

    // Playback: the one 100 ms retry of a stop while paused.
    QTimer *stopRetryTimer = nullptr;

    class QMessageBox *startFailedBox = nullptr;

    // Window: construction steps, the key actions and the list-page test.
    void buildMenus();
    void buildFilePage();
    void runAction(int id);
    bool listPageInFront() const;
    static bool usedByFilePage(int key);
    // Keys meant for the menu bar: an Alt, Ctrl or Meta combination.
    static bool isMenuCombination(const QKeyEvent *event);
    bool filePageInFront() const;
    bool filePageTakes(const QWidget *widget, const QKeyEvent *event) const;
    // Window: a playing video is seen whatever view is chosen; the chosen
    // view comes back when the run ends.
    void showVideo();
    void showChosenView();
    bool videoInFront = false;
    // Playback: with scale on, video plays in a full-screen window of the
    // player's own, so that its keys are the player's; made once, shown
    // while a run that started scaled shows video.
    PictureBox *videoWindow();
    PictureBox *fullScreenWindow = nullptr;
    bool runFullScreen = false;
    // Escape in the full-screen window: the run goes on in the screen area.
    bool isFullScreenShown() const;
    void leaveFullScreen();
    // The full-screen window's picture takes the shape of the file's video.
    void fitPicture(const QString &name);
    // Playback: the end of a run takes its last picture off the screen.
    void clearVideo();
    bool filePageBeforeVideo = false;
    // Window: a press that a child forwarded and then let propagate to the
    // window is the same event; it must not run its action twice.
    bool isForwardedEcho(const QKeyEvent *event) const;
    const QKeyEvent *forwardedKey = nullptr;
    int forwardedKeyCode = 0;
    quint64 forwardedKeyTime = 0;
    bool forwardingKey = false;

    QStringList playlistEntries(const QFileInfo &list);
    bool writePlaylist(const QString &path, const QStringList &names, QString *error = nullptr);
    QStringList rowNames() const;
    // A pass of the restore is over: once the restore has ended, says what it kept.
    void restorePassEnded(bool namesWaiting);
    class QMessageBox *restoreKeptBox = nullptr;
    // Close: the exit saves, made while the window can still say what failed;
    // false when the user chose to stay.
    bool saveAtClose();
    // The close has made the exit saves: the destructor does not make them again.
    bool closeSaved = false;
    // Close: a run still going is ended, within a bound, so that no child
    // outlives the window and the run's end puts the device back.
    void endRunAtClose();
    // Playback: puts back what a run changed (screen saver, LCD, CPU clock,
    // the keyboard, the video view and the full-screen window); the end of
    // every run and every close come here, so that each leaves the desktop
    // the same way. Does nothing to the device once it is back.
    void returnToRest();
    // A run has changed the device and it is not put back yet.
    bool restDue = false;

    // Playback: what the window last showed of the status output, so that
    // it repaints only on change.
    // Playback: the file the run plays, which the caption, the clock, the
    // slider and the seeks follow; the selected row (currentFile) only says
    // what Play starts next. Empty while nothing plays.
    QString playingFile;
    // The run's entries, as the rows name them, in the order given to mplayer.
    QStringList runNames;
    StatusReader statusReader;
    void setPlayingFile(const QString &name);
    // The caption names the playing file, else the current one.
    void showCaption();
    int shownPosition = -1;
    int shownLength = -1;
    void handleStatusLines(const QList<StatusReader::Line> &lines);
    void handleStatusLine(const StatusReader::Line &line);
    void fileStarted();
    void showPosition();
    // The clock as before any file: nothing is playing any more.
    void resetClock();
    // A file the run moved past without playing is told, once.
    void sayUnplayed();
    QString unsaidText();
    void showStopped();
    void applyPriority();

    // Settings: after a failed save the file is older than the settings in
    // memory, so a reload would undo them; the accepted preferences' take-over,
    // which says what could not be saved (empty when everything was).
    bool configSaveFailed = false;
    bool systemConfigSaveFailed = false;
    // Why each file's last save failed, in the system's words.
    QString configSaveError;
    QString systemConfigSaveError;
    // A settings file that could not be read whole is named once, with why,
    // in a box that does not block; the run goes on with the defaults.
    void tellKeptSettings(const class Config &cfg);
    QStringList keptSettingsFiles;
    QStringList keptSettingsLines;
    class QMessageBox *settingsKeptBox = nullptr;
    QString acceptSettings(const PlayerSettings &accepted);
};
