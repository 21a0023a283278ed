/*
 * Rekeys the session map by keyed hash and renders the metrics as JSON or log text. Rehashing is a
 * separate step that the writers do not perform.
 */
#include "events/metrics.h"

#include "events/debug_text.h"
#include "events/sanitizer.h"
#include "json/read.h"

namespace zanthagent::events::metrics {

void MetricsEvent::rehash_session_keys(std::string_view hmac_key) {
    std::map<std::string, std::vector<SessionIdMetric>> rehashed;
    // Hashed entries go into a second map; putting them back into `sessions` would let the loop
    // pick them up and hash them again.
    while (!sessions.empty()) {
        auto node = sessions.extract(sessions.begin());
        node.key() = sanitizer::hmac_str(node.key(), hmac_key);
        rehashed.insert(std::move(node));
    }
    sessions = std::move(rehashed);
}

std::string MetricsEvent::to_json() const { return json::to_string(*this); }

nlohmann::json MetricsEvent::to_value() const { return json::to_value(*this); }

std::string MetricsEvent::debug_text() const { return events::debug_text(*this); }

}  // namespace zanthagent::events::metrics
