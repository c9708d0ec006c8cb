#pragma once

#include <QWidget>

class Commands;
class PlayerStore;
class PlaylistListView;
class PlaylistModel;
class QFrame;
class QLabel;
class QModelIndex;
class QStackedWidget;
class QToolButton;

// The side panel: a header with the number of entries, the list in the store's order (or a
// hint when it is empty) and a bar of editing buttons, which run the window's commands. The
// list selection is the store's `selection`, both ways. Each button carries the symbol it shows
// in the property "symbol".
class PlaylistView : public QWidget {
    Q_OBJECT
public:
    PlaylistView(PlayerStore& store, Commands& commands, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    PlaylistModel* model() const { return model_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void applyColors();
    void showPlaylist();
    void showSelection();
    void listSelectionChanged();
    void showContextMenu(const QModelIndex& index, const QPoint& globalPos);

    PlayerStore& store_;
    PlaylistModel* model_ = nullptr;
    PlaylistListView* list_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* hint_ = nullptr;
    QLabel* hintIcon_ = nullptr;
    QLabel* hintText_ = nullptr;
    QLabel* countLabel_ = nullptr;
    QList<QFrame*> dividers_;
    QToolButton* addButton_ = nullptr;
    QToolButton* removeButton_ = nullptr;
    QToolButton* moveUpButton_ = nullptr;
    QToolButton* moveDownButton_ = nullptr;
    QToolButton* clearButton_ = nullptr;
    bool applyingSelection_ = false;
};
