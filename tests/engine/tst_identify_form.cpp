/*
 * Checks the file information dialog that TrackDetailsForm builds: which labels it holds, the
 * group box each sits in, their starting text and size policy, the dialog's own defaults, and that
 * every way of closing it ends with it rejected and hidden.
 */
#include "testenv.h"

#include "modaldialog.h"
#include "trackdetailsform.h"

#include <QGroupBox>
#include <QLabel>

class IdentifyFormTest : public QObject
{
    Q_OBJECT

private slots:
    void labels_data();
    void labels();
    void dialog();
    void closes_data();
    void closes();
};

void IdentifyFormTest::labels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("box");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("fixed");

    // Each caption label ends in a colon and is fixed in both directions; the value label beside
    // it starts at "0", except the comment, which starts empty, and is fixed in neither direction.
    const struct { const char *name, *box, *text; bool fixed; } rows[] = {
        {"TextLabel17", "GroupBox3", "Title:", true},       {"title_label", "GroupBox3", "0", false},
        {"TextLabel19", "GroupBox3", "Artist:", true},      {"artist_label", "GroupBox3", "0", false},
        {"TextLabel21", "GroupBox3", "Album:", true},       {"album_label", "GroupBox3", "0", false},
        {"TextLabel23", "GroupBox3", "Year:", true},        {"year_label", "GroupBox3", "0", false},
        {"labelComment", "GroupBox3", "Comment:", true},    {"comment_label", "GroupBox3", "", false},
        {"TextLabel23_2", "GroupBox3", "Length:", true},    {"length_label", "GroupBox3", "0", false},
        {"TextLabel1", "GroupBox1", "Size:", true},         {"size_label", "GroupBox1", "0", false},
        {"TextLabel5", "GroupBox1", "Codec:", true},        {"vformat_label", "GroupBox1", "0", false},
        {"TextLabel3", "GroupBox1", "Bitrate:", true},      {"vbitrate_label", "GroupBox1", "0", false},
        {"TextLabel7", "GroupBox1", "FPS:", true},          {"fps_label", "GroupBox1", "0", false},
        {"TextLabel9", "GroupBox2", "Codec:", true},        {"acodec_label", "GroupBox2", "0", false},
        {"TextLabel13", "GroupBox2", "Rate:", true},        {"arate_label", "GroupBox2", "0", false},
        {"TextLabel11", "GroupBox2", "Bitrate:", true},     {"abitrate_label", "GroupBox2", "0", false},
        {"TextLabel15", "GroupBox2", "Channels:", true},    {"achans_label", "GroupBox2", "0", false},
    };
    // Each row is named after the label's object name, so a failure reports which label broke.
    for (const auto &r : rows)
        QTest::newRow(r.name) << QString::fromLatin1(r.name) << QString::fromLatin1(r.box)
                              << QString::fromLatin1(r.text) << r.fixed;
}

void IdentifyFormTest::labels()
{
    QFETCH(QString, name);
    QFETCH(QString, box);
    QFETCH(QString, text);
    QFETCH(bool, fixed);

    TrackDetailsForm form;
    auto *label = form.findChild<QLabel *>(name);
    QVERIFY(label);
    // The label must be a direct child of the named group box, not nested deeper inside it.
    QCOMPARE(label->parentWidget()->objectName(), box);
    QCOMPARE(label->text(), text);
    // Only whether the policy is Fixed is compared, so a value label may take any other policy in
    // either direction.
    QCOMPARE(label->sizePolicy().horizontalPolicy() == QSizePolicy::Fixed, fixed);
    QCOMPARE(label->sizePolicy().verticalPolicy() == QSizePolicy::Fixed, fixed);
}

void IdentifyFormTest::dialog()
{
    // Built with no arguments, the dialog takes its class name as object name and is not modal.
    TrackDetailsForm unnamed;
    QCOMPARE(unnamed.objectName(), QStringLiteral("TrackDetailsForm"));
    QCOMPARE(unnamed.windowTitle(), QStringLiteral("File Information"));
    QVERIFY(!unnamed.isModal());
    QCOMPARE(unnamed.sizePolicy().horizontalPolicy(), QSizePolicy::MinimumExpanding);
    QCOMPARE(unnamed.sizePolicy().verticalPolicy(), QSizePolicy::Expanding);
    QCOMPARE(unnamed.GroupBox3->title(), QStringLiteral("Media"));
    QCOMPARE(unnamed.GroupBox1->title(), QStringLiteral("Video"));
    QCOMPARE(unnamed.GroupBox2->title(), QStringLiteral("Audio"));

    // The second and third arguments give the object name and make the dialog modal.
    TrackDetailsForm named(nullptr, "File info", true);
    QCOMPARE(named.objectName(), QStringLiteral("File info"));
    QVERIFY(named.isModal());
    // The three group boxes are the only ones in the dialog, whatever it was constructed with.
    QCOMPARE(named.findChildren<QGroupBox *>().size(), 3);
}

void IdentifyFormTest::closes_data()
{
    QTest::addColumn<int>("how");
    // A negative value stands for clicking the Close button; every other row passes a
    // modaldialog::Ending cast to int.
    QTest::newRow("Close") << -1;
    QTest::newRow("Escape") << int(modaldialog::EscapeKey);
    QTest::newRow("the window's close button") << int(modaldialog::CloseButton);
}

// The dialog only shows: whichever way it ends, nothing was accepted.
void IdentifyFormTest::closes()
{
    QFETCH(int, how);
    TrackDetailsForm form(nullptr, "File info", true);
    QVERIFY(form.buttonBox);
    QString problem;
    // The callback is registered before exec(), because exec() blocks until the dialog ends; any
    // trouble the helper meets is written into problem.
    modaldialog::whenShown<TrackDetailsForm>([how](TrackDetailsForm *shown) {
        if (how < 0)
            modaldialog::clickButton(shown, QDialogButtonBox::Close);
        else
            modaldialog::end(shown, modaldialog::Ending(how));
    }, &problem);
    // Each of the three endings must make exec() return Rejected.
    QCOMPARE(form.exec(), int(QDialog::Rejected));
    QVERIFY2(problem.isEmpty(), qPrintable(problem));
    QVERIFY(!form.isVisible());
}

VEMBA_TEST_MAIN(IdentifyFormTest)
#include "tst_identify_form.moc"
