// Writes the manual page at build time from the program's own --help, so the two never differ:
//   quivera_write_manpage PROGRAM TEMPLATE OUTPUT
// runs `PROGRAM --help` and puts what it answers in place of TEMPLATE's comment line
// `.\" USAGE` (TEMPLATE is a groff page): the "Uso:" line becomes SINOPSIS, the paragraphs
// after it DESCRIPCIÓN, and each "Título:" line a section whose entries ("  TERM   text",
// continued on lines indented further) become tagged paragraphs. Options are set in bold and
// the placeholders the terms name (ARCHIVO, INFORME…) in italics wherever they appear. A line
// of a shape this does not know stops the build: better no page than one that lost some help.
// The page is UTF-8, as its first line tells man.
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>

#include <cstdio>
#include <cstdlib>

namespace {

struct Entry {
    QString term;
    QString text;
};

struct Section {
    QString title;
    QStringList paragraphs;
    QList<Entry> entries;
};

struct Usage {
    QString synopsis;
    QList<Section> sections; // the first one is the description
};

[[noreturn]] void fail(const QString& message)
{
    std::fprintf(stderr, "quivera_write_manpage: %s\n", qPrintable(message));
    std::exit(1);
}

Usage parseUsage(const QString& help)
{
    static const QRegularExpression title(QStringLiteral("^(\\S[^:]*):$"));
    static const QRegularExpression entry(QStringLiteral("^  (\\S+(?: \\S+)*)(?: {2,}(\\S.*))?$"));
    static const QRegularExpression continuation(QStringLiteral("^ {3,}(\\S.*)$"));
    static const QRegularExpression prose(QStringLiteral("^\\S.*$"));

    QStringList lines = help.split(QLatin1Char('\n'));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    if (lines.isEmpty() || !lines.first().startsWith(QLatin1String("Uso: ")))
        fail(QStringLiteral("the help does not start with \"Uso: \""));

    Usage usage;
    usage.synopsis = lines.first().mid(5);
    usage.sections.append(Section{QStringLiteral("Descripción"), {}, {}});
    bool paragraphOpen = false; // a prose line continues the paragraph above it
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QString& line = lines.at(i);
        Section& section = usage.sections.last();
        QRegularExpressionMatch match;
        if (line.isEmpty()) {
            paragraphOpen = false;
        } else if ((match = title.match(line)).hasMatch()) {
            usage.sections.append(Section{match.captured(1), {}, {}});
            paragraphOpen = false;
        } else if ((match = entry.match(line)).hasMatch()) {
            section.entries.append(Entry{match.captured(1), match.captured(2)});
            paragraphOpen = false;
        } else if ((match = continuation.match(line)).hasMatch() && !section.entries.isEmpty()) {
            Entry& last = section.entries.last();
            last.text +=
                (last.text.isEmpty() ? QString() : QStringLiteral(" ")) + match.captured(1);
        } else if (prose.match(line).hasMatch() && section.entries.isEmpty()) {
            if (paragraphOpen)
                section.paragraphs.last() += QLatin1Char(' ') + line;
            else
                section.paragraphs.append(line);
            paragraphOpen = true;
        } else {
            fail(QStringLiteral("line %1 of the help has a shape the manual page cannot show: %2")
                     .arg(i + 1)
                     .arg(line));
        }
    }
    return usage;
}

// Text as groff reads it literally. A plain "-" is a hyphen to groff; "\-" is the character
// options are typed with.
QString escaped(QString text)
{
    return text.replace(QLatin1Char('\\'), QLatin1String("\\e"))
        .replace(QLatin1Char('-'), QLatin1String("\\-"));
}

// A control character at the start would make a text line a request.
QString textLine(const QString& groff)
{
    if (groff.startsWith(QLatin1Char('.')) || groff.startsWith(QLatin1Char('\'')))
        return QStringLiteral("\\&") + groff;
    return groff;
}

QStringList placeholdersIn(const Usage& usage)
{
    static const QRegularExpression word(QStringLiteral("\\b\\p{Lu}{2,}\\b"),
                                         QRegularExpression::UseUnicodePropertiesOption);
    QStringList found;
    QStringList terms{usage.synopsis};
    for (const Section& section : usage.sections)
        for (const Entry& entry : section.entries)
            terms.append(entry.term);
    for (const QString& term : terms)
        for (const QRegularExpressionMatch& match : word.globalMatch(term))
            if (!found.contains(match.captured()))
                found.append(match.captured());
    return found;
}

// Options in bold, placeholders in italics, everything escaped.
QString styled(const QString& text, const QStringList& placeholders)
{
    QString pattern = QStringLiteral("(?<![\\w-])--?[a-z][a-z-]*|(?<![\\w-])--(?![\\w-])");
    for (const QString& placeholder : placeholders)
        pattern += QStringLiteral("|\\b%1\\b").arg(QRegularExpression::escape(placeholder));
    const QRegularExpression marked(pattern, QRegularExpression::UseUnicodePropertiesOption);
    QString out;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : marked.globalMatch(text)) {
        out += escaped(text.mid(done, match.capturedStart() - done));
        const QString font = match.captured().startsWith(QLatin1Char('-')) ? QStringLiteral("B")
                                                                           : QStringLiteral("I");
        out += QStringLiteral("\\f%1%2\\fR").arg(font, escaped(match.captured()));
        done = match.capturedEnd();
    }
    return out + escaped(text.mid(done));
}

QString groffSections(const Usage& usage)
{
    const QStringList placeholders = placeholdersIn(usage);
    QStringList out;
    qsizetype programEnd = usage.synopsis.indexOf(QLatin1Char(' '));
    if (programEnd < 0)
        programEnd = usage.synopsis.size();
    out << QStringLiteral(".SH SINOPSIS")
        << textLine(QStringLiteral("\\fB%1\\fR%2")
                        .arg(escaped(usage.synopsis.left(programEnd)),
                             styled(usage.synopsis.mid(programEnd), placeholders)));
    for (const Section& section : usage.sections) {
        out << QStringLiteral(".SH \"%1\"").arg(escaped(section.title.toUpper()));
        for (qsizetype i = 0; i < section.paragraphs.size(); ++i) {
            if (i > 0)
                out << QStringLiteral(".PP");
            out << textLine(styled(section.paragraphs.at(i), placeholders));
        }
        for (const Entry& entry : section.entries) {
            out << QStringLiteral(".TP") << textLine(styled(entry.term, placeholders));
            if (!entry.text.isEmpty())
                out << textLine(styled(entry.text, placeholders));
        }
    }
    return out.join(QLatin1Char('\n'));
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 4) {
        std::fputs("usage: quivera_write_manpage PROGRAM TEMPLATE OUTPUT\n", stderr);
        return 2;
    }

    QProcess program;
    program.start(arguments.at(1), {QStringLiteral("--help")});
    if (!program.waitForFinished(60000) || program.exitStatus() != QProcess::NormalExit ||
        program.exitCode() != 0)
        fail(QStringLiteral("%1 --help did not answer").arg(arguments.at(1)));
    const Usage usage = parseUsage(QString::fromUtf8(program.readAllStandardOutput()));

    QFile templateFile(arguments.at(2));
    if (!templateFile.open(QIODevice::ReadOnly))
        fail(QStringLiteral("cannot read %1").arg(arguments.at(2)));
    QString page = QString::fromUtf8(templateFile.readAll());
    const QString placeholder = QStringLiteral("\n.\\\" USAGE\n");
    if (page.count(placeholder) != 1)
        fail(QStringLiteral("the template needs one line \".\\\" USAGE\""));
    page.replace(placeholder, QLatin1Char('\n') + groffSections(usage) + QLatin1Char('\n'));

    QFile output(arguments.at(3));
    if (!output.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        output.write(page.toUtf8()) < 0 || !output.flush())
        fail(QStringLiteral("cannot write %1").arg(arguments.at(3)));
    return 0;
}
