/*
 * Defines the empty fault_point that contain and contain_outcome call first.
 */
#include "exports/internal/frame.h"

namespace zanthagent::exports::internal {

void fault_point() {}

}  // namespace zanthagent::exports::internal
