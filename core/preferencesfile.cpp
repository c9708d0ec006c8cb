#include "core/preferencesfile.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>

namespace {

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

PreferencesFile::PreferencesFile(QObject* parent) : QObject(parent), settings_(openSettings())
{
    if (!readWhole()) {
        leftAlone_ = true;
        setProblem(QStringLiteral("Quivera no recordará este volumen la próxima vez.\nEl archivo "
                                  "de ajustes «%1» no se puede leer o está dañado, y Quivera no "
                                  "lo sobrescribe.")
                       .arg(fileName()));
        qWarning("Quivera's settings file %s cannot be read whole; it is left as it is and "
                 "nothing is saved in it",
                 qPrintable(fileName()));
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
    return settings_->fileName();
}

QVariant PreferencesFile::value(const QString& key) const
{
    const auto unsaved = unsaved_.constFind(key);
    return unsaved != unsaved_.constEnd() ? *unsaved : settings_->value(key);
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
