/*
 * Draws a named symbol as a flat-coloured silhouette: the icon's alpha gives the shape and the
 * colour is painted through it. The engine behind symbolIcon() holds just a name and two colours,
 * and its drawing requests go to symbolPixmap(), which looks in the application-wide QPixmapCache
 * before it renders. Icons and direct calls build the same cache keys, so equal requests can share
 * one pixmap.
 */
#include "ui/symbolicon.h"

#include "ui/icons.h"

#include <QHash>
#include <QIconEngine>
#include <QPainter>
#include <QPixmapCache>

namespace {

const QIcon& baseIcon(const QString& symbolName)
{
    // Theme look-ups walk the icon directories; one per symbol is enough.
    static QHash<QString, QIcon> icons;
    auto it = icons.find(symbolName);
    if (it == icons.end())
        it = icons.insert(symbolName, quiveraIcon(symbolName));
    // The reference points into the hash, where a later insertion can move entries, so use it at
    // once and don't keep it.
    return *it;
}

class SymbolIconEngine : public QIconEngine {
public:
    SymbolIconEngine(QString symbolName, QColor color, QColor disabledColor)
        : symbolName_(std::move(symbolName)), color_(color), disabledColor_(disabledColor)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State) override
    {
        const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, symbolPixmap(symbolName_, rect.size(), dpr, colorFor(mode)));
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }

    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        return symbolPixmap(symbolName_, size, scale, colorFor(mode));
    }

    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override { return size; }
    QIconEngine* clone() const override { return new SymbolIconEngine(*this); }
    QString key() const override { return QStringLiteral("quivera-symbol"); }

private:
    QColor colorFor(QIcon::Mode mode) const
    {
        // Active and Selected modes get the normal colour too.
        return mode == QIcon::Disabled ? disabledColor_ : color_;
    }

    QString symbolName_;
    QColor color_;
    QColor disabledColor_;
};

} // namespace

QIcon symbolIcon(const QString& symbolName, const QColor& color, const QColor& disabledColor)
{
    return QIcon(new SymbolIconEngine(symbolName, color, disabledColor));
}

QPixmap symbolPixmap(const QString& symbolName, QSize size, qreal devicePixelRatio,
                     const QColor& color)
{
    // Requests share a pixmap only if name, size, ratio and colour with its alpha all agree:
    // "play.fill" at 24×24, ratio 2, in opaque white gives
    // "quivera-symbol:play.fill:24x24@2:ffffffff".
    const QString key = QStringLiteral("quivera-symbol:%1:%2x%3@%4:%5")
                            .arg(symbolName)
                            .arg(size.width())
                            .arg(size.height())
                            .arg(devicePixelRatio)
                            .arg(color.rgba(), 0, 16);
    QPixmap tinted;
    if (QPixmapCache::find(key, &tinted))
        return tinted;

    const QPixmap shape = baseIcon(symbolName).pixmap(size, devicePixelRatio);
    tinted = QPixmap(shape.size());
    tinted.setDevicePixelRatio(shape.devicePixelRatio());
    tinted.fill(Qt::transparent);
    // A QPainter can't begin on a null pixmap.
    if (!shape.isNull()) {
        QPainter painter(&tinted);
        painter.drawPixmap(0, 0, shape);
        // SourceIn replaces the shape's colours with `color` and multiplies its alpha by the
        // shape's, so soft edges survive and transparent pixels stay clear.
        painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
        painter.fillRect(QRect(QPoint(0, 0), shape.size()), color);
    }
    QPixmapCache::insert(key, tinted);
    return tinted;
}
