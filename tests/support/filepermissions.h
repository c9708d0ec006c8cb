#pragma once

#include <QFile>
#include <QString>

#ifdef Q_OS_LINUX
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

// Tests often run as root (CI containers), and root reads every file whatever its mode: a
// file "the user cannot read" would be read. Root does so through two capabilities; without
// them in its effective set, root obeys file modes like anyone else. This drops them for the
// calling thread and every thread it starts afterwards (libVLC's included), so call it before
// the engine exists. Returns whether the file at `unreadable` (mode 000) now really is
// unreadable; the caller skips what depends on it when not.
inline bool obeyFilePermissions(const QString& unreadable)
{
#ifdef Q_OS_LINUX
    if (::geteuid() == 0) {
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct data[_LINUX_CAPABILITY_U32S_3]{};
        if (::syscall(SYS_capget, &header, data) == 0) {
            data[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
            ::syscall(SYS_capset, &header, data);
        }
    }
#endif
    QFile file(unreadable);
    return !file.open(QIODevice::ReadOnly);
}
