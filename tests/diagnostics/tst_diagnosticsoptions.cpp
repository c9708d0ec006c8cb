/*
 * Runs tables of command lines through chooseDiagnostics() and windowTestsRequested() and compares
 * the outcome with hand-built requests. Each row pairs an argument list from args() with a request
 * from none(), verifyOpen() or selfTest(). Together the rows fix the rule: --verify-open needs one
 * following word and comes first, --self-test needs two and comes second, and an option short of
 * its values is passed over. The window switch is read separately, from the same list.
 */
#include "diagnostics/diagnosticsoptions.h"

#include <QTest>

using Mode = DiagnosticsRequest::Mode;

// addColumn() and QFETCH carry the struct inside a QVariant, which needs it known to the meta-type
// system.
Q_DECLARE_METATYPE(DiagnosticsRequest)

namespace {

DiagnosticsRequest none()
{
    return {};
}

DiagnosticsRequest verifyOpen(const QString& result)
{
    DiagnosticsRequest r;
    r.mode = Mode::VerifyOpen;
    r.resultPath = result;
    return r;
}

DiagnosticsRequest selfTest(const QString& samples, const QString& report)
{
    DiagnosticsRequest r;
    r.mode = Mode::SelfTest;
    r.samplesPath = samples;
    r.reportPath = report;
    return r;
}

// Puts a program path in front, because element 0 of a real argument list is the program and not
// an option. The words are decoded as UTF-8.
QStringList args(std::initializer_list<const char*> tail)
{
    QStringList list{QStringLiteral("/usr/bin/quivera")};
    for (const char* a : tail)
        list.append(QString::fromUtf8(a));
    return list;
}

} // namespace

class TestDiagnosticsOptions : public QObject {
    Q_OBJECT

private slots:
    void choosesMode_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<DiagnosticsRequest>("expected");

        QTest::newRow("nothing") << args({}) << none();
        QTest::newRow("only files") << args({"a.mp4", "b.mp3"}) << none();
        QTest::newRow("verify-open with result")
            << args({"--verify-open", "out.json"}) << verifyOpen("out.json");
        QTest::newRow("verify-open without value") << args({"--verify-open"}) << none();
        QTest::newRow("self-test with both values")
            << args({"--self-test", "samples", "out/report.json"})
            << selfTest("samples", "out/report.json");
        QTest::newRow("self-test with one value") << args({"--self-test", "samples"}) << none();
        QTest::newRow("self-test without values") << args({"--self-test"}) << none();
        QTest::newRow("both complete: verify-open wins")
            << args({"--self-test", "s", "r.json", "--verify-open", "v.json"})
            << verifyOpen("v.json");
        // The closing --verify-open has no word after it, so it does not win and the complete
        // self-test is taken.
        QTest::newRow("verify-open last, self-test complete")
            << args({"--self-test", "s", "r.json", "--verify-open"}) << selfTest("s", "r.json");
        // The word after the option is its value whatever it looks like: the result path becomes
        // "--self-test".
        QTest::newRow("value that looks like an option")
            << args({"--verify-open", "--self-test"}) << verifyOpen("--self-test");
        // Both words are taken as values here. --verify-open is found too, but it is the last word
        // and so has no value of its own.
        QTest::newRow("self-test values that look like options")
            << args({"--self-test", "--no-window-tests", "--verify-open"})
            << selfTest("--no-window-tests", "--verify-open");
        QTest::newRow("files mixed among options")
            << args({"a.mp4", "--self-test", "s", "r.json", "b.mkv", "--no-window-tests"})
            << selfTest("s", "r.json");
        QTest::newRow("file before verify-open")
            << args({"clip.mp4", "--verify-open", "out.json", "other.mp4"})
            << verifyOpen("out.json");
        QTest::newRow("first occurrence counts")
            << args({"--verify-open", "one.json", "--verify-open", "two.json"})
            << verifyOpen("one.json");
        QTest::newRow("case-sensitive") << args({"--Self-Test", "s", "r.json"}) << none();
        QTest::newRow("longer text does not count")
            << args({"--self-test=yes", "s", "r.json"}) << none();
        // An empty word is still a word: the mode is VerifyOpen with an empty path, not none.
        QTest::newRow("verify-open with empty value")
            << QStringList{QStringLiteral("q"), QStringLiteral("--verify-open"), QString()}
            << verifyOpen(QString());
    }

    void choosesMode()
    {
        QFETCH(QStringList, arguments);
        QFETCH(DiagnosticsRequest, expected);
        const DiagnosticsRequest actual = chooseDiagnostics(arguments);
        // The scoped enum is compared as int, so a mismatch can be shown as numbers.
        QCOMPARE(int(actual.mode), int(expected.mode));
        QCOMPARE(actual.resultPath, expected.resultPath);
        QCOMPARE(actual.samplesPath, expected.samplesPath);
        QCOMPARE(actual.reportPath, expected.reportPath);
    }

    void windowTests_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("expected");
        QTest::newRow("absent") << args({"--self-test", "s", "r"}) << true;
        QTest::newRow("present") << args({"--self-test", "s", "r", "--no-window-tests"}) << false;
        QTest::newRow("before the option")
            << args({"--no-window-tests", "--self-test", "s", "r"}) << false;
        // Only the exact spelling turns the window tests off. The row has no --self-test either,
        // so the answer does not depend on the chosen mode.
        QTest::newRow("other case") << args({"--No-Window-Tests"}) << true;
    }

    void windowTests()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, expected);
        QCOMPARE(windowTestsRequested(arguments), expected);
    }
};

QTEST_GUILESS_MAIN(TestDiagnosticsOptions)
#include "tst_diagnosticsoptions.moc"
