/*
 * Builds the Spanish menu texts for audio and subtitle tracks from the language and title strings
 * found in the media. Both public language queries go through one parser, which reduces a code or
 * a language name to a Qt language plus an optional region and gives AnyLanguage for whatever it
 * can't read. The label builder first composes a text for each track on its own, then goes over
 * the finished list to number texts that came out equal. The only shared state is the constant
 * lookup tables, so calls need no order.
 */
#include "core/tracknames.h"

#include <QHash>
#include <QLocale>
#include <QRegularExpression>

#include <algorithm>

namespace TrackNames {

namespace {

// Spanish names of the languages films and their subtitles usually come in. Others fall back
// to Qt's English name.
const QHash<QLocale::Language, QString>& spanishNames()
{
    // Built at the first call and kept until the program ends, so handing out a reference is fine.
    // Both Norwegian forms share one name: a media with one track of each gets equal texts, which
    // labels() then numbers.
    static const QHash<QLocale::Language, QString> names{
        {QLocale::Spanish, QStringLiteral("Español")},
        {QLocale::English, QStringLiteral("Inglés")},
        {QLocale::French, QStringLiteral("Francés")},
        {QLocale::German, QStringLiteral("Alemán")},
        {QLocale::Italian, QStringLiteral("Italiano")},
        {QLocale::Portuguese, QStringLiteral("Portugués")},
        {QLocale::Catalan, QStringLiteral("Catalán")},
        {QLocale::Basque, QStringLiteral("Euskera")},
        {QLocale::Galician, QStringLiteral("Gallego")},
        {QLocale::Asturian, QStringLiteral("Asturiano")},
        {QLocale::Japanese, QStringLiteral("Japonés")},
        {QLocale::Chinese, QStringLiteral("Chino")},
        {QLocale::Cantonese, QStringLiteral("Cantonés")},
        {QLocale::Korean, QStringLiteral("Coreano")},
        {QLocale::Russian, QStringLiteral("Ruso")},
        {QLocale::Ukrainian, QStringLiteral("Ucraniano")},
        {QLocale::Arabic, QStringLiteral("Árabe")},
        {QLocale::Hebrew, QStringLiteral("Hebreo")},
        {QLocale::Dutch, QStringLiteral("Neerlandés")},
        {QLocale::Swedish, QStringLiteral("Sueco")},
        {QLocale::NorwegianBokmal, QStringLiteral("Noruego")},
        {QLocale::NorwegianNynorsk, QStringLiteral("Noruego")},
        {QLocale::Danish, QStringLiteral("Danés")},
        {QLocale::Finnish, QStringLiteral("Finés")},
        {QLocale::Icelandic, QStringLiteral("Islandés")},
        {QLocale::Polish, QStringLiteral("Polaco")},
        {QLocale::Czech, QStringLiteral("Checo")},
        {QLocale::Slovak, QStringLiteral("Eslovaco")},
        {QLocale::Slovenian, QStringLiteral("Esloveno")},
        {QLocale::Croatian, QStringLiteral("Croata")},
        {QLocale::Serbian, QStringLiteral("Serbio")},
        {QLocale::Bulgarian, QStringLiteral("Búlgaro")},
        {QLocale::Romanian, QStringLiteral("Rumano")},
        {QLocale::Hungarian, QStringLiteral("Húngaro")},
        {QLocale::Greek, QStringLiteral("Griego")},
        {QLocale::Turkish, QStringLiteral("Turco")},
        {QLocale::Persian, QStringLiteral("Persa")},
        {QLocale::Hindi, QStringLiteral("Hindi")},
        {QLocale::Bengali, QStringLiteral("Bengalí")},
        {QLocale::Tamil, QStringLiteral("Tamil")},
        {QLocale::Urdu, QStringLiteral("Urdu")},
        {QLocale::Thai, QStringLiteral("Tailandés")},
        {QLocale::Vietnamese, QStringLiteral("Vietnamita")},
        {QLocale::Indonesian, QStringLiteral("Indonesio")},
        {QLocale::Malay, QStringLiteral("Malayo")},
        {QLocale::Filipino, QStringLiteral("Filipino")},
        {QLocale::Estonian, QStringLiteral("Estonio")},
        {QLocale::Latvian, QStringLiteral("Letón")},
        {QLocale::Lithuanian, QStringLiteral("Lituano")},
        {QLocale::Irish, QStringLiteral("Irlandés")},
        {QLocale::Welsh, QStringLiteral("Galés")},
        {QLocale::Latin, QStringLiteral("Latín")},
        {QLocale::Quechua, QStringLiteral("Quechua")},
        {QLocale::Guarani, QStringLiteral("Guaraní")},
    };
    return names;
}

// Regions that tell dubbings apart ("es-419", "pt-BR"); others keep their code.
QString regionName(const QString& code)
{
    // Keys are in capitals, because the lookup converts the code to capitals first.
    static const QHash<QString, QString> regions{
        {QStringLiteral("419"), QStringLiteral("Latinoamérica")},
        {QStringLiteral("ES"), QStringLiteral("España")},
        {QStringLiteral("MX"), QStringLiteral("México")},
        {QStringLiteral("AR"), QStringLiteral("Argentina")},
        {QStringLiteral("CO"), QStringLiteral("Colombia")},
        {QStringLiteral("CL"), QStringLiteral("Chile")},
        {QStringLiteral("US"), QStringLiteral("Estados Unidos")},
        {QStringLiteral("GB"), QStringLiteral("Reino Unido")},
        {QStringLiteral("BR"), QStringLiteral("Brasil")},
        {QStringLiteral("PT"), QStringLiteral("Portugal")},
        {QStringLiteral("FR"), QStringLiteral("Francia")},
        {QStringLiteral("CA"), QStringLiteral("Canadá")},
    };
    const QString upper = code.toUpper();
    // The second argument is the fallback: "mx" gives "México", while "au", which has no entry,
    // gives "AU".
    return regions.value(upper, upper);
}

// Language names files use instead of codes.
QLocale::Language languageOfName(const QString& name)
{
    // Keys must be lower case to match the lookup. Lowering keeps accents, hence separate entries
    // for "español" and "espanol".
    static const QHash<QString, QLocale::Language> names{
        {QStringLiteral("spanish"), QLocale::Spanish},
        {QStringLiteral("español"), QLocale::Spanish},
        {QStringLiteral("espanol"), QLocale::Spanish},
        {QStringLiteral("castellano"), QLocale::Spanish},
        {QStringLiteral("english"), QLocale::English},
        {QStringLiteral("inglés"), QLocale::English},
    };
    return names.value(name.toLower(), QLocale::AnyLanguage);
}

// What parse() makes of a code. AnyLanguage means nothing was recognised, and then the region is
// empty too.
struct LanguageCode {
    QLocale::Language language = QLocale::AnyLanguage;
    // As written in the code, in its own letter case; regionName() evens that out.
    QString region;
};

// Reads the part before the first "-" or "_" as the language and the part after it as a possible
// region. "es_MX" gives Spanish with "MX"; "forced" gives an empty result.
LanguageCode parse(const QString& code)
{
    const QString trimmed = code.trimmed();
    if (trimmed.isEmpty())
        return {};
    // "es-419", "es_MX", "pt-BR"; a script subtag ("zh-Hant") is no region.
    const QStringList parts = trimmed.split(QRegularExpression(QStringLiteral("[-_]")));
    LanguageCode parsed;
    const QString& base = parts.first();
    // Two or three ASCII letters. The range check is needed because isLetter() also accepts
    // accented and non-Latin letters.
    const bool looksLikeCode = base.size() >= 2 && base.size() <= 3 &&
                               std::all_of(base.begin(), base.end(),
                                           [](QChar c) { return c.isLetter() && c.unicode() < 128; });
    // AnyLanguageCode accepts the two-letter and three-letter forms, so "es" and "spa" end as the
    // same language. The table of names is tried only for a text of one part: "Spanish" is found
    // there, "Spanish-forced" is not looked up.
    if (looksLikeCode)
        parsed.language = QLocale::codeToLanguage(base.toLower(), QLocale::AnyLanguageCode);
    else if (parts.size() == 1)
        parsed.language = languageOfName(base);
    // "und" (undetermined), "mis", "zxx" and "mul" name no one language.
    if (parsed.language == QLocale::C || parsed.language == QLocale::AnyLanguage)
        return {};
    if (parts.size() >= 2) {
        // Only the second part is examined, so in "zh-Hant-TW" the "TW" is not picked up.
        const QString& region = parts.at(1);
        // Two characters starting with a letter ("BR") or three starting with a digit ("419"); the
        // four of "Hant" match neither.
        const bool isRegion = (region.size() == 2 && region.at(0).isLetter()) ||
                              (region.size() == 3 && region.at(0).isDigit());
        if (isRegion)
            parsed.region = region;
    }
    return parsed;
}

} // namespace

QString languageName(const QString& code)
{
    const LanguageCode parsed = parse(code);
    // Must come before the fallback to Qt's name, which would otherwise be asked to name
    // AnyLanguage.
    if (parsed.language == QLocale::AnyLanguage)
        return {};
    // value() gives an empty string for a language outside the table, which is what triggers the
    // English name.
    QString name = spanishNames().value(parsed.language);
    if (name.isEmpty())
        name = QLocale::languageToString(parsed.language);
    // "pt-BR" becomes "Portugués (Brasil)"; plain "pt" stays "Portugués".
    if (!parsed.region.isEmpty())
        name += QStringLiteral(" (") + regionName(parsed.region) + QLatin1Char(')');
    return name;
}

bool isSpanish(const QString& code)
{
    // Unreadable or empty codes parse to AnyLanguage and so answer false.
    return parse(code).language == QLocale::Spanish;
}

// Returns exactly one text per track, at the track's own index, so a caller can pair the two lists
// by position.
QStringList labels(const QList<engine::Track>& tracks)
{
    QStringList result;
    for (qsizetype i = 0; i < tracks.size(); ++i) {
        const engine::Track& track = tracks.at(i);
        const QString language = languageName(track.language);
        // Inner runs of spaces are collapsed too, so the comparisons see a tidy title. The last
        // one needs a known language: without that check "Comentarios" on an unknown track would
        // match, empty against empty, and be lost. It compares full names, so "Spanish" is dropped
        // beside "spa" but kept beside "es-419", whose name includes the region.
        QString title = track.title.simplified();
        // A title that only repeats the language adds nothing: "Español — Spanish".
        if (title.compare(language, Qt::CaseInsensitive) == 0 ||
            title.compare(track.language, Qt::CaseInsensitive) == 0 ||
            (!language.isEmpty() && languageName(title) == language))
            title.clear();
        // Both strings can be empty, as when the media describes no track with that id; the number
        // shown is then the position counted from 1, not the track's id.
        QString label;
        if (!language.isEmpty() && !title.isEmpty())
            label = language + QStringLiteral(" — ") + title;
        else if (!language.isEmpty())
            label = language;
        else if (!title.isEmpty())
            label = title;
        else
            label = QStringLiteral("Pista %1").arg(i + 1);
        result.append(label);
    }
    // Second pass, run once all texts exist, since a repeat may come later in the list.
    for (qsizetype i = 0; i < result.size(); ++i) {
        // The "Pista N" texts made above already differ by their number.
        if (result.count(result.at(i)) < 2 || result.at(i).startsWith(QLatin1String("Pista ")))
            continue;
        // A copy, not a reference: the first round of the inner loop rewrites this very entry, and
        // the later ones must still be compared with the old text.
        const QString same = result.at(i);
        // Can start at i, because equal texts further up would have been renamed together with
        // this one. "Español", "Inglés", "Español" becomes "Español — Pista 1", "Inglés", "Español
        // — Pista 3".
        for (qsizetype j = i; j < result.size(); ++j) {
            if (result.at(j) == same)
                result[j] = same + QStringLiteral(" — Pista %1").arg(j + 1);
        }
    }
    return result;
}

} // namespace TrackNames
