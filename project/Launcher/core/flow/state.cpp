#include "project/Launcher/core/flow/state.h"

#include <atomic>

#include "base/util/string_util.h"
#include "project/Launcher/core/launcher_store.h"
#include "project/Launcher/core/flow/update_flow.h"
#include "project/Launcher/services/download/bounded_detail.h"
#include "project/Launcher/services/events/usage_events.h"

namespace {

int32_t NextJobToken() {
  static std::atomic<uint32_t> counter{0};
  // Positive and never 0, starting over after two thousand million states.
  return static_cast<int32_t>(counter.fetch_add(1, std::memory_order_relaxed) % 0x7FFFFFFFu) + 1;
}

// Between the code and each part of the box's detail line.
constexpr char kDetailSeparator[] = " \u00B7 ";
// The box's detail line holds about two lines of its label.
constexpr size_t kMaxBoxDetailCharacters = 80;

// |text| with the query of every address or request in it left out: from a
// "?" to the next blank, ")" or ",". A gate request's query holds the
// device's identifier, which no box and no report shows.
std::string WithoutQueries(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  bool inQuery = false;
  for (char c : text) {
    if (c == '?') inQuery = true;
    if (inQuery && (c == ' ' || c == ')' || c == ',' || c == '\n')) inQuery = false;
    if (!inQuery) out += c;
  }
  return out;
}

}  // namespace

State::State() : State(kGameFlow) {}

State::State(int32_t flow)
    : mode(flow), store_(LauncherStore::GetInstance()), jobToken_(NextJobToken()) {
  store_.flags.errorShown = false;
}

State::~State() = default;

const char* StateName(int32_t typeId) {
  switch (typeId) {
    case kPrepareStateId: return "PrepareState";
    case kRequestRemoteStateId: return "RequestRemoteState";
    case kCheckVersionStateId: return "CheckVersionState";
    case kRequestPatchStateId: return "RequestPatchState";
    case kDownloadFilesStateId: return "DownloadFilesState";
    case kApplyUpdateStateId: return "ApplyUpdateState";
    case kEnterGameStateId: return "EnterGameState";
    case kExceptionStateId: return "ExceptionState";
    case kPreDownloadStateId: return "PreDownloadState";
    case -1: return "none";
    default: return "unknown";
  }
}

void State::Fail(int32_t code, std::string text, std::string detailText, std::string reason) {
  result = kStateFailed;
  errorCode = code;
  reasonKey = std::move(reason);
  // Both may carry what a server sent (a body, a status line): the box and
  // the usage event get a bounded, printable line.
  errorText = BoundedDetail(text);
  detail = BoundedDetail(detailText);
  boxDetail.clear();
}

void State::MoveOn(StateOutcome how) {
  outcome = how;
  ChangeAfter(store_, *this);
}

void State::OnFileDone(int32_t, std::string, std::string) {}
void State::OnRequestDone(int32_t, std::string, std::string, std::string) {}
void State::OnRequestAnswer(int32_t code, std::string url, std::string_view body,
                            std::string errorText) {
  OnRequestDone(code, std::move(url), std::string(body), std::move(errorText));
}
void State::OnProbeDone(int32_t, std::string, bool, std::string) {}

std::u16string State::ErrorDetailText() const {
  std::string line;
  if (errorCode != 0) {
    std::u16string code = store_.LanguageText("STRING_ERROR_CODE");
    const std::u16string number = kbase::UTF8ToUTF16(std::to_string(errorCode));
    const size_t at = code.find(u"{p1}");
    if (at == std::u16string::npos) {
      // Built by appending: g++ 12 at -O3 warns falsely about prefixing a string.
      code.assign(u"Error ").append(number);
    } else {
      code.replace(at, 4, number);
    }
    line = kbase::UTF16ToUTF8(code);
  }
  const bool explained = !reasonKey.empty() || !noticeText.empty();
  for (const std::string& part : {explained ? std::string() : errorText, boxDetail.empty() ? detail : boxDetail}) {
    if (part.empty()) continue;
    line.append(line.empty() ? "" : kDetailSeparator).append(part);
  }
  return kbase::UTF8ToUTF16(BoundedDetail(WithoutQueries(line), kMaxBoxDetailCharacters));
}

std::string State::ErrorReportText() const {
  std::string text = errorCode != 0 ? std::to_string(errorCode) + "\n" : std::string();
  text += errorText;
  if (!detail.empty()) text += "(" + detail + ")";
  return WithoutQueries(text);
}

void State::ShowError(const std::string& firstButtonKey, const std::string& secondButtonKey,
                      std::function<void(bool)> continuation) {
  SendLauncherEvent(&store_, ErrorReportText(), std::string(), std::string(), "exception", std::string(), true);
  store_.flags.errorShown = true;

  MessageBoxRequest request;
  request.titleKey = "STRING_ERROR_NOTICE";
  request.contentText = !noticeText.empty() ? noticeText
                        : store_.LanguageText(reasonKey.empty() ? "STRING_ERROR_UPDATE" : reasonKey);
  request.detailText = ErrorDetailText();
  request.firstButtonKey = firstButtonKey;
  request.secondButtonKey = secondButtonKey;
  if (continuation) {
    request.continuation = [continuation = std::move(continuation)](int32_t answer) {
      // Only the second button confirms; a box that could not open did not.
      continuation(answer == 1);
    };
  }
  store_.relay().RequestErrorBox(std::move(request));
}
