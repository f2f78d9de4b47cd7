// Exceptions and number conversions of the form library.
#pragma once

#include <exception>
#include <string>

using AnsiString = std::string;

// The form library's base exception: everything the program reports travels as one of these.
class Exception : public std::exception {
public:
    explicit Exception(AnsiString message) : message_(std::move(message)) {}
    const AnsiString& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    AnsiString message_;
};

// The silent exception: it ends what is running, and the application shows nothing for it.
class EAbort : public Exception {
public:
    using Exception::Exception;
};

// A text that is not an integer in one of the accepted forms.
class EConvertError : public Exception {
public:
    using Exception::Exception;
};

// A file or folder that cannot be read, written or entered.
class EInOutError : public Exception {
public:
    using Exception::Exception;
};

// Accepts optional leading blanks, then an optional sign with decimal digits in the
// signed 32-bit range, or hexadecimal digits after "$", "x" or "0x" (at most eight
// significant digits, taken as a two's-complement pattern), with nothing after them.
// Raises EConvertError "'<text>' は整数ではありません" otherwise.
int StrToInt(const AnsiString& text);
int StrToIntDef(const AnsiString& text, int fallback);
// The same forms as StrToInt, without raising: false, and value untouched, for a text that is
// no integer.
bool TryStrToInt(const AnsiString& text, int& value);
AnsiString IntToStr(int value);
