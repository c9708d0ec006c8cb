#include "ui/icons.h"

#include <QFile>
#include <QHash>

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

} // namespace

QIcon quiveraIcon(const QString& symbolName)
{
    static const ThemeNames names;
    static const bool resourcesReady = (initQuiveraResources(), true);
    Q_UNUSED(resourcesReady);

    const auto theme = names.bySymbol.constFind(symbolName);
    if (theme == names.bySymbol.constEnd())
        return {};
    const QString bundled = QStringLiteral(":/icons/%1.svg").arg(symbolName);
    return QIcon::fromTheme(*theme, QIcon(bundled));
}

QString appIconResourcePath()
{
    static const bool resourcesReady = (initQuiveraResources(), true);
    Q_UNUSED(resourcesReady);
    const QString path = QStringLiteral(":/AppIcon.svg");
    return QFile::exists(path) ? path : QString();
}
