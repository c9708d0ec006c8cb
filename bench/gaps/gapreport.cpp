/*
 * Turns gap figures into JSON objects and prints them. runLine() describes one run, and
 * summaryLine() takes a list of such objects and reads its figures back from them by key, so the
 * key names in the two functions must stay the same. The summary therefore works on values already
 * rounded to one decimal.
 */
#include "gapreport.h"

#include <QJsonArray>
#include <QJsonDocument>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// One decimal: 12.34 becomes 123.4, then 123, then 12.3.
double rounded(double value)
{
    return std::round(value * 10) / 10;
}

// Takes a copy because it sorts. {3, 1, 2} gives 2, {1, 2, 3, 10} gives (2 + 3) / 2 = 2.5, and no
// values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// The details of one gap under `prefix`_...
// The stack only when it is not that of the longest gap already given.
void insertGap(QJsonObject& line, const QString& prefix, const Gap& gap, const Gap* longest)
{
    line.insert(prefix + QStringLiteral("_at_ms"), rounded(gap.atMs));
    line.insert(prefix + QStringLiteral("_cpu_ms"), rounded(gap.cpuMs));
    line.insert(prefix + QStringLiteral("_cpu_wait_ms"), rounded(gap.waitMs));
    if (!gap.state.isEmpty())
        line.insert(prefix + QStringLiteral("_state"), gap.state);
    // Gaps of one run are told apart by where they began, so an equal atMs means the same gap and
    // its stack would only be repeated.
    if (!gap.stack.isEmpty() && !(longest && longest->atMs == gap.atMs))
        line.insert(prefix + QStringLiteral("_stack"), QJsonArray::fromStringList(gap.stack));
}

} // namespace

QJsonObject runLine(const QString& scenario, int run, const GapFigures& figures,
                    const QJsonObject& extra)
{
    // Stays 0 when the load average cannot be had; otherwise it is that of the last minute.
    double load[1] = {0};
    getloadavg(load, 1);
    QJsonObject line{
        {QStringLiteral("scenario"), scenario},
        {QStringLiteral("run"), run},
        {QStringLiteral("longest_ms"), rounded(figures.longest.ms)},
        {QStringLiteral("own_ms"), rounded(figures.longestOwn.ownMs())},
        {QStringLiteral("first_ms"), rounded(figures.first.ms)},
        {QStringLiteral("p50_ms"), rounded(figures.p50Ms)},
        {QStringLiteral("p95_ms"), rounded(figures.p95Ms)},
        {QStringLiteral("over20"), figures.over20},
        {QStringLiteral("load"), rounded(load[0])},
    };
    insertGap(line, QStringLiteral("longest"), figures.longest, nullptr);
    insertGap(line, QStringLiteral("own"), figures.longestOwn, &figures.longest);
    insertGap(line, QStringLiteral("first"), figures.first, &figures.longest);
    // Inserted last, so a key in `extra` that is already in the line replaces its value.
    for (auto it = extra.begin(); it != extra.end(); ++it)
        line.insert(it.key(), it.value());
    return line;
}

QJsonObject summaryLine(const QString& scenario, const QList<QJsonObject>& runs,
                        const QStringList& medianKeys)
{
    // Runs without the key are passed over and not counted as 0, so a median covers only the runs
    // that have the figure.
    auto values = [&runs](const QString& key) {
        std::vector<double> result;
        for (const QJsonObject& run : runs)
            if (run.contains(key))
                result.push_back(run.value(key).toDouble());
        return result;
    };
    // Kept in a variable because it serves both the maximum, which needs at least one value, and
    // the median.
    const std::vector<double> longest = values(QStringLiteral("longest_ms"));
    QJsonObject line{
        {QStringLiteral("scenario"), scenario},
        {QStringLiteral("summary"), true},
        {QStringLiteral("runs"), int(runs.size())},
        {QStringLiteral("longest_ms"),
         longest.empty() ? 0 : *std::max_element(longest.begin(), longest.end())},
        {QStringLiteral("median_longest_ms"), rounded(median(longest))},
        {QStringLiteral("median_own_ms"), rounded(median(values(QStringLiteral("own_ms"))))},
        {QStringLiteral("median_first_ms"), rounded(median(values(QStringLiteral("first_ms"))))},
        {QStringLiteral("p50_ms"), rounded(median(values(QStringLiteral("p50_ms"))))},
        {QStringLiteral("p95_ms"), rounded(median(values(QStringLiteral("p95_ms"))))},
    };
    // A key "x_ms" is read from the runs and written as "median_x_ms".
    for (const QString& key : medianKeys)
        line.insert(QStringLiteral("median_") + key, rounded(median(values(key))));
    return line;
}

void printLine(const QJsonObject& line)
{
    // Compact JSON has no line breaks, which keeps each object on a line of its own.
    std::printf("%s\n", QJsonDocument(line).toJson(QJsonDocument::Compact).constData());
    // Output to a pipe is buffered in blocks; flushing hands each line over as soon as it is
    // ready.
    std::fflush(stdout);
}
