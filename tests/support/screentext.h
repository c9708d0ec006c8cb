#pragma once

#include "support/windowtesting.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QTest>

// What tesseract reads in Spanish in `image`, already made dark text on light; `pageMode` is
// its --psm (6: a block of lines, 7: one line). Blanks (no-break ones too) collapse to single
// spaces; empty when nothing is read or tesseract cannot run.
inline QString readWithTesseract(const QImage& image, const QString& pageMode,
                                 const QStringList& options = {})
{
    if (image.isNull() || QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
        return {};
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    if (!image.save(file))
        return {};
    QProcess tesseract;
    // One thread: tesseract's OpenMP threads spin for a core each against the player's (on a
    // busy machine one line took 25 s, alone half a second).
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.setStandardInputFile(QProcess::nullDevice());
    tesseract.start(QStringLiteral("tesseract"),
                    QStringList{file, QStringLiteral("stdout"), QStringLiteral("-l"),
                                QStringLiteral("spa"), QStringLiteral("--psm"), pageMode} +
                        options);
    // A few seconds while libVLC and the software renderer share the cores.
    if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0)
        return {};
    return QString::fromUtf8(tesseract.readAllStandardOutput())
        .replace(QChar(0x00a0), QLatin1Char(' '))
        .simplified();
}

// Text on the screen as a reader sees it: the area is read back from the X server (libVLC's
// picture and the subtitles it draws included), turned grey, inverted (subtitles are light on
// dark) and doubled in size.
inline QString screenText(const QWidget* widget, QRect area = {})
{
    QImage image = screenImage(widget, area).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    image.invertPixels();
    return readWithTesseract(
        image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation),
        QStringLiteral("6"));
}

// One line of light text on a dark capsule (the notice), inverted and enlarged three times.
inline QString readLine(QImage image)
{
    image = image.convertToFormat(QImage::Format_RGB32);
    image.invertPixels();
    return readWithTesseract(
        image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation),
        QStringLiteral("7"), {QStringLiteral("--oem"), QStringLiteral("1")});
}

// The lower third of a widget, where subtitles are drawn.
inline QRect subtitleBand(const QWidget* widget)
{
    const QRect all = widget->rect();
    return QRect(all.left(), all.top() + all.height() * 2 / 3, all.width(), all.height() / 3);
}

// Reads `area` until it shows `expected`, at most `boundMs` (a hang detector); returns the last
// text read. (QTRY_* would count only its own pauses, not the reading.)
inline QString waitForScreenText(const QWidget* widget, QRect area, const QString& expected,
                                 int boundMs)
{
    const QDeadlineTimer bound(boundMs);
    QString text;
    do {
        text = screenText(widget, area);
        if (text == expected)
            break;
        QTest::qWait(100);
    } while (!bound.hasExpired());
    return text;
}
