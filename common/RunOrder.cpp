/*
 * Splits seed-box text into seeds and walks the order of a run's queries. RunOrder is a cursor
 * over seeds, symbol indices and, at high volume, the first stage's suggestions. Next reads the
 * cursor without moving it. The caller answers each Ask with Answered and each Step with Stepped,
 * and only those two calls advance it. Both recompute Next to learn what was just handled, so each
 * must follow the matching kind of Move.
 */
#include "common/RunOrder.h"

#include "platform/text/KeywordList.h"
#include "platform/text/WhiteSpace.h"

QStringList SeedsOf(const QString& seedBox) {
    // A box without a comma comes back untouched, not even trimmed.
    if (!seedBox.contains(u',')) return {seedBox};
    QStringList seeds;
    StringList seen;
    for (const QString& piece : seedBox.split(u',')) {
        const QString seed = TrimWhiteSpace(piece);
        if (seed.isEmpty() || seen.IndexOf(seed) >= 0) continue;
        seen.Add(seed);
        seeds << seed;
    }
    if (seeds.isEmpty()) return {seedBox};
    return seeds;
}

QString SeedsOnOneLine(const QString& text) {
    QString line;
    line.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        // The CR of a CR LF pair is skipped, so the pair becomes a single separator.
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') continue;
        if (KeywordList::IsLineBreak(c))
            line += QStringLiteral(", ");
        else
            line += c;
    }
    return line;
}

RunOrder::RunOrder(QStringList seeds, int volume, const StringList& symbols)
    : seeds_(std::move(seeds)), volume_(volume == 0   ? Volume::Low
                                        : volume == 1 ? Volume::Medium
                                                      : Volume::High),
      symbols_(symbols.items()) {}

// At low volume there is one step per symbol; at medium and high, one per ordered pair, e.g. 3
// symbols give 9 steps a seed.
int RunOrder::StepsPerSeed() const {
    const auto count = int(symbols_.size());
    return volume_ == Volume::Low ? count : count * count;
}

int RunOrder::Maximum() const {
    return StepsPerSeed() * int(seeds_.size());
}

int RunOrder::FirstPosition() const {
    return volume_ == Volume::High ? 0 : 1;
}

RunOrder::Move RunOrder::Next() const {
    using Kind = Move::Kind;
    // An empty symbol list ends the run at once.
    if (seed_ >= seeds_.size() || symbols_.isEmpty()) return {};
    if (answered_) return {Kind::Step, *answered_, stepsDone_ + 1};
    const QString& seed = seeds_[seed_];
    switch (volume_) {
    case Volume::Low:
        return {Kind::Ask, seed + u' ' + Symbol(first_)};
    case Volume::Medium:
        return {Kind::Ask, seed + u' ' + Symbol(first_) + Symbol(second_)};
    case Volume::High:
        break;
    }
    // At high volume the seed is asked first; each suggestion it brought is then asked with the
    // current second symbol, and the step falls due once the list is used up.
    if (!firstStageAnswered_) return {Kind::Ask, seed + u' ' + Symbol(first_)};
    if (inList_ < firstStage_.Count())
        return {Kind::Ask, firstStage_[inList_] + u' ' + Symbol(second_)};
    return {Kind::Step, lastSecondStage_, stepsDone_ + 1};
}

void RunOrder::Answered(const StringList& keys) {
    const QString query = Next().query;
    if (volume_ != Volume::High) {
        answered_ = query;
    } else if (!firstStageAnswered_) {
        firstStage_ = keys;
        firstStageAnswered_ = true;
    } else {
        lastSecondStage_ = query;
        ++inList_;
    }
}

void RunOrder::Stepped() {
    // Taken before the counters move, so it holds the step just shown.
    lastStep_ = Next();
    ++stepsDone_;
    answered_.reset();
    const qsizetype count = symbols_.size();
    if (volume_ == Volume::Low) {
        // Low volume moves straight to the next symbol, and to the next seed after the last
        // symbol.
        NextSeedAfter(++first_);
        return;
    }
    // The second symbol turns fastest; the first moves on only when the second wraps, and at high
    // volume the first stage is then asked afresh.
    inList_ = 0;
    if (++second_ < count) return;
    second_ = 0;
    firstStageAnswered_ = false;
    firstStage_.Clear();
    NextSeedAfter(++first_);
}

void RunOrder::NextSeedAfter(qsizetype symbolIndex) {
    if (symbolIndex < symbols_.size()) return;
    first_ = 0;
    ++seed_;
}

QString RunOrder::NextQuery() const {
    const Move next = Next();
    return next.kind == Move::Kind::Ask ? next.query : QString();
}
