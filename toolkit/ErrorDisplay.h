// The text the error display shows for an exception's message.
#pragma once

#include <string>
#include <string_view>

namespace kvarza {

// The message with "." appended when it is not empty and its last character compares
// greater than "." as unsigned bytes. For a UTF-8 text the whole last character counts,
// that is its lead byte, so a text ending in any non-ASCII character (a Cyrillic letter)
// gets the period; one ending in ".", "!", ")", ",", "-", a quote, a blank or a line
// break does not.
std::string ErrorDisplayText(std::string_view message);

}  // namespace kvarza
