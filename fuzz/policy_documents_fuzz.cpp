// Every typed policy document decoder fed with arbitrary JSON: the input as one value read by each
// decoder, and, when it is an object, each member read by the decoder of the kind its key names
// (so a policy set in the corpus reaches every document with a realistic value). Any input ends
// in a document or one non-empty message.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "json/read.h"
#include "policies/appfirewall.h"
#include "policies/clickjacking.h"
#include "policies/cmdi.h"
#include "policies/cspheaders.h"
#include "policies/file_access.h"
#include "policies/http_redirect.h"
#include "policies/jsagent.h"
#include "policies/login_fraud_policy.h"
#include "policies/patches.h"
#include "policies/secure_headers.h"
#include "policies/system_enablements.h"

namespace {

using namespace zanthagent::policies;

template <class Decode>
void check(Decode decode, const nlohmann::json& value) {
    auto read = decode(value);
    if (!read && read.error().empty()) std::abort();
}

void patches_lookups(const nlohmann::json& value) {
    auto policy = patches::decode(value);
    if (!policy || !policy->data || !policy->data->rules) return;
    const auto v4 = patches::IpAddr::parse("10.1.2.3");
    const auto v6 = patches::IpAddr::parse("2001:db8::1");
    for (const auto& rule : *policy->data->rules) {
        for (const auto& group : rule.matches) {
            for (const auto& location : group.all) {
                if (!location.ips) continue;
                (void)location.ips->has_match(*v4);
                (void)location.ips->has_match(*v6);
                if (location.ips->prefixes().size() > 1'000'000) std::abort();
            }
        }
    }
}

struct Kind {
    std::string_view key;
    void (*run)(const nlohmann::json&);
};

const Kind kKinds[] = {
    {"appsensor", [](const nlohmann::json& v) { check(appfirewall::decode, v); }},
    {"patches", [](const nlohmann::json& v) { check(patches::decode, v); patches_lookups(v); }},
    {"csp-headers", [](const nlohmann::json& v) { check(cspheaders::decode, v); }},
    {"clickjacking", [](const nlohmann::json& v) { check(clickjacking::decode, v); }},
    {"secure-headers", [](const nlohmann::json& v) { check(secure_headers::decode, v); }},
    {"http-redirect", [](const nlohmann::json& v) { check(http_redirect::decode, v); }},
    {"jsagentinjection", [](const nlohmann::json& v) { check(jsagent::decode, v); }},
    {"cmdi", [](const nlohmann::json& v) { check(cmdi::decode, v); }},
    {"localfileinclusion", [](const nlohmann::json& v) { check(file_access::decode, v); }},
    {"login", [](const nlohmann::json& v) { check(login_fraud_policy::decode, v); }},
    {"systemenablements", [](const nlohmann::json& v) { check(system_enablements::decode, v); }},
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    auto value = zanthagent::json::parse(text);
    if (!value) return 0;
    for (const auto& kind : kKinds) kind.run(*value);
    if (value->is_object()) {
        for (const auto& kind : kKinds) {
            auto member = value->find(kind.key);
            if (member != value->end()) kind.run(*member);
        }
    }
    return 0;
}
