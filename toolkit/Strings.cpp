/*
 * Holds the lines in a vector. Add reports the new index through Appended, and every other change
 * (SetStrings, Clear, Assign, and SetText through Assign) calls Changed after the vector is
 * updated.
 */
#include "toolkit/Strings.h"

#include <cstddef>
#include <utility>

namespace kvarza {

void TStrings::CheckIndex(int index) const {
  if (index < 0 || index >= Count())
    throw EStringListError("List index out of bounds (" + std::to_string(index) + ")");
}

const std::string& TStrings::Strings(int index) const {
  CheckIndex(index);
  return FStrings[static_cast<std::size_t>(index)];
}

void TStrings::SetStrings(int index, std::string text) {
  CheckIndex(index);
  FStrings[static_cast<std::size_t>(index)] = std::move(text);
  Changed();
}

int TStrings::Add(std::string text) {
  FStrings.push_back(std::move(text));
  const int index = Count() - 1;
  Appended(index);
  return index;
}

void TStrings::Clear() {
  FStrings.clear();
  Changed();
}

void TStrings::Assign(std::vector<std::string> strings) {
  FStrings = std::move(strings);
  Changed();
}

std::string TStrings::Text() const {
  std::string text;
  for (const std::string& line : FStrings) {
    text += line;
    text += "\r\n";
  }
  return text;
}

void TStrings::SetText(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    const std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) {
      lines.push_back(text.substr(start));
      break;
    }
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
    // A "\r\n" pair counts as one break, so "a\r\nb" splits into "a" and "b" with no empty line
    // between. A trailing break adds no empty last line, so SetText(Text()) gives back the same
    // lines.
    if (text[end] == '\r' && start < text.size() && text[start] == '\n') ++start;
  }
  Assign(std::move(lines));
}

}  // namespace kvarza
