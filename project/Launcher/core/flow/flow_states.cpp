/*
 * Holds one process-wide FlowStates in a function-local static; setting replaces it whole, and
 * getting returns a reference to it.
 */
#include "project/Launcher/core/flow/flow_states.h"

namespace {

FlowStates& FlowStatesSlot() {
  static FlowStates states;
  return states;
}

}  // namespace

void SetFlowStates(FlowStates states) { FlowStatesSlot() = std::move(states); }
const FlowStates& GetFlowStates() { return FlowStatesSlot(); }
