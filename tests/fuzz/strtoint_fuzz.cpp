// StrToIntDef, TryStrToInt and StrToInt against a plain reference reader, and the
// IntToStr / StrToInt round trip.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "SysUtils.h"

namespace {

// Checks the integer conversions against a second reader written with plain string steps. Each
// input is used twice: as text, where the library has to accept, refuse and report just as
// Reference does, and through its first four bytes as a number that has to survive being written
// and read back. A mismatch ends in Check, which prints the text and aborts so that the fuzzer
// records the input.
bool IsOneOf(char c, const char* set) { return c != '\0' && std::strchr(set, c) != nullptr; }

std::string WithoutLeadingZeros(const std::string& digits)
{
    const auto first = digits.find_first_not_of('0');
    return first == std::string::npos ? "" : digits.substr(first);
}

std::optional<int> ReferenceHex(const std::string& digits)
{
    if (digits.empty())
        return std::nullopt;
    // The text may hold NUL bytes; IsOneOf refuses them, as strchr would otherwise match the end
    // of the set.
    for (char c : digits)
        if (!IsOneOf(c, "0123456789abcdefABCDEF"))
            return std::nullopt;
    const std::string significant = WithoutLeadingZeros(digits);
    // Counted without leading zeros: "0000000001" is 1, while nine significant digits exceed 32
    // bits.
    if (significant.size() > 8)
        return std::nullopt;
    const auto pattern = static_cast<std::uint32_t>(std::strtoul(("0" + significant).c_str(), nullptr, 16));
    // The digits are a bit pattern, so FFFFFFFF becomes -1.
    return static_cast<int>(pattern);
}

std::optional<int> ReferenceDecimal(std::string text)
{
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
        negative = text[0] == '-';
        text.erase(0, 1);
    }
    if (text.empty())
        return std::nullopt;
    for (char c : text)
        if (!IsOneOf(c, "0123456789"))
            return std::nullopt;
    const std::string significant = WithoutLeadingZeros(text);
    // Ten digits fit easily in a long long, so the range can be tested after the conversion.
    if (significant.size() > 10)
        return std::nullopt;
    long long value = std::strtoll(("0" + significant).c_str(), nullptr, 10);
    if (negative)
        value = -value;
    // Tested after the sign is applied: -2147483648 passes, 2147483648 does not.
    if (value < INT32_MIN || value > INT32_MAX)
        return std::nullopt;
    return static_cast<int>(value);
}

// Skips leading spaces only; a tab or a trailing space makes the text invalid. A sign leads to the
// decimal reader, so "-0x10" is refused, while "x10" is 16.
std::optional<int> Reference(const std::string& text)
{
    size_t start = 0;
    while (start < text.size() && text[start] == ' ')
        ++start;
    const std::string rest = text.substr(start);
    if (rest.rfind("0x", 0) == 0 || rest.rfind("0X", 0) == 0)
        return ReferenceHex(rest.substr(2));
    if (!rest.empty() && IsOneOf(rest[0], "$xX"))
        return ReferenceHex(rest.substr(1));
    return ReferenceDecimal(rest);
}

void Check(bool condition, const char* what, const std::string& text)
{
    if (!condition) {
        std::fprintf(stderr, "strtoint_fuzz: %s for \"%s\"\n", what, text.c_str());
        std::abort();
    }
}

void CheckAgainstReference(const std::string& text)
{
    const std::optional<int> expected = Reference(text);
    // Starts at 1 to show below that a refused text leaves it untouched.
    int tried = 1;
    const bool triedNumber = TryStrToInt(text, tried);
    if (expected) {
        // Two defaults, because a wrongly returned default could equal the expected value once,
        // but not both times.
        Check(StrToIntDef(text, 0) == *expected && StrToIntDef(text, 1) == *expected, "value differs", text);
        Check(triedNumber && tried == *expected, "TryStrToInt differs", text);
        Check(StrToInt(text) == *expected, "StrToInt differs", text);
        Check(StrToInt(IntToStr(StrToInt(text))) == *expected, "round trip differs", text);
        return;
    }
    Check(StrToIntDef(text, 0) == 0 && StrToIntDef(text, 1) == 1, "accepted a non-number", text);
    Check(!triedNumber && tried == 1, "TryStrToInt accepted a non-number", text);
    try {
        StrToInt(text);
        Check(false, "StrToInt accepted a non-number", text);
    } catch (const EConvertError& error) {
        Check(error.Message() == "'" + text + "' は整数ではありません", "wrong message", text);
    }
}

// Any 32-bit value survives its decimal text and its eight-digit hexadecimal pattern.
void CheckRoundTrip(const std::uint8_t* data, size_t size)
{
    if (size < 4)
        return;
    // Copied because the input may not be aligned for a 32-bit read.
    std::uint32_t pattern;
    std::memcpy(&pattern, data, 4);
    const int value = static_cast<int>(pattern);
    const std::string decimal = IntToStr(value);
    Check(decimal == std::to_string(static_cast<long long>(value)), "IntToStr differs", decimal);
    Check(StrToInt(decimal) == value, "decimal round trip", decimal);
    char hex[16];
    std::snprintf(hex, sizeof hex, "$%08X", pattern);
    Check(StrToInt(hex) == value, "hexadecimal round trip", hex);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size)
{
    // Built with its size, so that NUL bytes inside the input stay in the text.
    CheckAgainstReference(std::string(reinterpret_cast<const char*>(data), size));
    CheckRoundTrip(data, size);
    return 0;
}
