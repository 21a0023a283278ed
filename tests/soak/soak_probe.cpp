#include "soak_probe.h"

#include <algorithm>
#include <fstream>
#include <string>

namespace zanthagent::soak {

void Probe::sample(double at_s) {
    Sample s{at_s, 0, 0};
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.starts_with("VmRSS:")) s.rss_mib = std::stod(line.substr(6)) / 1024.0;  // in kB
        if (line.starts_with("Threads:")) s.threads = std::stoi(line.substr(8));
    }
    samples_.push_back(s);
}

Flatness Probe::verdict() const {
    Flatness f;
    if (samples_.empty()) return f;
    const double half = samples_.back().at_s / 2;
    for (const auto& s : samples_) {
        const bool first = s.at_s < half;
        (first ? f.first_rss_mib : f.second_rss_mib) = std::max(first ? f.first_rss_mib : f.second_rss_mib, s.rss_mib);
        (first ? f.first_threads : f.second_threads) = std::max(first ? f.first_threads : f.second_threads, s.threads);
    }
    f.peak_rss_mib = std::max(f.first_rss_mib, f.second_rss_mib);
    f.peak_threads = std::max(f.first_threads, f.second_threads);
    f.rss_flat = f.second_rss_mib <= f.first_rss_mib * 1.10 + 4;
    f.threads_flat = f.second_threads <= f.first_threads;
    return f;
}

}  // namespace zanthagent::soak
