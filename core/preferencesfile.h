#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <memory>

class QSettings;

// The per-user settings file behind the stored preferences (QSettings, organisation and
// application "Quivera"), never made worse than it was:
// - a file that cannot be read whole (unreadable, damaged, binary, not a file) gives what could
//   be read and is never written: changes stay in memory for this run;
// - a FIFO, socket, device, folder or loop of links in the place of any file Qt reads for us is
//   never opened (a FIFO would hold the start for good): defaults, and nothing written;
// - a change is written at once; one that did not reach the disk is written with the next
//   change and on the way out;
// - a folder the program cannot write in does not stop it from rewriting a file it can.
// `problem` says in the user's words why changes are not kept, once that is known.
class PreferencesFile : public QObject {
    Q_OBJECT
public:
    explicit PreferencesFile(QObject* parent = nullptr);
    // Writes what is still pending, if it can.
    ~PreferencesFile() override;

    QVariant value(const QString& key) const;
    void setValue(const QString& key, const QVariant& value);

    // Empty while changes reach the disk.
    const QString& problem() const { return problem_; }
    QString fileName() const;

signals:
    void problemChanged();

private:
    bool readWhole() const;
    // Writes `value` under `key` (none: only what is pending); answers whether it all reached
    // the disk.
    bool write(const QString& key, const QVariant& value);
    void setProblem(const QString& problem);

    // The files Qt reads for us, ours first.
    QStringList files_;
    // None when a file may not be opened.
    std::unique_ptr<QSettings> settings_;
    // The file could not be read whole: it is left as it is, and these are this run's values.
    bool leftAlone_ = false;
    QVariantMap unsaved_;
    bool pending_ = false;
    QString problem_;
};
