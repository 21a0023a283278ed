// The language agent kinds: how a create-agent request names them and how the agent reports itself.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "json/record.h"

namespace zanthagent::config::model::internal {

enum class AgentType : std::uint8_t {
    Apache = 0,
    Dotnet = 1,
    DotnetCore = 2,
    Iis = 3,
    Jvm = 4,
    Nginx = 5,
    Node = 6,
    Python = 7,
    Ruby = 8,
};

// The kind the agent reports to the service and in the self-test: "JVMAgent", ".NetAgent", ...
constexpr std::string_view display(AgentType type) {
    switch (type) {
        case AgentType::Apache: return "apacheAgent";
        case AgentType::Dotnet: return ".NetAgent";
        case AgentType::DotnetCore: return ".NetCoreAgent";
        case AgentType::Iis: return "IISAgent";
        case AgentType::Jvm: return "JVMAgent";
        case AgentType::Nginx: return "nginxAgent";
        case AgentType::Node: return "NodeAgent";
        case AgentType::Python: return "Python";
        case AgentType::Ruby: return "Ruby";
    }
    return "";
}

}  // namespace zanthagent::config::model::internal

namespace zanthagent::json {
template <>
struct Enum<config::model::internal::AgentType> {
    using A = config::model::internal::AgentType;
    static constexpr std::array variants = {
        Variant<A>{"Apache", A::Apache}, Variant<A>{"Dotnet", A::Dotnet}, Variant<A>{"DotnetCore", A::DotnetCore},
        Variant<A>{"Iis", A::Iis},       Variant<A>{"Jvm", A::Jvm},       Variant<A>{"Nginx", A::Nginx},
        Variant<A>{"Node", A::Node},     Variant<A>{"Python", A::Python}, Variant<A>{"Ruby", A::Ruby}};
};
}  // namespace zanthagent::json
