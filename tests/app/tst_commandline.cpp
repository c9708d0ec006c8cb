/*
 * Checks how the command line is read, at two levels. Most tests are tables of argument lists
 * passed straight to the parsing functions, which must agree on the same rules: the first argument
 * is the program, an option takes its values whatever they look like, and "--" turns the rest into
 * files. The last two tests start the real program on a private bus and compare its exit code,
 * output or result file. BusNames watches that bus in the first of them, to show that an answered
 * command line leaves no trace there.
 */
#include "app/commandline.h"
#include "diagnostics/quiverarun.h"
#include "support/testmedia.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

// Lets QtTest carry the optional in a table column; it must come before the first addColumn or
// QFETCH of this type.
Q_DECLARE_METATYPE(std::optional<CommandLineAnswer>)

namespace {

// Closes the sentence about an unknown option, hence the leading full stop. The final newline
// counts too, as the output is compared whole.
const QString hint = QStringLiteral(". Prueba «quivera --help» para ver las opciones.\n");

// Every name that appears on a bus while the object lives: the unique name of each new
// connection and every well-known name taken.
class BusNames : public QObject {
    Q_OBJECT
public:
    // Qt keeps connections by name for the whole process, so "names" allows one watcher at a time.
    // It must be connected before the program under test starts, or the names taken earlier are
    // missed.
    explicit BusNames(const QString& address)
        : bus_(QDBusConnection::connectToBus(address, QStringLiteral("names")))
    {
        // This connect takes the slot as text, so the signature in SLOT must match the signal's
        // three strings: name, old owner, new owner.
        bus_.connect(QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
                     QStringLiteral("org.freedesktop.DBus"), QStringLiteral("NameOwnerChanged"),
                     this, SLOT(nameOwnerChanged(QString, QString, QString)));
    }
    // Without this, the next table row would get the old connection back under the same name, tied
    // to a bus that is gone.
    ~BusNames() override { QDBusConnection::disconnectFromBus(QStringLiteral("names")); }

    bool connected() const { return bus_.isConnected(); }

    // Names taken by others than this watcher, up to now. A call to the bus first: its answer
    // comes after every signal the bus sent before it.
    QStringList seen()
    {
        bus_.call(QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
            QStringLiteral("org.freedesktop.DBus"), QStringLiteral("GetId")));
        // Signals that have arrived still wait as events for this object; they reach names_ only
        // when the events are processed.
        QCoreApplication::processEvents();
        QStringList others = names_;
        // The watcher's own unique name may be in the list and says nothing about the program.
        others.removeAll(bus_.baseService());
        return others;
    }

private slots:
    void nameOwnerChanged(const QString& name, const QString&, const QString& newOwner)
    {
        // An empty new owner means the name was released. Only names being taken are recorded, and
        // they stay in the list, so a connection that opened and closed before seen() is still
        // found.
        if (!newOwner.isEmpty())
            names_.append(name);
    }

private:
    QDBusConnection bus_;
    QStringList names_;
};

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void fileArguments_data();
    void fileArguments();
    void fileArgumentsKeepTheirBytes_data();
    void fileArgumentsKeepTheirBytes();
    void subtitleArguments_data();
    void subtitleArguments();
    void persistPreferences_data();
    void persistPreferences();
    void resumes_data();
    void resumes();
    void answers_data();
    void answers();
    void answeredWithoutStarting_data();
    void answeredWithoutStarting();
    void fileNamedLikeAnOption();
};

void TestCommandLine::fileArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QUrl>>("expected");

    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    // Taken when the table is built, while the parser resolves relative paths when the test runs:
    // the current folder must not change in between.
    const QString here = QDir::currentPath();

    QTest::newRow("program only") << QStringList{"quivera"} << QList<QUrl>{};
    // Not even a program name to skip: the reader must cope with a list that has no first element.
    QTest::newRow("empty list") << QStringList{} << QList<QUrl>{};
    // The first argument is left out by its position, although it looks like an absolute path.
    QTest::newRow("program path is never a file")
        << QStringList{"/usr/bin/quivera"} << QList<QUrl>{};
    QTest::newRow("absolute paths keep their order")
        << QStringList{"quivera", "/m/b.mp3", "/m/a.mp4"}
        << QList<QUrl>{file("/m/b.mp3"), file("/m/a.mp4")};
    QTest::newRow("relative path against the current folder")
        << QStringList{"quivera", "clips/a.mp4"} << QList<QUrl>{file(here + "/clips/a.mp4")};
    // The escapes stay as they came: %C3%B3 and %20 are not encoded a second time into %25C3 and
    // the like.
    QTest::newRow("file URI as given") << QStringList{"quivera", "file:///m/canci%C3%B3n%20uno.mp3"}
                                       << QList<QUrl>{QUrl("file:///m/canci%C3%B3n%20uno.mp3")};
    QTest::newRow("spaces and accents in a path")
        << QStringList{"quivera", "/m/canción uno.mp3"} << QList<QUrl>{file("/m/canción uno.mp3")};
    // /tmp/result.json is the option's value, so only the argument after it counts as a file.
    QTest::newRow("verify-open takes its value")
        << QStringList{"quivera", "--verify-open", "/tmp/result.json", "/m/a.mp4"}
        << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("self-test takes two values")
        << QStringList{"quivera", "--self-test", "/m/samples", "/tmp/report.json"} << QList<QUrl>{};
    // a.mp4 is kept, --self-test takes x.mp4 and y.json, and reading goes on with b.mp3.
    QTest::newRow("self-test values look like files but are not")
        << QStringList{"quivera", "/m/a.mp4", "--self-test", "/m/x.mp4", "/m/y.json", "/m/b.mp3"}
        << QList<QUrl>{file("/m/a.mp4"), file("/m/b.mp3")};
    QTest::newRow("no-window-tests has no value")
        << QStringList{"quivera", "--no-window-tests", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
    // After "--" even --help is a name, resolved against the current folder like other relative
    // paths.
    QTest::newRow("file named like an option after a double dash")
        << QStringList{"quivera", "--", "-x.mp4", "--help"}
        << QList<QUrl>{file(here + "/-x.mp4"), file(here + "/--help")};
    // This function just passes over what it does not know; refusing the option is the job of
    // answerWithoutStarting, tested further down.
    QTest::newRow("unknown double-dash option is skipped")
        << QStringList{"quivera", "--fullscreen", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("option missing its value at the end")
        << QStringList{"quivera", "/m/a.mp4", "--verify-open"} << QList<QUrl>{file("/m/a.mp4")};
    // Two values are due and one is there: /m/samples still belongs to the option and does not
    // turn into a file.
    QTest::newRow("self-test with one value at the end")
        << QStringList{"quivera", "/m/a.mp4", "--self-test", "/m/samples"}
        << QList<QUrl>{file("/m/a.mp4")};
    QTest::newRow("lone double dash ends the options")
        << QStringList{"quivera", "--", "--weird name.mp4"}
        << QList<QUrl>{file(here + "/--weird name.mp4")};
    // An empty path resolved against the current folder would name the folder itself.
    QTest::newRow("empty argument ignored")
        << QStringList{"quivera", "", "/m/a.mp4"} << QList<QUrl>{file("/m/a.mp4")};
}

void TestCommandLine::fileArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QUrl>, expected);
    // The leading :: is needed, as inside this class the plain name means the test slot.
    QCOMPARE(::fileArguments(arguments), expected);
}

// As argv has them: names that are no UTF-8 keep every byte (QString would make them U+FFFD).
void TestCommandLine::fileArgumentsKeepTheirBytes_data()
{
    QTest::addColumn<QByteArray>("argument");
    QTest::addColumn<QByteArray>("path"); // the bytes the URL must give back

    const QByteArray here = QFile::encodeName(QDir::currentPath());
    // A \x escape in C++ takes in every hex digit that follows, so a new name needs a letter
    // beyond f, or a split literal, after the byte. Here the n ends \xf3.
    QTest::newRow("Latin-1 name") << QByteArray("/m/canci\xf3n.mp3") << QByteArray("/m/canci\xf3n.mp3");
    QTest::newRow("relative, against the current folder")
        << QByteArray("sub/b\xff\xfe.mp4") << here + "/sub/b\xff\xfe.mp4";
    // In a URL "#" begins the fragment, "?" the query and "%" an escape. All three must be encoded
    // for the path to come back whole.
    QTest::newRow("percent and hash beside a stray byte")
        << QByteArray("/m/100%\xff #1 ?.mp3") << QByteArray("/m/100%\xff #1 ?.mp3");
    QTest::newRow("UTF-8 name") << QByteArray("/m/canci\xc3\xb3n.mp3")
                                << QByteArray("/m/canci\xc3\xb3n.mp3");
    // A URI may carry the byte escaped as %F3 or raw, as in the next row; both must give the
    // single byte 0xf3.
    QTest::newRow("URI with an escape that is no UTF-8")
        << QByteArray("file:///m/canci%F3n.mp3") << QByteArray("/m/canci\xf3n.mp3");
    QTest::newRow("URI with a raw byte") << QByteArray("file:///m/canci\xf3n.mp3")
                                         << QByteArray("/m/canci\xf3n.mp3");
}

void TestCommandLine::fileArgumentsKeepTheirBytes()
{
    QFETCH(QByteArray, argument);
    QFETCH(QByteArray, path);
    // Byte arrays instead of strings select the overload that reads raw arguments. The "--" has no
    // effect on these names beyond marking them as files.
    const QList<QUrl> files = ::fileArguments(QList<QByteArray>{"quivera", "--", argument});
    QCOMPARE(files.size(), 1);
    QVERIFY(files.first().isLocalFile());
    // The fully encoded path is ASCII with the odd bytes as %XX, and undoing the escapes gives
    // bytes to compare. A decoded QString could not hold a lone 0xff.
    QCOMPARE(QByteArray::fromPercentEncoding(files.first().path(QUrl::FullyEncoded).toLatin1()),
             path);
    // A subtitle file given with --sub-file, glued or apart, keeps them the same way.
    for (const QList<QByteArray>& line : {QList<QByteArray>{"quivera", "--sub-file=" + argument},
                                          QList<QByteArray>{"quivera", "--sub-file", argument}}) {
        const QList<QUrl> subtitles = ::subtitleArguments(line);
        QCOMPARE(subtitles.size(), 1);
        QCOMPARE(QByteArray::fromPercentEncoding(
                     subtitles.first().path(QUrl::FullyEncoded).toLatin1()),
                 path);
    }
}

void TestCommandLine::subtitleArguments_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QList<QUrl>>("files");
    QTest::addColumn<QList<QUrl>>("subtitles");

    const auto file = [](const QString& path) { return QUrl::fromLocalFile(path); };
    const QString here = QDir::currentPath();

    QTest::newRow("glued value")
        << QStringList{"quivera", "--sub-file=/m/a.es.srt", "/m/a.mkv"}
        << QList<QUrl>{file("/m/a.mkv")} << QList<QUrl>{file("/m/a.es.srt")};
    // The separate form takes the next argument, so a.srt must turn up among the subtitles and not
    // among the files.
    QTest::newRow("value as the next argument")
        << QStringList{"quivera", "/m/a.mkv", "--sub-file", "/m/a.srt"}
        << QList<QUrl>{file("/m/a.mkv")} << QList<QUrl>{file("/m/a.srt")};
    QTest::newRow("relative path, spaces and accents")
        << QStringList{"quivera", "--sub-file=subs/señor Núñez.srt", "a.mkv"}
        << QList<QUrl>{file(here + "/a.mkv")} << QList<QUrl>{file(here + "/subs/señor Núñez.srt")};
    // Subtitles keep their own order, b before a, even with a media file between them.
    QTest::newRow("several, in order")
        << QStringList{"quivera", "--sub-file=/m/b.srt", "/m/a.mkv", "--sub-file=/m/a.srt"}
        << QList<QUrl>{file("/m/a.mkv")} << QList<QUrl>{file("/m/b.srt"), file("/m/a.srt")};
    // The value is taken unseen: --help becomes a subtitle path in the current folder and asks for
    // no help.
    QTest::newRow("a value that looks like an option")
        << QStringList{"quivera", "--sub-file", "--help", "/m/a.mkv"}
        << QList<QUrl>{file("/m/a.mkv")} << QList<QUrl>{file(here + "/--help")};
    // "--" also ends the glued form, so the whole argument, equals sign included, is a file name.
    QTest::newRow("after a double dash it is a file")
        << QStringList{"quivera", "--", "--sub-file=x.srt"}
        << QList<QUrl>{file(here + "/--sub-file=x.srt")} << QList<QUrl>{};
    QTest::newRow("missing its value at the end")
        << QStringList{"quivera", "/m/a.mkv", "--sub-file"} << QList<QUrl>{file("/m/a.mkv")}
        << QList<QUrl>{};
}

void TestCommandLine::subtitleArguments()
{
    QFETCH(QStringList, arguments);
    QFETCH(QList<QUrl>, files);
    QFETCH(QList<QUrl>, subtitles);
    // Both lists are checked for each row, so a value that ends up in the wrong one, or in both,
    // is noticed.
    QCOMPARE(::fileArguments(arguments), files);
    QCOMPARE(::subtitleArguments(arguments), subtitles);
    // An empty optional means that the program would start: --sub-file must be a known option,
    // even when its value is missing.
    QCOMPARE(answerWithoutStarting(arguments), std::optional<CommandLineAnswer>());
}

void TestCommandLine::persistPreferences_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("persist");

    QTest::newRow("plain start") << QStringList{"quivera"} << true;
    QTest::newRow("with files") << QStringList{"quivera", "/m/a.mp4"} << true;
    QTest::newRow("self-test first")
        << QStringList{"quivera", "--self-test", "/s", "/r.json"} << false;
    // The option counts at any position and without its two values; its presence alone turns
    // saving off.
    QTest::newRow("self-test anywhere")
        << QStringList{"quivera", "/m/a.mp4", "--no-window-tests", "--self-test"} << false;
    // Only the exact text matches, neither a longer word nor a glued value.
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

void TestCommandLine::resumes_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("resumes");
    QTest::addColumn<QList<QUrl>>("files");

    QTest::newRow("plain start") << QStringList{"quivera", "/m/a.mp4"} << true
                                 << QList<QUrl>{QUrl::fromLocalFile("/m/a.mp4")};
    QTest::newRow("--no-resume") << QStringList{"quivera", "--no-resume", "/m/a.mp4"} << false
                                 << QList<QUrl>{QUrl::fromLocalFile("/m/a.mp4")};
    QTest::newRow("after the files") << QStringList{"quivera", "/m/a.mp4", "--no-resume"}
                                     << false << QList<QUrl>{QUrl::fromLocalFile("/m/a.mp4")};
    // Behind "--" the same text is a file, so resuming stays on.
    QTest::newRow("a file by that name after --")
        << QStringList{"quivera", "--", "--no-resume"} << true
        << QList<QUrl>{QUrl::fromLocalFile(QDir::currentPath() + "/--no-resume")};
    // Here --no-resume is the name of the result file. A plain search through the arguments would
    // wrongly turn resuming off.
    QTest::newRow("the value of --verify-open")
        << QStringList{"quivera", "--verify-open", "--no-resume"} << true << QList<QUrl>{};
}

void TestCommandLine::resumes()
{
    QFETCH(QStringList, arguments);
    QFETCH(bool, resumes);
    QFETCH(QList<QUrl>, files);
    QCOMPARE(resumesFor(arguments), resumes);
    QCOMPARE(::fileArguments(arguments), files);
    // Shows that --no-resume is a known option: an unknown one would give an answer with exit code
    // 2.
    QCOMPARE(answerWithoutStarting(arguments), std::nullopt);
}

void TestCommandLine::answers_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<std::optional<CommandLineAnswer>>("expected");

    // The fields are exit code, standard output and standard error. Help and version fill the
    // output with code 0; errors fill only the error text, with code 2.
    const CommandLineAnswer help{0, usageText(), {}};
    const CommandLineAnswer version{0, QStringLiteral("Quivera 0.1.0\n"), {}};
    // For -x this gives "quivera: opción desconocida «-x»" followed by the hint.
    const auto unknown = [](const QString& option) {
        return CommandLineAnswer{2, {}, QStringLiteral("quivera: opción desconocida «") + option +
                                            QStringLiteral("»") + hint};
    };
    // No answer: the program goes on and starts.
    const std::optional<CommandLineAnswer> starts;

    QTest::newRow("no arguments") << QStringList{"quivera"} << starts;
    QTest::newRow("files") << QStringList{"quivera", "/m/a.mp4", "b.mp3"} << starts;
    QTest::newRow("help") << QStringList{"quivera", "--help"} << std::optional(help);
    QTest::newRow("version") << QStringList{"quivera", "--version"} << std::optional(version);
    QTest::newRow("help after files")
        << QStringList{"quivera", "/m/a.mp4", "b.mp3", "--help"} << std::optional(help);
    // The order does not decide here: help is given even when --version comes first.
    QTest::newRow("help wins over version")
        << QStringList{"quivera", "--version", "--help"} << std::optional(help);
    QTest::newRow("unknown long option")
        << QStringList{"quivera", "--bogus"} << std::optional(unknown("--bogus"));
    QTest::newRow("unknown short option")
        << QStringList{"quivera", "-x"} << std::optional(unknown("-x"));
    // An error goes before help, and of two unknown options the first in line, -x, is the one
    // reported.
    QTest::newRow("unknown option wins over help")
        << QStringList{"quivera", "--help", "-x", "--bogus"} << std::optional(unknown("-x"));
    // Many programs read "-" as standard input; here it is refused like other unknown options.
    QTest::newRow("lone dash is no file") << QStringList{"quivera", "-"} << std::optional(unknown("-"));
    QTest::newRow("option with a value glued on")
        << QStringList{"quivera", "--self-test=/s"} << std::optional(unknown("--self-test=/s"));
    QTest::newRow("subtitle file glued on") << QStringList{"quivera", "--sub-file=a.srt", "a.mkv"}
                                            << starts;
    // An empty glued value makes the whole argument unknown, whereas a missing separate value, as
    // for --verify-open below, still lets the program start.
    QTest::newRow("subtitle option with an empty value")
        << QStringList{"quivera", "--sub-file=", "a.mkv"} << std::optional(unknown("--sub-file="));
    QTest::newRow("options are case-sensitive")
        << QStringList{"quivera", "--Help"} << std::optional(unknown("--Help"));
    QTest::newRow("file named like an option after a double dash")
        << QStringList{"quivera", "--", "-x.mp4", "--help"} << starts;
    QTest::newRow("help as the value of verify-open")
        << QStringList{"quivera", "--verify-open", "--help"} << starts;
    QTest::newRow("verbose starts") << QStringList{"quivera", "--verbose", "a.mp4"} << starts;
    // -s and --bogus are taken as the two values and so are not judged; --no-window-tests is then
    // read as an option of its own.
    QTest::newRow("option-like values of self-test")
        << QStringList{"quivera", "--self-test", "-s", "--bogus", "--no-window-tests"} << starts;
    QTest::newRow("verify-open missing its value")
        << QStringList{"quivera", "/m/a.mp4", "--verify-open"} << starts;
    // Judging resumes after the value: /r.json is skipped and -v is refused.
    QTest::newRow("unknown option after the values")
        << QStringList{"quivera", "--verify-open", "/r.json", "-v"} << std::optional(unknown("-v"));
}

void TestCommandLine::answers()
{
    QFETCH(QStringList, arguments);
    QFETCH(std::optional<CommandLineAnswer>, expected);
    const std::optional<CommandLineAnswer> answer = answerWithoutStarting(arguments);
    // Compared first, because a mismatch leaves the test here and the fields below are read only
    // when both sides hold an answer. Comparing them one by one shows which differs.
    QCOMPARE(answer.has_value(), expected.has_value());
    if (answer) {
        QCOMPARE(answer->exitCode, expected->exitCode);
        QCOMPARE(answer->standardOutput, expected->standardOutput);
        QCOMPARE(answer->standardError, expected->standardError);
    }
}

void TestCommandLine::answeredWithoutStarting_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("standardOutput");
    QTest::addColumn<QString>("standardError");

    const QString file = testMediaPath(QStringLiteral("video.mp4"));
    // These lists hold no program name, unlike those above, since they are handed to a process
    // that is really started.
    QTest::newRow("help") << QStringList{"--help"} << 0 << usageText() << QString();
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Quivera 0.1.0\n" << QString();
    QTest::newRow("bogus") << QStringList{"--bogus"} << 2 << QString()
                           << "quivera: opción desconocida «--bogus»" + hint;
    QTest::newRow("-x") << QStringList{"-x"} << 2 << QString()
                        << "quivera: opción desconocida «-x»" + hint;
    QTest::newRow("help after files") << QStringList{file, file, "--help"} << 0 << usageText()
                                      << QString();
}

// The real program: it answers at once, with no display to open a window on, and never
// touches the session bus (no connection, no name), so it cannot reach a running instance.
void TestCommandLine::answeredWithoutStarting()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, standardOutput);
    QFETCH(QString, standardError);

    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    BusNames names(bus.address());
    // Without a working watcher the empty list expected at the end would prove nothing.
    QVERIFY(names.connected());
    QTemporaryDir config;
    QProcessEnvironment env = quiveraEnvironment(config.path(), bus.address());
    // With both displays gone and the xcb platform forced, creating a GUI application would abort
    // the program. A normal exit therefore shows that the answer came before that point.
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("WAYLAND_DISPLAY"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));

    QProcess process;
    QElapsedTimer clock;
    clock.start();
    startQuivera(process, arguments, env, config.path());
    QVERIFY(process.waitForFinished(10000));
    // Comes before the exit code, which means something only if the process was not ended by a
    // crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    QCOMPARE(QString::fromUtf8(process.readAllStandardOutput()), standardOutput);
    // The whole error stream must match, so a stray warning on it fails the test as well.
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), standardError);
    // Connecting is enough to get a unique name such as :1.5, so an empty list rules out even a
    // connection that took no well-known name.
    QCOMPARE(names.seen(), QStringList());
}

// A file whose name starts with "-" opens once it follows "--".
void TestCommandLine::fileNamedLikeAnOption()
{
    PrivateBus bus;
    QVERIFY(!bus.address().isEmpty());
    QTemporaryDir work;
    // The copy lies in the folder the program is started in, so the bare name -x.mp4 finds it.
    QVERIFY(QFile::copy(testMediaPath(QStringLiteral("video.mp4")), work.filePath("-x.mp4")));
    const QString out = work.filePath(QStringLiteral("result.json"));
    // The result path stands before "--", where it is still the value of --verify-open; only what
    // follows the dashes is a file.
    const QuiveraResult run =
        runQuivera({QStringLiteral("--verify-open"), out, QStringLiteral("--"), QStringLiteral("-x.mp4")},
                   quiveraEnvironment(work.path(), bus.address()), work.path(), 60000);
    // A run that exceeds its minute fails here with the program's own error text as the message.
    QVERIFY2(run.finished, qPrintable(run.standardError));
    QCOMPARE(run.exitCode, 0);
    const QJsonObject result = QJsonDocument::fromJson(fileBytes(out)).object();
    QCOMPARE(result.value("openedBySystem"), QJsonValue(true));
    // The name is reported without its folder, and its leading dash is kept.
    QCOMPARE(result.value("files").toArray(), QJsonArray{QStringLiteral("-x.mp4")});
}

// No GUI is needed here, but the core application it creates is: BusNames receives its signals
// through its events.
QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
