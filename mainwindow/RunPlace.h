#pragma once

#include "platform/text/StringList.h"

#include <QString>

// How far a run has come: the next query to ask, and what the window showed
// last. A run that stops keeps it, so that Start can go on from there.
struct RunPlace {
    qsizetype first = 0;  // the symbol after the seed (the first stage's, at high volume)
    qsizetype second = 0; // the second symbol (medium), the second stage's symbol (high)
    qsizetype inList = 0; // the place in the first-stage list (high)
    int step = 1;         // progress steps done, plus 1 (medium, high)
    // High volume: the first stage's query was answered, and its list.
    bool firstStageAnswered = false;
    StringList firstStage;
    QString lastSecondStage; // the last second-stage query made
    // The progress position and the query "Searching:" showed last, if any.
    bool shown = false;
    int shownPosition = 0;
    QString shownQuery;
};

// A run that ended by a failure or Abort before its last query.
struct StoppedRun {
    QString seed;
    int volume = 0;
    int chooserEntry = -1; // where its unanswered query was asked
    RunPlace place;
};
