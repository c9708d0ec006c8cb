// The real program given files whose names are not UTF-8, every way the desktop gives them:
// on the command line (absolute and relative), handed over by a second start, opened over
// MPRIS. Each is listed, plays, is announced with its bytes intact in xesam:url and with a
// readable title. Read back over the program's own session bus with playerctl.

#include "diagnostics/quiverarun.h"
#include "support/bytenames.h"
#include "support/testmedia.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTest>

#include <memory>

namespace {

// Rows carry this as an int and the test casts it back. CommandLine and RelativePath give the file
// at the first start; SecondStart and Mpris need a program that is already playing something else.
enum class Way { CommandLine, RelativePath, SecondStart, Mpris };

// Each byte outside printable ASCII (and the backslash) as \xHH, for bash's printf %b.
QString escapedForShell(const QByteArray& bytes)
{
    QString text;
    for (const char byte : bytes) {
        // The uchar cast matters where char is signed: 0xff would be -1 and count as below 0x20.
        // "bad", 0xff, ".mp4" becomes bad\xff.mp4. A backslash turns into \x5c so that %b does not
        // read it as the start of an escape, while a percent sign passes as it is, since the text
        // is printf's argument and not its format.
        if (uchar(byte) < 0x20 || uchar(byte) >= 0x7f || byte == '\\')
            text += QStringLiteral("\\x%1").arg(uchar(byte), 2, 16, QLatin1Char('0'));
        else
            text += QLatin1Char(byte);
    }
    return text;
}

} // namespace

class TestByteNamesProgram : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void aFileArrivesWholeEveryWay_data();
    void aFileArrivesWholeEveryWay();
    void theOpenVerificationReportsEveryByte();

private:
    // QProcess passes arguments as text, which loses the very bytes under test: bash turns the
    // escapes back into bytes and becomes the program.
    void startQuiveraWith(QProcess& process, const QList<QByteArray>& arguments,
                          const QString& workingDir);
    QString playerctl(const QStringList& arguments, int* exitCode = nullptr);
    QString status() { return playerctl({QStringLiteral("status")}); }
    // Text that is no number converts to 0, so a failed playerctl reads as "not advancing" and the
    // polling caller tries again.
    bool advancing() { return playerctl({QStringLiteral("position")}).toDouble() > 0; }
    QByteArray announcedBytes()
    {
        // The encoded URL is plain ASCII with %XX for the odd bytes, so toLatin1 loses nothing
        // here.
        return bytenames::bytesOf(QUrl::fromEncoded(
            playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:url")}).toLatin1()));
    }

    // Filled once and shared by all rows, whereas the bus, the home and the process below are made
    // anew for each row.
    bytenames::Folder folder_;
    std::unique_ptr<PrivateBus> bus_;
    std::unique_ptr<QTemporaryDir> home_;
    std::unique_ptr<QProcess> quivera_;
};

void TestByteNamesProgram::initTestCase()
{
    QVERIFY(folder_.isValid());
    for (const bytenames::Name& name : bytenames::corpus())
        QVERIFY2(!bytenames::make(folder_.bytes(), name).isEmpty(), qPrintable(name.label));
}

void TestByteNamesProgram::init()
{
    // The bus comes first because both the program and playerctl are pointed at its address.
    bus_ = std::make_unique<PrivateBus>();
    QVERIFY(!bus_->address().isEmpty());
    home_ = std::make_unique<QTemporaryDir>();
}

void TestByteNamesProgram::cleanup()
{
    // A failed check returns from the test at once and leaves the program running, so it is ended
    // here, before the bus and the home it uses are taken away.
    if (quivera_ && quivera_->state() != QProcess::NotRunning) {
        quivera_->kill();
        quivera_->waitForFinished(5000);
    }
    quivera_.reset();
    bus_.reset();
    home_.reset();
}

void TestByteNamesProgram::startQuiveraWith(QProcess& process, const QList<QByteArray>& arguments,
                                            const QString& workingDir)
{
    // With -c, the word after the script becomes $0, so "$@" begins at the program's path. Each
    // argument is decoded into the array, and exec then puts the program in bash's place: state(),
    // terminate() and exitCode() on this QProcess speak of the program itself, not of a shell
    // around it.
    QStringList command{
        QStringLiteral("-c"),
        QStringLiteral(R"sh(args=(); for a in "$@"; do args+=("$(printf '%b' "$a")"); done; )sh"
                       R"sh(exec "${args[@]}")sh"),
        QStringLiteral("quivera-start"),
        QStringLiteral(QUIVERA_BINARY),
    };
    for (const QByteArray& argument : arguments)
        command << escapedForShell(argument);
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.setProcessEnvironment(quiveraEnvironment(home_->path(), bus_->address()));
    // The relative-path rows depend on this: their argument only names the file when the program
    // starts in the test folder.
    process.setWorkingDirectory(workingDir);
    process.start(QStringLiteral("bash"), command);
}

QString TestByteNamesProgram::playerctl(const QStringList& arguments, int* exitCode)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), bus_->address());
    process.setProcessEnvironment(env);
    process.start(QStringLiteral("playerctl"),
                  QStringList{QStringLiteral("--player=quivera")} + arguments);
    if (!process.waitForFinished(10000))
        process.kill();
    if (exitCode)
        *exitCode = process.exitCode();
    // playerctl ends its line with a newline, which would spoil exact comparisons such as
    // "Playing".
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

void TestByteNamesProgram::aFileArrivesWholeEveryWay_data()
{
    QTest::addColumn<int>("way");
    QTest::addColumn<QByteArray>("relative");
    QTest::addColumn<QString>("shown");

    const QList<std::pair<Way, const char*>> ways = {
        {Way::CommandLine, "command line"},
        {Way::RelativePath, "relative path on the command line"},
        {Way::SecondStart, "second start"},
        {Way::Mpris, "MPRIS open"},
    };
    const QStringList names = {
        QStringLiteral("Latin-1 accent"),
        QStringLiteral("two bytes that are no text"),
        QStringLiteral("percent, hash and a stray byte"),
        QStringLiteral("in a folder whose name is no text"),
    };
    for (const bytenames::Name& name : bytenames::corpus()) {
        // Labels must match the corpus letter for letter, as one that does not match simply yields
        // no row. Four names by four ways keep the number of program starts low.
        if (!names.contains(name.label))
            continue;
        for (const auto& [way, wayLabel] : ways)
            QTest::addRow("%s, %s", wayLabel, qPrintable(name.label))
                << int(way) << name.path << name.shown;
    }
}

void TestByteNamesProgram::aFileArrivesWholeEveryWay()
{
    QFETCH(int, way);
    QFETCH(QByteArray, relative);
    QFETCH(QString, shown);
    const QByteArray path = bytenames::joined(folder_.bytes(), relative);
    const QString other = testMediaPath(QStringLiteral("audio.ogg"));

    quivera_ = std::make_unique<QProcess>();
    switch (Way(way)) {
    case Way::CommandLine:
        startQuiveraWith(*quivera_, {path}, home_->path());
        break;
    case Way::RelativePath:
        startQuiveraWith(*quivera_, {relative}, folder_.path());
        break;
    case Way::SecondStart:
    case Way::Mpris:
        // Starting on another file makes the later check mean something: the announced bytes must
        // change from those of audio.ogg to those of the file handed over.
        startQuiveraWith(*quivera_, {QFile::encodeName(other)}, home_->path());
        break;
    }
    QVERIFY(quivera_->waitForStarted(10000));
    // Until the program is on the bus playerctl has no player to ask and the status is not
    // "Playing", so this also waits for the start-up to end.
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);

    if (Way(way) == Way::SecondStart) {
        QProcess second;
        startQuiveraWith(second, {path}, home_->path());
        QVERIFY(second.waitForFinished(20000));
        QCOMPARE(second.exitCode(), 0);
        // The second process has ended with 0 and the first is still alive, so the file was handed
        // over and did not replace the running program.
        QCOMPARE(quivera_->state(), QProcess::Running);
    } else if (Way(way) == Way::Mpris) {
        int exitCode = -1;
        // The percent-encoded URL is ASCII, so it can go through QProcess as text without bash.
        playerctl({QStringLiteral("open"), QString::fromLatin1(bytenames::urlOf(path).toEncoded())},
                  &exitCode);
        QCOMPARE(exitCode, 0);
    }

    // Waiting for the bytes first ensures that the title, status and position read next belong to
    // this file and not to the one before.
    QTRY_COMPARE_WITH_TIMEOUT(announcedBytes(), path, 20000);
    QCOMPARE(playerctl({QStringLiteral("metadata"), QStringLiteral("xesam:title")}), shown);
    QTRY_COMPARE_WITH_TIMEOUT(status(), QStringLiteral("Playing"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(advancing(), 20000);

    playerctl({QStringLiteral("stop")});
    QTRY_COMPARE(status(), QStringLiteral("Stopped"));
    // This sends SIGTERM, which the program must answer with an orderly exit and code 0.
    quivera_->terminate();
    QVERIFY(quivera_->waitForFinished(20000));
    QCOMPARE(quivera_->exitCode(), 0);
}

// The open verification's "files" keep every byte: each one that is no text as %XX.
void TestByteNamesProgram::theOpenVerificationReportsEveryByte()
{
    const QByteArray path = bytenames::joined(folder_.bytes(), "bad\xff\xfe.mp4");
    const QString out = QDir(home_->path()).filePath(QStringLiteral("verify.json"));
    quivera_ = std::make_unique<QProcess>();
    startQuiveraWith(*quivera_, {"--verify-open", QFile::encodeName(out), path}, home_->path());
    QVERIFY(quivera_->waitForFinished(60000));
    QCOMPARE(quivera_->exitCode(), 0);
    const QJsonObject result = QJsonDocument::fromJson(fileBytes(out)).object();
    // Just the file's name is listed, without its folder: 0xff and 0xfe come out as %FF and %FE.
    QCOMPARE(result.value(QStringLiteral("files")).toArray(),
             QJsonArray{QStringLiteral("bad%FF%FE.mp4")});
    QCOMPARE(result.value(QStringLiteral("openedBySystem")), QJsonValue(true));
}

QTEST_GUILESS_MAIN(TestByteNamesProgram)
#include "tst_bytenamesprogram.moc"
