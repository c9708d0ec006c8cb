#include "ui/icons.h"

#include <QFile>
#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QSvgRenderer>

#include <optional>

static void initQuiveraResources()
{
    // The resources live in a static library: nothing else would pull its initialiser in.
    Q_INIT_RESOURCE(resources);
}

namespace {

struct ThemeNames {
    QHash<QString, QString> bySymbol{
        {QStringLiteral("play.fill"), QStringLiteral("media-playback-start")},
        {QStringLiteral("pause.fill"), QStringLiteral("media-playback-pause")},
        {QStringLiteral("backward.end.fill"), QStringLiteral("media-skip-backward")},
        {QStringLiteral("gobackward.10"), QStringLiteral("media-seek-backward")},
        {QStringLiteral("goforward.10"), QStringLiteral("media-seek-forward")},
        {QStringLiteral("forward.end.fill"), QStringLiteral("media-skip-forward")},
        {QStringLiteral("speaker.wave.2.fill"), QStringLiteral("audio-volume-high")},
        {QStringLiteral("speaker.slash.fill"), QStringLiteral("audio-volume-muted")},
        {QStringLiteral("arrow.up.left.and.arrow.down.right"), QStringLiteral("view-fullscreen")},
        {QStringLiteral("sidebar.left"), QStringLiteral("view-sidebar")},
        {QStringLiteral("folder.badge.plus"), QStringLiteral("folder-new")},
        {QStringLiteral("plus"), QStringLiteral("list-add")},
        {QStringLiteral("minus"), QStringLiteral("list-remove")},
        {QStringLiteral("arrow.up"), QStringLiteral("go-up")},
        {QStringLiteral("arrow.down"), QStringLiteral("go-down")},
        {QStringLiteral("trash"), QStringLiteral("user-trash")},
        {QStringLiteral("music.note"), QStringLiteral("audio-x-generic")},
        {QStringLiteral("film"), QStringLiteral("video-x-generic")},
        {QStringLiteral("music.note.list"), QStringLiteral("view-media-playlist")},
    };
};

// Looks the theme up the first time the icon is drawn or measured, not when it is made. The
// first look-up reads the theme's index (hundreds of folders): done while the window is built,
// it held back the start of playback of a file opened with the program.
class ThemeIconEngine : public QIconEngine {
public:
    ThemeIconEngine(QString themeName, QString bundledPath)
        : themeName_(std::move(themeName)), bundledPath_(std::move(bundledPath))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // `size` is in device pixels here.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().pixmap(size, 1.0, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state,
                         qreal scale) override
    {
        return icon().pixmap(size, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return icon().availableSizes(mode, state);
    }
    QString iconName() override { return icon().name(); }
    // The bundled drawing is always there to fall back on.
    bool isNull() override { return false; }
    QIconEngine* clone() const override { return new ThemeIconEngine(*this); }
    QString key() const override { return QStringLiteral("quivera-theme"); }

private:
    const QIcon& icon()
    {
        if (!resolved_) {
            // hicolor is where programs install their own icons, not a set of action icons:
            // with no desktop theme chosen the bundled drawings are the ones that fit, and
            // reading hicolor's index for nothing costs milliseconds and half a megabyte.
            const QString desktopTheme = QIcon::themeName();
            resolved_ = desktopTheme.isEmpty() || desktopTheme == QLatin1String("hicolor")
                            ? QIcon(bundledPath_)
                            : QIcon::fromTheme(themeName_, QIcon(bundledPath_));
        }
        return *resolved_;
    }

    QString themeName_;
    QString bundledPath_;
    std::optional<QIcon> resolved_;
};

} // namespace

QIcon quiveraIcon(const QString& symbolName)
{
    static const ThemeNames names;
    static const bool resourcesReady = (initQuiveraResources(), true);
    Q_UNUSED(resourcesReady);

    const auto theme = names.bySymbol.constFind(symbolName);
    if (theme == names.bySymbol.constEnd())
        return {};
    return QIcon(new ThemeIconEngine(*theme, QStringLiteral(":/icons/%1.svg").arg(symbolName)));
}

namespace {

// The drawing in a transparent pixmap of `box` × `box` device-independent pixels (keeping its
// shape) at `ratio` device pixels per pixel.
QPixmap drawAppIcon(QSvgRenderer& renderer, int box, qreal ratio)
{
    QSize size = renderer.defaultSize();
    size.scale(box, box, Qt::KeepAspectRatio);
    QPixmap pixmap(size * ratio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    renderer.render(&painter);
    painter.end();
    pixmap.setDevicePixelRatio(ratio);
    return pixmap;
}

} // namespace

QIcon appWindowIcon()
{
    const QString path = appIconResourcePath();
    if (path.isEmpty())
        return {};
    // The sizes the X11 platform sends the window manager for a scalable icon, drawn from one
    // reading of the drawing: given the SVG itself, it reads and parses it again for each size
    // when the window is created, before a file opened with the program can start.
    QSvgRenderer renderer(path);
    if (!renderer.isValid())
        return QIcon(path);
    QIcon icon;
    for (const int side : {16, 32, 64, 128})
        icon.addPixmap(drawAppIcon(renderer, side, 1.0));
    return icon;
}

QPixmap appIconPixmap(int box, qreal ratio)
{
    const QString path = appIconResourcePath();
    if (path.isEmpty())
        return {};
    QSvgRenderer renderer(path);
    return renderer.isValid() ? drawAppIcon(renderer, box, ratio) : QPixmap();
}

QString appIconResourcePath()
{
    static const bool resourcesReady = (initQuiveraResources(), true);
    Q_UNUSED(resourcesReady);
    const QString path = QStringLiteral(":/AppIcon.svg");
    return QFile::exists(path) ? path : QString();
}
