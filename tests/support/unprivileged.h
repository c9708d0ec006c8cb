#pragma once

#include <QDirIterator>
#include <QFile>
#include <QString>

#include <unistd.h>

// Permissions mean nothing to root, and tests often run as root: while this object lives, the
// process works as "nobody" (every thread, also the ones it starts later), owning everything
// under `folder`; it becomes root again afterwards. Does nothing for anyone else.
class Unprivileged {
public:
    explicit Unprivileged(const QString& folder)
    {
        if (::geteuid() != 0)
            return;
        const uid_t nobody = 65534;
        if (::chown(QFile::encodeName(folder).constData(), nobody, nobody) != 0)
            return;
        QDirIterator all(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden |
                                     QDir::System,
                         QDirIterator::Subdirectories);
        while (all.hasNext()) {
            if (::lchown(QFile::encodeName(all.next()).constData(), nobody, nobody) != 0)
                return;
        }
        switched_ = ::setresgid(nobody, nobody, 0) == 0 && ::setresuid(nobody, nobody, 0) == 0;
    }
    ~Unprivileged()
    {
        if (switched_ && (::setresuid(0, 0, 0) != 0 || ::setresgid(0, 0, 0) != 0))
            qFatal("cannot become root again");
    }
    Unprivileged(const Unprivileged&) = delete;
    Unprivileged& operator=(const Unprivileged&) = delete;

    // Whether file modes now hold for this process.
    bool permissionsApply() const { return switched_ || ::geteuid() != 0; }

private:
    bool switched_ = false;
};
