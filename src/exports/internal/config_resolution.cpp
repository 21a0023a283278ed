#include "exports/internal/config_resolution.h"

namespace zanthagent::exports::internal {

// No configuration builder is part of this build yet: every request is answered with the
// configuration error a failed resolution gives, the agent still counted as enabled.
ConfigResolution resolve_config(const CreateAgentReq&) {
    return config::error::AgentConfigError{
        "the configuration builder is not part of this build of the library; no agent can be created", true, {}};
}

}  // namespace zanthagent::exports::internal
