/*
 * Moves the player's settings between memory and its own configuration file, and writes one group
 * of the system file. readConfig fills settings, the view menus, the playlist's column layout, the
 * key bindings and the screen timeouts. writeConfig writes the same values back, flushes each file
 * and records whether and why a save failed. acceptSettings takes the dialog's result, saves it
 * and reloads only when the save succeeded. While configSaveFailed is set, readConfig keeps what
 * is in memory, and files that could not be read whole are reported through one shared non-modal
 * box.
 */
#include "player.h"

#include "columnlayout.h"
#include "config.h"
#include "deviceeffects.h"
#include "keyactions.h"
#include "mediainfoparser.h"
#include "playerbase.h"
#include "playlistview.h"

#include <QAction>
#include <QDebug>
#include <QHeaderView>
#include <QMessageBox>
#include <QTextCodec>
#include <QTimer>

namespace {

// The handheld's types, then the containers that desktop media come in.
const char *const defaultTypes =
    "*.mp3;*.ogg;*.wma;*.wav;*.asf;*.au;*.avi;*.mpeg;*.mpg;*.mv1;*.mov;*.wmv;*.pls;*.m3u;"
    "*.flac;*.oga;*.opus;*.m4a;*.aac;*.mp4;*.m4v;*.mkv;*.webm;*.ogv;*.flv";

// Supplies the default for both encoding settings; with no locale codec the default is an empty
// name.
QString localeCodecName()
{
    const QTextCodec *codec = QTextCodec::codecForLocale();
    return codec ? QString::fromLatin1(codec->name()) : QString();
}

// Column keys live in the Playlist group: column 3 has its position under "3" and its width under
// "3w".
QString positionKey(int column)
{
    return QString::number(column, 10);
}

QString widthKey(int column)
{
    return QString::number(column, 10) + QLatin1Char('w');
}

// Why a save left a file alone that could not be read whole.
QString keptReason(const Config &cfg)
{
    // Used as the save error text instead of the write error when the file was kept, so the
    // message names the read error behind it.
    return Player::tr("the file could not be read whole (%1); it is left as it was, without this run's changes")
        .arg(MediaInfoParser::shownText(cfg.readError()));
}

} // namespace

// Each file is reported once for the life of this player, even though readConfig runs again after
// every successful accept.
void Player::tellKeptSettings(const Config &cfg)
{
    if (keptSettingsFiles.contains(cfg.fileName()))
        return;
    keptSettingsFiles << cfg.fileName();
    keptSettingsLines << tr("%1 could not be read whole (%2). This run uses the default settings, and the file is "
                            "left as it was.")
                             .arg(MediaInfoParser::shownText(cfg.fileName()), MediaInfoParser::shownText(cfg.readError()));
    // The box is made once and reused; its text is replaced by all lines so far, so a second
    // file's report joins the first instead of opening another box.
    if (!settingsKeptBox) {
        settingsKeptBox = new QMessageBox(QMessageBox::Warning, tr("Vemba2"), QString(), QMessageBox::Ok, this);
        settingsKeptBox->setObjectName(QStringLiteral("settingsKeptBox"));
        // Non-modal, so the player stays usable while the warning is up.
        settingsKeptBox->setWindowModality(Qt::NonModal);
    }
    settingsKeptBox->setText(keptSettingsLines.join(QLatin1Char('\n')));
    // The settings are read while the window is built: the box comes once
    // the window is up, in front of it.
    QTimer::singleShot(0, settingsKeptBox, [this] {
        // A window already closing when the event loop reaches this never shows the box; the
        // timer's context object drops the call if the box is gone.
        if (closing)
            return;
        settingsKeptBox->show();
        settingsKeptBox->raise();
    });
}

void Player::readConfig()
{
    // After a failed save the file still holds older values, so reading it now would undo what the
    // user accepted; memory stays in charge until a save succeeds.
    if (configSaveFailed) {
        qWarning().noquote() << "readConfig(): the last save failed; the settings in memory are kept";
        return;
    }

    Config cfg(QStringLiteral("vemba2"), Config::User);
    if (cfg.isKept())
        tellKeptSettings(cfg);

    cfg.setGroup(QStringLiteral("View"));
    scale = cfg.readBoolEntry(QStringLiteral("Scale"), false);
    // The menu item may be absent; when present, its check mark follows the loaded value.
    if (QAction *item = menuItem(viewPopup, 0))
        item->setChecked(scale);
    showPlaylist(cfg.readBoolEntry(QStringLiteral("playlist"), false));
    showSlider(cfg.readBoolEntry(QStringLiteral("slider"), true));

    cfg.setGroup(QStringLiteral("Player"));
    settings.random = cfg.readBoolEntry(QStringLiteral("random"), false);
    settings.repeat = cfg.readBoolEntry(QStringLiteral("repeat"), false);
    settings.normal = cfg.readBoolEntry(QStringLiteral("normal"), true);
    settings.cpu = cfg.readBoolEntry(QStringLiteral("cpu"), false);
    // With no stored value, both clock settings start at what getCccr returns at this moment.
    settings.v_cpu = cfg.readNumEntry(QStringLiteral("v_cpu"), getCccr());
    settings.a_cpu = cfg.readNumEntry(QStringLiteral("a_cpu"), getCccr());
    settings.priority = cfg.readNumEntry(QStringLiteral("priority"), 0);
    settings.debug = cfg.readBoolEntry(QStringLiteral("debug"), false);
    // The playlist's tracing follows the debug setting as soon as it is read.
    form->playlist->setTracing(settings.debug);
    settings.mplayeroptions = cfg.readEntry(QStringLiteral("mplayeroptions"), QString());
    settings.types = cfg.readEntry(QStringLiteral("types"), QString::fromLatin1(defaultTypes));
    settings.history = cfg.readEntry(QStringLiteral("history"), QString());
    settings.url_history = cfg.readEntry(QStringLiteral("url_history"), QString());

    cfg.setGroup(QStringLiteral("Media Stream"));
    settings.cache = cfg.readBoolEntry(QStringLiteral("cache"), false);
    settings.cache_size = cfg.readNumEntry(QStringLiteral("cache_size"), 0);
    settings.bandwidth = cfg.readNumEntry(QStringLiteral("bandwidth"), 0);

    cfg.setGroup(QStringLiteral("Video"));
    settings.doublebuffer = cfg.readBoolEntry(QStringLiteral("doublebuffer"), true);
    settings.framedrop = cfg.readBoolEntry(QStringLiteral("framedrop"), true);
    settings.directrendering = cfg.readBoolEntry(QStringLiteral("directrendering"), true);
    settings.crop = cfg.readBoolEntry(QStringLiteral("crop"), false);
    // A desktop screen is landscape: the picture is not turned unless asked.
    settings.rotate = cfg.readBoolEntry(QStringLiteral("rotate"), false);
    settings.index = cfg.readBoolEntry(QStringLiteral("index"), false);
    settings.external_mem = cfg.readBoolEntry(QStringLiteral("external_mem"), true);
    settings.noaspect = cfg.readBoolEntry(QStringLiteral("noaspect"), false);

    cfg.setGroup(QStringLiteral("Audio"));
    settings.resample = cfg.readBoolEntry(QStringLiteral("resample"), true);
    settings.lcd_off = cfg.readBoolEntry(QStringLiteral("lcd_off"), false);
    settings.fade = cfg.readBoolEntry(QStringLiteral("fade"), false);

    cfg.setGroup(QStringLiteral("Playlist"));
    settings.playonclick = cfg.readBoolEntry(QStringLiteral("playonclick"), false);
    settings.saveplaylist = cfg.readBoolEntry(QStringLiteral("saveplaylist"), false);

    // Without stored values a column keeps its own number as position and gets width -1; both
    // arrays are indexed from firstColumn, so column firstColumn is entry 0.
    ColumnLayout::Positions positions{};
    int widths[ColumnLayout::columnCount];
    for (int n = ColumnLayout::lastColumn; n >= ColumnLayout::firstColumn; --n) {
        positions[n - ColumnLayout::firstColumn] = cfg.readNumEntry(positionKey(n), n);
        widths[n - ColumnLayout::firstColumn] = cfg.readNumEntry(widthKey(n), -1);
    }
    // Before the form and playlist exist, the column values just read are dropped.
    if (form && form->playlist) {
        QHeaderView *header = form->playlist->header();
        // One stray position would push every other column off its place:
        // the order is taken only as a whole.
        if (ColumnLayout::isOrder(positions))
            ColumnLayout::applyOrder(header, positions);
        // A column counts as shown in the Columns menu unless its width is 0, so a missing width
        // (-1) leaves it checked.
        for (int n = ColumnLayout::firstColumn; n <= ColumnLayout::lastColumn; ++n) {
            const int width = widths[n - ColumnLayout::firstColumn];
            ColumnLayout::applyWidth(header, n, width);
            if (QAction *item = menuItem(columnsPopup, n - ColumnLayout::firstColumn))
                item->setChecked(width != 0);
        }
        // Repaints the list once, after all columns have moved and resized.
        form->playlist->viewport()->update();
    }

    cfg.setGroup(QStringLiteral("Controls"));
    settings.remote = cfg.readBoolEntry(QStringLiteral("remote"), true);
    // Bindings are keyed by action id, not table position; an action with nothing stored gets the
    // default from its table entry, 0 meaning unbound.
    for (int i = 0; i < keyActionCount; ++i) {
        const KeyActionInfo &action = keyActions()[i];
        settings.keys[action.id] = cfg.readNumEntry(keyActionKeyName(action), action.defaultKey);
    }
    for (int i = 0; i < keyActionCount; ++i) {
        const KeyActionInfo &action = keyActions()[i];
        settings.remoteKeys[action.id] =
            cfg.readNumEntry(keyActionRemoteName(action), action.defaultRemote);
    }
    settings.enc_mp3 = cfg.readEntry(QStringLiteral("enc_mp3"), localeCodecName());
    settings.enc_playlist = cfg.readEntry(QStringLiteral("enc_playlist"), localeCodecName());

    // The system file is read only for the screen timeouts.
    Config qpe(QStringLiteral("qpe"), Config::User);
    if (qpe.isKept())
        tellKeptSettings(qpe);
    if (qpe.isValid()) {
        qpe.setGroup(QStringLiteral("Screensaver"));
        // The three values are taken together only when Interval is present; otherwise
        // suspendIntervals keep what they held. Index 2 gets Interval, 1 Interval_LightOff and 0
        // Interval_Dim, with defaults 60, 30 and 20.
        if (qpe.hasKey(QStringLiteral("Interval"))) {
            suspendIntervals[2] = qpe.readNumEntry(QStringLiteral("Interval"), 60);
            suspendIntervals[1] = qpe.readNumEntry(QStringLiteral("Interval_LightOff"), 30);
            suspendIntervals[0] = qpe.readNumEntry(QStringLiteral("Interval_Dim"), 20);
        }
    }
}

// Writes every setting to the program's file and the remote-control owner to the system file,
// flushing each; leaves the failure flags and error texts for acceptSettings and readConfig.
bool Player::writeConfig()
{
    bool saved = true;
    bool systemSaved = true;
    {
        Config cfg(QStringLiteral("vemba2"), Config::User);

        cfg.setGroup(QStringLiteral("View"));
        cfg.writeEntry(QStringLiteral("Scale"), scale);
        // The playlist and slider states come from the check marks of the View menu's items 3 and
        // 4; a missing item is saved as false.
        const QAction *playlistItem = menuItem(viewPopup, 3);
        const QAction *sliderItem = menuItem(viewPopup, 4);
        cfg.writeEntry(QStringLiteral("playlist"), playlistItem && playlistItem->isChecked());
        cfg.writeEntry(QStringLiteral("slider"), sliderItem && sliderItem->isChecked());

        cfg.setGroup(QStringLiteral("Player"));
        cfg.writeEntry(QStringLiteral("random"), settings.random);
        cfg.writeEntry(QStringLiteral("repeat"), settings.repeat);
        cfg.writeEntry(QStringLiteral("normal"), settings.normal);
        cfg.writeEntry(QStringLiteral("cpu"), settings.cpu);
        cfg.writeEntry(QStringLiteral("v_cpu"), settings.v_cpu);
        cfg.writeEntry(QStringLiteral("a_cpu"), settings.a_cpu);
        cfg.writeEntry(QStringLiteral("priority"), settings.priority);
        cfg.writeEntry(QStringLiteral("debug"), settings.debug);
        cfg.writeEntry(QStringLiteral("mplayeroptions"), settings.mplayeroptions);
        cfg.writeEntry(QStringLiteral("types"), settings.types);
        cfg.writeEntry(QStringLiteral("history"), settings.history);
        cfg.writeEntry(QStringLiteral("url_history"), settings.url_history);

        cfg.setGroup(QStringLiteral("Media Stream"));
        cfg.writeEntry(QStringLiteral("cache"), settings.cache);
        cfg.writeEntry(QStringLiteral("cache_size"), settings.cache_size);
        cfg.writeEntry(QStringLiteral("bandwidth"), settings.bandwidth);

        cfg.setGroup(QStringLiteral("Video"));
        cfg.writeEntry(QStringLiteral("doublebuffer"), settings.doublebuffer);
        cfg.writeEntry(QStringLiteral("framedrop"), settings.framedrop);
        cfg.writeEntry(QStringLiteral("directrendering"), settings.directrendering);
        cfg.writeEntry(QStringLiteral("crop"), settings.crop);
        cfg.writeEntry(QStringLiteral("rotate"), settings.rotate);
        cfg.writeEntry(QStringLiteral("index"), settings.index);
        cfg.writeEntry(QStringLiteral("external_mem"), settings.external_mem);
        cfg.writeEntry(QStringLiteral("noaspect"), settings.noaspect);

        cfg.setGroup(QStringLiteral("Audio"));
        cfg.writeEntry(QStringLiteral("resample"), settings.resample);
        cfg.writeEntry(QStringLiteral("lcd_off"), settings.lcd_off);
        cfg.writeEntry(QStringLiteral("fade"), settings.fade);

        cfg.setGroup(QStringLiteral("Playlist"));
        cfg.writeEntry(QStringLiteral("playonclick"), settings.playonclick);
        cfg.writeEntry(QStringLiteral("saveplaylist"), settings.saveplaylist);
        if (form && form->playlist) {
            const QHeaderView *header = form->playlist->header();
            for (int n = ColumnLayout::firstColumn; n <= ColumnLayout::lastColumn; ++n) {
                // A column's position is saved as its visual index and its width as the header's
                // section size, under the same keys readConfig reads back.
                cfg.writeEntry(positionKey(n), header->visualIndex(n));
                cfg.writeEntry(widthKey(n), header->sectionSize(n));
            }
        }

        cfg.setGroup(QStringLiteral("Controls"));
        cfg.writeEntry(QStringLiteral("remote"), settings.remote);

        {
            Config qpe(QStringLiteral("qpe"), Config::User);
            qpe.setGroup(QStringLiteral("Remocon"));
            // Names which program owns the remote control: "vemba2" when the remote setting is on,
            // "musicplayer" otherwise. The system file is flushed here, on its own, before the
            // program's file.
            qpe.writeEntry(QStringLiteral("master"), settings.remote ? "vemba2" : "musicplayer");
            systemSaved = qpe.flush();
            // A kept file gets the read-error reason; otherwise the text is whatever the last
            // write reported.
            systemConfigSaveError = qpe.isKept() ? keptReason(qpe) : qpe.lastWriteError();
        }

        for (int i = 0; i < keyActionCount; ++i) {
            const KeyActionInfo &action = keyActions()[i];
            // An action missing from the map is written as 0, unbound.
            cfg.writeEntry(keyActionKeyName(action), settings.keys.value(action.id, 0));
        }
        for (int i = 0; i < keyActionCount; ++i) {
            const KeyActionInfo &action = keyActions()[i];
            cfg.writeEntry(keyActionRemoteName(action), settings.remoteKeys.value(action.id, 0));
        }
        cfg.writeEntry(QStringLiteral("enc_mp3"), settings.enc_mp3);
        cfg.writeEntry(QStringLiteral("enc_playlist"), settings.enc_playlist);

        // The program's file is flushed last, after the key bindings and encodings have been
        // added.
        saved = cfg.flush();
        configSaveError = cfg.isKept() ? keptReason(cfg) : cfg.lastWriteError();
    }

    // Only the program's own file feeds a reload; the system file is never
    // read back.
    configSaveFailed = !saved;
    systemConfigSaveFailed = !systemSaved;
    if (!saved)
        qWarning().noquote() << "writeConfig(): the settings could not be saved";
    if (!systemSaved)
        qWarning().noquote() << "writeConfig(): the remote-control owner could not be saved";
    // False when either file failed; callers that need to know which one read the two flags.
    return saved && systemSaved;
}

// Returns the failure messages joined by newlines, or an empty string when both files saved; with
// both failing the text has two lines.
QString Player::acceptSettings(const PlayerSettings &accepted)
{
    // Neither history has a widget in the dialog, so its record holds them
    // empty; the ones kept here are the user's.
    const QString urlHistory = settings.url_history;
    const QString history = settings.history;
    settings = accepted;
    form->playlist->setTracing(settings.debug);
    settings.url_history = urlHistory;
    settings.history = history;
    // The return value is not needed here: both flags are read below.
    writeConfig();
    // The reload reads only the program's file, so only its failure must
    // keep the reload from bringing the older settings back.
    if (!configSaveFailed)
        readConfig();

    QStringList failed;
    if (configSaveFailed)
        failed << tr("The settings could not be saved.");
    if (systemConfigSaveFailed)
        failed << tr("The remote-control setting could not be saved in the system settings.");
    return failed.join(QLatin1Char('\n'));
}
