// The program's icons: theme icons are looked up when first drawn (not while the window is
// built), fall back to the bundled drawings, and the window icon carries its usual sizes.

#include "ui/icons.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A one-icon theme `name` under `root`: media-playback-start as a plain red square.
void writeRedTheme(const QString& root, const QString& name)
{
    QDir(root).mkpath(name + QStringLiteral("/16x16/actions"));
    QFile index(root + QLatin1Char('/') + name + QStringLiteral("/index.theme"));
    QVERIFY(index.open(QIODevice::WriteOnly));
    index.write("[Icon Theme]\nName=" + name.toUtf8() +
                "\nDirectories=16x16/actions\n\n"
                "[16x16/actions]\nSize=16\nType=Fixed\nContext=Actions\n");
    index.close();
    QImage red(16, 16, QImage::Format_ARGB32);
    red.fill(Qt::red);
    QVERIFY(red.save(root + QLatin1Char('/') + name +
                     QStringLiteral("/16x16/actions/media-playback-start.png")));
}

QRgb centre(const QIcon& icon, int side)
{
    const QImage image = icon.pixmap(QSize(side, side), 1.0).toImage();
    return image.isNull() ? 0 : image.pixel(image.width() / 2, image.height() / 2);
}

bool isRed(QRgb pixel)
{
    return qRed(pixel) > 200 && qGreen(pixel) < 40 && qBlue(pixel) < 40 && qAlpha(pixel) > 200;
}

} // namespace

class IconsTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        QVERIFY(themes_.isValid());
        writeRedTheme(themes_.path(), QStringLiteral("Prueba"));
        writeRedTheme(themes_.path(), QStringLiteral("hicolor"));
        QIcon::setThemeSearchPaths({themes_.path()});
        QIcon::setFallbackThemeName(QString());
    }

    void unknownSymbolIsNull() { QVERIFY(quiveraIcon(QStringLiteral("no.such.symbol")).isNull()); }

    // The theme in force when the icon is first drawn decides, not the one at creation: made
    // while no theme has the icon, drawn once the theme has it, it shows the theme's.
    void themeLookedUpWhenFirstDrawn()
    {
        QIcon::setThemeName(QStringLiteral("NoSuchTheme"));
        const QIcon play = quiveraIcon(QStringLiteral("play.fill"));
        QVERIFY(!play.isNull());
        QIcon::setThemeName(QStringLiteral("Prueba"));
        QVERIFY(isRed(centre(play, 16)));
    }

    // hicolor is the fallback every system has, where programs put their own icons: when the
    // desktop names no other theme, the bundled drawings show even if hicolor has the name.
    void hicolorAloneGivesBundled()
    {
        QIcon::setThemeName(QStringLiteral("hicolor"));
        const QIcon play = quiveraIcon(QStringLiteral("play.fill"));
        QVERIFY(!play.pixmap(16).isNull());
        QVERIFY(!isRed(centre(play, 16)));
    }

    // Without a theme icon the bundled drawing shows, in its own colours.
    void bundledWithoutThemeIcon_data()
    {
        QTest::addColumn<QString>("symbol");
        QTest::newRow("pause") << QStringLiteral("pause.fill");
        QTest::newRow("sidebar") << QStringLiteral("sidebar.left");
        QTest::newRow("folder") << QStringLiteral("folder.badge.plus");
    }
    void bundledWithoutThemeIcon()
    {
        QFETCH(QString, symbol);
        QIcon::setThemeName(QStringLiteral("Prueba"));
        const QIcon icon = quiveraIcon(symbol);
        const QImage image = icon.pixmap(QSize(32, 32), 1.0).toImage();
        QVERIFY(!image.isNull());
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y) {
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = qAlpha(image.pixel(x, y)) > 0 && !isRed(image.pixel(x, y));
        }
        QVERIFY2(drawn, "the bundled drawing is empty or the theme's red square showed");
    }

    // The sizes the X11 platform sends the window manager, each drawn, none needing the SVG.
    void windowIconSizes()
    {
        const QIcon icon = appWindowIcon();
        QCOMPARE(icon.availableSizes(),
                 (QList<QSize>{{16, 16}, {32, 32}, {64, 64}, {128, 128}}));
        for (const QSize& size : icon.availableSizes())
            QVERIFY(qAlpha(centre(icon, size.width())) > 0);
    }

private:
    QTemporaryDir themes_;
};

QTEST_MAIN(IconsTest)
#include "tst_icons.moc"
