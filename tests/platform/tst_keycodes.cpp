/*
 * Checks the KeyCodes conversions between Qt 6 key values and the handheld's key codes, driven by
 * QtTest data rows. fromQt and fromEvent share one table. Every row is therefore checked from a
 * bare key value and from a QKeyEvent, both with and without modifiers. toQt is checked per row,
 * and through fromQt for whether the code comes back. A loop over codes 1 to 0x20FF then shows
 * that, among codes with a Qt key, only the eight listed ones do not come back. A last test pins
 * the numbers of some named KeyCodes constants.
 */
#include "keycodes.h"
#include "testenv.h"

#include <QKeyEvent>
#include <QtTest/QtTest>

class TestKeyCodes : public QObject
{
    Q_OBJECT

private slots:
    // Each row pairs a Qt 6 key value with the handheld code that fromQt must give for it; the row
    // name is only a label.
    void fromQt_data()
    {
        QTest::addColumn<int>("qt");
        QTest::addColumn<int>("code");
        // Latin-1 codes are the same in Qt 2 and Qt 6.
        QTest::newRow("A") << int(Qt::Key_A) << 0x41;
        QTest::newRow("Z") << int(Qt::Key_Z) << 0x5A;
        QTest::newRow("0") << int(Qt::Key_0) << 0x30;
        QTest::newRow("space") << int(Qt::Key_Space) << 0x20;
        QTest::newRow("plus") << int(Qt::Key_Plus) << 0x2B;
        // Qt::Key_ydiaeresis is 0xFF, the top of the Latin-1 range, and still passes through
        // unchanged; the "unicode letter" row (0x0416) lies just above that range and is unknown.
        QTest::newRow("ydiaeresis") << int(Qt::Key_ydiaeresis) << 0xFF;
        // Qt 6 0x01000000 + n becomes Qt 2 0x1000 + n.
        QTest::newRow("Escape") << int(Qt::Key_Escape) << 0x1000;
        // Worked example of the offset rule: Qt::Key_Tab is 0x01000001, so n is 1 and the code is
        // 0x1001; Qt::Key_F35 is 0x01000052 and gives 0x1052.
        QTest::newRow("Tab") << int(Qt::Key_Tab) << 0x1001;
        QTest::newRow("Backspace") << int(Qt::Key_Backspace) << 0x1003;
        QTest::newRow("Return") << int(Qt::Key_Return) << 0x1004;
        QTest::newRow("Enter") << int(Qt::Key_Enter) << 0x1005;
        QTest::newRow("Delete") << int(Qt::Key_Delete) << 0x1007;
        QTest::newRow("Home") << int(Qt::Key_Home) << 0x1010;
        QTest::newRow("End") << int(Qt::Key_End) << 0x1011;
        QTest::newRow("Left") << int(Qt::Key_Left) << 0x1012;
        QTest::newRow("Up") << int(Qt::Key_Up) << 0x1013;
        QTest::newRow("Right") << int(Qt::Key_Right) << 0x1014;
        QTest::newRow("Down") << int(Qt::Key_Down) << 0x1015;
        QTest::newRow("PageUp") << int(Qt::Key_PageUp) << 0x1016;
        QTest::newRow("PageDown") << int(Qt::Key_PageDown) << 0x1017;
        QTest::newRow("Shift") << int(Qt::Key_Shift) << 0x1020;
        QTest::newRow("F1") << int(Qt::Key_F1) << 0x1030;
        QTest::newRow("F12") << int(Qt::Key_F12) << 0x103B;
        QTest::newRow("F35") << int(Qt::Key_F35) << 0x1052;
        QTest::newRow("Menu") << int(Qt::Key_Menu) << 0x1055;
        // Qt::Key_VolumeMute (0x01000071) keeps the offset rule and becomes 0x1071, unlike its
        // neighbours VolumeDown (0x01000070) and VolumeUp (0x01000072), which become remote codes
        // below.
        QTest::newRow("VolumeMute is only a special key") << int(Qt::Key_VolumeMute) << 0x1071;
        // The media keys are the remote control's buttons.
        QTest::newRow("MediaTogglePlayPause") << int(Qt::Key_MediaTogglePlayPause) << 0x201C;
        // Play, Pause and TogglePlayPause all land on 0x201C, so fromQt is many-to-one here; toQt
        // of 0x201C can name only one of them, and toQt_data expects MediaTogglePlayPause.
        QTest::newRow("MediaPlay") << int(Qt::Key_MediaPlay) << 0x201C;
        QTest::newRow("MediaPause") << int(Qt::Key_MediaPause) << 0x201C;
        QTest::newRow("MediaStop") << int(Qt::Key_MediaStop) << 0x201D;
        QTest::newRow("MediaPrevious") << int(Qt::Key_MediaPrevious) << 0x201E;
        QTest::newRow("MediaNext") << int(Qt::Key_MediaNext) << 0x201F;
        QTest::newRow("VolumeUp") << int(Qt::Key_VolumeUp) << 0x2020;
        QTest::newRow("VolumeDown") << int(Qt::Key_VolumeDown) << 0x2021;
        // Everything else is unknown.
        QTest::newRow("no key") << 0 << 0xFFFF;
        // Zero and negative values fall in no range and map to Unknown (0xFFFF).
        QTest::newRow("negative") << -5 << 0xFFFF;
        QTest::newRow("unicode letter") << 0x0416 << 0xFFFF;
        QTest::newRow("Key_unknown") << int(Qt::Key_unknown) << 0xFFFF;
        // Back (0x01000061) and LaunchMail (0x010000A0) still fall in the 0x01000000 block and
        // follow the offset rule; Camera (0x01100020) and Call (0x01100004) lie outside it and get
        // 0xFFFF.
        QTest::newRow("Back") << int(Qt::Key_Back) << 0x1061;
        QTest::newRow("LaunchMail") << int(Qt::Key_LaunchMail) << 0x10A0;
        QTest::newRow("Camera") << int(Qt::Key_Camera) << 0xFFFF;
        QTest::newRow("Call") << int(Qt::Key_Call) << 0xFFFF;
    }

    void fromQt()
    {
        QFETCH(int, qt);
        QFETCH(int, code);
        QCOMPARE(KeyCodes::fromQt(qt), code);
    }

    // Same rows as fromQt, so both entry points are held to one table.
    void fromEvent_data() { fromQt_data(); }

    void fromEvent()
    {
        QFETCH(int, qt);
        QFETCH(int, code);
        // The event carries the Qt key value and no modifiers; fromEvent must read only the key
        // from it.
        QKeyEvent e(QEvent::KeyPress, qt, Qt::NoModifier);
        QCOMPARE(KeyCodes::fromEvent(&e), code);
        // Modifiers are not part of the code.
        QKeyEvent shifted(QEvent::KeyPress, qt, Qt::ShiftModifier | Qt::KeypadModifier);
        QCOMPARE(KeyCodes::fromEvent(&shifted), code);
    }

    void fromNoEventIsUnknown()
    {
        // A null event gives Unknown, whose value namedConstantsAreTheHandheldsCodes pins at
        // 0xFFFF.
        QCOMPARE(KeyCodes::fromEvent(nullptr), int(KeyCodes::Unknown));
    }

    void toQt_data()
    {
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("qt");
        // What that key gives back: the code itself, or another one when
        // the code goes one way only.
        QTest::addColumn<int>("back");
        QTest::newRow("A") << 0x41 << int(Qt::Key_A) << 0x41;
        QTest::newRow("Escape") << 0x1000 << int(Qt::Key_Escape) << 0x1000;
        QTest::newRow("Return") << 0x1004 << int(Qt::Key_Return) << 0x1004;
        QTest::newRow("Up") << 0x1013 << int(Qt::Key_Up) << 0x1013;
        QTest::newRow("F12") << 0x103B << int(Qt::Key_F12) << 0x103B;
        QTest::newRow("VolumeMute") << 0x1071 << int(Qt::Key_VolumeMute) << 0x1071;
        QTest::newRow("Play/Pause") << 0x201C << int(Qt::Key_MediaTogglePlayPause) << 0x201C;
        QTest::newRow("Stop") << 0x201D << int(Qt::Key_MediaStop) << 0x201D;
        QTest::newRow("Backward") << 0x201E << int(Qt::Key_MediaPrevious) << 0x201E;
        QTest::newRow("Forward") << 0x201F << int(Qt::Key_MediaNext) << 0x201F;
        QTest::newRow("Volume Up") << 0x2020 << int(Qt::Key_VolumeUp) << 0x2020;
        QTest::newRow("Volume Down") << 0x2021 << int(Qt::Key_VolumeDown) << 0x2021;
        // One way only: the handheld codes that the media and volume keys
        // would have by the general rule. Those keys arrive as remote codes,
        // so a binding stored with one of these codes names its key but is
        // never pressed.
        QTest::newRow("one way: 0x1070 VolumeDown") << 0x1070 << int(Qt::Key_VolumeDown) << 0x2021;
        QTest::newRow("one way: 0x1072 VolumeUp") << 0x1072 << int(Qt::Key_VolumeUp) << 0x2020;
        QTest::newRow("one way: 0x1080 MediaPlay") << 0x1080 << int(Qt::Key_MediaPlay) << 0x201C;
        QTest::newRow("one way: 0x1081 MediaStop") << 0x1081 << int(Qt::Key_MediaStop) << 0x201D;
        QTest::newRow("one way: 0x1082 MediaPrevious") << 0x1082 << int(Qt::Key_MediaPrevious) << 0x201E;
        QTest::newRow("one way: 0x1083 MediaNext") << 0x1083 << int(Qt::Key_MediaNext) << 0x201F;
        QTest::newRow("one way: 0x1085 MediaPause") << 0x1085 << int(Qt::Key_MediaPause) << 0x201C;
        QTest::newRow("one way: 0x1086 MediaTogglePlayPause") << 0x1086 << int(Qt::Key_MediaTogglePlayPause) << 0x201C;
        // Codes 0, 0xFFFF and 0x1500 have no Qt key; toQt gives 0 and the round trip in toQt() is
        // skipped for them.
        QTest::newRow("none") << 0 << 0 << 0;
        QTest::newRow("unknown") << 0xFFFF << 0 << 0;
        QTest::newRow("between the ranges") << 0x1500 << 0 << 0;
    }

    void toQt()
    {
        QFETCH(int, code);
        QFETCH(int, qt);
        QFETCH(int, back);
        QCOMPARE(KeyCodes::toQt(code), qt);
        // Only a real key is fed back through fromQt; fromQt(0) would be Unknown and could never
        // equal back.
        if (qt != 0)
            QCOMPARE(KeyCodes::fromQt(KeyCodes::toQt(code)), back);
    }

    void everyOtherHandheldCodeRoundTrips()
    {
        // Over the whole range the configuration can hold, the table above
        // names every code that does not come back.
        const QList<int> oneWay{0x1070, 0x1072, 0x1080, 0x1081, 0x1082, 0x1083, 0x1085, 0x1086};
        // The bound 0x2100 lies above the last remote code, 0x2021, so both the 0x1000 block and
        // the remote block are covered.
        for (int code = 1; code < 0x2100; ++code) {
            const int qt = KeyCodes::toQt(code);
            // Codes without a Qt key cannot round-trip and are not counted as one-way.
            if (qt == 0)
                continue;
            // The one-way codes must give some other code back, which toQt_data pins exactly.
            if (oneWay.contains(code))
                QVERIFY(KeyCodes::fromQt(qt) != code);
            else
                QCOMPARE(KeyCodes::fromQt(qt), code);
        }
    }

    void namedConstantsAreTheHandheldsCodes()
    {
        // These compare enum values at run time, so a change to a named constant fails here rather
        // than silently shifting stored bindings.
        QCOMPARE(int(KeyCodes::Escape), 0x1000);
        QCOMPARE(int(KeyCodes::Return), 0x1004);
        QCOMPARE(int(KeyCodes::Up), 0x1013);
        QCOMPARE(int(KeyCodes::RemotePauseResume), 0x201C);
        QCOMPARE(int(KeyCodes::RemoteVolumeDown), 0x2021);
        QCOMPARE(int(KeyCodes::Unknown), 0xFFFF);
    }
};

VEMBA_TEST_MAIN_CORE(TestKeyCodes)
#include "tst_keycodes.moc"
