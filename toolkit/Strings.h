// TStrings: a list of text lines, as a memo's Lines and a list box's Items. The list
// keeps the texts; a control that shows them is told of every change.
#pragma once

#include <string>
#include <vector>

#include "rtl/Exception.h"

namespace kvarza {

KVARZA_EXCEPTION(EStringListError, Exception, "List index out of bounds");

class TStrings {
 public:
  TStrings() = default;
  virtual ~TStrings() = default;
  TStrings(const TStrings&) = delete;
  TStrings& operator=(const TStrings&) = delete;

  int Count() const noexcept { return static_cast<int>(FStrings.size()); }
  // The line at index (0-based); an index outside the list raises EStringListError
  // "List index out of bounds (<index>)".
  const std::string& Strings(int index) const;
  const std::string& operator[](int index) const { return Strings(index); }
  void SetStrings(int index, std::string text);
  // Appends text as the last line and returns its index.
  int Add(std::string text);
  void Clear();
  // Replaces all lines.
  void Assign(std::vector<std::string> strings);
  const std::vector<std::string>& ToVector() const noexcept { return FStrings; }
  // The lines joined with a line break ("\r\n") after each, as the Windows toolkit's Text.
  std::string Text() const;
  // Replaces all lines by those of text, split at "\r\n", "\n" or "\r".
  void SetText(const std::string& text);

 protected:
  // A line was appended at the end.
  virtual void Appended(int /*index*/) {}
  // Anything else changed; the whole list may differ.
  virtual void Changed() {}

 private:
  void CheckIndex(int index) const;
  std::vector<std::string> FStrings;
};

}  // namespace kvarza
