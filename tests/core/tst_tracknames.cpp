/*
 * Checks how TrackNames turns language tags and titles into Spanish menu text, and which tags it
 * counts as Spanish. Each slot ending in _data fills a table, and Qt Test runs the slot of the
 * same name once for each row. QFETCH finds a column by its name and type, so both must agree with
 * addColumn.
 */
#include "core/tracknames.h"

#include <QTest>

// Track names as the menus show them, from what files really carry.
class TrackNamesTest : public QObject {
    Q_OBJECT
private slots:
    void languageNames_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("name");
        QTest::newRow("ISO 639-2 (Matroska)") << "spa" << "Español";
        QTest::newRow("ISO 639-1 (file names)") << "es" << "Español";
        QTest::newRow("upper case") << "ENG" << "Inglés";
        QTest::newRow("bibliographic code") << "ger" << "Alemán";
        QTest::newRow("terminology code") << "deu" << "Alemán";
        QTest::newRow("Latin American Spanish") << "es-419" << "Español (Latinoamérica)";
        QTest::newRow("Spanish of Spain") << "es-ES" << "Español (España)";
        QTest::newRow("underscore") << "es_MX" << "Español (México)";
        // A region with no known name is shown as its code in brackets, so the variant can still
        // be told apart.
        QTest::newRow("region without a name") << "es-UY" << "Español (UY)";
        // The part after the hyphen is not always a region: a script such as Hant is dropped
        // instead of being shown in brackets.
        QTest::newRow("script is no region") << "zh-Hant" << "Chino";
        QTest::newRow("Catalan") << "cat" << "Catalán";
        QTest::newRow("Basque") << "eus" << "Euskera";
        QTest::newRow("language without a Spanish name") << "swa" << "Swahili";
        QTest::newRow("a name, not a code") << "Spanish" << "Español";
        QTest::newRow("Castilian") << "castellano" << "Español";
        QTest::newRow("undetermined") << "und" << "";
        QTest::newRow("no linguistic content") << "zxx" << "";
        QTest::newRow("several languages") << "mul" << "";
        QTest::newRow("a word in a file name") << "forced" << "";
        QTest::newRow("libVLC's tag from a folder with a dot") << "b/película" << "";
        QTest::newRow("empty") << "" << "";
    }
    void languageNames()
    {
        QFETCH(QString, code);
        QFETCH(QString, name);
        QCOMPARE(TrackNames::languageName(code), name);
    }

    void spanishOfAnyRegionIsSpanish_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("spanish");
        for (const char* code : {"spa", "es", "es-419", "es_AR", "ES", "castellano"})
            QTest::newRow(code) << QString::fromLatin1(code) << true;
        // Catalan, Galician and Basque are spoken in Spain but are not Spanish, and "esp" is not
        // accepted just for resembling "es".
        for (const char* code : {"eng", "cat", "glg", "eus", "und", "", "esp"})
            QTest::newRow(code[0] ? code : "empty") << QString::fromLatin1(code) << false;
    }
    void spanishOfAnyRegionIsSpanish()
    {
        QFETCH(QString, code);
        QFETCH(bool, spanish);
        QCOMPARE(TrackNames::isSpanish(code), spanish);
    }

    void labels_data()
    {
        QTest::addColumn<QList<engine::Track>>("tracks");
        QTest::addColumn<QStringList>("labels");
        QTest::newRow("language and title")
            << QList<engine::Track>{{1, "spa", ""}, {2, "eng", "Comentarios"}}
            << QStringList{"Español", "Inglés — Comentarios"};
        // With neither language nor title, the label is the track's place in the list, counted
        // from 1.
        QTest::newRow("nothing known") << QList<engine::Track>{{1, "", ""}, {2, "und", ""}}
                                       << QStringList{"Pista 1", "Pista 2"};
        QTest::newRow("title only") << QList<engine::Track>{{5, "", "Director"}}
                                    << QStringList{"Director"};
        // Comparing the title with the tag's text alone would not be enough: "Spanish" repeats
        // "spa" because both mean the same language, so the title is dropped.
        QTest::newRow("a title that repeats the language")
            << QList<engine::Track>{{1, "spa", "Spanish"}, {2, "eng", "English"}, {3, "fr", "fr"}}
            << QStringList{"Español", "Inglés", "Francés"};
        // "Castellano" is itself a name for Spanish and adds nothing, while "Latino" is kept. The
        // two labels then differ, so neither needs a place number.
        QTest::newRow("dubbings told apart by their titles")
            << QList<engine::Track>{{1, "spa", "Castellano"}, {2, "spa", "Latino"}}
            << QStringList{"Español", "Español — Latino"};
        // "spa" and "es" give the same label, so both get their place: 1 and 3, not the track
        // numbers 3 and 9. "Inglés" is already unique and stays bare.
        QTest::newRow("the same twice gets the places")
            << QList<engine::Track>{{3, "spa", ""}, {4, "eng", ""}, {9, "es", ""}}
            << QStringList{"Español — Pista 1", "Inglés", "Español — Pista 3"};
        // A title of spaces counts as none; otherwise the label would end in a dash with nothing
        // after it.
        QTest::newRow("blank titles") << QList<engine::Track>{{1, "fre", "  "}}
                                      << QStringList{"Francés"};
    }
    void labels()
    {
        QFETCH(QList<engine::Track>, tracks);
        QFETCH(QStringList, labels);
        // Comparing whole lists also checks that there is one label per track, in the order of the
        // tracks.
        QCOMPARE(TrackNames::labels(tracks), labels);
    }
};

QTEST_GUILESS_MAIN(TrackNamesTest)
#include "tst_tracknames.moc"
