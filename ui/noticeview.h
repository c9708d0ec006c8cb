#pragma once

#include <QString>
#include <QTimer>
#include <QWidget>

#include <chrono>

// A short text on an opaque capsule in the top right corner of its parent (the video area):
// "Volumen: 85 %", "Silenciado". One at a time: a new one replaces the one showing. It is a
// native window, because only native windows show over libVLC's picture, shaped to the capsule
// (a translucent one would be drawn against black), and it takes no clicks, keys or focus.
//
// Views post to it directly (ContentView::notice()); what the store wants said comes through
// PlayerStore::noticeRequested, which ContentView hands on here.
class NoticeView : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds displayTime{1500};
    static constexpr int margin = 16;

    explicit NoticeView(QWidget* parent);

    // Shows `text` for displayTime from now, in place of whatever notice shows. Nothing happens
    // while the parent is not on screen: a notice is about this moment only.
    void post(const QString& text);
    // The text showing or last shown.
    QString text() const { return text_; }
    // Tests keep a notice up longer.
    void setDisplayTime(std::chrono::milliseconds time) { hideTimer_.setInterval(time); }

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fitAndPlace();

    QString text_;
    QString shownText_; // elided to the room there is
    QTimer hideTimer_;
};
