// The exception root of the run time and the exceptions it raises itself.
#pragma once

#include <exception>
#include <string>

namespace kvarza {

// Every failure of the system is an Exception carrying its message text.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message = {}) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  const char* what() const noexcept override { return FMessage.c_str(); }
  // The class name as a user or a log would name it ("ERangeError").
  virtual const char* ClassName() const noexcept { return "Exception"; }

 private:
  std::string FMessage;
};

// Declares an exception class with a fixed default message.
#define KVARZA_EXCEPTION(Name, Base, Text)                                  \
  class Name : public Base {                                                \
   public:                                                                  \
    explicit Name(std::string message = Text) : Base(std::move(message)) {} \
    const char* ClassName() const noexcept override { return #Name; }       \
  }

// Silent exception: the toolkit drops it without showing anything.
KVARZA_EXCEPTION(EAbort, Exception, "Operation aborted");
KVARZA_EXCEPTION(ERangeError, Exception, "Range check error");
KVARZA_EXCEPTION(EIntOverflow, Exception, "Integer overflow");
KVARZA_EXCEPTION(EOutOfMemory, Exception, "Out of memory");
KVARZA_EXCEPTION(EIndexOutOfBounds, Exception, "Index out of bounds.");

}  // namespace kvarza
