#pragma once

#include <QDir>
#include <QFile>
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

// Points QSettings, and the player's memory ($XDG_STATE_HOME), at a private folder for the
// life of the object, so no test reads or writes the user's own preferences or memory.
class SettingsSandbox {
public:
    SettingsSandbox() : previousState_(qgetenv("XDG_STATE_HOME"))
    {
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, dir_.path());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir_.path());
        qputenv("XDG_STATE_HOME", QFile::encodeName(statePath()));
    }
    ~SettingsSandbox() { qputenv("XDG_STATE_HOME", previousState_); }
    SettingsSandbox(const SettingsSandbox&) = delete;
    SettingsSandbox& operator=(const SettingsSandbox&) = delete;

    QString path() const { return dir_.path(); }
    // $XDG_STATE_HOME meanwhile; the memory lives in its "quivera" folder.
    QString statePath() const { return dir_.filePath(QStringLiteral("state")); }

private:
    QTemporaryDir dir_;
    QByteArray previousState_;
};
