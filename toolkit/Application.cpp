#include "toolkit/Application.h"

#include <utility>

#include "toolkit/ErrorDisplay.h"
#include "toolkit/Form.h"

namespace kvarza {

TApplication::TApplication() = default;

TApplication::~TApplication() = default;

void TApplication::SetMainFormOnTaskBar(bool onTaskBar) {
  FMainFormOnTaskBar = onTaskBar;
  FPeer->SetMainFormOnTaskBar(onTaskBar);
}

void TApplication::SetTitle(std::string title) {
  FTitle = std::move(title);
  FPeer->SetTitle(FTitle);
}

void TApplication::Run() {
  if (FMainForm == nullptr) return;
  FPeer->SetMainForm(FMainForm->Peer());
  FMainForm->Show();
  if (!FTerminated) FPeer->RunLoop();
}

void TApplication::Terminate() {
  FTerminated = true;
  FPeer->Terminate();
}

void TApplication::ShowException(const std::exception& exception) {
  FPeer->ShowErrorBox(ErrorDisplayText(exception.what()), FTitle);
}

void TApplication::HandleException(std::exception_ptr exception) noexcept {
  try {
    FPeer->CancelMode();
    try {
      std::rethrow_exception(std::move(exception));
    } catch (const EAbort&) {
      // Silent by design: a handler raises EAbort to stop without a message.
    } catch (const std::exception& shown) {
      ShowException(shown);
    } catch (...) {
      ShowException(Exception());
    }
  } catch (...) {
    // The error box itself failed (out of memory, say); nothing is left to show it with.
  }
}

void TApplication::DispatchEvent(const std::function<void()>& handler) noexcept {
  try {
    handler();
  } catch (...) {
    HandleException(std::current_exception());
  }
}

}  // namespace kvarza
