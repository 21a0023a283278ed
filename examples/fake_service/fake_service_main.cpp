// zanth_fake_service: the loopback fake service as a process, for demo
// scripts. Prints one JSON line with its ports once it listens, then serves
// until SIGINT or SIGTERM.
//
//   zanth_fake_service [--http-port N] [--https-port N]
//                      [--certificate valid|self-signed|wrong-host]
//                      [--ca-file PATH] [--record PATH]
//                      [--route "METHOD PREFIX STATUS [body=TEXT|body=@FILE] [delay_ms=N] [hang] [close] [once]"]...
//                      [--fallback "STATUS [body=...] ..."]
//
// METHOD "*" matches any method. A route marked "once" answers its first request only; later
// requests go on to the routes after it. Earlier routes match first. --record appends one JSON line per request:
// {"method","target","headers":[[name,value],...],"body","connection","tls"}.
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>

#include "fake_service.h"
#include "json/writer.h"

using zanthagent::testing::FakeService;
using zanthagent::testing::FakeServiceOptions;
using zanthagent::testing::RecordedRequest;
using zanthagent::testing::ScriptedResponse;
using zanthagent::testing::ServerCertificate;

namespace {

// Binary mode keeps the bytes as they are on disk, so a body taken from a file is not altered. An
// empty file gives an empty string, while a path that cannot be opened throws and ends up in
// main's handler.
std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

// std::stoul throws on text without a leading number, and "-1" wraps to a huge value that the
// range check then refuses. 65535 is the largest value accepted; without the check the cast would
// silently keep only the low 16 bits, turning 65536 into 0.
std::uint16_t port_number(const std::string& text) {
    const unsigned long value = std::stoul(text);
    if (value > 65535) throw std::runtime_error("port out of range: " + text);
    return static_cast<std::uint16_t>(value);
}

// "STATUS [body=...] [delay_ms=N] [hang] [close] [once]" from its tokens; `once` is set by the
// last option and refused where it is not given.
ScriptedResponse parse_response(std::istringstream& tokens, bool* once = nullptr) {
    ScriptedResponse response;
    std::string token;
    if (!(tokens >> token)) throw std::runtime_error("missing status");
    // The status goes through the same 16-bit check as the ports, so 70000 throws here.
    response.status = port_number(token);
    // Tokens end at whitespace, so an inline body=TEXT cannot hold a space; such a body has to
    // come from body=@FILE. When an option is repeated, the later one overwrites the earlier.
    while (tokens >> token) {
        // This test must come before the plain "body=" one, which would also accept
        // "body=@reply.json" and send the file's name as the body.
        if (token.starts_with("body=@")) {
            response.body = read_file(token.substr(6));
        } else if (token.starts_with("body=")) {
            response.body = token.substr(5);
        } else if (token.starts_with("delay_ms=")) {
            response.delay = std::chrono::milliseconds(std::stoul(token.substr(9)));
        } else if (token == "hang") {
            response.hang = true;
        } else if (token == "close") {
            response.close_connection = true;
        } else if (token == "once" && once != nullptr) {
            *once = true;
        } else {
            // "once" lands here too when the caller passed no pointer, which is how --fallback
            // refuses it.
            throw std::runtime_error("unknown response option " + token);
        }
    }
    return response;
}

// Gives one JSON object without a line end; the observer in main adds the newline that separates
// records.
std::string request_line(const RecordedRequest& request) {
    std::string out;
    zanthagent::json::Writer w(out);
    w.begin_object();
    w.key("method");
    w.string(request.method);
    w.key("target");
    w.string(request.target);
    w.key("headers");
    w.begin_array();
    // Each header becomes a two-element array rather than an object key, so repeated names and
    // their order survive in the record.
    for (const auto& [name, value] : request.headers) {
        w.begin_array();
        w.string(name);
        w.string(value);
        w.end_array();
    }
    w.end_array();
    w.key("body");
    w.string(request.body);
    w.key("connection");
    w.uint(request.connection);
    w.key("tls");
    w.boolean(request.tls);
    w.end_object();
    return out;
}

}  // namespace

// The function try block sends a std::exception from option parsing, service construction or file
// opening to one handler, which prints it and returns 2. Options are read completely before the
// service is constructed, so a bad argument is reported before anything listens.
int main(int argc, char** argv) try {
    // Signals are taken by sigwait below, on this thread only.
    sigset_t stop_signals;
    sigemptyset(&stop_signals);
    sigaddset(&stop_signals, SIGINT);
    sigaddset(&stop_signals, SIGTERM);
    // New threads inherit the signal mask, so this has to run before the service is constructed,
    // or a thread started there could take the signal. Blocking also keeps a signal that arrives
    // during start-up pending until sigwait collects it.
    pthread_sigmask(SIG_BLOCK, &stop_signals, nullptr);

    FakeServiceOptions options;
    std::string ca_file;
    std::string record_file;
    // Holds a parsed --route until the service exists. An empty method stands for the "*" of the
    // command line.
    struct Route {
        std::string method;
        std::string prefix;
        ScriptedResponse response;
        bool once = false;
    };
    std::vector<Route> routes;
    std::optional<ScriptedResponse> fallback;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        // Takes the argument after the current option and moves the loop's own index past it. With
        // "--http-port 8080" at i = 1 it returns argv[2] and leaves i at 2, so the loop continues
        // at 3 and does not read 8080 as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--http-port") {
            options.http_port = port_number(value());
        } else if (arg == "--https-port") {
            options.https_port = port_number(value());
        } else if (arg == "--certificate") {
            const std::string kind = value();
            if (kind == "valid") options.certificate = ServerCertificate::Valid;
            else if (kind == "self-signed") options.certificate = ServerCertificate::SelfSigned;
            else if (kind == "wrong-host") options.certificate = ServerCertificate::WrongHost;
            else throw std::runtime_error("unknown certificate kind " + kind);
        } else if (arg == "--ca-file") {
            ca_file = value();
        } else if (arg == "--record") {
            record_file = value();
        } else if (arg == "--route") {
            std::istringstream tokens(value());
            std::string method, prefix;
            // Only method and prefix are checked here; a missing status is reported by
            // parse_response, which goes on reading the same stream. "GET /v1 503 once" gives
            // method GET, prefix /v1, status 503 and once set.
            if (!(tokens >> method >> prefix)) throw std::runtime_error("--route needs METHOD PREFIX STATUS");
            Route route{method == "*" ? "" : method, prefix, {}, false};
            route.response = parse_response(tokens, &route.once);
            routes.push_back(std::move(route));
        } else if (arg == "--fallback") {
            std::istringstream tokens(value());
            fallback = parse_response(tokens);
        } else {
            throw std::runtime_error("unknown option " + arg);
        }
    }

    FakeService service(options);
    // Routes are registered in command-line order, which must be kept because earlier routes win.
    for (auto& route : routes) {
        if (route.once) {
            // A one-shot route passes its response as a one-element list and no standing response;
            // the other branch passes an empty list and the response as the standing one.
            service.on(route.method, route.prefix, {route.response});
        } else {
            service.on(route.method, route.prefix, {}, route.response);
        }
    }
    if (fallback) service.set_fallback(*fallback);
    if (!ca_file.empty()) {
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the ready line is printed and a script may open it as soon as it reads that line.
        std::ofstream(ca_file, std::ios::binary) << FakeService::ca_pem();
    }
    std::mutex record_mu;
    std::ofstream record;
    if (!record_file.empty()) {
        record.open(record_file, std::ios::app | std::ios::binary);
        if (!record) throw std::runtime_error("cannot write " + record_file);
        service.set_observer([&](const RecordedRequest& request) {
            // The lock keeps records whole when requests are observed on several threads at once,
            // and the flush lets a reader see each line while the service still runs.
            std::lock_guard lock(record_mu);
            record << request_line(request) << '\n' << std::flush;
        });
    }

    std::string ready;
    zanthagent::json::Writer w(ready);
    w.begin_object();
    w.key("http_port");
    // Ports and URLs are asked of the service, not copied from the options, so the line reports
    // what the service itself holds.
    w.uint(service.http_port());
    w.key("https_port");
    w.uint(service.https_port());
    w.key("http_url");
    w.string(service.http_url());
    w.key("https_url");
    w.string(service.https_url());
    w.end_object();
    // std::endl flushes, which matters when a script reads through a pipe: a buffered line would
    // leave it waiting while this process sits in sigwait.
    std::cout << ready << std::endl;

    int received = 0;
    sigwait(&stop_signals, &received);
    // The observer refers to record and record_mu, which are declared after the service and so are
    // destroyed before it. It is removed first so that a late request does not reach them.
    service.set_observer(nullptr);
    return 0;
} catch (const std::exception& e) {
    std::cerr << "zanth_fake_service: " << e.what() << '\n';
    return 2;
}
