#pragma once

#include "core/mediaengine.h"

#include <QList>
#include <QString>
#include <QStringList>

// How the program names audio and subtitle tracks: in Spanish, from what the file says of
// each track ("spa", "es-419", "eng" and a title such as "Comentarios").
namespace TrackNames {

// The language's name in Spanish ("Español", "Inglés", "Español (Latinoamérica)"); empty for
// no language, "und", or anything that is no language code ("forced").
QString languageName(const QString& code);

// Whether the code names Spanish, of any region.
bool isSpanish(const QString& code);

// The menu texts of a media's tracks, in the list's order: "Español", "Inglés — Comentarios",
// the title alone when the language is unknown, "Pista 2" when nothing is known. Two tracks
// that would read the same get their place in the list after the dash ("Español — Pista 3").
QStringList labels(const QList<engine::Track>& tracks);

} // namespace TrackNames
