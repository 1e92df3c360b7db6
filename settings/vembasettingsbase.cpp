/*
 * Builds the preferences form from its Designer layout and exposes each widget through a public
 * pointer of the same name. The constructor runs setupUi, copies every widget pointer out of the
 * generated form, pins each group's rows to the top, then wires the buttons and the two check
 * boxes to the virtual toggle slots. The base slots only warn; a subclass overrides them to act on
 * the toggles.
 */
#include "vembasettingsbase.h"

#include "ui_vembasettingsbase.h"

#include <QDialogButtonBox>
#include <QtGlobal>

VembaSettingsBase::VembaSettingsBase(QWidget *parent, const char *name, bool modal,
                                     Qt::WindowFlags flags)
    : QDialog(parent, flags), ui(std::make_unique<Ui::VembaSettingsBase>())
{
    // setupUi names the dialog after the form only when it has no name yet, so a caller's name
    // must be set before it runs.
    if (name)
        setObjectName(QString::fromLatin1(name));
    setModal(modal);
    // Creates every widget as a child of this dialog, which owns them. The ui object only holds
    // pointers, and each field below reads one of them, so none of the copies may move above this
    // call.
    ui->setupUi(this);

    tabs = ui->tabs;
    buttonBox = ui->buttonBox;
    // The form has no margin of its own; the buttons keep off the edges.
    buttonBox->setContentsMargins(6, 0, 6, 6);
    tabGeneral = ui->tabGeneral;
    groupMedia = ui->groupMedia;
    f_cache = ui->f_cache;
    s_cache = ui->s_cache;
    bandwidth = ui->bandwidth;
    s_bandwidth = ui->s_bandwidth;
    groupAdvanced = ui->groupAdvanced;
    lblMplayer = ui->lblMplayer;
    s_mplayeroptions = ui->s_mplayeroptions;
    f_debug = ui->f_debug;
    groupTypes = ui->groupTypes;
    s_types = ui->s_types;
    tab = ui->tab;
    groupVideo = ui->groupVideo;
    f_dropframes = ui->f_dropframes;
    f_directrendering = ui->f_directrendering;
    f_doublebuffer = ui->f_doublebuffer;
    f_smart_crop = ui->f_smart_crop;
    f_rotate = ui->f_rotate;
    f_index = ui->f_index;
    f_external_mem = ui->f_external_mem;
    f_noaspect = ui->f_noaspect;
    tab_2 = ui->tab_2;
    groupAudio = ui->groupAudio;
    f_resample = ui->f_resample;
    f_lcd_off = ui->f_lcd_off;
    f_fade = ui->f_fade;
    tabPlayback = ui->tabPlayback;
    groupMode = ui->groupMode;
    f_normal = ui->f_normal;
    f_repeat = ui->f_repeat;
    f_random = ui->f_random;
    groupPerformance = ui->groupPerformance;
    f_cpu = ui->f_cpu;
    labelCPUSpeedVideo = ui->labelCPUSpeedVideo;
    s_v_cpu = ui->s_v_cpu;
    labelCPUSpeedAudio = ui->labelCPUSpeedAudio;
    s_a_cpu = ui->s_a_cpu;
    priority = ui->priority;
    s_priority = ui->s_priority;
    tabControls = ui->tabControls;
    groupRemote = ui->groupRemote;
    f_remote = ui->f_remote;
    groupMappings = ui->groupMappings;
    frameMappings = ui->frameMappings;
    lbPauseResume = ui->lbPauseResume;
    cbPauseResume_K = ui->cbPauseResume_K;
    cbPauseResume_R = ui->cbPauseResume_R;
    lbPlayStop = ui->lbPlayStop;
    cbPlayStop_K = ui->cbPlayStop_K;
    cbPlayStop_R = ui->cbPlayStop_R;
    lbVolumeUp = ui->lbVolumeUp;
    cbVolumeUp_K = ui->cbVolumeUp_K;
    cbVolumeUp_R = ui->cbVolumeUp_R;
    lbVolumeDown = ui->lbVolumeDown;
    cbVolumeDown_K = ui->cbVolumeDown_K;
    cbVolumeDown_R = ui->cbVolumeDown_R;
    lbMute = ui->lbMute;
    cbMute_K = ui->cbMute_K;
    cbMute_R = ui->cbMute_R;
    lbForward10 = ui->lbForward10;
    cbForward10_K = ui->cbForward10_K;
    cbForward10_R = ui->cbForward10_R;
    lbBackward10 = ui->lbBackward10;
    cbBackward10_K = ui->cbBackward10_K;
    cbBackward10_R = ui->cbBackward10_R;
    lbForward60 = ui->lbForward60;
    cbForward60_K = ui->cbForward60_K;
    cbForward60_R = ui->cbForward60_R;
    lbBackward60 = ui->lbBackward60;
    cbBackward60_K = ui->cbBackward60_K;
    cbBackward60_R = ui->cbBackward60_R;
    lbForward600 = ui->lbForward600;
    cbForward600_K = ui->cbForward600_K;
    cbForward600_R = ui->cbForward600_R;
    lbBackward600 = ui->lbBackward600;
    cbBackward600_K = ui->cbBackward600_K;
    cbBackward600_R = ui->cbBackward600_R;
    lbNext = ui->lbNext;
    cbNext_K = ui->cbNext_K;
    cbNext_R = ui->cbNext_R;
    lbPrev = ui->lbPrev;
    cbPrev_K = ui->cbPrev_K;
    cbPrev_R = ui->cbPrev_R;
    lbOSD = ui->lbOSD;
    cbOSD_K = ui->cbOSD_K;
    cbOSD_R = ui->cbOSD_R;
    lbSubtitles = ui->lbSubtitles;
    cbSubtitles_K = ui->cbSubtitles_K;
    cbSubtitles_R = ui->cbSubtitles_R;
    lbAddToPlaylist = ui->lbAddToPlaylist;
    cbAddToPlaylist_K = ui->cbAddToPlaylist_K;
    cbAddToPlaylist_R = ui->cbAddToPlaylist_R;
    lbRemoveFromPlaylist = ui->lbRemoveFromPlaylist;
    cbRemoveFromPlaylist_K = ui->cbRemoveFromPlaylist_K;
    cbRemoveFromPlaylist_R = ui->cbRemoveFromPlaylist_R;
    lbRemovePlaylistUp = ui->lbRemovePlaylistUp;
    cbPlaylistUp_K = ui->cbPlaylistUp_K;
    cbPlaylistUp_R = ui->cbPlaylistUp_R;
    lbRemovePlaylistDown = ui->lbRemovePlaylistDown;
    cbPlaylistDown_K = ui->cbPlaylistDown_K;
    cbPlaylistDown_R = ui->cbPlaylistDown_R;
    lbFileInfo = ui->lbFileInfo;
    cbFileInfo_K = ui->cbFileInfo_K;
    cbFileInfo_R = ui->cbFileInfo_R;
    tabPlaylist = ui->tabPlaylist;
    groupPlaylist = ui->groupPlaylist;
    f_playonclick = ui->f_playonclick;
    f_saveplaylist = ui->f_saveplaylist;
    groupEncodings = ui->groupEncodings;
    lbMP3v1 = ui->lbMP3v1;
    s_enc_mp3 = ui->s_enc_mp3;
    lbPlaylist = ui->lbPlaylist;
    s_enc_playlist = ui->s_enc_playlist;
    // The layout pointer is kept as well, because the derived dialog adds its scroll area to this
    // layout.
    groupMappingsLayout = ui->groupMappingsLayout;

    // Designer has no alignment for a widget's own layout; the groups keep
    // their rows at the top when the page is taller than they need.
    for (QGroupBox *group : findChildren<QGroupBox *>())
        group->layout()->setAlignment(Qt::AlignTop);

    // These are connected after setupUi, so the check states the form starts with send no toggled
    // to these slots; only a later change does.
    connect(buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // The slots are virtual, so through these member pointers a toggle reaches the subclass's
    // override, which enables the cache size field or the two speed lists.
    connect(f_cache, &QCheckBox::toggled, this, &VembaSettingsBase::cacheToggled);
    connect(f_cpu, &QCheckBox::toggled, this, &VembaSettingsBase::cpuToggled);
}

// Defined here, where Ui::VembaSettingsBase is complete, because the unique_ptr's deleter needs
// the full type. The widgets themselves go with the dialog as its children.
VembaSettingsBase::~VembaSettingsBase() = default;

// Reached only when a subclass does not override it. It warns and leaves the cache field as it is.
void VembaSettingsBase::cacheToggled(bool)
{
    qWarning("VembaSettingsBase::cacheToggled(bool): Not implemented yet!");
}

// This is likewise only a warning; the speed lists keep their enabled state.
void VembaSettingsBase::cpuToggled(bool)
{
    qWarning("VembaSettingsBase::cpuToggled(bool): Not implemented yet!");
}
