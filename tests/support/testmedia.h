#pragma once

#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

// Generated media in the build tree (see tests/media).
inline QString testMediaPath(const QString& name)
{
    return QDir(QStringLiteral(QUIVERA_TEST_MEDIA_DIR)).filePath(name);
}

inline QUrl testMediaUrl(const QString& name)
{
    return QUrl::fromLocalFile(testMediaPath(name));
}

// Points QSettings at a private folder for the life of the object, so no test reads or
// writes the user's own preferences.
class SettingsSandbox {
public:
    SettingsSandbox()
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
    }
    QString path() const { return dir_.path(); }

private:
    QTemporaryDir dir_;
};
