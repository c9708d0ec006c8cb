#pragma once

#include <QFont>

// The application font scaled by `factor`, in the given weight: the text styles of the views.
QFont scaledFont(qreal factor, QFont::Weight weight = QFont::Normal);
