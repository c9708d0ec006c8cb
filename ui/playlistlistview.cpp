/*
 * Shows the playlist as a sidebar list whose rows are drawn by a delegate: a rounded selection, a
 * tinted icon, the title and a smaller type line below it. The view looks after the palette and
 * the mouse, and hands a right-clicked row to the onContextMenu callback. The delegate reads what
 * it draws from the model's roles. Its paint() and sizeHint() share the constants and
 * captionFont(), so the height asked for fits the text drawn.
 */
#include "ui/playlistlistview.h"

#include "ui/playlistmodel.h"
#include "ui/symbolicon.h"

#include <QContextMenuEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

namespace {

constexpr int rowMargin = 4;   // above and below the text column
constexpr int lineSpacing = 3; // between title and type
// The 16 pixel drawing is centred in this 20 pixel column, so it starts 2 pixels in.
constexpr int iconBox = 20;
constexpr int iconSize = 16;
constexpr int iconGap = 10;
constexpr int sideInset = 8;   // selection background from the list's edges
constexpr int sidePadding = 8; // content from the selection background's edges

} // namespace

PlaylistListView::PlaylistListView(QWidget* parent) : QListView(parent)
{
    setObjectName(QStringLiteral("playlistList"));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Every row has the same height: the view then lays out 10,000 rows without asking each.
    setUniformItemSizes(true);
    setFrameShape(QFrame::NoFrame);
    // Nothing lies beyond the right edge to scroll to: paint() elides both texts to the row's
    // width.
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setMouseTracking(true);
    setItemDelegate(new PlaylistRowDelegate(this));
    useSidebarColours();
}

// Runs from the constructor and again after a palette change, so a switch of the desktop's colours
// at run time is followed too.
void PlaylistListView::useSidebarColours()
{
    // A sidebar: the window's colour rather than the white of a document. Setting it causes
    // one more palette change, which finds the colour already in place.
    QPalette sidebar = palette();
    if (sidebar.color(QPalette::Base) == sidebar.color(QPalette::Window))
        return;
    sidebar.setColor(QPalette::Base, sidebar.color(QPalette::Window));
    setPalette(sidebar);
}

void PlaylistListView::changeEvent(QEvent* event)
{
    QListView::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        useSidebarColours();
}

void PlaylistListView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::RightButton) {
        // The context menu acts on the clicked row; the selection stays where it was.
        event->accept();
        return;
    }
    QListView::mousePressEvent(event);
}

void PlaylistListView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // The base class emits doubleClicked() whatever the button, so two quick right clicks would
    // otherwise count as a double click on the row.
    if (event->button() != Qt::LeftButton) {
        event->accept();
        return;
    }
    QListView::mouseDoubleClickEvent(event);
}

void PlaylistListView::contextMenuEvent(QContextMenuEvent* event)
{
    const QModelIndex index = indexAt(event->pos());
    // Below the last row, or with no callback set, the event is left for the parent widget.
    if (!index.isValid() || !onContextMenu) {
        event->ignore();
        return;
    }
    onContextMenu(index, event->globalPos());
    event->accept();
}

// Scales with the row's font: 10 pt gives 8.5 pt. Measuring and drawing must both use it, or the
// row height no longer suits the type line.
QFont PlaylistRowDelegate::captionFont(const QFont& base)
{
    QFont caption = base;
    caption.setPointSizeF(base.pointSizeF() * 0.85);
    return caption;
}

void PlaylistRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                const QModelIndex& index) const
{
    const QPalette& palette = option.palette;
    const bool selected = option.state & QStyle::State_Selected;
    const bool focused = option.widget && option.widget->hasFocus();
    // HighlightedText is meant to be read on the Highlight fill, which is drawn only for a
    // selected row in a focused list. A selected row without focus keeps the normal text colours
    // on its faint tint.
    const bool onAccent = selected && focused;
    const QColor primary =
        onAccent ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    QColor secondary = palette.color(QPalette::PlaceholderText);
    if (onAccent) {
        secondary = palette.color(QPalette::HighlightedText);
        secondary.setAlphaF(0.75);
    }

    // The view draws its rows with one painter, so font, pen and render hint must not leak into
    // the next row.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    // One pixel off the top and bottom leaves a gap of two between the backgrounds of neighbouring
    // rows.
    const QRect background = option.rect.adjusted(sideInset, 1, -sideInset, -1);
    if (selected) {
        // Accent while the list has the keyboard, a neutral tint otherwise (the sidebar look).
        QColor fill = palette.color(QPalette::Highlight);
        if (!focused) {
            fill = palette.color(QPalette::Text);
            // A faint layer of the text colour suits light and dark themes alike.
            fill.setAlphaF(0.12);
        }
        QPainterPath path;
        path.addRoundedRect(QRectF(background), 5, 5);
        painter->fillPath(path, fill);
    }

    const bool isCurrent = index.data(PlaylistModel::IsCurrentRole).toBool();
    const QString symbol = index.data(PlaylistModel::SymbolRole).toString();
    // The current entry's icon takes the accent colour, except on the accent fill, where it would
    // vanish.
    const QColor iconColor =
        onAccent ? primary : (isCurrent ? palette.color(QPalette::Highlight) : secondary);
    // In a row starting at x 0 the background starts at 8, this column at 16, the icon at 18 and
    // the text at 46.
    const int left = background.left() + sidePadding;
    const QRect iconRect(left + (iconBox - iconSize) / 2,
                         option.rect.top() + (option.rect.height() - iconSize) / 2, iconSize,
                         iconSize);
    // Passed on so that the icon is made for the screen's real pixels; a painter without a device
    // counts as 1.
    const qreal dpr = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
    painter->drawPixmap(iconRect, symbolPixmap(symbol, QSize(iconSize, iconSize), dpr, iconColor));

    const int textLeft = left + iconBox + iconGap;
    // In a row 200 wide the background's right() is 191, which leaves 191 - 8 - 46 = 137 for text.
    // A very narrow list would give a negative width, hence the 0.
    const int textWidth = std::max(0, background.right() - sidePadding - textLeft);
    const QFontMetrics titleMetrics(option.font);
    const QFont caption = captionFont(option.font);
    const QFontMetrics captionMetrics(caption);
    // Centres both lines as one block. With heights of 16 and 14 sizeHint() gives 41, and the text
    // starts (41 - 16 - 3 - 14) / 2 = 4 below the top, which is rowMargin.
    const int top =
        option.rect.top() +
        (option.rect.height() - titleMetrics.height() - lineSpacing - captionMetrics.height()) / 2;

    painter->setFont(option.font);
    painter->setPen(primary);
    const QString title =
        titleMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top, textWidth, titleMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, title);

    painter->setFont(caption);
    painter->setPen(secondary);
    const QString type = captionMetrics.elidedText(index.data(PlaylistModel::TypeRole).toString(),
                                                   Qt::ElideRight, textWidth);
    painter->drawText(QRect(textLeft, top + titleMetrics.height() + lineSpacing, textWidth,
                            captionMetrics.height()),
                      Qt::AlignLeft | Qt::AlignVCenter, type);
    painter->restore();
}

// Depends on the font and not on the index, as uniform item sizes require: the size of one row
// stands for the others.
QSize PlaylistRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    const int height = rowMargin + QFontMetrics(option.font).height() + lineSpacing +
                       QFontMetrics(captionFont(option.font)).height() + rowMargin;
    // With a small font the icon column decides: a row is at least 20 + 2 * 4 = 28 high.
    return QSize(200, std::max(height, iconBox + 2 * rowMargin));
}
