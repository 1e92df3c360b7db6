#include "vembasettings.h"

#include "charsetchooser.h"
#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "remotekeycombo.h"
#include "shortcutpicker.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QFrame>
#include <QGroupBox>
#include <QIntValidator>
#include <QLatin1String>
#include <QLineEdit>
#include <QLocale>
#include <QRadioButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

QString pickerName(const KeyActionInfo &action, const char *suffix)
{
    return QLatin1String("cb") + QLatin1String(action.stem) + QLatin1String(suffix);
}

// The remote picker has no meta-object of its own, so a typed findChild
// would accept any combo box of that name.
template<typename Picker>
Picker *pickerOf(const QWidget *dialog, const KeyActionInfo &action, const char *suffix)
{
    return dynamic_cast<Picker *>(dialog->findChild<QComboBox *>(pickerName(action, suffix)));
}

// Digits with an optional sign only, in the C locale without group
// separators, and never beyond what an int holds: a digit that would carry
// the number out of range is refused as it is typed, so the field always
// shows what will be kept. A lone sign, which typing passes through, gives
// way to the field's earlier value when the field is left.
class NumberValidator : public QIntValidator
{
public:
    explicit NumberValidator(QObject *parent) : QIntValidator(parent)
    {
        QLocale plain = QLocale::c();
        plain.setNumberOptions(QLocale::RejectGroupSeparator);
        setLocale(plain);
    }

    void setEarlierText(const QString &text) { earlier = text; }

    State validate(QString &input, int &pos) const override
    {
        if (input.isEmpty())
            return Acceptable;
        if (isLoneSign(input))
            return Intermediate;
        return QIntValidator::validate(input, pos) == Acceptable ? Acceptable : Invalid;
    }

    void fixup(QString &input) const override
    {
        if (isLoneSign(input))
            input = earlier;
    }

private:
    static bool isLoneSign(const QString &input)
    {
        return input == QLatin1String("-") || input == QLatin1String("+");
    }

    QString earlier;
};

void acceptNumbersOnly(QLineEdit *field)
{
    field->setValidator(new NumberValidator(field));
}

void showNumber(QLineEdit *field, int value)
{
    const QString text = QString::number(value, 10);
    if (auto *numbers = dynamic_cast<NumberValidator *>(field->findChild<QIntValidator *>()))
        numbers->setEarlierText(text);
    field->setText(text);
}

} // namespace

VembaSettings::VembaSettings(QWidget *parent, const QString &caption, bool modal,
                             Qt::WindowFlags flags)
    : VembaSettingsBase(parent, caption.toLatin1().constData(), modal, flags)
{
    // The twenty rows are taller than the handheld's screen.
    auto *scroll = new QScrollArea(groupMappings);
    groupMappingsLayout->addWidget(scroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameStyle(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    scroll->setWidget(frameMappings);
    // The rows are reached with Tab; the area itself is no stop of its own,
    // and a row the focus comes to is scrolled into view from either side.
    scroll->setFocusPolicy(Qt::NoFocus);
    connect(qApp, &QApplication::focusChanged, this, [scroll](QWidget *, QWidget *now) {
        if (now && scroll->widget()->isAncestorOf(now))
            scroll->ensureWidgetVisible(now);
    });

    // A wheel turned over a list the user has not picked must scroll the
    // page, not change the list: the lists take the focus only by click or
    // Tab, and a wheel event over one without the focus goes on to the page.
    for (QWidget *field : findChildren<QWidget *>()) {
        if (qobject_cast<QComboBox *>(field) || qobject_cast<QAbstractSpinBox *>(field)) {
            field->setFocusPolicy(Qt::StrongFocus);
            field->installEventFilter(this);
        }
    }

    acceptNumbersOnly(s_cache);
    acceptNumbersOnly(s_bandwidth);
    acceptNumbersOnly(s_priority);

    // Crossfading is not offered; the box only carries the stored value.
    f_fade->hide();
    setWindowTitle(caption);
    showMaximized();
}

VembaSettings::~VembaSettings() = default;

bool VembaSettings::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Wheel) {
        auto *field = static_cast<QWidget *>(watched);
        if (!field->hasFocus()) {
            event->ignore();
            return true;
        }
    }
    return VembaSettingsBase::eventFilter(watched, event);
}

void VembaSettings::setSettings(PlayerSettings shown)
{
    f_normal->setChecked(shown.normal);
    f_repeat->setChecked(shown.repeat);
    f_random->setChecked(shown.random);
    if (!shown.normal && !shown.repeat && !shown.random) {
        // An exclusive button that is on refuses to be turned off while
        // exclusive.
        for (QRadioButton *button : {f_normal, f_repeat, f_random}) {
            button->setAutoExclusive(false);
            button->setChecked(false);
            button->setAutoExclusive(true);
        }
    }

    // The enabled states are set outright: toggled() only comes on a change.
    f_cpu->setChecked(shown.cpu);
    s_a_cpu->setEnabled(shown.cpu);
    s_v_cpu->setEnabled(shown.cpu);
    s_a_cpu->setCurrentSpeed(shown.a_cpu);
    s_v_cpu->setCurrentSpeed(shown.v_cpu);
    showNumber(s_priority, shown.priority);

    f_cache->setChecked(shown.cache);
    s_cache->setEnabled(shown.cache);
    showNumber(s_cache, shown.cache_size);
    showNumber(s_bandwidth, shown.bandwidth);
    s_mplayeroptions->setText(shown.mplayeroptions);
    f_debug->setChecked(shown.debug);
    s_types->setText(shown.types);

    f_dropframes->setChecked(shown.framedrop);
    f_directrendering->setChecked(shown.directrendering);
    f_doublebuffer->setChecked(shown.doublebuffer);
    f_smart_crop->setChecked(shown.crop);
    f_rotate->setChecked(shown.rotate);
    f_index->setChecked(shown.index);
    f_external_mem->setChecked(shown.external_mem);
    f_noaspect->setChecked(shown.noaspect);
    f_resample->setChecked(shown.resample);
    f_lcd_off->setChecked(shown.lcd_off);
    f_fade->setChecked(shown.fade);
    f_playonclick->setChecked(shown.playonclick);
    f_saveplaylist->setChecked(shown.saveplaylist);
    s_enc_mp3->setCurrentCodec(shown.enc_mp3);
    s_enc_playlist->setCurrentCodec(shown.enc_playlist);
    f_remote->setChecked(shown.remote);

    const KeyActionInfo *actions = keyActions();
    for (int i = 0; i < keyActionCount; ++i) {
        if (auto *picker = pickerOf<ShortcutPicker>(this, actions[i], "_K")) {
            picker->setTracing(shown.debug);
            picker->setCurrentKey(shown.keys.value(actions[i].id, 0));
        }
    }
    for (int i = 0; i < keyActionCount; ++i) {
        if (auto *picker = pickerOf<RemoteKeyCombo>(this, actions[i], "_R"))
            picker->setCurrentKey(shown.remoteKeys.value(actions[i].id, 0));
    }

    shownSettings = shown;
}

PlayerSettings VembaSettings::settings() const
{
    PlayerSettings s;
    s.normal = f_normal->isChecked();
    s.repeat = f_repeat->isChecked();
    s.random = f_random->isChecked();
    s.cpu = f_cpu->isChecked();
    s.v_cpu = s_v_cpu->currentSpeed();
    s.a_cpu = s_a_cpu->currentSpeed();
    s.priority = numberIn(s_priority, shownSettings.priority);
    s.mplayeroptions = s_mplayeroptions->text();
    s.debug = f_debug->isChecked();
    s.types = s_types->text();
    s.cache = f_cache->isChecked();
    s.cache_size = numberIn(s_cache, shownSettings.cache_size);
    s.bandwidth = numberIn(s_bandwidth, shownSettings.bandwidth);
    s.framedrop = f_dropframes->isChecked();
    s.directrendering = f_directrendering->isChecked();
    s.doublebuffer = f_doublebuffer->isChecked();
    s.crop = f_smart_crop->isChecked();
    s.rotate = f_rotate->isChecked();
    s.index = f_index->isChecked();
    s.external_mem = f_external_mem->isChecked();
    s.noaspect = f_noaspect->isChecked();
    s.resample = f_resample->isChecked();
    s.lcd_off = f_lcd_off->isChecked();
    s.fade = f_fade->isChecked();
    s.playonclick = f_playonclick->isChecked();
    s.saveplaylist = f_saveplaylist->isChecked();
    s.enc_mp3 = s_enc_mp3->currentCodec();
    s.enc_playlist = s_enc_playlist->currentCodec();
    s.remote = f_remote->isChecked();

    const KeyActionInfo *actions = keyActions();
    for (int i = 0; i < keyActionCount; ++i) {
        const int id = actions[i].id;
        auto *key = pickerOf<ShortcutPicker>(this, actions[i], "_K");
        auto *remote = pickerOf<RemoteKeyCombo>(this, actions[i], "_R");
        s.keys.insert(id, key ? key->getCurrentKey() : 0);
        s.remoteKeys.insert(id, remote ? remote->getCurrentKey() : 0);
    }
    return s;
}

int VembaSettings::numberIn(const QLineEdit *field, int shownValue) const
{
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        return 0;
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : shownValue;
}

void VembaSettings::cacheToggled(bool on)
{
    s_cache->setEnabled(on);
}

void VembaSettings::cpuToggled(bool on)
{
    s_v_cpu->setEnabled(on);
    s_a_cpu->setEnabled(on);
}
