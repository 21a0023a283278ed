// Machine identity from the container metadata file a variable names, with the host name as fallback.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../support/recording_logger.h"
#include "util/ecs.h"

namespace zanthagent::util::ecs {
namespace {

namespace fs = std::filesystem;
using agent::logging::Level;

class EcsIdentity : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = fs::temp_directory_path() / ("zanth_ecs_" + std::to_string(::getpid()));
        fs::create_directories(dir_);
    }
    void TearDown() override { fs::remove_all(dir_); }
    std::string write(const std::string& name, const std::string& content) {
        auto p = dir_ / name;
        std::ofstream(p) << content;
        return p.string();
    }
    std::string identity_with(const std::string& file) { return get_host_or_container_id(logger_, file); }

    fs::path dir_;
    std::shared_ptr<testing::RecordingLogger> logger_ = std::make_shared<testing::RecordingLogger>();
};

TEST_F(EcsIdentity, ContainerIdFromMetadataFile) {
    EXPECT_EQ(identity_with(write("meta.json", R"({"Cluster":"c","ContainerID":"abc123","x":[1]})")), "abc123");
    auto records = logger_->records();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].level, Level::Info);
    EXPECT_EQ(records[0].target, "zanthagent::util::ecs");
    EXPECT_EQ(records[0].message, "Found ECS_CONTAINER_METADATA_FILE parameter. Reading container ID from file.");
    EXPECT_EQ(identity_with(write("empty.json", R"({"ContainerID":""})")), "");
}

TEST_F(EcsIdentity, BrokenMetadataFallsBackToHostName) {
    const std::string host = host_name().value_or("unknown");
    struct Case {
        std::string file;
        std::string warning_prefix;
    };
    const Case cases[] = {
        {(dir_ / "missing.json").string(),
         "Failed to get container ID: ECS metadata file could not be read: No such file or directory"},
        {write("nofield.json", R"({"Other":1})"),
         "Failed to get container ID: Failed to decode ECS metadata file: missing field `ContainerID` at line 1 column 11"},
        {dir_.string(), "Failed to get container ID: Failed to read file: "},
        {write("bad.json", "\xff\xfe"), "Failed to get container ID: Failed to read file: "},
    };
    for (const auto& c : cases) {
        logger_ = std::make_shared<testing::RecordingLogger>();
        EXPECT_EQ(identity_with(c.file), host) << c.file;
        auto records = logger_->records();
        ASSERT_EQ(records.size(), 2u) << c.file;
        EXPECT_EQ(records[1].level, Level::Warn);
        EXPECT_EQ(records[1].message.rfind(c.warning_prefix, 0), 0u) << records[1].message;
    }
}

TEST_F(EcsIdentity, NoVariableOrNoTextMeansHostNameWithoutMessages) {
    // The file exists under its name without the last byte, which makes the value not UTF-8.
    const std::string not_text = write("meta.json", R"({"ContainerID":"abc123"})") + "\xff";
    using Value = std::optional<std::string_view>;
    for (Value value : {Value(), Value(not_text)}) {
        EXPECT_EQ(get_host_or_container_id(logger_, value), host_name().value_or("unknown"));
        EXPECT_TRUE(logger_->records().empty());
    }
}

}  // namespace
}  // namespace zanthagent::util::ecs
