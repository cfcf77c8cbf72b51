#pragma once
// The base of the update states. Exactly one state is current at a time,
// owned by the launcher store and driven by the worker's tick; each step of
// a flow (gate, version maps, patches, downloads, apply, idle) is a class
// derived from State. Every operation runs on the worker thread.
//
// Results of the download manager reach a state through the store's routing
// functions with the state's job token as the request's user value: a token
// names one state object, so a late result of an earlier state (even one of
// the same type) is dropped instead of finishing the wrong state.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

class LauncherStore;

// Every state of the update flow (what TypeId returns), in the order a flow
// passes them; update_flow.h shows who follows whom.
enum StateTypeId : int32_t {
  kPrepareStateId = 1,        // reads the local versions and asks the gate
  kRequestRemoteStateId = 2,  // fetches the remote version map
  kCheckVersionStateId = 3,   // compares the maps: what needs an update
  kRequestPatchStateId = 4,   // fetches the list of patches
  kDownloadFilesStateId = 5,  // fetches the patches and whole files
  kApplyUpdateStateId = 6,    // patches and moves the files into place
  kEnterGameStateId = 7,      // idle: starts the game when asked, polls for versions
  kExceptionStateId = 8,      // a failed game flow: the error and a retry
  kPreDownloadStateId = 9,    // beside the current state: the next version ahead
};

// The state's class name for traces; "none" for -1 (no state).
const char* StateName(int32_t typeId);

// What a state's |result| says. The numbers are fixed: callers and records
// compare with them.
enum StateResult : int32_t {
  kStateFailed = -1,    // errorCode, errorText and detail say why
  kStatePending = 0,    // the step is still working
  kStateSucceeded = 1,  // done: the flow moves on
};

// How a state's step ended, as the flow's transitions read it: the state
// records it in |outcome| and the table of update_flow.cpp (Next) picks the
// state that follows from the state, its outcome and the flow.
enum class StateOutcome : int32_t {
  kNone,               // not ended yet
  kDone,               // the step succeeded
  kFailed,             // the step failed; the user may try again
  kFailedNoRetry,      // the step failed in a way a retry does not mend
  kMapInline,          // the gate carried the remote version map itself
  kUpToDate,           // nothing needs an update
  kUpdateWithPatches,  // files need an update; patches may stand in for them
  kUpdateWholeFiles,   // files need an update, fetched whole
};

// The two flows: 0 the launcher checks and updates itself; anything else is
// the game flow.
inline constexpr int32_t kLauncherFlow = 0;
inline constexpr int32_t kGameFlow = 1;

class State {
 public:
  // Game flow.
  State();
  explicit State(int32_t mode);
  virtual ~State();
  State(const State&) = delete;
  State& operator=(const State&) = delete;

  virtual int32_t TypeId() const { return 0; }
  // Just after the state became current; |previous| is still alive.
  virtual void Enter(State* previous) = 0;
  // Every worker tick while the state is current.
  virtual void Update() = 0;
  // True while Update has something to do at every tick (requests, files):
  // the worker then ticks every 2 ms. A state that only waits (for an answer
  // posted to the worker, for its transfers, whose results come through
  // OnFileDone from the worker's loop, or for a time) says false and gives
  // the time Update must next run, if any, in milliseconds of the process
  // clock (0: none); the worker sleeps until then or until a task posted to
  // it, or a transfer event, changes what the states say.
  virtual bool HasWork() const { return true; }
  virtual int64_t NextDeadlineMs() const { return 0; }
  // Before |next| (may be null) is entered.
  virtual void Leave(State* next) = 0;
  virtual void OnFileDone(int32_t code, std::string url, std::string errorText);
  virtual void OnRequestDone(int32_t code, std::string url, std::string body,
                             std::string errorText);
  // A request's answer where the download manager holds it (valid during
  // the call); by default handed to OnRequestDone as a copy. The states that
  // take version maps read them in place: no second copy of a whole map.
  virtual void OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                               std::string errorText);
  virtual void OnProbeDone(int32_t code, std::string url, bool exists, std::string errorText);

  // The user value of this state's requests to the download manager; unique
  // among the states of the process, never 0.
  int32_t JobToken() const { return jobToken_; }
  bool IsGameFlow() const { return mode != kLauncherFlow; }

  // Marks the step failed: result kStateFailed, with the code (a
  // DownloadResult, or 0), the text and the detail the error box shows, each
  // cut to a printable line of at most kMaxDetailCharacters characters.
  // |reasonKey| names the language text that tells the player what happened
  // (none: the update error's).
  void Fail(int32_t code, std::string text, std::string detailText, std::string reasonKey = {});

  // Reports the failure (errorCode, errorText, detail) to the user: a usage
  // event, the store's error-shown flag, and an error box whose buttons are
  // the two keys; |continuation| (may be empty) then runs on the UI thread
  // with true when the second button was chosen.
  void ShowError(const std::string& firstButtonKey, const std::string& secondButtonKey,
                 std::function<void(bool)> continuation);
  // The text ShowError shows as the box's detail line, under the sentence
  // that says what happened: the error code and where it happened (the
  // box's detail, else |detail|), with |errorText| only when no sentence
  // explains the failure. One short printable line, never a request's query
  // (the gate's carries the device's identifier).
  std::u16string ErrorDetailText() const;
  // The whole report the usage event carries: code, text and detail, without
  // any request's query.
  std::string ErrorReportText() const;

  // Records how the step ended and makes the state that follows current
  // (update_flow.cpp's table picks it). This state is gone afterwards.
  void MoveOn(StateOutcome how);

  int32_t mode = kGameFlow;
  StateResult result = kStatePending;
  // How the step ended, once it did; the transitions read it.
  StateOutcome outcome = StateOutcome::kNone;
  int32_t errorCode = 0;  // DownloadResult of a failed request, or 0
  std::string errorText;
  std::string detail;
  // When set, what the error box names in place of |detail| (an answer
  // that could not be read is the detail; the box names what was asked).
  std::string boxDetail;
  // When set, the error box says this instead of the update error's text.
  std::u16string noticeText;
  // Else the language text of this key, when set: what happened, in the
  // player's words.
  std::string reasonKey;

 protected:
  LauncherStore& store() const { return store_; }

 private:
  LauncherStore& store_;
  const int32_t jobToken_;
};
