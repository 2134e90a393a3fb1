#include "common/Pace.h"

#include <algorithm>

Pace::Clock::time_point Pace::EarliestStart(Clock::time_point now) const {
    if (!gap_ || !lastStart_) return now;
    return std::max(now, *lastStart_ + std::chrono::duration_cast<Clock::duration>(*gap_));
}

void Pace::Starting(Clock::time_point now) {
    lastStart_ = now;
    if (!stretchStart_) stretchStart_ = now;
}

void Pace::Answered() {
    ++answered_;
    if (!gap_) return;
    const double narrowing = stretches_.size() < 2 ? kProbing : kNarrowing;
    gap_ = std::max({*gap_ * (1.0 - narrowing), fastest_, kShortestGap});
}

void Pace::Throttled(Clock::time_point now) {
    // A query throttled again before anything was answered says nothing new
    // about the rate; its own wait grows instead.
    if (answered_ == 0 && gap_) {
        stretchStart_.reset();
        return;
    }
    const double seconds =
        stretchStart_ ? std::max(Duration(now - *stretchStart_).count(), 1e-3) : 1e-3;
    stretches_.append({seconds, double(answered_)});
    if (stretches_.size() > kStretchesKept) stretches_.removeFirst();
    Duration next;
    if (!gap_) {
        fastest_ = Duration(seconds / std::max(answered_, 1));
        burst_ = Duration(seconds) < kBurstAlone ? answered_ : 0;
        next = kFirstGapOfMeanQuery * fastest_;
    } else if (const auto rate = Rate()) {
        next = std::max(*gap_ * kLeastWidening, Duration(1.0 / (*rate * kUnderRate)));
    } else {
        // Stretches that are all burst tell the burst, not the rate. A first
        // stretch over in a moment was the burst alone; when this one came
        // as far, its `extra` answers beyond it came in its time, so the
        // rate is at most (extra + 1) a stretch. Asked at that pace, the
        // next stretch lasts long enough to tell the rate. One that fell
        // short of the burst began with the bucket part empty.
        const double extra = answered_ - burst_;
        next = burst_ > 0 && extra >= 0
                   ? std::max(*gap_ * kLeastWidening, Duration(seconds / (extra + 1)))
                   : *gap_ * 2.0;
    }
    gap_ = std::clamp(next, kShortestGap, kLongestGap);
    answered_ = 0;
    stretchStart_.reset();
}

void Pace::Pause() {
    answered_ = 0;
    stretchStart_.reset();
}

double Pace::FewestAnswered() const {
    double fewest = stretches_.first().answered;
    for (const Stretch& s : stretches_)
        fewest = std::min(fewest, s.answered);
    return fewest;
}

// The slope of answers over time across the stretches kept (least
// squares), when they tell one: when some stretch went on well past its
// burst. Stretches of burst alone differ by a query or two, which is noise.
std::optional<double> Pace::Rate() const {
    if (stretches_.size() < 2) return std::nullopt;
    double most = 0;
    for (const Stretch& s : stretches_)
        most = std::max(most, s.answered);
    if (most - FewestAnswered() < kLeastSpread) return std::nullopt;
    double meanT = 0, meanN = 0;
    for (const Stretch& s : stretches_) {
        meanT += s.seconds;
        meanN += s.answered;
    }
    meanT /= double(stretches_.size());
    meanN /= double(stretches_.size());
    double sxx = 0, sxy = 0;
    for (const Stretch& s : stretches_) {
        sxx += (s.seconds - meanT) * (s.seconds - meanT);
        sxy += (s.seconds - meanT) * (s.answered - meanN);
    }
    if (sxx <= 0 || sxy <= 0) return std::nullopt;
    return sxy / sxx;
}
