/*
 * Keeps the worker's single current state and changes it only through ChangeState, which traces
 * the change, lets the old state leave, runs the changed callback, then lets the new state enter
 * before the old one is destroyed. BeginFlow starts a flow with its first state and records
 * whether that flow is to start the game, and TakeEnterGameRequest hands that request out once.
 * The Route functions pass the download manager's results on only while the current state's job
 * token matches, so results meant for a replaced state are dropped.
 */
#include "project/Launcher/core/store_state_machine.h"

#include <cstdio>
#include <utility>

#include "project/Launcher/core/flow/state.h"
#include "project/Launcher/services/download/download_manager.h"

namespace {

// With NDEBUG the default sink is empty, so Trace and TraceLine do nothing until SetTrace gives
// one.
std::function<void(const std::string&)> DefaultTrace() {
#ifdef NDEBUG
  return nullptr;
#else
  return [](const std::string& line) { std::fprintf(stderr, "%s\n", line.c_str()); };
#endif
}

// A null state reads "none"; any other gives StateName of its type id followed by "(game)" or
// "(launcher)".
std::string Describe(const State* state) {
  if (!state) return "none";
  return std::string(StateName(state->TypeId())) + (state->IsGameFlow() ? "(game)" : "(launcher)");
}

}  // namespace

StoreStateMachine::StoreStateMachine(std::function<void()> changed)
    : changed_(std::move(changed)), trace_(DefaultTrace()) {}

StoreStateMachine::~StoreStateMachine() = default;

std::unique_ptr<State> StoreStateMachine::MakeFirstState(int32_t mode) const {
  return firstStateFactory_ ? firstStateFactory_(mode) : nullptr;
}

bool StoreStateMachine::ChangeState(std::unique_ptr<State> next) {
  // -1 stands for no state, so null replacing null compares equal and is refused below.
  const int32_t oldId = current_ ? current_->TypeId() : -1;
  const int32_t newId = next ? next->TypeId() : -1;
  if (oldId == newId) {
    // The same step again is refused unless it is the other flow's (a game
    // check replaces a launcher check); nothing to nothing is no change.
    if (!current_ || !next) return false;
    // Same type but the other flow passes; same type and same flow is refused, and |next| is
    // destroyed on return.
    if (current_->IsGameFlow() == next->IsGameFlow()) return false;
  }
  Trace(current_.get(), next.get());
  // Leave runs while current_ still points at the old state, and it is told its successor.
  if (current_) current_->Leave(next.get());
  std::unique_ptr<State> old = std::move(current_);
  current_ = std::move(next);
  // changed_ runs after current_ is set but before Enter, so a publish there already sees the new
  // state; if Enter changes state again, that nested change publishes again.
  if (changed_) changed_();
  if (current_) current_->Enter(old.get());
  // |old| is destroyed here, after the new state's Enter.
  return true;
}

void StoreStateMachine::Stop() {
  if (!current_) return;
  // Leave(nullptr) means no successor; neither Trace nor changed_ runs here.
  current_->Leave(nullptr);
  current_.reset();
}

void StoreStateMachine::BeginFlow(std::unique_ptr<State> first, bool enterGame) {
  if (!first) return;
  // A request to enter the game only counts for a game-flow first state; a launcher flow always
  // clears it.
  const bool requested = enterGame && first->IsGameFlow();
  const bool before = flowEntersGame_;
  // Set before the first state's entry, which may already end the flow.
  flowEntersGame_ = requested;
  // Refused: the same step of the same flow runs on and takes the request.
  if (!ChangeState(std::move(first))) flowEntersGame_ = before || requested;
}

// Reads and clears in one step, so a second call for the same flow gives false.
bool StoreStateMachine::TakeEnterGameRequest() { return std::exchange(flowEntersGame_, false); }

void StoreStateMachine::Trace(const State* from, const State* to) const {
  if (trace_) trace_("state " + Describe(from) + " -> " + Describe(to));
}

void StoreStateMachine::RouteFileDone(int32_t token, int32_t code, std::string url,
                                      std::string errorText) {
  if (current_ && current_->JobToken() == token) {
    current_->OnFileDone(code, std::move(url), std::move(errorText));
  }
}

void StoreStateMachine::RouteRequestDone(int32_t token, int32_t code, std::string url,
                                         const char* body, int64_t length, std::string errorText) {
  if (!current_ || current_->JobToken() != token) return;
  // A null body or a length of 0 or less becomes an empty view; the view refers to |body|'s bytes
  // without copying them.
  const std::string_view answer =
      body != nullptr && length > 0 ? std::string_view(body, static_cast<size_t>(length)) : std::string_view();
  current_->OnRequestAnswer(code, std::move(url), answer, std::move(errorText));
}

void StoreStateMachine::RouteProbeDone(int32_t token, int32_t code, std::string url, bool exists,
                                       std::string errorText) {
  if (current_ && current_->JobToken() == token) {
    current_->OnProbeDone(code, std::move(url), exists, std::move(errorText));
  }
}
