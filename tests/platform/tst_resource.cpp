/*
 * Checks that the images the player asks for by name can be loaded, and that a document link
 * derives its MIME type and icon from a bare file name. The image tests load each name through
 * Resource::loadPixmap and inspect pixels of the converted QImage: the size, whether any pixel
 * differs from the top-left one, transparency at the icon corners, and sample points on the title.
 * The DocLnk tests build a link from a path alone, so no file has to exist. They compare its type
 * by prefix or substring, and its pixmap by size and cache key.
 */
#include "doclnk.h"
#include "resource.h"
#include "testenv.h"

#include <QApplication>
#include <QImage>
#include <QPixmap>
#include <QtTest/QtTest>

class TestResource : public QObject
{
    Q_OBJECT

private slots:
    // Each row names one image under the "vemba2/" prefix, together with the size it must have.
    // All fifteen icons are 32 by 32; only the title is larger, at 240 by 160.
    void everyImageThePlayerNamesIsCompiledIn_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QSize>("size");
        const QSize icon(32, 32);
        for (const char *n : { "info", "add_to_playlist", "remove_from_playlist", "up", "down", "playlist",
                               "player_play", "player_pause", "player_start", "player_end", "rew", "play",
                               "stop", "fwd", "eject" })
            QTest::newRow(n) << QStringLiteral("vemba2/") + QLatin1String(n) << icon;
        QTest::newRow("title") << QStringLiteral("vemba2/title") << QSize(240, 160);
    }

    void everyImageThePlayerNamesIsCompiledIn()
    {
        QFETCH(QString, name);
        QFETCH(QSize, size);
        const QPixmap pm = Resource::loadPixmap(name);
        QVERIFY(!pm.isNull());
        QCOMPARE(pm.size(), size);
        // Something is drawn: not every pixel is the same.
        const QImage img = pm.toImage();
        // The scan stops at the first pixel that differs from (0,0). An image of the right size
        // filled with a single colour, such as a blank placeholder, therefore fails here.
        const QRgb first = img.pixel(0, 0);
        bool varied = false;
        for (int y = 0; y < img.height() && !varied; ++y)
            for (int x = 0; x < img.width() && !varied; ++x)
                varied = img.pixel(x, y) != first;
        QVERIFY(varied);
    }

    // For each icon, the top-left pixel must be fully transparent and more than 100 pixels must be
    // fully opaque. An icon that is entirely clear or only faint fails, and the icon's name
    // becomes the failure message.
    void iconsAreOnTransparentGround()
    {
        for (const char *n : { "play", "stop", "rew", "fwd", "eject", "player_play" }) {
            const QImage img = Resource::loadPixmap(QStringLiteral("vemba2/") + QLatin1String(n)).toImage();
            // A QCOMPARE failure returns from the slot, so the loop stops at the first icon that
            // fails and later icons go unchecked.
            QCOMPARE(qAlpha(img.pixel(0, 0)), 0);
            int opaque = 0;
            for (int y = 0; y < img.height(); ++y)
                for (int x = 0; x < img.width(); ++x)
                    opaque += qAlpha(img.pixel(x, y)) == 255;
            QVERIFY2(opaque > 100, n);
        }
    }

    void titleIsLightLettersOnBlack()
    {
        const QImage img = Resource::loadPixmap(QStringLiteral("vemba2/title")).toImage();
        // qRgb carries alpha 255, so these two points must be opaque black; a transparent pixel
        // does not match.
        QCOMPARE(img.pixel(2, 2), qRgb(0, 0, 0));
        QCOMPARE(img.pixel(120, 150), qRgb(0, 0, 0));
        // The stem of the 'b' is a light stroke.
        QVERIFY(qGray(img.pixel(132, 80)) > 180);
    }

    // Three kinds of miss are tested: an unknown name under the right prefix, a known image name
    // under another prefix, and an empty name. Each must give a null pixmap, not some fallback
    // image.
    void missingNameGivesANullPixmap()
    {
        QVERIFY(Resource::loadPixmap(QStringLiteral("vemba2/no_such_image")).isNull());
        QVERIFY(Resource::loadPixmap(QStringLiteral("other/play")).isNull());
        QVERIFY(Resource::loadPixmap(QString()).isNull());
    }

    // The prefix column is matched in two ways. A value with a slash must start the type, so
    // "audio/" accepts any audio subtype. A value without a slash only needs to appear somewhere
    // in the type, as with "mpegurl" in the m3u row.
    void docLnkTypeIsTheMimeTypeByName_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("prefix");
        QTest::newRow("mp3") << QStringLiteral("/music/song.mp3") << QStringLiteral("audio/mpeg");
        QTest::newRow("ogg") << QStringLiteral("/music/song.ogg") << QStringLiteral("audio/");
        QTest::newRow("wav") << QStringLiteral("song.wav") << QStringLiteral("audio/");
        QTest::newRow("avi") << QStringLiteral("/video/clip.avi") << QStringLiteral("video/");
        QTest::newRow("mpeg") << QStringLiteral("clip.mpeg") << QStringLiteral("video/mpeg");
        QTest::newRow("upper-case extension") << QStringLiteral("CLIP.AVI") << QStringLiteral("video/");
        QTest::newRow("m3u") << QStringLiteral("list.m3u") << QStringLiteral("mpegurl");
        // Both a path with no extension and a stream address fall through to the generic
        // application/octet-stream type.
        QTest::newRow("no extension") << QStringLiteral("/data/somefile") << QStringLiteral("application/octet-stream");
        QTest::newRow("stream address") << QStringLiteral("http://radio.example/live") << QStringLiteral("application/octet-stream");
    }

    void docLnkTypeIsTheMimeTypeByName()
    {
        QFETCH(QString, file);
        QFETCH(QString, prefix);
        // The name alone decides: the file need not exist.
        const DocLnk lnk(file);
        QCOMPARE(lnk.file(), file);
        // Newer MIME data name some types differently (m3u:
        // application/vnd.apple.mpegurl, an alias of audio/x-mpegurl).
        QVERIFY2(prefix.contains(QLatin1Char('/')) ? lnk.type().startsWith(prefix) : lnk.type().contains(prefix),
                 qPrintable(lnk.type()));
    }

    // Two .mp3 links in different folders must share one pixmap cache key, so the icon is chosen
    // by type and not by path. The icon is at most 16 by 16. A file with no extension still gets a
    // non-null icon.
    void docLnkPixmapIsSmallAndSharedPerType()
    {
        const QPixmap a = DocLnk(QStringLiteral("a.mp3")).pixmap();
        const QPixmap b = DocLnk(QStringLiteral("/other/b.mp3")).pixmap();
        const QPixmap v = DocLnk(QStringLiteral("c.avi")).pixmap();
        QVERIFY(!a.isNull());
        QVERIFY(!v.isNull());
        QVERIFY(a.width() <= 16 && a.height() <= 16);
        QCOMPARE(a.cacheKey(), b.cacheKey());
        QVERIFY(!DocLnk(QStringLiteral("README")).pixmap().isNull());
    }
};

VEMBA_TEST_MAIN(TestResource)
#include "tst_resource.moc"
