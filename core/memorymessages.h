#pragma once

#include <QString>

// What the player's memory tells the user, once, when it cannot keep its memory or has set a
// damaged one aside. `where` is the database's path.
namespace MemoryMessages {

inline QString cannotKeep(const QString& where)
{
    return QStringLiteral("Quivera no recordará dónde te quedaste: no puede guardar su "
                          "memoria en «%1».")
        .arg(where);
}

inline QString inUse(const QString& where)
{
    return QStringLiteral("Quivera no recordará dónde te quedaste: otro programa tiene "
                          "bloqueada su memoria en «%1».")
        .arg(where);
}

inline QString newerVersion(const QString& where)
{
    return QStringLiteral("Quivera no recordará dónde te quedaste: su memoria en «%1» es de "
                          "una versión más nueva de Quivera.")
        .arg(where);
}

inline QString cannotWrite(const QString& where)
{
    return QStringLiteral("Quivera no puede escribir su memoria en «%1» (¿disco lleno?): no "
                          "recordará dónde te quedaste.")
        .arg(where);
}

inline QString movedAside(const QString& asideName)
{
    return QStringLiteral("La memoria de Quivera estaba dañada: se ha apartado como «%1» y se "
                          "empieza una nueva.")
        .arg(asideName);
}

} // namespace MemoryMessages
