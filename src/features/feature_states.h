// The state type of every feature in the feature set, named once here.
#pragma once

#include "agent/channel/bounded_channel.h"
#include "agent/eventsender/event_sender.h"
#include "features/cmdi/inspector.h"
#include "features/file_access/discovery_record.h"
#include "features/file_access/inspector.h"
#include "features/http_redirect/http_redirect.h"
#include "features/headers/headers.h"
#include "features/jsagent/jsagent.h"
#include "features/login_fraud/login_fraud_reporter.h"
#include "features/diagnostics/diagnostics.h"
#include "features/metrics/metrics.h"
#include "features/routes/routes.h"
#include "features/patches/patches.h"
#include "appfirewall/inspector.h"
#include "features/patterns/pattern_matcher.h"

namespace zanthagent::features::states {

// A copy of the agent's event sender (copies share the event queue).
using EventSender = agent::eventsender::RefactoredEventSender;

// features::patterns
using PatternMatcher = patterns::PatternMatcher;
using PatternMatcherHolder = patterns::PatternMatcherHolder;
// appfirewall
using AppFirewallInspector = appfirewall::AppFirewallInspector;
// features::patches::patches_feature
using Patches = patches::patches_feature::Patches;
// features::cmdi
using CommandInjectionInspector = cmdi::CommandInjectionInspector;
// features::file_access
using PathDiscoveryRecord = file_access::PathDiscoveryRecord;
using PathDiscoverySender = file_access::PathDiscoverySender;
using FileAccessInspector = file_access::FileAccessInspector;
// features::jsagent
using JSAgent = jsagent::JSAgent;
// features::headers
using Headers = headers::Headers;
// features::http_redirect
using HTTPRedirect = http_redirect::HTTPRedirect<EventSender>;
using HTTPRedirectSettings = HTTPRedirect::Settings;
// features::routes::routes
using Routes = routes::routes::Routes<EventSender>;
// features::metrics
using Metrics = metrics::Metrics;
// features::diagnostics
using DiagnosticsPackage = diagnostics::DiagnosticsPackage;
using DiagnosticsSender = diagnostics::DiagnosticsSender;
using Diagnostics = diagnostics::Diagnostics;
// features::login_fraud
using LoginFraudReporter = login_fraud::LoginFraudReporter;

}  // namespace zanthagent::features::states
