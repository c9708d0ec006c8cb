#pragma once

#include <QWidget>

class PlayerStore;

class PlaylistView : public QWidget {
    Q_OBJECT
public:
    explicit PlaylistView(PlayerStore& store, QWidget* parent = nullptr);

private:
    PlayerStore& store_;
};
