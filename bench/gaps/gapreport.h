#pragma once

// The benchmark's output: one JSON object per line on standard output, for bench/run.py.

#include "gapmeter.h"

#include <QJsonObject>
#include <QList>
#include <QString>

// One run: the gap figures, the machine's load average and `extra`.
QJsonObject runLine(const QString& scenario, int run, const GapFigures& figures,
                    const QJsonObject& extra = {});
// Over the runs of one scenario: the longest gap of all, the median of the runs' longest, the
// median of their medians and 95th percentiles, and the medians of `medianKeys`.
QJsonObject summaryLine(const QString& scenario, const QList<QJsonObject>& runs,
                        const QStringList& medianKeys = {});
void printLine(const QJsonObject& line);
