#include "ui/transportview.h"

#include "core/playerstore.h"

TransportView::TransportView(PlayerStore& store, QWidget* parent) : QWidget(parent), store_(store) {}
