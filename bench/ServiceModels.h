#pragma once

// How bench_throttle's stand-in of the current service judges each request
// at its start: a token bucket shared by its addresses, brief overloads that
// have nothing to do with the client's rate, or a first query refused.
// Every request is recorded, so that a row can count the refusals and time
// them. Header-only: the models run on the stand-in's server threads.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;
using Seconds = std::chrono::duration<double>;

inline Clock::duration Span(Seconds s) {
    return std::chrono::duration_cast<Clock::duration>(s);
}

// One request as the service saw it.
struct Seen {
    Clock::time_point at;
    std::string host;
    bool refused = false;
};

// The service's judgement of every request at the current addresses, and
// how it refuses one.
class Gate {
public:
    explicit Gate(int status = 503, int retryAfter = 0)
        : status_(status), retryAfter_(retryAfter) {}
    virtual ~Gate() = default;
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    int status() const { return status_; }
    int retryAfter() const { return retryAfter_; } // seconds; 0 for none

    // Whether the request for prefix at host is answered.
    bool Admit(const std::string& host, const std::string& prefix) {
        const std::lock_guard lock(mutex_);
        const auto now = Clock::now();
        const bool admitted = Judge(now, host, prefix);
        seen_.push_back({now, host, !admitted});
        return admitted;
    }

    std::vector<Seen> seen() const {
        const std::lock_guard lock(mutex_);
        return seen_;
    }

protected:
    // Runs under the gate's lock, one request at a time.
    virtual bool Judge(Clock::time_point now, const std::string& host,
                       const std::string& prefix) = 0;
    mutable std::mutex mutex_;

private:
    const int status_;
    const int retryAfter_;
    std::vector<Seen> seen_;
};

// What the bucket allows, and how it refuses.
struct BucketRules {
    int burst = 0;     // requests allowed at once; the bucket starts full
    double rate = 0;   // allowance refilled a second, all the time
    int status = 503;  // of a refusal
    int retryAfter{};  // the refusal's Retry-After in seconds; 0 for none
    Seconds penalty{}; // a request that finds no allowance refuses all for this long
    double Minimum(int queries) const { return (queries - burst) / rate; }
};

// One allowance for all the hosts behind it.
class TokenBucket : public Gate {
public:
    explicit TokenBucket(const BucketRules& rules)
        : Gate(rules.status, rules.retryAfter), rules_(rules), tokens_(rules.burst),
          filled_(Clock::now()) {}

    const BucketRules& rules() const { return rules_; }

protected:
    bool Judge(Clock::time_point now, const std::string&, const std::string&) override {
        tokens_ =
            std::min<double>(rules_.burst, tokens_ + Seconds(now - filled_).count() * rules_.rate);
        filled_ = now;
        if (now >= refusedUntil_ && tokens_ >= 1) {
            tokens_ -= 1;
            return true;
        }
        if (now >= refusedUntil_) refusedUntil_ = now + Span(rules_.penalty);
        return false;
    }

private:
    const BucketRules rules_;
    double tokens_;
    Clock::time_point filled_;
    Clock::time_point refusedUntil_;
};

// No limit, but a request outside an overload opens one with the given
// chance, drawn from a generator with a fixed seed: that request and every
// other of the overload's span, to any address, are refused. A refusal
// within an overload does not extend it.
class Overloads : public Gate {
public:
    Overloads(double chance, Seconds span, std::uint32_t seed)
        : threshold_(static_cast<std::uint64_t>(chance * 4294967296.0)), span_(span), draws_(seed) {
    }

    // When each overload began.
    std::vector<Clock::time_point> opened() const {
        const std::lock_guard lock(mutex_);
        return opened_;
    }

protected:
    bool Judge(Clock::time_point now, const std::string&, const std::string&) override {
        if (!opened_.empty() && now < opened_.back() + Span(span_)) return false;
        // The generator's raw output, not a distribution's, so that the same
        // requests open an overload on every standard library.
        if (draws_() >= threshold_) return true;
        opened_.push_back(now);
        return false;
    }

private:
    const std::uint64_t threshold_;
    const Seconds span_;
    std::mt19937 draws_;
    std::vector<Clock::time_point> opened_;
};

// No limit, but the first query is refused once at every address: it waits
// once, and is answered when asked again.
class FirstQueryRefused : public Gate {
protected:
    bool Judge(Clock::time_point, const std::string& host, const std::string& prefix) override {
        if (first_.empty()) first_ = prefix;
        return prefix != first_ || !refusedAt_.insert(host).second;
    }

private:
    std::string first_;
    std::set<std::string> refusedAt_;
};

} // namespace bench
