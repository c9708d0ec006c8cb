#pragma once

#include <QFile>
#include <QString>
#include <QStringConverter>

// Subtitle files written by tests: one line, shown once a second for a minute (libVLC shows a
// subtitle file added during playback from its next line on), in the text encodings users'
// files come in.
enum class TextEncoding { Utf8, Utf8Bom, Utf16LeBom, Windows1252 };

inline QString srtText(const QString& line)
{
    QString text;
    for (int second = 0; second < 60; ++second) {
        text += QStringLiteral("%1\r\n00:00:%2,000 --> 00:%3:%4,000\r\n%5\r\n\r\n")
                    .arg(second + 1)
                    .arg(second, 2, 10, QLatin1Char('0'))
                    .arg((second + 1) / 60, 2, 10, QLatin1Char('0'))
                    .arg((second + 1) % 60, 2, 10, QLatin1Char('0'))
                    .arg(line);
    }
    return text;
}

inline QByteArray encodedText(const QString& text, TextEncoding encoding)
{
    switch (encoding) {
    case TextEncoding::Utf8:
        return text.toUtf8();
    case TextEncoding::Utf8Bom:
        return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
    case TextEncoding::Utf16LeBom: {
        QStringEncoder utf16(QStringEncoder::Utf16LE);
        return QByteArray("\xFF\xFE") + QByteArray(utf16(text));
    }
    case TextEncoding::Windows1252: {
        // Latin-1 holds every letter the tests write (¿ é ó ñ ú Ñ) at the same byte as
        // Windows-1252.
        return text.toLatin1();
    }
    }
    return {};
}

inline bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

inline bool writeSubtitleFile(const QString& path, const QString& line,
                              TextEncoding encoding = TextEncoding::Utf8)
{
    return writeFile(path, encodedText(srtText(line), encoding));
}
