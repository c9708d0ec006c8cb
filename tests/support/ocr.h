#pragma once

#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QTemporaryDir>

// The text that tesseract reads in `image` (Spanish, one line): what a person would read on
// the screen. Light text on a dark capsule reads best inverted and enlarged. Empty when
// tesseract is missing or fails; spaces (no-break ones too) come back as single spaces.
inline QString readLine(QImage image)
{
    if (QStandardPaths::findExecutable(QStringLiteral("tesseract")).isEmpty())
        return {};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("line.png"));
    image = image.convertToFormat(QImage::Format_RGB32);
    image.invertPixels();
    if (!image.scaled(image.size() * 3, Qt::KeepAspectRatio, Qt::SmoothTransformation)
             .save(path))
        return {};
    QProcess tesseract;
    // Its OpenMP threads spin for a core each: on a busy machine one line took 25 s, alone
    // half a second.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("OMP_THREAD_LIMIT"), QStringLiteral("1"));
    tesseract.setProcessEnvironment(environment);
    tesseract.start(QStringLiteral("tesseract"),
                    {path, QStringLiteral("stdout"), QStringLiteral("-l"), QStringLiteral("spa"),
                     QStringLiteral("--oem"), QStringLiteral("1"), QStringLiteral("--psm"),
                     QStringLiteral("7")});
    if (!tesseract.waitForFinished(60000) || tesseract.exitCode() != 0)
        return {};
    return QString::fromUtf8(tesseract.readAllStandardOutput())
        .replace(QChar(0x00a0), QLatin1Char(' '))
        .simplified();
}
