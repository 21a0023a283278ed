// What the pattern matches of one call may cost: one virtual-patch check, one background
// inspection of a request.
//
// A single query stops at the retry limit (kRetryLimit, about a millisecond of backtracking) and
// answers no match. A call that tests many values can still meet that limit once per value; its
// budget lets a stated number of queries run into the limit, after which the call's remaining
// queries are skipped and answer no match without running. Counts, not clocks: the same request
// costs the same on a loaded machine.
#pragma once

namespace zanthagent::regex {

// Queries of one call that may run into the retry limit before the rest are skipped.
inline constexpr unsigned kLimitHitsPerCall = 5;

// Belongs to one call on one thread; not shared.
class MatchBudget {
public:
    explicit MatchBudget(unsigned limit_hits = kLimitHitsPerCall) : allowed_(limit_hits) {}

    // Whether a query may run; one refused here is counted as skipped.
    bool admit() {
        if (hits_ < allowed_) return true;
        ++skipped_;
        return false;
    }
    // A query that ran into the retry limit.
    void note_limit_hit() { ++hits_; }

    // True once the call has used up its budget.
    bool ran_out() const { return hits_ >= allowed_; }
    unsigned limit_hits() const { return hits_; }
    unsigned skipped() const { return skipped_; }

private:
    unsigned allowed_;
    unsigned hits_ = 0;
    unsigned skipped_ = 0;
};

}  // namespace zanthagent::regex
