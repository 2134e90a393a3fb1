/*
 * Keeps, for each keyword that replies brought, where it first came from and how often and how
 * high it came, and turns that into comma-separated rows. Record hashes each line's compared form
 * and either adds an entry pointing at the reply's shared Origin or updates the entry already
 * there. Find looks a line up by the same two hashes, and Row and FileRows build the rows from
 * what it finds.
 */
#include "common/KeywordSources.h"

#include "common/CompletionService.h"
#include "common/header.h"
#include "platform/text/CsvField.h"
#include "platform/text/StringList.h"
#include "platform/text/WhiteSpace.h"

#include <algorithm>
#include <limits>

namespace {

// The two hashes of a line's compared form: the first finds it, the second
// confirms it. They use different seeds, so that texts sharing one rarely
// share the other.
struct Hashes {
    size_t key;
    quint32 check;
};

Hashes HashesOf(const QString& comparedForm) {
    constexpr size_t kCheckSeed = 0x9E3779B97F4A7C15u;
    return {qHash(comparedForm, QHashSeed::globalSeed()),
            quint32(qHash(comparedForm, kCheckSeed ^ QHashSeed::globalSeed()))};
}

// Turns a 0-based index into a 1-based place that fits quint16: index 0 gives 1, and any index
// from 65534 on gives 65535.
quint16 Place(qsizetype index) {
    return quint16(std::min<qsizetype>(index + 1, std::numeric_limits<quint16>::max()));
}

} // namespace

const QString KeywordSources::kHeader =
    QStringLiteral("keyword,seed,query,position,best position,replies,storefront,department");

void KeywordSources::Record(const QString& seed, const QString& query, const StringList& keys,
                            int chooserEntry) {
    // A fresh serial for each call lets the lastReply test below skip a keyword already counted in
    // this reply, such as two keys whose lines share a compared form.
    ++replySerial_;
    std::optional<quint32> origin; // added with the reply's first new keyword
    for (qsizetype i = 0; i < keys.Count(); ++i) {
        for (const QString& line : KeywordLines(keys[i])) {
            const Hashes hashes = HashesOf(KeywordList::ComparedForm(line));
            const auto found = kept_.find(hashes.key);
            if (found == kept_.end()) {
                // The origin is made only when the reply brings a keyword not yet kept, so a reply
                // of known keywords adds none; an entry outside the chooser's range is stored as
                // -1.
                if (!origin) {
                    origin = quint32(origins_.size());
                    const bool named =
                        chooserEntry >= 0 && chooserEntry < int(ChooserEntries().size());
                    origins_.append({query, SeedIndex(seed), qint16(named ? chooserEntry : -1)});
                }
                kept_.insert(hashes.key,
                             {hashes.check, *origin, 1, replySerial_, Place(i), Place(i)});
                continue;
            }
            Kept& kept = *found;
            // A different check means another keyword with the same first hash: it is left out,
            // and the entry keeps the first keyword's sources.
            if (kept.check != hashes.check || kept.lastReply == replySerial_) continue;
            kept.lastReply = replySerial_;
            ++kept.replies;
            kept.bestPosition = std::min(kept.bestPosition, Place(i));
        }
    }
}

// Each distinct seed is stored once, and the index returned is its place in seeds_.
quint32 KeywordSources::SeedIndex(const QString& seed) {
    const auto found = seedIndex_.constFind(seed);
    if (found != seedIndex_.cend()) return *found;
    const quint32 index = quint32(seeds_.size());
    seeds_ << seed;
    seedIndex_.insert(seed, index);
    return index;
}

void KeywordSources::Clear() {
    // Swapped with empty ones, so that the memory goes back at once.
    QHash<size_t, Kept>().swap(kept_);
    QList<Origin>().swap(origins_);
    QStringList().swap(seeds_);
    QHash<QString, quint32>().swap(seedIndex_);
}

std::optional<KeywordSources::Source> KeywordSources::Find(const QString& line) const {
    const Hashes hashes = HashesOf(KeywordList::ComparedForm(line));
    const auto found = kept_.constFind(hashes.key);
    if (found == kept_.cend() || found->check != hashes.check) return std::nullopt;
    const Origin& origin = origins_[found->origin];
    return Source{seeds_[origin.seed], origin.query,        found->position,
                  found->bestPosition, int(found->replies), origin.chooserEntry};
}

std::optional<QString> KeywordSources::Row(const QString& line) const {
    if (TrimmedEnd(line) == 0) return std::nullopt;
    QString row = CsvField(line);
    const std::optional<Source> source = Find(line);
    // Seven commas give the seven empty cells after the keyword, matching the header's eight
    // columns.
    if (!source) return row + QStringLiteral(",,,,,,,");
    const StorefrontChoice choice = ChoiceAt(source->chooserEntry);
    for (const QString& cell :
         {source->seed, source->query, QString::number(source->position),
          QString::number(source->bestPosition), QString::number(source->replies),
          StorefrontCaption(choice.store), choice.department.name}) {
        row += u',';
        row += CsvField(cell);
    }
    return row;
}

KeywordList::FileRows KeywordSources::FileRows() const {
    return {kHeader, [this](const QString& line) { return Row(line); }};
}
