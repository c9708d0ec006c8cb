#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

#include <optional>

// The command line. Options: "--help", "--version", "--verbose", "--verify-open OUT", "--self-test
// SAMPLES REPORT", "--no-window-tests", "--no-resume", "--sub-file=FILE" (or "--sub-file FILE").
// An option's values are taken by position, whatever they look like, and an option missing
// values at the end asks for nothing. A lone "--" ends the options. Every other argument
// starting with "-" before it is an unknown option; every remaining one is a file.
//
// Not QCommandLineParser: it has no option with two values, and it would read a value that
// starts with "-" as an option of its own.

// The files on a command line, in order. A "file:" URI is taken as it is; anything else is a
// path, relative ones resolved against the current directory.
QList<QUrl> fileArguments(const QStringList& arguments);
// The same from the arguments as the system gave them: a path keeps every byte, also those that
// are no UTF-8 (which QString would turn into U+FFFD, naming no file).
QList<QUrl> fileArguments(const QList<QByteArray>& arguments);

// The subtitle files given with --sub-file, in order, resolved like the files.
QList<QUrl> subtitleArguments(const QStringList& arguments);
QList<QUrl> subtitleArguments(const QList<QByteArray>& arguments);

// What a start prints and its exit status when it ends without starting the program.
struct CommandLineAnswer {
    int exitCode = 0;
    QString standardOutput;
    QString standardError;

    friend bool operator==(const CommandLineAnswer&, const CommandLineAnswer&) = default;
};

// The answer to "--help", "--version" or an unknown option; nothing when the program starts.
// Needs no QCoreApplication: main asks before anything else exists. An unknown option wins over
// "--help", which wins over "--version".
std::optional<CommandLineAnswer> answerWithoutStarting(const QStringList& arguments);

// The usage in Spanish, ending with a newline.
QString usageText();

// What a start prints when the Quivera already running did not take its files in time and it
// opens them (`files` of them; 0 when it only opens a window) in a window of its own.
QString handOverFailureText(qsizetype files);

// Whether the stored volume is read and written: false exactly when one argument is the whole
// text "--self-test".
bool persistPreferencesFor(const QStringList& arguments);

inline const QString verboseOption = QStringLiteral("--verbose");
// Whether libVLC's own messages all reach the terminal ("--verbose"), not only its errors.
bool requestsVerboseEngine(const QStringList& arguments);

// Whether files left part-way start where they were left in this run: not with "--no-resume".
bool resumesFor(const QStringList& arguments);

// Whether the arguments start a diagnostics task. Such a start runs in its own process even
// when another Quivera owns the session: handed over, it would end with success and no result.
bool requestsDiagnostics(const QStringList& arguments);
