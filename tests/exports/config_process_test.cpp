// Configuration through agent creation, end to end: each case runs a child process with an
// environment of its own, which loads the shipped library and calls create_agent, or calls the
// configuration-file key generation, against real configuration and log files.
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "exports/internal/bodies.h"
#include "host_exec.h"
#include "json/read.h"

namespace {

namespace fs = std::filesystem;
using Env = std::vector<std::string>;

// Runs `in_child` in a child process whose standard output is a pipe and gives what the child
// wrote there. The child ends with status 0 once `in_child` returns; `in_child` ends it itself
// with another status on a failure.
template <class F>
std::string child_output(const std::string &what, F in_child) {
    std::fflush(nullptr);  // what this process holds buffered is not written by the child too
    int out[2];
    if (::pipe(out) != 0) {
        ADD_FAILURE() << "no pipe for " << what;
        return {};
    }
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(out[1], STDOUT_FILENO);
        ::close(out[0]);
        ::close(out[1]);
        in_child();
        std::fflush(stdout);
        ::_exit(0);
    }
    ::close(out[1]);
    EXPECT_GT(pid, 0) << what;
    std::string text;
    char buf[4096];
    for (ssize_t n; (n = ::read(out[0], buf, sizeof buf)) > 0;) text.append(buf, static_cast<std::size_t>(n));
    ::close(out[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << what << " ended with status " << status;
    return text;
}

// Runs the program with exactly `env` (plus the sanitizer settings of this process) and gives
// what it wrote on standard output.
std::string run(const std::string &program, const std::vector<std::string> &args, Env env) {
    HostExec host(program, args, std::move(env));
    return child_output(program, [&] {
        host.exec();
        ::_exit(127);
    });
}

// Runs the configuration-file key generation (the body behind the Java method generateHmacKey) in
// a child process with exactly `env` as its environment, and gives the lines it printed followed
// by its answer on a line of its own, after "answer=". No request: the caller gave none.
// `unprivileged`: as the user nobody when this process is root, so that file permissions hold for
// it. The child calls the generation itself rather than running a program from the build tree,
// which nobody may not be able to reach.
std::string generate_in_child(const std::optional<std::string> &request, Env env, bool unprivileged = false) {
    const passwd *nobody = unprivileged && ::geteuid() == 0 ? ::getpwnam("nobody") : nullptr;
    if (unprivileged && ::geteuid() == 0 && nobody == nullptr) {
        ADD_FAILURE() << "no user nobody";
        return {};
    }
    return child_output("key generation", [&] {
        using namespace zanthagent::exports::internal;
        ::clearenv();
        for (auto &e : env) ::putenv(e.data());
        if (nobody != nullptr &&
            (::setgroups(0, nullptr) != 0 || ::setgid(nobody->pw_gid) != 0 || ::setuid(nobody->pw_uid) != 0)) {
            ::_exit(126);
        }
        const MaybeErrorRsp rsp = generate_config_file_hmac_keys(request ? input_of(*request) : Input{});
        std::printf("answer=%s\n", zanthagent::json::to_string(rsp).c_str());
    });
}

std::string read_file(const fs::path &path) {
    std::stringstream s;
    s << std::ifstream(path).rdbuf();
    return s.str();
}

class ConfigProcessTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Under /tmp, which every user may enter: one case runs as nobody, and TMPDIR or the
        // checkout may lie where only this user can go.
        char templ[] = "/tmp/zanth-config-XXXXXX";
        ASSERT_NE(::mkdtemp(templ), nullptr);
        dir_ = templ;
    }
    void TearDown() override { fs::remove_all(dir_); }

    void write(const fs::path &path, const std::string &text) {
        fs::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // The create-agent request with the test directory as default configuration and log directory.
    std::string request(const std::string &overrides = "null") const {
        return R"({"agent_type":"Jvm","agent_version":"9.9","default_config_file_dir":")" + dir_.string() +
               R"(","default_log_dir":")" + (dir_ / "logs").string() + R"(","overrides":)" + overrides + "}";
    }
    std::string create(const std::string &req, const Env &env) { return run(ZANTH_CREATE_AGENT_HOST, {req}, env); }
    zanthagent::Result<nlohmann::json, zanthagent::json::Error> answer(const std::string &req, const Env &env) {
        const std::string out = create(req, env);
        return zanthagent::json::parse(out.substr(0, out.find('\n')));
    }

    fs::path dir_;
};

TEST_F(ConfigProcessTest, AnswersWithoutAConfiguration) {
    const std::string missing = (dir_ / "nowhere.config").string();
    write(dir_ / "two" / "zanth_agent.config",
          R"({"version":1,"applications":[{"app_id":"a","api_key":"k"},{"app_id":"b","enabled":false}]})");
    const std::string bare = R"({"agent_type":"Node","agent_version":"1"})";
    const struct {
        const char *label;
        std::string request;
        Env env;
        std::string answer;
    } rows[] = {
        {"enabled not a boolean", bare, {"ZANTH_AGENT_ENABLED=TRUE"},
         R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to build a valid agent configuration: )"
         R"(Failed to read ZANTH_AGENT_ENABLED env var: Failed to parse boolean: Value TRUE for config property )"
         R"(enabled is not true/false or 0/1\n\tWarning: Cannot determine path for agent config file: config file )"
         R"(path (ZANTH_AGENT_CONFIG) is missing"})"},
        {"disabled by the environment", bare, {"ZANTH_AGENT_ENABLED=0"},
         R"({"agent_enabled":false,"agent_ptr":null,"config":null,"error":null})"},
        {"disabled by a file application", bare, {"ZANTH_AGENT_HOME=" + (dir_ / "two").string()},
         R"({"agent_enabled":false,"agent_ptr":null,"config":null,"error":null})"},
        {"missing file, no application id", request(), {"ZANTH_AGENT_CONFIG=" + missing},
         R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to build a valid agent )"
         R"(configuration: Failed to create an app: missing field `api_key`\n\tWarning: Config file not found at )"
         R"(path \")" + missing + R"(\""})"},
        {"several file applications and an application variable", request(),
         {"ZANTH_AGENT_HOME=" + (dir_ / "three").string(), "ZANTH_AGENT_API_KEY=k"},
         R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to build a valid agent )"
         R"(configuration: Application-scoped environment variables are not supported when multiple apps are )"
         R"(defined in a config file"})"},
        {"overrides that are no configuration layer", R"({"agent_type":"Jvm","agent_version":"1","overrides":{"log_level":"loud"}})",
         {}, ""},
    };
    write(dir_ / "three" / "zanth_agent.config",
          R"({"version":1,"applications":[{"app_id":"a","api_key":"k"},{"app_id":"b","api_key":"l"}]})");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        const std::string out = create(row.request, row.env);
        if (row.answer.empty()) {
            EXPECT_EQ(out.rfind(R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to )"
                                R"(deserialize the create agent request: unknown variant `loud`)",
                                0),
                      0u)
                << out;
        } else {
            EXPECT_EQ(out, row.answer + "\n");
        }
    }
}

TEST_F(ConfigProcessTest, FiveSourcesInOrderAndTheirReport) {
    write(dir_ / "zanth_agent.config",
          R"({"version":1,"applications":[{"app_id":"file-app","api_key":"file-api-key","zanth_api_url":"https://file",)"
          R"("zanth_input_url":"https://file-input","js_agent_url":"https://file-js","proxy_host":"proxy.local",)"
          R"("reverse_proxy_ip_address_header":"X-File"}]})");
    const Env env = {"ZANTH_API_URL=https://legacy",       "ZANTH_AGENT_INPUT_URL=https://current-input",
                     "ZANTH_INPUT_URL=https://ignored",    "ZANTH_AGENT_JS_AGENT_URL=https://current-js",
                     "ZANTH_AGENT_PROXY_PASSWORD=p4ss-w0rd", "ZANTH_AGENT_LOG_LEVEL=debug",
                     "ZANTH_CMDI_EXEC_DISABLED=1"};
    auto rsp = answer(request(R"({"enabled":false,"js_agent_url":"https://overrides-js",)"
                              R"("applications":[{"reverse_proxy_ip_address_header":"X-Over"}]})"),
                      env);
    ASSERT_TRUE(rsp) << rsp.error().to_string();
    EXPECT_EQ((*rsp)["agent_enabled"], false);
    EXPECT_TRUE((*rsp)["agent_ptr"].is_null());
    EXPECT_TRUE((*rsp)["error"].is_null());
    const nlohmann::json &config = (*rsp)["config"];
    ASSERT_TRUE(config.is_object()) << rsp->dump();
    EXPECT_EQ(config["enabled"], false);
    EXPECT_EQ(config["endpoint_config"]["api_url"], "https://legacy");        // legacy over file
    EXPECT_EQ(config["endpoint_config"]["input_url"], "https://current-input");  // current over defaults
    EXPECT_EQ(config["endpoint_config"]["js_agent_url"], "https://overrides-js");
    EXPECT_EQ(config["proxy_config"]["proxy_host"], "proxy.local");
    EXPECT_EQ(config["proxy_config"]["proxy_password"], "p4ss-w0rd");  // the answer carries every value
    EXPECT_EQ(config["applications"]["first"]["api_key"], "file-api-key");
    EXPECT_EQ(config["applications"]["first"]["reverse_proxy_ip_address_header"], "X-Over");
    EXPECT_EQ(config["disabled_instrumentation"], nlohmann::json::array({"kernel_exec"}));
    EXPECT_EQ(config["log_config"]["level"], "DEBUG") << config["log_config"].dump();

    const std::string log = read_file(dir_ / "logs" / "zanth.log");
    EXPECT_NE(log.find("zanthagent::config::builder INFO Initialized logging"), std::string::npos) << log;
    EXPECT_NE(log.find("Unexpected ZANTH environment variable ZANTH_INPUT_URL"), std::string::npos);
    for (const char *line : {
             R"("api_url": "Value: \"https://legacy\", Source: LegacyEnvironment")",
             R"("input_url": "Value: \"https://current-input\", Source: Environment")",
             R"("js_agent_url": "Value: \"https://overrides-js\", Source: Overrides")",
             R"("proxy_host": "Value: \"proxy.local\", Source: File")",
             R"("proxy_password": "Value: \"<REDACTED>\", Source: Environment")",
             R"("disabled_instrumentation": "Value: [], Source: Defaults")",
             R"("api_key": "Value: \"<REDACTED>\", Source: File")",
             R"("reverse_proxy_ip_address_header": "Value: \"X-Over\", Source: Overrides")",
         }) {
        EXPECT_NE(log.find(line), std::string::npos) << line;
    }
    EXPECT_EQ(log.find("p4ss-w0rd"), std::string::npos);
    EXPECT_EQ(log.find("file-api-key"), std::string::npos);
}

// The caller's layers in their object and array forms (40 agent members, 12 application members)
// give the same configuration; bytes that are not UTF-8 under a skipped key are no fault.
TEST_F(ConfigProcessTest, OverridesInEitherFormReachTheConfiguration) {
    const auto nulls = [](int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += ",null";
        return s;
    };
    const std::string app_object = R"({"app_id":"a","api_key":"k","reverse_proxy_ip_address_header":"X-Over"})";
    const std::string app_array = R"([null,null,"k","a",null,null,null,null,null,null,"X-Over",null])";
    const auto agent_array = [&](const std::string &app) {
        return "[null,[" + app + "]" + nulls(4) + ",false" + nulls(4) + R"(,"https://js")" + nulls(28) + "]";
    };
    const struct {
        const char *label;
        std::string overrides;
    } rows[] = {
        {"objects", R"({"enabled":false,"js_agent_url":"https://js","applications":[)" + app_object + "]}"},
        {"arrays", agent_array(app_array)},
        {"an application array in an agent object",
         R"({"enabled":false,"js_agent_url":"https://js","applications":[)" + app_array + "]}"},
        {"an application object in an agent array", agent_array(app_object)},
        {"other bytes under unknown keys",
         "{\"zz\":\"\xff\xfe\",\"enabled\":false,\"js_agent_url\":\"https://js\",\"y\":{\"\xc3\":[\"\xe9\"]},"
         "\"applications\":[" + app_object + "]}"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.label);
        auto rsp = answer(request(row.overrides), {});
        ASSERT_TRUE(rsp) << rsp.error().to_string();
        EXPECT_TRUE((*rsp)["error"].is_null()) << rsp->dump();
        EXPECT_EQ((*rsp)["agent_enabled"], false);
        const nlohmann::json &config = (*rsp)["config"];
        EXPECT_EQ(config["enabled"], false);
        EXPECT_EQ(config["endpoint_config"]["js_agent_url"], "https://js");
        EXPECT_EQ(config["applications"]["first"]["app_id"], "a");
        EXPECT_EQ(config["applications"]["first"]["api_key"], "k");
        EXPECT_EQ(config["applications"]["first"]["reverse_proxy_ip_address_header"], "X-Over");
    }
}

TEST_F(ConfigProcessTest, EnabledConfigurationCreatesAnAgent) {
    const Env env = {"ZANTH_AGENT_APP_ID=app-1", "ZANTH_AGENT_API_KEY=key-1",
                     "ZANTH_AGENT_API_URL=https://127.0.0.1:1/api", "ZANTH_AGENT_INPUT_URL=https://127.0.0.1:1/input",
                     "ZANTH_AGENT_ENABLED=1"};
    const std::string out = create(request(R"({"update_policy":false,"send_events":false})"), env);
    auto rsp = zanthagent::json::parse(out.substr(0, out.find('\n')));
    ASSERT_TRUE(rsp) << out;
    EXPECT_EQ((*rsp)["agent_enabled"], true);
    EXPECT_TRUE((*rsp)["error"].is_null()) << out;
    EXPECT_TRUE((*rsp)["agent_ptr"].is_number_integer()) << out;
    EXPECT_EQ((*rsp)["config"]["applications"]["first"]["app_id"], "app-1");
    EXPECT_NE(out.find("\nfree_agent=0\n"), std::string::npos) << out;
    const std::string log = read_file(dir_ / "logs" / "zanth.log");
    EXPECT_NE(log.find("zanthagent::exports::internal INFO Agent is enabled, initializing..."), std::string::npos)
        << log;
}

// Files that never end, or that block the open, are not read: the configuration file fails the
// build naming its path; the cache and preload files are logged as unreadable and the agent
// starts without policies.
TEST_F(ConfigProcessTest, OnlyRegularFilesOfAtMost64MiBAreRead) {
    const fs::path fifo = dir_ / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {std::string("/dev/zero"), fifo.string()}) {
        EXPECT_EQ(create(request(), {"ZANTH_AGENT_CONFIG=" + path}),
                  R"({"agent_enabled":true,"agent_ptr":null,"config":null,"error":"Failed to build a valid agent )"
                  R"(configuration: Failed to open the config file: \")" + path + R"(\" is not a regular file"})" "\n");
    }

    fs::create_directories(dir_ / "cache");
    fs::create_symlink("/dev/zero", dir_ / "cache" / "zanth.cache.app-1");
    fs::create_symlink("/dev/zero", dir_ / "zero");
    const Env env = {"ZANTH_AGENT_APP_ID=app-1", "ZANTH_AGENT_API_KEY=key-1"};
    const std::string d = dir_.string();
    const struct {
        std::string overrides;
        std::string file;
    } rows[] = {
        {R"("cache_dir":")" + d + R"(/cache")", d + "/cache/zanth.cache.app-1"},
        {R"("preload_policy_file_dir":")" + d + R"(","preload_policy_filename":"zero")", d + "/zero"},
        {R"("preload_policy_file_dir":")" + d + R"(","preload_policy_filename":"fifo")", d + "/fifo"},
    };
    int case_number = 0;
    for (const auto &row : rows) {
        SCOPED_TRACE(row.file);
        const fs::path logs = dir_ / ("logs-" + std::to_string(++case_number));
        const std::string out = create(request(R"({"update_policy":false,"send_events":false,"log_dir":")" +
                                               logs.string() + R"(",)" + row.overrides + "}"),
                                       env);
        auto rsp = zanthagent::json::parse(out.substr(0, out.find('\n')));
        ASSERT_TRUE(rsp) << out;
        EXPECT_TRUE((*rsp)["error"].is_null()) << out;
        EXPECT_NE(out.find("\nfree_agent=0\n"), std::string::npos) << out;
        const std::string log = read_file(logs / "zanth.log");
        EXPECT_NE(log.find("zanthagent::policies ERROR Error reading policy cache file \"" + row.file +
                           "\" is not a regular file"),
                  std::string::npos)
            << log;
    }
}

// With too few descriptors free, whichever part cannot be set up fails the agent's creation with
// the cause in the answer and, once logging runs, in the log.
TEST_F(ConfigProcessTest, TooFewFileDescriptorsFailCreationNamingTheCause) {
#ifdef __SANITIZE_ADDRESS__
    // The undefined-behaviour sanitizer checks an object's dynamic type by probing memory through a
    // pipe of its own: with every descriptor taken it gets none, reports a sound object and ends
    // the process.
    GTEST_SKIP() << "the sanitizers need free descriptors of their own";
#endif
    const Env env = {"ZANTH_AGENT_APP_ID=app-1", "ZANTH_AGENT_API_KEY=key-1",
                     "ZANTH_AGENT_API_URL=https://127.0.0.1:1/api", "ZANTH_AGENT_INPUT_URL=https://127.0.0.1:1/input",
                     "ZANTH_AGENT_ENABLED=1"};
    const std::string req = request(R"({"update_policy":false,"send_events":false})");
    std::size_t failed_to_initialize = 0;
    for (int free = 0; free <= 16; ++free) {
        SCOPED_TRACE("free descriptors: " + std::to_string(free));
        fs::remove(dir_ / "logs" / "zanth.log");
        const std::string out = run(ZANTH_CREATE_AGENT_HOST, {req, std::to_string(free)}, env);
        auto rsp = zanthagent::json::parse(out.substr(0, out.find('\n')));
        ASSERT_TRUE(rsp) << out;
        if ((*rsp)["agent_ptr"].is_number_integer()) {
            EXPECT_NE(out.find("\nfree_agent=0\n"), std::string::npos) << out;
            continue;
        }
        const std::string error = (*rsp)["error"].get<std::string>();
        EXPECT_NE(error.find("Too many open files"), std::string::npos) << error;
        // Once logging runs, the agent's own set-up failures are logged as answered.
        if (error.rfind("Failed to initialize the agent: ", 0) != 0) continue;
        ++failed_to_initialize;
        const std::string log = read_file(dir_ / "logs" / "zanth.log");
        EXPECT_NE(log.find("zanthagent::exports::internal ERROR " + error + "\n"), std::string::npos) << log;
    }
    EXPECT_GT(failed_to_initialize, 0u);
}

class HmacKeyProcessTest : public ConfigProcessTest {
protected:
    std::string generate(const std::string &req, const Env &env = {}) { return generate_in_child(req, env); }
};

TEST_F(HmacKeyProcessTest, GivesKeysToApplicationsWithoutOne) {
    const fs::path file = dir_ / "zanth_agent.config";
    write(file, R"({"version":1,"applications":[{"app_id":"one","unknown":1},{"app_id":"two","hmac_key":"kept"},{}]})");
    ::chmod(file.c_str(), 0640);
    write(dir_ / "other" / "zanth_agent.config", R"({"version":1,"applications":[{"app_id":"other"}]})");

    // The overrides' directory wins over ZANTH_AGENT_CONFIG.
    const std::string out = generate(request(R"({"config_file_dir":")" + dir_.string() + R"("})"),
                                     {"ZANTH_AGENT_CONFIG=" + (dir_ / "other" / "zanth_agent.config").string()});
    EXPECT_EQ(out, "Generating key for app one\nApp two already has an HMAC key, skipping\n"
                   "Generating key for app <unknown>\nConfig file " + file.string() + " was updated\nanswer={}\n");

    const std::string text = read_file(file);
    auto doc = zanthagent::json::parse(text);
    ASSERT_TRUE(doc) << text;
    const auto &apps = (*doc)["applications"];
    ASSERT_EQ(apps.size(), 3u);
    for (int i : {0, 2}) {
        const std::string key = apps[i]["hmac_key"];
        EXPECT_EQ(key.size(), 32u);
        EXPECT_EQ(key.find_first_not_of("0123456789abcdef"), std::string::npos) << key;
    }
    EXPECT_NE(apps[0]["hmac_key"], apps[2]["hmac_key"]);
    EXPECT_EQ(apps[1]["hmac_key"], "kept");
    EXPECT_FALSE(apps[0].contains("unknown"));
    EXPECT_EQ(text.rfind("{\n  \"version\": 1,\n  \"applications\": [\n    {\n", 0), 0u) << text;
    EXPECT_NE(text.back(), '\n');
    struct stat st {};
    ASSERT_EQ(::stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 2);  // no temporary left
    EXPECT_EQ(read_file(dir_ / "other" / "zanth_agent.config"), R"({"version":1,"applications":[{"app_id":"other"}]})");

    // Applications that all have keys: the file is still rewritten in the same layout.
    EXPECT_EQ(generate(request()), "App one already has an HMAC key, skipping\nApp two already has an HMAC key, "
                                   "skipping\nApp <unknown> already has an HMAC key, skipping\nConfig file " +
                                       file.string() + " was updated\nanswer={}\n");
    EXPECT_EQ(read_file(file), text);
}

TEST_F(HmacKeyProcessTest, AFileTheCallerMayNotWriteIsLeftAsItWas) {
    // Read-only in a directory that anyone may write: a rename could replace it, but the caller may
    // not write the file itself.
    const fs::path file = dir_ / "zanth_agent.config";
    const std::string text = R"({"version":1,"applications":[{"app_id":"one"}]})";
    write(file, text);
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(dir_.c_str(), 0777), 0);
    if (::geteuid() == 0) {
        const passwd *nobody = ::getpwnam("nobody");
        ASSERT_NE(nobody, nullptr);
        ASSERT_EQ(::chown(file.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    }
    struct stat before {};
    ASSERT_EQ(::stat(file.c_str(), &before), 0);

    const std::string denied = "Failed to generate an HMAC key: Permission denied (os error 13)";
    EXPECT_EQ(generate_in_child(request(), {}, true),
              "Generating key for app one\n" + denied + "\nanswer={\"error\":\"" + denied + "\"}\n");
    EXPECT_EQ(read_file(file), text);
    struct stat after {};
    ASSERT_EQ(::stat(file.c_str(), &after), 0);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir_), fs::directory_iterator{}), 1);  // no temporary left
}

TEST_F(HmacKeyProcessTest, Failures) {
    const std::string missing = (dir_ / "zanth_agent.config").string();
    const std::string no_file = "Failed to generate an HMAC key: Failed to load the config file\\n\\tWarning: Config "
                                "file not found at path \\\"" + missing + "\\\"";
    EXPECT_EQ(generate(request()), "Failed to generate an HMAC key: Failed to load the config file\n\tWarning: Config "
                                   "file not found at path \"" + missing + "\"\nanswer={\"error\":\"" + no_file + "\"}\n");
    EXPECT_EQ(generate(R"({"agent_type":"Jvm","agent_version":"1"})"),
              "Failed to generate an HMAC key: Failed to get a config file path\n\tWarning: Cannot determine path for "
              "agent config file: config file path (ZANTH_AGENT_CONFIG) is missing\nanswer={\"error\":\"Failed to "
              "generate an HMAC key: Failed to get a config file path\\n\\tWarning: Cannot determine path for agent "
              "config file: config file path (ZANTH_AGENT_CONFIG) is missing\"}\n");
    write(missing, R"({"version":1,"applications":[{"app_id":7}]})");
    EXPECT_EQ(generate(request()).rfind("Failed to generate an HMAC key: Failed to parse the config file: invalid type: "
                                        "integer `7`",
                                        0),
              0u);
    EXPECT_EQ(read_file(missing), R"({"version":1,"applications":[{"app_id":7}]})");
    EXPECT_EQ(generate_in_child(std::nullopt, {}), "answer={\"error\":\"create agent request was null\"}\n");
    // The overrides are read as create_agent reads them: a repeated key is refused at its place.
    EXPECT_EQ(generate(R"({"agent_type":"Jvm","agent_version":"1","overrides":{"config_file_dir":"a",)"
                       R"("config_file_dir":"b"}})"),
              "answer={\"error\":\"Failed to deserialize the create agent request: duplicate field `config_file_dir` "
              "at line 1 column 92\"}\n");
    EXPECT_EQ(generate(R"({"agent_type":"jvm"})").rfind(
                  "answer={\"error\":\"Failed to deserialize the create agent request: unknown variant `jvm`", 0),
              0u);
}

}  // namespace
