// TApplication: the process's application object. It connects to the GUI system, owns
// the forms, runs the message loop and shows the exceptions that reach it in the error
// box. One lives at a time; the process entry creates it first.
#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <string>

#include "rtl/Component.h"
#include "rtl/Exception.h"
#include "toolkit/Backend.h"

namespace kvarza {

class TForm;

namespace detail {
// Holds the application's peer. A base class listed before TComponent, so that it is
// destroyed after TComponent has destroyed the forms: the GUI system must outlive every
// window.
struct TApplicationPeerHolder {
  TApplicationPeerHolder() : FPeer(backend::CreateApplicationPeer()) {}
  std::unique_ptr<backend::IApplicationPeer> FPeer;
};
}  // namespace detail

class TApplication : private detail::TApplicationPeerHolder, public TComponent {
 public:
  TApplication();
  ~TApplication() override;

  // Prepares the application before the first form. The GUI system is already connected
  // by the constructor and there is no initialisation hook, so nothing is left to do.
  void Initialize() {}

  bool MainFormOnTaskBar() const noexcept { return FMainFormOnTaskBar; }
  void SetMainFormOnTaskBar(bool onTaskBar);
  // The caption of every error box.
  const std::string& Title() const noexcept { return FTitle; }
  void SetTitle(std::string title);

  // Creates a form of class T owned by the application and stores it in reference; the
  // first form created becomes the main form. When the form's creation raises, reference
  // is left empty and the exception passes on unchanged.
  template <class T>
  void CreateForm(T*& reference) {
    reference = nullptr;
    T& form = CreateOwned<T>();
    reference = &form;
    if (FMainForm == nullptr) FMainForm = &form;
  }
  TForm* MainForm() const noexcept { return FMainForm; }

  // Shows the main form and dispatches messages until it is closed. Without a main form
  // it returns at once.
  void Run();
  // Ends the message loop.
  void Terminate();
  bool Terminated() const noexcept { return FTerminated; }

  // The error display: the exception's message with the period rule (ErrorDisplayText)
  // in a modal error box captioned with Title, owned by the active window.
  void ShowException(const std::exception& exception);
  // The handling of an exception that escaped one message: a mouse capture is cancelled,
  // an EAbort is dropped silently, any other exception is shown (an object that is not
  // an exception as an empty text). Never throws.
  void HandleException(std::exception_ptr exception) noexcept;
  // Runs one event handler; what it throws goes to HandleException. Every callback that
  // the toolkit gives a backend goes through here.
  void DispatchEvent(const std::function<void()>& handler) noexcept;

  backend::IApplicationPeer& Peer() const noexcept { return *FPeer; }

 private:
  bool FMainFormOnTaskBar = false;
  std::string FTitle;
  TForm* FMainForm = nullptr;
  bool FTerminated = false;
};

}  // namespace kvarza
