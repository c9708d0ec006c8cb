#pragma once

#include <QList>
#include <QStringList>
#include <QUrl>

// The files on a command line, in order: every argument after the program path that is not an
// option nor an option's value. "--verify-open" takes one value and "--self-test" two; every
// other argument starting with "--" is an option without a value, and a lone "--" ends the
// options. A "file:" URI is taken as it is; anything else is a path, relative ones resolved
// against the current directory.
QList<QUrl> fileArguments(const QStringList& arguments);

// Whether the stored volume is read and written: false exactly when one argument is the whole
// text "--self-test".
bool persistPreferencesFor(const QStringList& arguments);

// Whether the arguments start a diagnostics task. Such a start runs in its own process even
// when another Quivera owns the session: handed over, it would end with success and no result.
bool requestsDiagnostics(const QStringList& arguments);
