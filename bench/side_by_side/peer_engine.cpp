/*
 * Loads one rule set from the inline settings and the rule files, then runs each request through
 * its own transaction and reduces the rules that matched to one flag per attack family. The engine
 * and rules are built once in the constructor and shared by all later inspections. Within a
 * transaction the calls follow the engine's phases, so each piece of the request is added before
 * the call that processes it.
 */
#include "peer_engine.h"

#include <modsecurity/modsecurity.h>
#include <modsecurity/rule_message.h>
#include <modsecurity/rules_set.h>
#include <modsecurity/transaction.h>

#include <stdexcept>

namespace zanthagent::bench {

namespace {

// The engine settings every deployment starts from (the recommended base configuration): request
// bodies inspected, JSON bodies parsed as JSON; nothing blocked, nothing written to disk.
constexpr const char* kBaseConfiguration = R"(
SecRuleEngine DetectionOnly
SecRequestBodyAccess On
SecRequestBodyLimit 13107200
SecRequestBodyNoFilesLimit 131072
SecRequestBodyLimitAction ProcessPartial
SecRule REQUEST_HEADERS:Content-Type "^(?:application(?:/soap\+|/)|text/)xml" "id:200000,phase:1,t:none,t:lowercase,pass,nolog,ctl:requestBodyProcessor=XML"
SecRule REQUEST_HEADERS:Content-Type "^application/json" "id:200001,phase:1,t:none,t:lowercase,pass,nolog,ctl:requestBodyProcessor=JSON"
SecResponseBodyAccess Off
SecAuditEngine Off
SecDebugLogLevel 0
)";

}  // namespace

struct PeerEngine::Impl {
    modsecurity::ModSecurity engine;
    modsecurity::RulesSet rules;
    int loaded = 0;
};

PeerEngine::PeerEngine(const PeerRules& files) : impl_(std::make_unique<Impl>()) {
    // A server module hands each message to its error log; here they are formatted and dropped.
    impl_->engine.setServerLogCb([](void*, const void*) {});
    // Directives take effect in order: the setup file comes before 901, which fills in defaults
    // only for settings still unset, and 941 and 942 then rely on those variables.
    const std::string configuration = std::string(kBaseConfiguration) + "Include " + files.crs_setup + "\n" +
                                      "Include " + files.rules_dir + "/REQUEST-901-INITIALIZATION.conf\n" +
                                      "Include " + files.rules_dir + "/REQUEST-941-APPLICATION-ATTACK-XSS.conf\n" +
                                      "Include " + files.rules_dir + "/REQUEST-942-APPLICATION-ATTACK-SQLI.conf\n";
    // The result is the rule count, or negative on a parse error.
    impl_->loaded = impl_->rules.load(configuration.c_str());
    if (impl_->loaded < 0) {
        throw std::runtime_error("the peer rules did not load: " + impl_->rules.getParserError());
    }
}

// Defined here because unique_ptr can delete Impl only where its type is complete.
PeerEngine::~PeerEngine() = default;

int PeerEngine::rule_count() const { return impl_->loaded; }

Findings PeerEngine::inspect(const CorpusRequest& request) const {
    modsecurity::Transaction t(&impl_->engine, &impl_->rules, nullptr);
    t.processConnection("203.0.113.45", 51234, "192.0.2.10", 443);
    t.processURI(request.target.c_str(), request.method.c_str(), request.version.c_str());
    for (const auto& [name, value] : request.headers) t.addRequestHeader(name, value);
    t.processRequestHeaders();
    if (!request.body.empty()) {
        t.appendRequestBody(reinterpret_cast<const unsigned char*>(request.body.data()), request.body.size());
    }
    // Called even without a body, since this step runs the phase 2 rules, which also cover query
    // parameters.
    t.processRequestBody();
    Findings out;
    for (const auto& message : t.m_rulesMessages) {
        // Integer division keeps the family prefix: 942100 / 1000 gives 942. Matches from 901 set
        // neither flag.
        const int family = message.m_ruleId / 1000;
        out.xss |= family == 941;
        out.sqli |= family == 942;
    }
    return out;
}

}  // namespace zanthagent::bench
