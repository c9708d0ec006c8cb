#pragma once

#include "support/windowtesting.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>
#include <QTest>

// Text on the screen as a reader sees it: the area is read back from the X server (libVLC's
// picture and the subtitles it draws included) and read with tesseract in Spanish.
//
// The picture is turned grey, inverted (subtitles are light on dark, tesseract reads dark on
// light best) and doubled in size. Returns the text on one line, blanks collapsed; empty when
// nothing is read or tesseract cannot run.
inline QString screenText(const QWidget* widget, QRect area = {})
{
    QImage image = screenImage(widget, area).convertToFormat(QImage::Format_Grayscale8);
    if (image.isNull())
        return {};
    image.invertPixels();
    image = image.scaled(image.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("screen.png"));
    if (!image.save(file))
        return {};
    QProcess tesseract;
    // One thread: tesseract's OpenMP threads spin against the player's for the few cores.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.setStandardInputFile(QProcess::nullDevice());
    tesseract.start(QStringLiteral("tesseract"),
                    {file, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("spa"),
                     QStringLiteral("--psm"), QStringLiteral("6")});
    // A few seconds while libVLC and the software renderer share the cores.
    if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0)
        return {};
    return QString::fromUtf8(tesseract.readAllStandardOutput()).simplified();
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
