#pragma once

#include <QApplication>
#include <QList>
#include <QTest>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

// Presses a key in a window every 20 ms from another thread, as the X server's input arrives,
// and times how long each press waited for the main thread to get to it. `window` names the
// window to press in (none: the press is only timed); `state` reads what the key toggles, so
// the presses that had their effect are counted.
class KeyPresser {
public:
    KeyPresser(Qt::Key key, std::function<QWidget*()> window, std::function<bool()> state)
        : key_(key), window_(std::move(window)), state_(std::move(state))
    {
    }
    ~KeyPresser() { stop(); }
    KeyPresser(const KeyPresser&) = delete;
    KeyPresser& operator=(const KeyPresser&) = delete;

    void start()
    {
        running_ = true;
        thread_ = std::thread([this] {
            while (running_) {
                const auto posted = std::chrono::steady_clock::now();
                QMetaObject::invokeMethod(qApp, [this, posted] { press(posted); },
                                          Qt::QueuedConnection);
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
        });
    }
    void stop()
    {
        running_ = false;
        if (thread_.joinable())
            thread_.join();
        // Presses still queued are dropped now, not answered in the next test.
        QCoreApplication::processEvents();
        stopped_ = true;
    }

    int answered() const { return int(delaysMs_.size()); }
    int toggles() const { return toggles_; }
    double longestMs() const
    {
        return delaysMs_.isEmpty() ? 0 : *std::max_element(delaysMs_.begin(), delaysMs_.end());
    }
    double medianMs() const
    {
        if (delaysMs_.isEmpty())
            return 0;
        QList<double> sorted = delaysMs_;
        std::sort(sorted.begin(), sorted.end());
        return sorted.at(sorted.size() / 2);
    }
    void report(const char* what) const
    {
        qInfo("%s: %d key presses answered, longest wait %.1f ms, median %.1f ms", what,
              answered(), longestMs(), medianMs());
    }

private:
    void press(std::chrono::steady_clock::time_point posted)
    {
        if (stopped_)
            return;
        delaysMs_.append(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - posted)
                .count());
        QWidget* window = window_ ? window_() : nullptr;
        if (!window || !window->isVisible())
            return;
        QApplication::setActiveWindow(window);
        const bool before = state_();
        QTest::keyClick(window, key_);
        if (state_() != before)
            ++toggles_;
    }

    Qt::Key key_;
    std::function<QWidget*()> window_;
    std::function<bool()> state_;
    std::thread thread_;
    std::atomic<bool> running_ = false;
    bool stopped_ = false;
    QList<double> delaysMs_;
    int toggles_ = 0;
};
