// Samples of this process's resident memory and thread count over a run, and whether they stayed
// flat: the peak of the run's second half against the peak of its first half.
#pragma once

#include <vector>

namespace zanthagent::soak {

struct Sample {
    double at_s = 0;
    double rss_mib = 0;
    int threads = 0;
};

struct Flatness {
    double peak_rss_mib = 0, first_rss_mib = 0, second_rss_mib = 0;
    int peak_threads = 0, first_threads = 0, second_threads = 0;
    bool rss_flat = false;
    bool threads_flat = false;
};

class Probe {
public:
    // Reads /proc/self/status now.
    void sample(double at_s);
    Sample last() const { return samples_.empty() ? Sample{} : samples_.back(); }
    // Memory is flat when the second half's peak exceeds the first half's by at most a tenth
    // (and 4 MiB, for short runs); threads when the second half's peak is no higher.
    Flatness verdict() const;

private:
    std::vector<Sample> samples_;
};

}  // namespace zanthagent::soak
