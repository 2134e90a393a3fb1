#pragma once

#include "common/ProgramState.h"
#include "platform/text/StringList.h"

#include <QString>
#include <QStringList>
#include <optional>

// The seeds in a seed box. A box with a comma holds several, one between
// each two commas: each trimmed, the empty ones and those equal to an
// earlier one (case ignored) dropped. A box without a comma, or whose
// pieces are all empty, is one seed exactly as typed.
QStringList SeedsOf(const QString& seedBox);

// Text of several lines as the seed box takes it: one seed a line, each
// line break (CR LF counting as one) put as ", ".
QString SeedsOnOneLine(const QString& text);

// The order of a run's queries, and where the run stands in it: the seeds
// one after another, each at the volume. A run that stops keeps its order,
// and Start goes on from there.
//
// - Low volume: each seed followed by a space and each symbol, one progress
//   step a query.
// - Medium: the seed, a space and each pair of symbols, one step a query.
// - High: the seed, a space and each symbol (the first stage), then every
//   suggestion that query brought with a space and each symbol (the second
//   stage); one step covers a first-stage symbol and a second-stage symbol
//   with all their second-stage queries, also when there are none.
//
// The progress runs over the whole run: each seed has the steps of one.
class RunOrder {
public:
    struct Move {
        enum class Kind { Ask, Step, End };
        Kind kind = Kind::End;
        // Ask: the query. Step: the query "Searching:" shows, the one just
        // answered (high volume: the last second-stage query of the run).
        QString query;
        int position = 0; // Step: the progress position
    };

    RunOrder(QStringList seeds, int volume, const StringList& symbols = MainFrm::SearchExt);

    int Maximum() const;       // the progress bar's
    int FirstPosition() const; // before the first query
    Move Next() const;
    // Next() was an Ask, answered with the reply's keywords.
    void Answered(const StringList& keys);
    // Next() was a Step, shown.
    void Stepped();
    // The query the run asks next, if any.
    QString NextQuery() const;
    // The seed whose queries come next.
    QString Seed() const { return seeds_.value(seed_); }
    // The last step shown, if any.
    const std::optional<Move>& LastStep() const { return lastStep_; }

private:
    enum class Volume { Low, Medium, High };
    int StepsPerSeed() const;
    QString Symbol(qsizetype i) const { return symbols_.value(i); }
    void NextSeedAfter(qsizetype symbolIndex);

    QStringList seeds_;
    Volume volume_;
    QStringList symbols_;
    qsizetype seed_ = 0;
    qsizetype first_ = 0;  // the symbol after the seed (the first stage's, at high volume)
    qsizetype second_ = 0; // the second symbol (medium), the second stage's symbol (high)
    qsizetype inList_ = 0; // the place in the first stage's suggestions (high)
    int stepsDone_ = 0;
    std::optional<QString> answered_; // the query of a step due (low, medium)
    bool firstStageAnswered_ = false;
    StringList firstStage_;
    QString lastSecondStage_;
    std::optional<Move> lastStep_;
};
