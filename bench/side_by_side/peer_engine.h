// The peer engine of the side-by-side benchmark: libmodsecurity running the Core Rule Set's
// initialisation, cross-site-scripting and SQL-injection rules in detection-only mode, fed each
// corpus request through its transaction interface as a web server module feeds it.
#pragma once

#include <memory>
#include <string>

#include "http_corpus.h"

namespace zanthagent::bench {

// Which attack families a request was found to carry.
struct Findings {
    bool sqli = false;
    bool xss = false;
};

struct PeerRules {
    std::string crs_setup;  // the rule set's setup file
    std::string rules_dir;  // its rules directory
};

class PeerEngine {
public:
    // Throws std::runtime_error with the engine's message when the rules do not load.
    explicit PeerEngine(const PeerRules& rules);
    ~PeerEngine();
    PeerEngine(const PeerEngine&) = delete;
    PeerEngine& operator=(const PeerEngine&) = delete;

    // One whole request transaction: connection, URI, headers, body. Rules 941xxx count as
    // cross-site scripting, 942xxx as SQL injection.
    Findings inspect(const CorpusRequest& request) const;
    // The number of rules the engine loaded.
    int rule_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace zanthagent::bench
