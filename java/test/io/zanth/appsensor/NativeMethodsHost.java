package io.zanth.appsensor;

import com.sun.net.httpserver.HttpServer;
import java.io.IOException;
import java.net.InetSocketAddress;
import java.nio.ByteBuffer;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;
import java.util.function.Function;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

/**
 * Calls every native method of LibZanthAgent through a real JVM and checks its answers.
 *
 *   java io.zanth.appsensor.NativeMethodsHost <library path> shipped|testing
 *
 * "shipped" is libzanthagent.so, which cannot create agents yet; "testing" is the test build,
 * whose agents can be created, so the agent methods are also called with a live agent.
 * Prints "N passed, N failed" and exits 1 when anything failed.
 */
public final class NativeMethodsHost {
    private static int passed;
    private static int failed;

    interface AgentCall {
        byte[] call(long agent, ByteBuffer document, long length);
    }

    /** One agent method that answers a document: its common failure answers and one valid call. */
    record Row(String name, AgentCall call, Function<String, String> failure, String pointerName,
               String unreadable, String unreadableMessage, String valid, String validAnswer) {}

    static final String NO_AGENT = "Failed to get agent: agent pointer was null";

    static String quote(String s) {
        StringBuilder b = new StringBuilder("\"");
        for (char c : s.toCharArray()) {
            if (c == '"' || c == '\\') b.append('\\');
            b.append(c);
        }
        return b.append('"').toString();
    }

    static String error(String m) { return "{\"error\":" + quote(m) + "}"; }

    static List<Row> rows() {
        List<Row> rows = new ArrayList<>();
        rows.add(new Row("updatePolicies", LibZanthAgent::updatePolicies, m -> "{\"errors\":[" + quote(m) + "]}",
            "policy_bytes", "[]",
            "Failed to parse PoliciesDataUntyped from slice: invalid length 0, expected struct PoliciesDataUntyped "
                + "with 15 elements at line 1 column 2",
            "{}",
            "{\"enablements\":{\"patches\":false,\"appfirewall\":false,\"cmdi\":false,\"headers\":false,"
                + "\"jsagentinjection\":false,\"session_hijacking\":false,\"http_redirect\":false,"
                + "\"local_file_access\":false,\"xml_body_inspection\":false,\"login_success_enabled\":false,"
                + "\"login_failed_enabled\":false,\"system_send_routes\":true,\"system_send_lfi_path_discovery\":true}}"));
        rows.add(new Row("performAppFirewallInspection", LibZanthAgent::performAppFirewallInspection,
            NativeMethodsHost::error, "req_res_json", "{\"headers\":[]}",
            "Failed to parse RequestResponseJni from slice: invalid type: sequence, expected a map at line 1 column 11",
            "{\"headers\":{\"Accept\":[\"a\",\"b\"]},\"remote_address\":\"skipped\"}", "{}"));
        rows.add(new Row("applyAppFirewallOnErrorsAndDatabaseSensor",
            LibZanthAgent::applyAppFirewallOnErrorsAndDatabaseSensor, NativeMethodsHost::error, "sensor_input_json",
            "{\"status_code\":-1}",
            "Failed to parse R from slice: invalid value: integer `-1`, expected u32 at line 1 column 17",
            "{\"path\":\"/a\",\"status_code\":500,\"sql_exceptions\":[{\"exception_name\":\"E\"}]}", "{}"));
        rows.add(new Row("patchesInspectRequest", LibZanthAgent::patchesInspectRequest,
            m -> "{\"error\":" + quote(m) + ",\"apply_response\":{\"status\":\"Ok\"}}", "req_res_bytes", "\"x\"",
            "Failed to parse R from slice: invalid type: string \"x\", expected struct RequestResponseJni at line 1 column 3",
            "{}", "{\"apply_response\":{\"status\":\"Ok\"}}"));
        rows.add(new Row("patchesIsRequestSuspicious", LibZanthAgent::patchesIsRequestSuspicious,
            m -> "{\"error\":" + quote(m) + ",\"apply_response\":{\"status\":\"Ok\"}}", "req_res_bytes", "{",
            "Failed to parse R from slice: EOF while parsing an object at line 1 column 1",
            "{\"remote_addr\":\"10.0.0.1\",\"method\":\"GET\",\"path\":\"/\"}", "{\"apply_response\":{\"status\":\"Ok\"}}"));
        rows.add(new Row("getCommandInjectionWithPathMatches", LibZanthAgent::getCommandInjectionWithPathMatches,
            NativeMethodsHost::error, "cmd_info_json", "{}",
            "Failed to parse cmdi::CommandExeInfo from slice: missing field `command` at line 1 column 2",
            "{\"command\":\"ls -l\",\"non_shell_exec\":false}",
            "{\"apply_response\":{\"blocked\":false,\"commands\":[],\"matches\":[],\"full_commandline\":null}}"));
        rows.add(new Row("fileAccessOnOpen", LibZanthAgent::fileAccessOnOpen,
            m -> "{\"error\":" + quote(m) + ",\"blocked\":false}", "file_access_info_json", "{\"file_path\":\"/a\"}",
            "Failed to parse FileAccessRequest from slice: missing field `dir_classification` at line 1 column 18",
            "{\"file_path\":\"/tmp/x\",\"dir_classification\":\"Temp\",\"mode\":\"Write\"}", "{\"blocked\":false}"));
        rows.add(new Row("getHeaders", LibZanthAgent::getHeaders,
            m -> "{\"headers\":[],\"errors\":[" + quote(m) + "]}", "headers_req_bytes", "{\"path\":\"/\"}",
            "Failed to parse HeadersReq from slice: missing field `method` at line 1 column 12",
            "{\"content_type\":\"text/html\",\"method\":\"GET\",\"path\":\"/\"}", "{\"headers\":[]}"));
        rows.add(new Row("checkHttpRedirect", LibZanthAgent::checkHttpRedirect, NativeMethodsHost::error,
            "http_redirect_req", "{\"method\":\"GET\",\"path\":\"/\",\"status_code\":\"302\"}",
            "Failed to parse HttpRedirectReq from slice: invalid type: string \"302\", expected u32 at line 1 column 46",
            "{\"method\":\"GET\",\"path\":\"/\",\"location_header\":\"https://elsewhere.example/\"}", "{}"));
        rows.add(new Row("getJsAgentScriptTag", LibZanthAgent::getJsAgentScriptTag, NativeMethodsHost::error,
            "jsagent_req_bytes", "null",
            "Failed to parse JsAgentReq from slice: invalid type: null, expected struct JsAgentReq at line 1 column 4",
            "{\"method\":\"GET\",\"path\":\"/\"}", "{}"));
        rows.add(new Row("reportRouteTiming", LibZanthAgent::reportRouteTiming, NativeMethodsHost::error,
            "route_timing_bytes", "{\"route_id\":\"r\"}",
            "Failed to parse RouteTimingReq from slice: missing field `timing_ms` at line 1 column 16",
            "{\"timing_ms\":5}", "{}"));
        rows.add(new Row("reportSessionMetric", LibZanthAgent::reportSessionMetric, NativeMethodsHost::error,
            "session_metric_bytes", "{\"session_id\":\"s\",\"user_id\":\"u\",\"user_agent\":\"a\"}",
            "Failed to parse SessionMetricReq from slice: missing field `ip` at line 1 column 49",
            "[\"\",\"u\",\"a\",\"127.0.0.1\"]", "{}"));
        rows.add(new Row("logMessage", LibZanthAgent::logMessage, NativeMethodsHost::error, "log_message",
            "{\"level\":\"OFF\",\"message\":\"m\"}",
            "Failed to parse LogMessage from slice: unknown variant `OFF`, expected one of `ERROR`, `WARN`, `INFO`, "
                + "`DEBUG`, `TRACE` at line 1 column 14",
            "{\"level\":\"info\",\"message\":\"hello from Java\"}", "{}"));
        rows.add(new Row("logPayload", LibZanthAgent::logPayload, NativeMethodsHost::error, "log_message",
            "{\"message\":\"m\"}",
            "Failed to parse LogMessage from slice: missing field `level` at line 1 column 15",
            "{\"level\":\"TRACE\",\"message\":\"payload\"}", "{}"));
        rows.add(new Row("sendSanitizedEvents", LibZanthAgent::sendSanitizedEvents, NativeMethodsHost::error,
            "event_bytes", "{}",
            "Failed to parse SendSanitizedEventsReq from slice: missing field `events` at line 1 column 2",
            "{\"events\":[]}", "{}"));
        return rows;
    }

    static void check(String what, boolean ok) {
        if (ok) {
            passed++;
        } else {
            failed++;
            System.out.println("FAILED: " + what);
        }
    }

    static void checkEquals(String what, Object actual, Object expected) {
        boolean ok = expected == null ? actual == null : expected.equals(actual);
        check(what + ": expected <" + expected + "> but was <" + actual + ">", ok);
    }

    static ByteBuffer direct(String text) {
        byte[] bytes = text.getBytes(StandardCharsets.UTF_8);
        ByteBuffer buffer = ByteBuffer.allocateDirect(Math.max(bytes.length, 1));
        buffer.put(bytes).flip();
        return buffer;
    }

    static long length(String text) { return text.getBytes(StandardCharsets.UTF_8).length; }

    static String text(byte[] answer) { return answer == null ? null : new String(answer, StandardCharsets.UTF_8); }

    static String call(AgentCall method, long agent, String document) {
        return text(method.call(agent, direct(document), length(document)));
    }

    static void checkStandalone() {
        checkEquals("getVersion", LibZanthAgent.getVersion(), "5.0.2");

        String[][] uris = {
            {"/a?x=1&y=2", "/a?x=&y="},
            {"/no/query", "/no/query"},
            {"/a?token", "/a?"},
            {"/é?€=€", "/é?€="},
            {"/a\u0000b?x=\u0000", "/a\u0000b?x="},
            {"/\uD83D\uDE00/p?q=\uD83D\uDE00&r", "/\uD83D\uDE00/p?q=&r="},
            {"/lone\uD800?x=1", "/lone\uD800?x="},
            {"", ""},
        };
        for (String[] u : uris) checkEquals("sanitizeUri " + u[0], LibZanthAgent.sanitizeUri(u[0]), u[1]);
        checkEquals("sanitizeUri null", LibZanthAgent.sanitizeUri(null), null);

        String sqli = "1' OR '1'='1";
        String xss = "<script>alert(1)</script>";
        checkEquals("checkInjection sql", LibZanthAgent.checkInjection(3, direct(sqli), length(sqli)), 1);
        checkEquals("checkInjection xss", LibZanthAgent.checkInjection(2, direct(xss), length(xss)), 2);
        checkEquals("checkInjection nothing asked", LibZanthAgent.checkInjection(0, direct(xss), length(xss)), 0);
        checkEquals("checkInjection heap buffer",
            LibZanthAgent.checkInjection(3, ByteBuffer.wrap(sqli.getBytes(StandardCharsets.UTF_8)), length(sqli)), -1);
        checkEquals("checkInjection null buffer", LibZanthAgent.checkInjection(3, null, 5), -1);

        byte[] discovery = LibZanthAgent.startPathDiscovery0();
        check("startPathDiscovery0 answers exactly {}", discovery != null && discovery.length == 2 && "{}".equals(text(discovery)));

        String nullRequest = "{\"agent_enabled\":true,\"agent_ptr\":null,\"config\":null,\"error\":\"create agent request was null\"}";
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\"}";
        checkEquals("createAgent heap buffer",
            text(LibZanthAgent.createAgent(ByteBuffer.wrap(create.getBytes(StandardCharsets.UTF_8)), length(create))), nullRequest);
        checkEquals("createAgent null buffer", text(LibZanthAgent.createAgent(null, 10)), nullRequest);
        checkEquals("createAgent negative length", text(LibZanthAgent.createAgent(direct(create), -1)),
            "{\"agent_enabled\":true,\"agent_ptr\":null,\"config\":null,\"error\":\"Failed to deserialize the create "
                + "agent request: EOF while parsing a value at line 1 column 0\"}");

        checkEquals("generateHmacKey null", text(LibZanthAgent.generateHmacKey(null, 0)), error("create agent request was null"));
        checkEquals("generateHmacKey unreadable", text(LibZanthAgent.generateHmacKey(direct("[]"), 2)),
            error("Failed to deserialize the create agent request: invalid length 0, expected struct CreateAgentReq "
                + "with 7 elements at line 1 column 2"));
        checkEquals("generateHmacKey without a configuration file",
            text(LibZanthAgent.generateHmacKey(direct(create), length(create))),
            "{\"error\":\"Failed to generate an HMAC key: Failed to get a config file path\\n\\tWarning: Cannot "
                + "determine path for agent config file: config file path (ZANTH_AGENT_CONFIG) is missing\"}");
        checkEquals("testAgent null", LibZanthAgent.testAgent(null, 0), null);
        checkEquals("testAgent unreadable", LibZanthAgent.testAgent(direct("{"), 1), null);

        for (Row row : rows()) {
            checkEquals(row.name() + " without agent", call(row.call(), 0, row.valid()), row.failure().apply(NO_AGENT));
        }
        String pollError = "{\"errors\":[\"Failed to get agent \\\"agent pointer was null\\\"\"]}";
        checkEquals("pollNewPolicies without agent", text(LibZanthAgent.pollNewPolicies(0)), pollError);
        checkEquals("requestPolicies without agent", text(LibZanthAgent.requestPolicies(0)), pollError);
        check("reportRouteInfo without agent", !LibZanthAgent.reportRouteInfo(0, direct("[]"), 2));
        String login = "{\"event_name\":\"Success\"}";
        LibZanthAgent.loginFraudApply(0, direct(login), length(login));
        check("loginFraudApply without agent returns", true);
    }

    static void checkShipped() {
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\"}";
        String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
        check("createAgent answers the configuration error: " + answer,
            answer != null && answer.startsWith("{\"agent_enabled\":true,\"agent_ptr\":null,\"config\":null,"
                + "\"error\":\"Failed to build a valid agent configuration: "));
    }

    static void checkWithAgent() {
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"log_level\":\"INFO\"}}";
        String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
        check("createAgent answers a handle: " + answer, answer != null && answer.startsWith("{\"agent_enabled\":true,\"agent_ptr\":"));
        long agent = Long.parseLong(answer.replaceAll("^\\{\"agent_enabled\":true,\"agent_ptr\":(\\d+),.*$", "$1"));
        check("handle is positive", agent > 0);

        for (Row row : rows()) {
            String name = row.name();
            String heap = text(row.call().call(agent, ByteBuffer.wrap(new byte[] {'{', '}'}), 2));
            checkEquals(name + " heap buffer", heap, row.failure().apply("Pointer " + row.pointerName() + " was null"));
            checkEquals(name + " null buffer", text(row.call().call(agent, null, 2)),
                row.failure().apply("Pointer " + row.pointerName() + " was null"));
            checkEquals(name + " unreadable", call(row.call(), agent, row.unreadable()), row.failure().apply(row.unreadableMessage()));
            byte[] valid = row.call().call(agent, direct(row.valid()), length(row.valid()));
            checkEquals(name + " valid", text(valid), row.validAnswer());
            check(name + " answer has no terminator", valid != null && valid.length == length(row.validAnswer()));
        }
        checkEquals("pollNewPolicies", text(LibZanthAgent.pollNewPolicies(agent)), "{}");
        checkEquals("requestPolicies", text(LibZanthAgent.requestPolicies(agent)), "{}");
        String routes = "[{\"method\":\"GET\",\"uri\":\"/a\",\"path_params\":[],\"request_params\":[]}]";
        check("reportRouteInfo routes", LibZanthAgent.reportRouteInfo(agent, direct(routes), length(routes)));
        check("reportRouteInfo object", !LibZanthAgent.reportRouteInfo(agent, direct("{}"), 2));
        check("reportRouteInfo heap buffer", !LibZanthAgent.reportRouteInfo(agent, ByteBuffer.wrap(new byte[] {'[', ']'}), 2));
        LibZanthAgent.loginFraudApply(agent, direct("{}"), 2);
        String login = "{\"event_name\":\"Failure\",\"password\":\"pw\"}";
        LibZanthAgent.loginFraudApply(agent, direct(login), length(login));
        check("loginFraudApply returns on any document", true);

        String test = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"enabled\":false}}";
        checkEquals("testAgent", text(LibZanthAgent.testAgent(direct(test), length(test))), "Failed. Agent disabled in config");
    }

    /** A live agent whose policy hands out the script tag, except for the excluded pages. */
    static void checkJsAgentScriptTag() {
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"log_level\":\"INFO\","
            + "\"js_agent_url\":\"https://cdn.example/agent.js\",\"js_agent_api_url\":\"https://api.example/v1\"}}";
        String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
        long agent = Long.parseLong(answer.replaceAll("^\\{\"agent_enabled\":true,\"agent_ptr\":(\\d+),.*$", "$1"));
        String request = "{\"method\":\"GET\",\"path\":\"/\"}";
        checkEquals("getJsAgentScriptTag before a policy", call(LibZanthAgent::getJsAgentScriptTag, agent, request), "{}");
        String policy = "{\"jsagentinjection\":{\"policy_id\":\"js\",\"version\":1,\"enabled\":true,"
            + "\"api_key\":\"k\\\"1\",\"excludes\":[{\"starts_with\":\"/admin\"}]}}";
        String applied = call(LibZanthAgent::updatePolicies, agent, policy);
        check("updatePolicies enables the script tag: " + applied, applied.contains("\"jsagentinjection\":true"));
        checkEquals("getJsAgentScriptTag", call(LibZanthAgent::getJsAgentScriptTag, agent, request),
            "{\"script_tag\":\"<script src=\\\"https://cdn.example/agent.js\\\" zanthappid=\\\"app-1\\\" "
                + "zanthapikey=\\\"k&quot;1\\\" zanthbaseurl=\\\"https://api.example/v1\\\"></script>\"}");
        checkEquals("getJsAgentScriptTag excluded page",
            call(LibZanthAgent::getJsAgentScriptTag, agent, "[\"GET\",\"/Admin/users\"]"), "{}");
    }

    /** A live agent that reports logins: the call returns on every document and the agent goes on. */
    static void checkLoginFraudApply() {
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"log_level\":\"INFO\","
            + "\"password_hmac_key\":\"pw-key\"}}";
        String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
        long agent = Long.parseLong(answer.replaceAll("^\\{\"agent_enabled\":true,\"agent_ptr\":(\\d+),.*$", "$1"));
        String policy = "{\"login\":{\"policy_id\":\"lp\",\"version\":1,\"data\":{\"options\":{"
            + "\"login_failed_enabled\":true,\"login_success_enabled\":true,\"session_hijacking_enabled\":false}}}}";
        String applied = call(LibZanthAgent::updatePolicies, agent, policy);
        check("updatePolicies enables login reports: " + applied,
            applied.contains("\"login_failed_enabled\":true") && applied.contains("\"login_success_enabled\":true"));
        String[] logins = {
            "{\"event_name\":\"Failure\",\"user_id\":\"alice\",\"password\":\"hunter2\",\"session_id\":\"s\"}",
            "[\"Success\",\"ua\",\"127.0.0.1\",[\"Host\"],\"s\",\"alice\",null,true,\"/login?x=1\",null]",
            "{\"event_name\":\"Failure\",\"password\":1}",
            "{\"event_name\":\"failure\"}",
        };
        for (String login : logins) LibZanthAgent.loginFraudApply(agent, direct(login), length(login));
        LibZanthAgent.loginFraudApply(agent, null, 10);
        LibZanthAgent.loginFraudApply(agent, ByteBuffer.wrap(new byte[] {'{', '}'}), 2);
        check("loginFraudApply returns with a reporting policy", true);
        checkEquals("agent answers after loginFraudApply",
            call(LibZanthAgent::getJsAgentScriptTag, agent, "{\"method\":\"GET\",\"path\":\"/\"}"), "{}");
    }

    public static void main(String[] args) {
        System.load(args[0]);
        checkStandalone();
        if ("testing".equals(args[1])) {
            checkWithAgent();
            checkHttpRedirectWithAgent();
            checkJsAgentScriptTag();
            checkLoginFraudApply();
            checkAppFirewallWithAgent();
        } else {
            checkShipped();
        }
        System.out.println(passed + " passed, " + failed + " failed");
        System.exit(failed == 0 && passed > 0 ? 0 : 1);
    }

    /** checkHttpRedirect with a live agent: a blocking policy applied, then allowed and blocked redirects. */
    static void checkHttpRedirectWithAgent() {
        String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"log_level\":\"INFO\"}}";
        String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
        long agent = Long.parseLong(answer.replaceAll("^\\{\"agent_enabled\":true,\"agent_ptr\":(\\d+),.*$", "$1"));
        String policy = "{\"http-redirect\":{\"policy_id\":\"hr\",\"version\":1,\"data\":"
            + "{\"enabled\":true,\"block\":true,\"whitelist\":[\"*.partner.test\"]}}}";
        check("checkHttpRedirect policy applied",
            call(LibZanthAgent::updatePolicies, agent, policy).contains("\"http_redirect\":true"));
        String[][] rows = {
            {"https://a.partner.test/x", "{}"},
            {"/next", "{}"},
            {"https://app.local:8443/x", "{}"},
            {"https://Evil.Example/x", "{\"block\":true}"},
            {"//evil.example/x", "{\"block\":true}"},
        };
        for (String[] row : rows) {
            String request = "{\"method\":\"GET\",\"path\":\"/\",\"location_header\":" + quote(row[0])
                + ",\"local_server\":\"app.local:8080\"}";
            checkEquals("checkHttpRedirect " + row[0], call(LibZanthAgent::checkHttpRedirect, agent, request), row[1]);
        }
    }

    // ---- the application firewall with a live agent whose events reach a loopback service ----

    /** A loopback HTTP service that answers every request 200 and keeps the bodies of the posts. */
    static final class PostSink implements AutoCloseable {
        private final HttpServer server;
        private final List<String> bodies = new ArrayList<>();

        PostSink() throws IOException {
            server = HttpServer.create(new InetSocketAddress("127.0.0.1", 0), 0);
            server.createContext("/", exchange -> {
                byte[] body = exchange.getRequestBody().readAllBytes();
                if ("POST".equals(exchange.getRequestMethod())) {
                    synchronized (bodies) {
                        bodies.add(new String(body, StandardCharsets.UTF_8));
                    }
                }
                exchange.sendResponseHeaders(200, -1);
                exchange.close();
            });
            server.start();
        }

        String url() { return "http://127.0.0.1:" + server.getAddress().getPort(); }

        /** "dp param" of every application-sensor event posted so far, in arrival order. */
        List<String> appSensorEvents() {
            List<String> out = new ArrayList<>();
            synchronized (bodies) {
                for (String body : bodies) {
                    for (String event : eventObjects(body)) {
                        if (!event.contains("\"event_type\":\"as\"")) continue;
                        String dp = member(event, "dp");
                        String param = member(event, "param");
                        out.add(param == null ? dp : dp + " " + param);
                    }
                }
            }
            return out;
        }

        /** The objects one level inside a posted document: the elements of its "events" array. */
        static List<String> eventObjects(String body) {
            List<String> out = new ArrayList<>();
            int depth = 0;
            int start = -1;
            boolean inString = false;
            for (int i = 0; i < body.length(); i++) {
                char c = body.charAt(i);
                if (inString) {
                    if (c == '\\') i++;
                    else if (c == '"') inString = false;
                } else if (c == '"') {
                    inString = true;
                } else if (c == '{' || c == '[') {
                    if (++depth == 3 && c == '{') start = i;
                } else if (c == '}' || c == ']') {
                    if (depth-- == 3 && start >= 0) {
                        out.add(body.substring(start, i + 1));
                        start = -1;
                    }
                }
            }
            return out;
        }

        /** A text member of an event (its top-level members have unique names). */
        static String member(String event, String name) {
            Matcher m = Pattern.compile("\"" + name + "\":\"([^\"]*)\"").matcher(event);
            return m.find() ? m.group(1) : null;
        }

        String posted() {
            synchronized (bodies) {
                return String.join("\n", bodies);
            }
        }

        @Override
        public void close() { server.stop(0); }
    }

    static void checkAppFirewallWithAgent() {
        try (PostSink service = new PostSink()) {
            String create = "{\"agent_type\":\"Jvm\",\"agent_version\":\"1\",\"overrides\":{\"log_level\":\"INFO\","
                + "\"api_url\":\"" + service.url() + "/api/v1\",\"input_url\":\"" + service.url() + "/input\","
                + "\"send_events\":true,\"send_mode\":\"Demo\"}}";
            String answer = text(LibZanthAgent.createAgent(direct(create), length(create)));
            check("createAgent for the application firewall: " + answer,
                answer != null && answer.startsWith("{\"agent_enabled\":true,\"agent_ptr\":"));
            long agent = Long.parseLong(answer.replaceAll("^\\{\"agent_enabled\":true,\"agent_ptr\":(\\d+),.*$", "$1"));

            String policies = "{\"regex\":{\"policy_id\":\"rx\",\"version\":1,\"data\":{\"version\":1,\"patterns\":[]}},"
                + "\"appsensor\":{\"policy_id\":\"as\",\"version\":1,\"data\":{\"sensors\":{"
                + "\"xss\":{\"dynamic_patterns\":[\"zq-xss-li\"]},\"sqli\":{\"dynamic_patterns\":[\"zq-sqli-li\"]},"
                + "\"errors\":{\"sql_exception_enabled\":true,\"csrf_exception_enabled\":true},"
                + "\"database\":{\"large_result\":{\"limit\":100}}}}}}";
            String applied = call(LibZanthAgent::updatePolicies, agent, policies);
            check("updatePolicies enables the application firewall: " + applied,
                applied != null && applied.contains("\"appfirewall\":true") && !applied.contains("\"errors\""));

            // Every value of a name is inspected on its own, in its order.
            String request = "{\"method\":\"GET\",\"path\":\"/search\",\"full_uri\":\"/search?q=x\","
                + "\"remote_addr\":\"127.0.0.2\",\"user_agent\":\"java-host\","
                + "\"query_params\":{\"q\":[\"<script>alert(1)</script>\",\"1' OR '1'='1\"],\"page\":[\"2\"]}}";
            checkEquals("performAppFirewallInspection hostile request", call(LibZanthAgent::performAppFirewallInspection,
                agent, request), "{}");
            waitForEvents(service, List.of("xss q", "sqli q"));

            String sensors = "{\"method\":\"POST\",\"path\":\"/login\",\"route_id\":\"login\",\"remote_addr\":\"127.0.0.3\","
                + "\"sql_exceptions\":[{\"exception_name\":\"SQLException\",\"exception_payload\":\"near 'x'\"}],"
                + "\"csrf_exception\":{\"exception_name\":\"CsrfException\"},\"database_result_sizes\":[100,5000]}";
            checkEquals("applyAppFirewallOnErrorsAndDatabaseSensor with an SQL exception",
                call(LibZanthAgent::applyAppFirewallOnErrorsAndDatabaseSensor, agent, sensors), "{}");
            waitForEvents(service, List.of("xss q", "sqli q", "exsql SQLException", "excsrf CsrfException", "dbmaxrows"));
        } catch (IOException e) {
            check("loopback service for the application firewall: " + e, false);
        }
    }

    /** Waits up to ten seconds until the posted application-sensor events are exactly `expected`. */
    static void waitForEvents(PostSink service, List<String> expected) {
        List<String> events = service.appSensorEvents();
        for (int i = 0; i < 1000 && events.size() < expected.size(); i++) {
            try {
                Thread.sleep(10);
            } catch (InterruptedException e) {
                Thread.currentThread().interrupt();
                break;
            }
            events = service.appSensorEvents();
        }
        checkEquals("application-sensor events posted", events, expected);
        if (!events.equals(expected)) System.out.println("posted: " + service.posted());
    }

}
