#pragma once

#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

// The list of the playlist panel, in the look of a sidebar. A right click opens the row's
// context menu without moving the selection. (The delete key is the panel's remove command,
// added to this list; Space, Left, Right and M go to the window's commands, see ui/commands.h.)
class PlaylistListView : public QListView {
public:
    explicit PlaylistListView(QWidget* parent = nullptr);

    std::function<void(const QModelIndex& index, const QPoint& globalPos)> onContextMenu;

protected:
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void useSidebarColours();
};

// One row: the type icon in a 20-point box, then the title over the upper-case type. The
// current entry's icon is drawn in the accent colour, the others dimmed.
class PlaylistRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QFont captionFont(const QFont& base);
};
