/*
 * Declares the base of the preferences dialog: one public pointer per widget of the Designer form,
 * filled by the constructor, and two virtual slots for the cache and CPU check boxes. The
 * generated Ui class is only forward-declared and held through a private unique_ptr, so users of
 * this header need not see it. A subclass reads and writes the widgets through the pointers and
 * overrides the slots.
 */
#pragma once

#include <QDialog>

#include <memory>

// Forward declarations suffice, because the class holds only pointers to these types.
class CharsetChooser;
class CpuSpeedCombo;
class QCheckBox;
class QDialogButtonBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QVBoxLayout;
class RemoteKeyCombo;
class ShortcutPicker;

namespace Ui {
// Only named here; its members are reached through ui in the .cpp file alone.
class VembaSettingsBase;
}

// The preferences form, laid out in vembasettingsbase.ui. It holds no
// setting: the dialog over it fills the widgets and reads them back through
// these fields, which bear the widgets' object names.
class VembaSettingsBase : public QDialog
{
    Q_OBJECT
public:
    // A null name gives the object name "VembaSettingsBase".
    explicit VembaSettingsBase(QWidget *parent = nullptr, const char *name = nullptr,
                               bool modal = false, Qt::WindowFlags flags = {});
    ~VembaSettingsBase() override;

    // Every pointer is null until the constructor copies it from the form. None is owned here; the
    // widgets belong to the dialog as Qt children.
    QTabWidget *tabs = nullptr;
    // OK and Cancel: Return accepts unless the focused widget takes it.
    QDialogButtonBox *buttonBox = nullptr;
    QWidget *tabGeneral = nullptr;
    QGroupBox *groupMedia = nullptr;
    QCheckBox *f_cache = nullptr;
    // s_cache, s_bandwidth and s_priority are the three fields the subclass restricts to whole
    // numbers and reads back with its own parse.
    QLineEdit *s_cache = nullptr;
    QLabel *bandwidth = nullptr;
    QLineEdit *s_bandwidth = nullptr;
    QGroupBox *groupAdvanced = nullptr;
    QLabel *lblMplayer = nullptr;
    QLineEdit *s_mplayeroptions = nullptr;
    QCheckBox *f_debug = nullptr;
    QGroupBox *groupTypes = nullptr;
    QLineEdit *s_types = nullptr;
    QWidget *tab = nullptr;
    QGroupBox *groupVideo = nullptr;
    QCheckBox *f_dropframes = nullptr;
    QCheckBox *f_directrendering = nullptr;
    QCheckBox *f_doublebuffer = nullptr;
    QCheckBox *f_smart_crop = nullptr;
    QCheckBox *f_rotate = nullptr;
    QCheckBox *f_index = nullptr;
    QCheckBox *f_external_mem = nullptr;
    QCheckBox *f_noaspect = nullptr;
    QWidget *tab_2 = nullptr;
    QGroupBox *groupAudio = nullptr;
    QCheckBox *f_resample = nullptr;
    QCheckBox *f_lcd_off = nullptr;
    // Hidden by the subclass, which still fills and reads it.
    QCheckBox *f_fade = nullptr;
    QWidget *tabPlayback = nullptr;
    QGroupBox *groupMode = nullptr;
    QRadioButton *f_normal = nullptr;
    QRadioButton *f_repeat = nullptr;
    QRadioButton *f_random = nullptr;
    QGroupBox *groupPerformance = nullptr;
    QCheckBox *f_cpu = nullptr;
    QLabel *labelCPUSpeedVideo = nullptr;
    // Enabled only while f_cpu is checked, through cpuToggled and when the subclass shows a
    // record.
    CpuSpeedCombo *s_v_cpu = nullptr;
    QLabel *labelCPUSpeedAudio = nullptr;
    CpuSpeedCombo *s_a_cpu = nullptr;
    QLabel *priority = nullptr;
    QLineEdit *s_priority = nullptr;
    QWidget *tabControls = nullptr;
    QGroupBox *groupRemote = nullptr;
    QCheckBox *f_remote = nullptr;
    QGroupBox *groupMappings = nullptr;
    // Holds the key rows; the subclass moves it into a scroll area inside groupMappings.
    QFrame *frameMappings = nullptr;
    QLabel *lbPauseResume = nullptr;
    // Each picker's object name is cb, then the action's stem, then _K or _R. The subclass looks
    // pickers up by that name for each key action, so a picker whose name departs from the scheme
    // is skipped and its key saved as 0.
    ShortcutPicker *cbPauseResume_K = nullptr;
    RemoteKeyCombo *cbPauseResume_R = nullptr;
    QLabel *lbPlayStop = nullptr;
    ShortcutPicker *cbPlayStop_K = nullptr;
    RemoteKeyCombo *cbPlayStop_R = nullptr;
    QLabel *lbVolumeUp = nullptr;
    ShortcutPicker *cbVolumeUp_K = nullptr;
    RemoteKeyCombo *cbVolumeUp_R = nullptr;
    QLabel *lbVolumeDown = nullptr;
    ShortcutPicker *cbVolumeDown_K = nullptr;
    RemoteKeyCombo *cbVolumeDown_R = nullptr;
    QLabel *lbMute = nullptr;
    ShortcutPicker *cbMute_K = nullptr;
    RemoteKeyCombo *cbMute_R = nullptr;
    QLabel *lbForward10 = nullptr;
    ShortcutPicker *cbForward10_K = nullptr;
    RemoteKeyCombo *cbForward10_R = nullptr;
    QLabel *lbBackward10 = nullptr;
    ShortcutPicker *cbBackward10_K = nullptr;
    RemoteKeyCombo *cbBackward10_R = nullptr;
    QLabel *lbForward60 = nullptr;
    ShortcutPicker *cbForward60_K = nullptr;
    RemoteKeyCombo *cbForward60_R = nullptr;
    QLabel *lbBackward60 = nullptr;
    ShortcutPicker *cbBackward60_K = nullptr;
    RemoteKeyCombo *cbBackward60_R = nullptr;
    QLabel *lbForward600 = nullptr;
    ShortcutPicker *cbForward600_K = nullptr;
    RemoteKeyCombo *cbForward600_R = nullptr;
    QLabel *lbBackward600 = nullptr;
    ShortcutPicker *cbBackward600_K = nullptr;
    RemoteKeyCombo *cbBackward600_R = nullptr;
    QLabel *lbNext = nullptr;
    ShortcutPicker *cbNext_K = nullptr;
    RemoteKeyCombo *cbNext_R = nullptr;
    QLabel *lbPrev = nullptr;
    ShortcutPicker *cbPrev_K = nullptr;
    RemoteKeyCombo *cbPrev_R = nullptr;
    QLabel *lbOSD = nullptr;
    ShortcutPicker *cbOSD_K = nullptr;
    RemoteKeyCombo *cbOSD_R = nullptr;
    QLabel *lbSubtitles = nullptr;
    ShortcutPicker *cbSubtitles_K = nullptr;
    RemoteKeyCombo *cbSubtitles_R = nullptr;
    QLabel *lbAddToPlaylist = nullptr;
    ShortcutPicker *cbAddToPlaylist_K = nullptr;
    RemoteKeyCombo *cbAddToPlaylist_R = nullptr;
    QLabel *lbRemoveFromPlaylist = nullptr;
    ShortcutPicker *cbRemoveFromPlaylist_K = nullptr;
    RemoteKeyCombo *cbRemoveFromPlaylist_R = nullptr;
    // The labels' names are never looked up, so lbRemovePlaylistUp may differ from its pickers'
    // names.
    QLabel *lbRemovePlaylistUp = nullptr;
    ShortcutPicker *cbPlaylistUp_K = nullptr;
    RemoteKeyCombo *cbPlaylistUp_R = nullptr;
    QLabel *lbRemovePlaylistDown = nullptr;
    ShortcutPicker *cbPlaylistDown_K = nullptr;
    RemoteKeyCombo *cbPlaylistDown_R = nullptr;
    QLabel *lbFileInfo = nullptr;
    ShortcutPicker *cbFileInfo_K = nullptr;
    RemoteKeyCombo *cbFileInfo_R = nullptr;
    QWidget *tabPlaylist = nullptr;
    QGroupBox *groupPlaylist = nullptr;
    QCheckBox *f_playonclick = nullptr;
    QCheckBox *f_saveplaylist = nullptr;
    QGroupBox *groupEncodings = nullptr;
    QLabel *lbMP3v1 = nullptr;
    CharsetChooser *s_enc_mp3 = nullptr;
    QLabel *lbPlaylist = nullptr;
    CharsetChooser *s_enc_playlist = nullptr;

    // The vertical layout inside groupMappings.
    QVBoxLayout *groupMappingsLayout = nullptr;

protected slots:
    // Connected to f_cache's toggled signal; the base version only warns.
    virtual void cacheToggled(bool on);
    // Connected to f_cpu's toggled signal; it is likewise a warning unless overridden.
    virtual void cpuToggled(bool on);

private:
    // Owns the generated form object only, not the widgets it points to.
    std::unique_ptr<Ui::VembaSettingsBase> ui;
};
