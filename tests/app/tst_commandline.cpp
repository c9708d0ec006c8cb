#include "app/commandline.h"

#include <QDir>
#include <QTest>

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void fileArguments_data();
    void fileArguments();
    void persistPreferences_data();
    void persistPreferences();
};

void TestCommandLine::fileArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QUrl>>("expected");

    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const QString here = QDir::currentPath();

    QTest::newRow("program only") << QStringList{"quivera"} << QList<QUrl>{};
    QTest::newRow("empty list") << QStringList{} << QList<QUrl>{};
    QTest::newRow("program path is never a file")
        << QStringList{"/usr/bin/quivera"} << QList<QUrl>{};
    QTest::newRow("absolute paths keep their order")
        << QStringList{"quivera", "/m/b.mp3", "/m/a.mp4"}
        << QList<QUrl>{file("/m/b.mp3"), file("/m/a.mp4")};
    QTest::newRow("relative path against the current folder")
        << QStringList{"quivera", "clips/a.mp4"} << QList<QUrl>{file(here + "/clips/a.mp4")};
    QTest::newRow("file URI as given") << QStringList{"quivera", "file:///m/canci%C3%B3n%20uno.mp3"}
                                       << QList<QUrl>{QUrl("file:///m/canci%C3%B3n%20uno.mp3")};
    QTest::newRow("spaces and accents in a path")
        << QStringList{"quivera", "/m/canción uno.mp3"} << QList<QUrl>{file("/m/canción uno.mp3")};
    QTest::newRow("verify-open takes its value")
        << QStringList{"quivera", "--verify-open", "/tmp/result.json", "/m/a.mp4"}
        << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("self-test takes two values")
        << QStringList{"quivera", "--self-test", "/m/samples", "/tmp/report.json"} << QList<QUrl>{};
    QTest::newRow("self-test values look like files but are not")
        << QStringList{"quivera", "/m/a.mp4", "--self-test", "/m/x.mp4", "/m/y.json", "/m/b.mp3"}
        << QList<QUrl>{file("/m/a.mp4"), file("/m/b.mp3")};
    QTest::newRow("no-window-tests has no value")
        << QStringList{"quivera", "--no-window-tests", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("unknown double-dash option is skipped")
        << QStringList{"quivera", "--fullscreen", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("option missing its value at the end")
        << QStringList{"quivera", "/m/a.mp4", "--verify-open"} << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("self-test with one value at the end")
        << QStringList{"quivera", "/m/a.mp4", "--self-test", "/m/samples"}
        << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("lone double dash ends the options")
        << QStringList{"quivera", "--", "--weird name.mp4"}
        << QList<QUrl>{file(here + "/--weird name.mp4")};
    QTest::newRow("empty argument ignored")
        << QStringList{"quivera", "", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
}

void TestCommandLine::fileArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QUrl>, expected);
    QCOMPARE(::fileArguments(arguments), expected);
}

void TestCommandLine::persistPreferences_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("persist");

    QTest::newRow("plain start") << QStringList{"quivera"} << true;
    QTest::newRow("with files") << QStringList{"quivera", "/m/a.mp4"} << true;
    QTest::newRow("self-test first")
        << QStringList{"quivera", "--self-test", "/s", "/r.json"} << false;
    QTest::newRow("self-test anywhere")
        << QStringList{"quivera", "/m/a.mp4", "--no-window-tests", "--self-test"} << false;
    QTest::newRow("longer text does not count")
        << QStringList{"quivera", "--self-tests", "--self-test=1"} << true;
    QTest::newRow("verify-open keeps the volume")
        << QStringList{"quivera", "--verify-open", "/r.json"} << true;
}

void TestCommandLine::persistPreferences()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, persist);
    QCOMPARE(persistPreferencesFor(arguments), persist);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
