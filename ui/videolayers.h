#pragma once

#include <QWidget>

// The layers drawn above libVLC's picture. Only native windows show over a playing video, and
// a translucent one is drawn against black, so each layer is a native window, opaque or shaped.

// Makes `widget` a native window of its own without making its ancestors native.
void makeNative(QWidget* widget);
// Shapes `widget` to a capsule of its current size (round ends, straight sides).
void shapeAsCapsule(QWidget* widget);

// An indeterminate spinner on an opaque disc: a native window of its own, for above the picture.
QWidget* createLoadingIndicator(QWidget* parent);
// The same spinner painted as part of `parent`'s own window (the idle overlay): showing and
// hiding it costs no window of its own, so no wait on the display server.
QWidget* createInlineLoadingIndicator(QWidget* parent);
// The drop outline: a rounded accent ring, so the video keeps showing through its middle.
QWidget* createDropOutline(QWidget* parent);
// "Soltar para añadir y reproducir" on an opaque capsule.
QWidget* createDropLabel(QWidget* parent);
