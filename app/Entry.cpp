#include "app/Entry.h"

namespace kvarza {

int RunEntry(TApplication& application, const std::function<void()>& steps) {
  try {
    steps();
    return 0;
  } catch (const Exception& exception) {
    application.ShowException(exception);
  } catch (...) {
    // Not one of ours (a std::exception or any other object): its text is not shown.
    application.ShowException(Exception());
  }
  return 1;
}

}  // namespace kvarza
