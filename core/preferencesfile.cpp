#include "core/preferencesfile.h"

#include "core/filekind.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QStringDecoder>
#include <QUuid>

namespace {

// Every file QSettings reads for organisation and application "Quivera", ours first, found
// without reading any: Qt has no call for its folders, but a settings object of an
// organisation that has no files names them (QSettings::setPath included), and reads nothing.
QStringList settingsFiles()
{
    const QString probe =
        QStringLiteral("quivera-probe-") + QUuid::createUuid().toString(QUuid::Id128);
    QStringList folders;
    for (const QSettings::Scope scope : {QSettings::UserScope, QSettings::SystemScope}) {
        const QSettings settings(QSettings::NativeFormat, scope, probe);
        folders << QFileInfo(settings.fileName()).path();
    }
    // Later Qt versions also read the folders of XDG_CONFIG_DIRS (the first one is the user's).
    folders << QStandardPaths::standardLocations(QStandardPaths::GenericConfigLocation).mid(1);
    folders.removeDuplicates();
    QStringList files;
    for (const QString& folder : std::as_const(folders))
        files << QDir(folder).filePath(QStringLiteral("Quivera/Quivera.conf"))
              << QDir(folder).filePath(QStringLiteral("Quivera.conf"));
    return files;
}

// The first of those files that must not be opened: QSettings would wait on a FIFO for good,
// uninterruptibly for our signal handling.
QString firstFileNotToOpen(const QStringList& files)
{
    for (const QString& file : files) {
        if (fileKindAt(file) == FileKind::Other)
            return file;
    }
    return {};
}

std::unique_ptr<QSettings> openSettings()
{
    auto settings =
        std::make_unique<QSettings>(QStringLiteral("Quivera"), QStringLiteral("Quivera"));
    // Rewriting in place where the folder refuses a new file beside it: a read-only folder
    // must not keep a writable settings file from being saved.
    settings->setAtomicSyncRequired(false);
    return settings;
}

// No settings file of ours is anywhere near this size.
constexpr qint64 largestPlausibleFile = 1 << 20;

// Qt's INI reader skips what it does not understand without always saying so, and writing
// would drop it: NUL bytes and text that is not UTF-8 mean a file that is not ours to rewrite.
bool looksLikeText(const QString& path)
{
    QFile file(path);
    if (file.size() > largestPlausibleFile || !file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return false;
    QStringDecoder utf8(QStringDecoder::Utf8);
    [[maybe_unused]] const QString text = utf8(bytes);
    return !utf8.hasError();
}

} // namespace

PreferencesFile::PreferencesFile(QObject* parent) : QObject(parent), files_(settingsFiles())
{
    // Not a file (a FIFO, a device, a loop of links): like an unreadable one, never opened.
    QString unreadable = firstFileNotToOpen(files_);
    if (unreadable.isEmpty()) {
        settings_ = openSettings();
        if (!readWhole())
            unreadable = fileName();
    }
    if (!unreadable.isEmpty()) {
        leftAlone_ = true;
        setProblem(QStringLiteral("Quivera no recordará este volumen la próxima vez.\nEl archivo "
                                  "de ajustes «%1» no se puede leer o está dañado, y Quivera no "
                                  "lo sobrescribe.")
                       .arg(unreadable));
        qWarning("Quivera's settings file %s cannot be read whole; it is left as it is and "
                 "nothing is saved in it",
                 qPrintable(unreadable));
    }
}

PreferencesFile::~PreferencesFile()
{
    if (pending_)
        write({}, {});
}

bool PreferencesFile::readWhole() const
{
    // Qt parses a section when it is first read from; a line it cannot parse shows only then.
    [[maybe_unused]] const QStringList keys = settings_->allKeys();
    if (settings_->status() != QSettings::NoError)
        return false;
    const QFileInfo file(fileName());
    if (!file.exists())
        return true;
    return file.isFile() && looksLikeText(file.filePath());
}

QString PreferencesFile::fileName() const
{
    return settings_ ? settings_->fileName() : files_.value(0);
}

QVariant PreferencesFile::value(const QString& key) const
{
    const auto unsaved = unsaved_.constFind(key);
    if (unsaved != unsaved_.constEnd())
        return *unsaved;
    return settings_ ? settings_->value(key) : QVariant();
}

void PreferencesFile::setValue(const QString& key, const QVariant& value)
{
    if (leftAlone_) {
        unsaved_.insert(key, value);
        return;
    }
    if (write(key, value)) {
        setProblem({});
        return;
    }
    if (problem_.isEmpty())
        qWarning("Quivera cannot write its settings file %s: the volume is not saved",
                 qPrintable(fileName()));
    setProblem(QStringLiteral("Quivera no recordará este volumen la próxima vez.\nNo puede "
                              "escribir en el archivo de ajustes «%1».")
                   .arg(fileName()));
}

bool PreferencesFile::write(const QString& key, const QVariant& value)
{
    // One that became a FIFO meanwhile would hold the write for good: tried again later.
    if (!firstFileNotToOpen(files_).isEmpty()) {
        pending_ = true;
        return false;
    }
    // A QSettings keeps the first error it met for good, so each write has one of its own. They
    // all share the file's values and the changes still pending, ours included.
    QSettings writer(QStringLiteral("Quivera"), QStringLiteral("Quivera"));
    writer.setAtomicSyncRequired(false);
    if (!key.isEmpty())
        writer.setValue(key, value);
    writer.sync();
    pending_ = writer.status() != QSettings::NoError;
    return !pending_;
}

void PreferencesFile::setProblem(const QString& problem)
{
    if (problem == problem_)
        return;
    problem_ = problem;
    emit problemChanged();
}
