// Opening the preferences dialog against a plain dialog of the same fields:
// six tabs with the same check boxes, radio buttons, line edits, labels and
// lists of the same lengths (the 20 mapping rows in a scroll area), built,
// filled, shown maximized and painted once. The two take turns; the figures
// are medians. The first Preferences of the run, which builds the list of
// text encodings, is given apart.
//
//   bench_preferences [ROUNDS]      (the offscreen platform unless
//                                    QT_QPA_PLATFORM or DISPLAY say otherwise)

#include "charsetchooser.h"
#include "cpuspeedcombo.h"
#include "keyactions.h"
#include "playersettings.h"
#include "qpeapplication.h"
#include "vembasettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <vector>

namespace {

// Takes the vector by value, so sorting leaves the caller's list alone. For an even count it
// averages the two middle values: {1, 3, 5, 9} gives m = 2 and (3 + 5) / 2 = 4. For an odd count
// it takes the middle one: {2, 7, 4} sorts to {2, 4, 7} and gives 4. Main always passes at least 7
// values.
double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const size_t m = v.size() / 2;
    return v.size() % 2 ? v[m] : (v[m - 1] + v[m]) / 2;
}

// Runs the event loop until the dialog has painted itself once.
class PaintSeen : public QObject
{
public:
    // Only the filter sets this, and only ever from false to true; waitForPaint's loop reads it.
    bool seen = false;
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            seen = true;
        // Returning false lets the paint go on to the page, so the spy only watches and the page
        // still draws itself.
        return false;
    }
};

// The filter sits on the current tab page rather than on the dialog, so the wait lasts until the
// visible tab's content has painted. Events are processed in slices of at most 5 ms, with a 5000
// ms limit. The spy lives on the stack, so it is removed before it goes out of scope.
void waitForPaint(QWidget *dialog, QWidget *page)
{
    PaintSeen spy;
    page->installEventFilter(&spy);
    QElapsedTimer limit;
    limit.start();
    while (!spy.seen && limit.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    page->removeEventFilter(&spy);
    if (!spy.seen)
        std::printf("warning: %s never painted\n", qPrintable(dialog->objectName()));
}

// Adds a titled box to the page's grid at the given row, column 0, and hands back the box's
// vertical layout through `inner`. The caller's `group` then points at the newest box, and the
// following fields go into that box.
QWidget *groupIn(QWidget *page, QGridLayout *pageLayout, int row, QVBoxLayout **inner)
{
    auto *group = new QGroupBox(QStringLiteral("Group"), page);
    *inner = new QVBoxLayout(group);
    pageLayout->addWidget(group, row, 0);
    return group;
}

// The page is created without a parent; addTab puts it under the tab widget, which then deletes it
// with the dialog.
QWidget *newPage(QTabWidget *tabs, const char *title, QGridLayout **layout)
{
    auto *page = new QWidget;
    *layout = new QGridLayout(page);
    tabs->addTab(page, QString::fromLatin1(title));
    return page;
}

// The current index is set only after the items are in place. The callers pass indices within the
// list: up to 18 of 19 keys, 6 of 7 buttons, and 3 or 4 of the codecs.
QComboBox *listOf(QWidget *parent, const QStringList &items, int current)
{
    auto *box = new QComboBox(parent);
    box->addItems(items);
    box->setCurrentIndex(current);
    return box;
}

// The same kinds and numbers of fields as the preferences, with nothing of
// their own behind them.
QDialog *plainDialog(const QStringList &codecs, const QStringList &clocks)
{
    // The dialog is shown maximized before it returns, so timeOpen's clock covers both building
    // and showing it. The caller deletes the dialog.
    auto *dialog = new QDialog;
    dialog->setObjectName(QStringLiteral("plain"));
    auto *top = new QVBoxLayout(dialog);
    auto *tabs = new QTabWidget(dialog);
    top->addWidget(tabs);
    QGridLayout *layout = nullptr;
    QVBoxLayout *group = nullptr;
    // Pairs a label with a field on one horizontal line inside the group.
    auto row = [](QVBoxLayout *into, QWidget *a, QWidget *b) {
        auto *h = new QHBoxLayout;
        h->addWidget(a);
        h->addWidget(b);
        into->addLayout(h);
    };
    auto check = [](QWidget *parent, bool on) {
        auto *box = new QCheckBox(QStringLiteral("Option"), parent);
        box->setChecked(on);
        return box;
    };
    auto edit = [](QWidget *parent, const QString &text) {
        auto *field = new QLineEdit(parent);
        field->setText(text);
        return field;
    };

    QWidget *page = newPage(tabs, "General", &layout);
    QWidget *g = groupIn(page, layout, 0, &group);
    group->addWidget(check(g, false));
    group->addWidget(edit(g, QStringLiteral("128")));
    row(group, new QLabel(QStringLiteral("Bandwidth"), g), edit(g, QStringLiteral("0")));
    g = groupIn(page, layout, 1, &group);
    row(group, new QLabel(QStringLiteral("Options"), g), edit(g, QString()));
    group->addWidget(check(g, false));
    g = groupIn(page, layout, 2, &group);
    group->addWidget(edit(g, QStringLiteral("*.mp3;*.ogg;*.wav")));

    page = newPage(tabs, "Video", &layout);
    g = groupIn(page, layout, 0, &group);
    // i % 2 checks every other box, so four of the eight are on.
    for (int i = 0; i < 8; ++i)
        group->addWidget(check(g, i % 2));

    page = newPage(tabs, "Audio", &layout);
    g = groupIn(page, layout, 0, &group);
    for (int i = 0; i < 3; ++i)
        group->addWidget(check(g, i == 0));

    page = newPage(tabs, "Playback", &layout);
    g = groupIn(page, layout, 0, &group);
    auto *modes = new QHBoxLayout;
    // The three buttons share a parent, so Qt keeps them exclusive; only the first starts checked.
    for (int i = 0; i < 3; ++i) {
        auto *mode = new QRadioButton(QStringLiteral("Mode"), g);
        mode->setChecked(i == 0);
        modes->addWidget(mode);
    }
    group->addLayout(modes);
    g = groupIn(page, layout, 1, &group);
    group->addWidget(check(g, true));
    row(group, new QLabel(QStringLiteral("Video"), g), listOf(g, clocks, 0));
    row(group, new QLabel(QStringLiteral("Audio"), g), listOf(g, clocks, 0));
    row(group, new QLabel(QStringLiteral("Priority"), g), edit(g, QStringLiteral("0")));

    page = newPage(tabs, "Controls", &layout);
    g = groupIn(page, layout, 0, &group);
    group->addWidget(check(g, false));
    g = groupIn(page, layout, 1, &group);
    // widgetResizable lets the rows frame stretch to the viewport's width. Each mapping row has a
    // label and two lists, whose current entries cycle through the keys and buttons. For example,
    // row 20 shows key 1 (20 % 19) and button 6 (20 % 7).
    auto *scroll = new QScrollArea(g);
    scroll->setWidgetResizable(true);
    scroll->setFrameStyle(QFrame::NoFrame);
    auto *rows = new QFrame;
    auto *rowsLayout = new QVBoxLayout(rows);
    QStringList keys;
    for (int i = 0; i < 19; ++i)
        keys << QStringLiteral("<Key %1>").arg(i);
    QStringList buttons;
    for (int i = 0; i < 7; ++i)
        buttons << QStringLiteral("<Button %1>").arg(i);
    for (int i = 0; i < keyActionCount; ++i) {
        auto *h = new QHBoxLayout;
        h->addWidget(new QLabel(QStringLiteral("Action"), rows));
        h->addWidget(listOf(rows, keys, i % 19));
        h->addWidget(listOf(rows, buttons, i % 7));
        rowsLayout->addLayout(h);
    }
    // The frame is handed over only after all its rows are laid out; the scroll area then owns it.
    scroll->setWidget(rows);
    group->addWidget(scroll);

    page = newPage(tabs, "Playlist", &layout);
    g = groupIn(page, layout, 0, &group);
    group->addWidget(check(g, false));
    group->addWidget(check(g, true));
    g = groupIn(page, layout, 1, &group);
    // Indices 3 and 4 need at least five codecs. Main supplies 60 names at first, then as many as
    // the chooser holds.
    row(group, new QLabel(QStringLiteral("MP3v1"), g), listOf(g, codecs, 3));
    row(group, new QLabel(QStringLiteral("Playlist"), g), listOf(g, codecs, 4));

    top->addWidget(new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, dialog));
    dialog->setWindowTitle(QStringLiteral("Plain"));
    dialog->showMaximized();
    return dialog;
}

// Every key action gets its default key and its default remote button, so the mapping rows of
// Preferences are filled in the same way on each open.
PlayerSettings someSettings()
{
    PlayerSettings s;
    s.types = QStringLiteral("*.mp3;*.ogg;*.wav");
    s.enc_mp3 = QStringLiteral("ISO-8859-1");
    s.enc_playlist = QStringLiteral("UTF-8");
    s.cache_size = 128;
    const KeyActionInfo *actions = keyActions();
    for (int i = 0; i < keyActionCount; ++i) {
        s.keys.insert(actions[i].id, actions[i].defaultKey);
        s.remoteKeys.insert(actions[i].id, actions[i].defaultRemote);
    }
    return s;
}

// The clock covers open(), which builds, fills and shows the dialog, and the first paint of the
// current tab. Deleting the dialog and flushing the events come after the reading, so teardown and
// deferred deletes don't land in the next measurement. Both dialogs must hold a QTabWidget.
double timeOpen(const std::function<QDialog *()> &open)
{
    QElapsedTimer clock;
    clock.start();
    QDialog *dialog = open();
    auto *tabs = dialog->findChild<QTabWidget *>();
    waitForPaint(dialog, tabs->currentWidget());
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    delete dialog;
    QCoreApplication::processEvents();
    return ms;
}

} // namespace

int main(int argc, char *argv[])
{
    // HOME points at the temporary folder before QPEApplication starts, so Settings and Documents
    // resolve inside it. Offscreen is chosen only when neither variable is set.
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir(home.path()).mkpath(QStringLiteral("Settings"));
    QDir(home.path()).mkpath(QStringLiteral("Documents"));
    QPEApplication app(argc, argv);
    // A given argument is raised to at least 7: "3" gives 7, "20" gives 20, and a non-number reads
    // as 0, so it gives 7.
    const int rounds = argc > 1 ? std::max(7, std::atoi(argv[1])) : 15;

    {
        // Writes the table that the speed lists read, with three entries to match the plain
        // dialog's `clocks`.
        QFile table(CpuSpeedCombo::tablePath());
        if (table.open(QIODevice::WriteOnly))
            table.write("Slow,0x141\nNormal,0x161\nFast,0x2a1\n");
    }
    const QStringList clocks{QStringLiteral("Slow"), QStringLiteral("Normal"), QStringLiteral("Fast")};
    const PlayerSettings shown = someSettings();
    auto preferences = [&shown] {
        auto *dialog = new VembaSettings(nullptr, QStringLiteral("Preferences..."), true, {});
        dialog->setSettings(shown);
        return static_cast<QDialog *>(dialog);
    };

    // The plain dialog's lists are as long as the choosers', with names made
    // up here: the first plain dialog also pays what any first dialog does.
    QStringList codecs;
    for (int i = 0; i < 60; ++i)
        codecs << QStringLiteral("codec-%1").arg(i);
    auto plain = [&codecs, &clocks] { return plainDialog(codecs, clocks); };
    // This untimed plain open takes the costs that any first dialog pays; its result is dropped.
    timeOpen(plain);
    const double first = timeOpen(preferences);
    {
        // The codec count is taken after the first Preferences, from a throwaway chooser. From
        // here on, the plain dialog's codec lists are as long as the real ones. The probe's scope
        // ends at the brace and takes the chooser with it.
        QWidget probe;
        const int count = CharsetChooser(&probe).count();
        codecs.clear();
        for (int i = 0; i < count; ++i)
            codecs << QStringLiteral("codec-%1").arg(i);
    }

    std::vector<double> plainMs, preferencesMs, ratios;
    // Plain and Preferences alternate within each round. Each round's own ratio is kept, so the
    // median of the ratios can be printed beside the medians of the times.
    for (int i = 0; i < rounds; ++i) {
        const double p = timeOpen(plain);
        const double v = timeOpen(preferences);
        plainMs.push_back(p);
        preferencesMs.push_back(v);
        ratios.push_back(v / p);
    }
    const double plainMedian = median(plainMs);
    std::printf("preferences open (build, fill, show maximized, first paint), median of %d, %s platform\n",
                rounds, qPrintable(QGuiApplication::platformName()));
    std::printf("plain dialog of the same fields: %.2f ms\n", plainMedian);
    std::printf("Preferences: %.2f ms\n", median(preferencesMs));
    std::printf("ratio (median of the rounds' ratios): %.2f\n", median(ratios));
    std::printf("first Preferences of the run (the encodings list built then): %.2f ms, %.2f x the plain median\n",
                first, first / plainMedian);
    return 0;
}
