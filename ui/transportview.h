#pragma once

#include <QWidget>

class PlayerStore;

class TransportView : public QWidget {
    Q_OBJECT
public:
    explicit TransportView(PlayerStore& store, QWidget* parent = nullptr);

private:
    PlayerStore& store_;
};
