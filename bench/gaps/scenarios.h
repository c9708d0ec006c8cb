#pragma once

// The situations in which the main thread used to wait for libVLC, each run `runs` times with
// the gap meter on; every run prints one JSON line (gapreport.h), every scenario a summary.

#include "gapmedia.h"
#include "gapmeter.h"

#include <QByteArray>
#include <QString>

class QuiveraApp;

struct GapBench {
    QuiveraApp& app;
    const GapMedia& media;
    GapMeter& meter;
    int runs = 5;
    int switchRuns = 5;
    QString self;          // this program, for the quit runs
    QByteArray outerBus;   // the bus the quit runs use (the rig's)
    QString configFolder;  // XDG_CONFIG_HOME of the processes we start
    bool stacks = true;
};

// The main window shown and ready for files.
bool waitForMainView(QuiveraApp& app);

// For comparison: a video plays and nothing is asked of the program (the machine's own share),
// for as long as a call is watched.
void playingReference(GapBench& bench);
// The same for as long as the switching runs: over 50 s the machine alone makes longer gaps
// than over 2 s, and the switching's figures are read against these.
void playingReferenceAsLongAsSwitching(GapBench& bench);
// Plays `file` (then `second` is next), waits for its last 0.5 s and calls next() or stop().
void nearEnd(GapBench& bench, const QString& scenario, const QString& file, const QString& second,
             bool callNext);
// 100 switches, one every 0.5 s, through the six files.
void switching(GapBench& bench);
// A separate process of this program plays an MP3 into its last 0.5 s and quits (quitChild).
void quitWhileDraining(GapBench& bench);
// A second `quivera` hands 100 files over while a video plays.
void handOver(GapBench& bench);

// The quit run's own process: answers its exit status.
int quitChild(const GapMedia& media, bool stacks);
