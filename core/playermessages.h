#pragma once

#include <QString>

// The store's texts for the user. Status captions and the messages of the error alert.
namespace PlayerMessages {

inline const QString noLocalFiles = QStringLiteral(
    "No se encontraron archivos locales. Arrastra archivos de audio o vídeo, no carpetas.");

inline const QString noTracks = QStringLiteral(
    "El archivo no contiene ninguna pista de audio o vídeo que se pueda reproducir.");

inline QString cannotPlay(const QString& name)
{
    return QStringLiteral("No se puede reproducir «") + name +
           QStringLiteral("». Comprueba que el archivo existe, no está dañado y no tiene "
                          "protección DRM. Puedes elegir otro elemento de la lista.");
}

} // namespace PlayerMessages
