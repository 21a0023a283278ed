/*
 * The test build of the library (libzanthagent_testing.so): the same code as libzanthagent.so,
 * with the two replaceable points of the export frame given test versions, and these extra
 * entry points to drive them.
 *
 * Configuration resolution answers every create-agent request with a configuration made from the
 * request itself, so agents can be created. Its "overrides" steer it:
 *   "outcome": "config_error"  -> a configuration error (agent disabled, one warning);
 *   "outcome": "no_config"     -> no configuration (agent disabled);
 *   "enabled": false           -> a configuration whose agent is disabled;
 *   "push_enablements": true   -> policy updates are kept for polling;
 *   "cache_dir": "/some/dir"   -> policy sets are cached in that directory;
 *   "log_level": "WARN"        -> the highest level the agent's logger writes (default TRACE);
 *   "api_url", "input_url"     -> the service endpoints (default https://127.0.0.1:1/api and /input);
 *   "update_policy", "send_events": true -> the policy and event sending tasks run;
 *   "send_mode": "Demo"        -> the demo tunings of the background tasks.
 * The agent's logger keeps its lines for zanth_testing_take_log.
 */
#ifndef ZANTH_TESTING_SEAMS_H
#define ZANTH_TESTING_SEAMS_H

#include <stdint.h>

#include "zanthagent.h"

#ifdef __cplusplus
extern "C" {
#endif

/* The next contained export body raises an internal fault before it does anything. */
ZANTH_API void zanth_testing_fail_next_call(void);

/*
 * The same for the contained body that runs after the next `skip` ones: with 1, the first inner
 * self-test that test_agent runs in a containment scope of its own, not test_agent itself.
 */
ZANTH_API void zanth_testing_fail_call_after(uint32_t skip);

/* HTTP clients created afterwards also trust this PEM certificate (a test CA). */
ZANTH_API void zanth_testing_trust_root(const uint8_t *pem, uint64_t len);

/*
 * Takes the lines logged since the last call, one per line: "LEVEL target|message" for the main
 * log, "PAYLOAD target|message" for the payload log. Result as for every answer.
 */
ZANTH_API int32_t zanth_testing_take_log(uint8_t *buf, uint64_t capacity);

#ifdef __cplusplus
}
#endif

#endif /* ZANTH_TESTING_SEAMS_H */
