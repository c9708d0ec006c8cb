// The toolkit floor: the floor's libVLC with the same engine options, in the smallest Qt Widgets
// program that plays like the player does: a main window of the player's default size with a
// native child of the video area's size, the file started when the window is first shown.
// Between the floor and this lies what the toolkit costs (its libraries, the X connection, a
// window's backing store); between this and the player, what the player itself adds.
//
//   bench_qtfloor [--size WxH] [--rate R] FILE
//       plays FILE (at R times the normal speed), keeps the window until SIGTERM

#include "benchengine.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMainWindow>

#include <X11/Xlib.h>

#include <cstdio>

namespace {

class PlayerWindow : public QMainWindow {
public:
    PlayerWindow(libvlc_instance_t* instance, libvlc_media_player_t* player, QSize videoSize,
                 QString file, double rate)
        : instance_(instance), player_(player), file_(std::move(file)), rate_(rate)
    {
        auto* content = new QWidget(this);
        auto* row = new QHBoxLayout(content);
        row->setContentsMargins(0, 0, 0, 0);
        row->addStretch(1);
        video_ = new QWidget(content);
        video_->setAttribute(Qt::WA_NativeWindow);
        video_->setFixedSize(videoSize);
        row->addWidget(video_);
        setCentralWidget(content);
        resize(1100, 680);
    }

protected:
    void showEvent(QShowEvent* event) override
    {
        QMainWindow::showEvent(event);
        if (started_)
            return;
        started_ = true;
        libvlc_media_player_set_xwindow(player_, static_cast<uint32_t>(video_->winId()));
        libvlc_media_t* media =
            libvlc_media_new_path(instance_, file_.toLocal8Bit().constData());
        libvlc_media_player_set_media(player_, media);
        libvlc_media_release(media);
        libvlc_media_player_set_rate(player_, static_cast<float>(rate_));
        libvlc_media_player_play(player_);
    }

private:
    libvlc_instance_t* instance_;
    libvlc_media_player_t* player_;
    QWidget* video_ = nullptr;
    QString file_;
    double rate_ = 1;
    bool started_ = false;
};

} // namespace

int main(int argc, char* argv[])
{
    XInitThreads();
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    QStringList arguments = QCoreApplication::arguments();
    QSize videoSize(821, 479);
    double rate = 1;
    while (arguments.size() >= 4 && arguments[1].startsWith(QLatin1String("--"))) {
        if (arguments[1] == QLatin1String("--size")) {
            const QStringList parts = arguments[2].split(QLatin1Char('x'));
            if (parts.size() == 2)
                videoSize = QSize(parts[0].toInt(), parts[1].toInt());
        } else if (arguments[1] == QLatin1String("--rate")) {
            rate = arguments[2].toDouble();
        } else {
            break;
        }
        arguments.remove(1, 2);
    }
    if (arguments.size() != 2 || !(rate > 0)) {
        std::fprintf(stderr, "usage: bench_qtfloor [--size WxH] [--rate R] FILE\n");
        return 2;
    }
    libvlc_instance_t* instance = newBenchInstance();
    if (!instance) {
        std::fprintf(stderr, "bench_qtfloor: libvlc_new failed\n");
        return 1;
    }
    libvlc_media_player_t* player = newBenchPlayer(instance);
    int status = 0;
    {
        PlayerWindow window(instance, player, videoSize, arguments[1], rate);
        window.show();
        status = application.exec();
        libvlc_media_player_stop(player);
    }
    libvlc_media_player_release(player);
    libvlc_release(instance);
    return status;
}
