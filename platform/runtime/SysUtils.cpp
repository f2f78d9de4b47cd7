#include "SysUtils.h"

#include <cstdint>
#include <optional>
#include <string_view>

#include "Translation.h"

namespace {

// Only the space counts as a blank: a tab before a number makes it no number.
std::string_view SkipLeadingBlanks(std::string_view text)
{
    while (!text.empty() && text.front() == ' ')
        text.remove_prefix(1);
    return text;
}

bool IsDecimalDigit(char c) { return c >= '0' && c <= '9'; }

int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Up to eight significant digits (leading zeros do not count), read as a 32-bit pattern.
std::optional<int> ParseHexDigits(std::string_view digits)
{
    if (digits.empty())
        return std::nullopt;
    std::uint32_t pattern = 0;
    int significant = 0;
    for (char c : digits) {
        const int digit = HexDigitValue(c);
        if (digit < 0)
            return std::nullopt;
        if (pattern == 0 && digit == 0)
            continue;
        if (++significant > 8)
            return std::nullopt;
        pattern = pattern << 4 | static_cast<std::uint32_t>(digit);
    }
    return static_cast<int>(pattern);  // two's complement: "$FFFFFFFF" is -1
}

// An optional sign, then decimal digits whose value lies in the signed 32-bit range.
std::optional<int> ParseSignedDecimal(std::string_view text)
{
    const bool negative = !text.empty() && text.front() == '-';
    if (!text.empty() && (text.front() == '-' || text.front() == '+'))
        text.remove_prefix(1);
    if (text.empty())
        return std::nullopt;
    const std::int64_t limit = negative ? 2147483648LL : 2147483647LL;
    std::int64_t magnitude = 0;
    for (char c : text) {
        if (!IsDecimalDigit(c))
            return std::nullopt;
        magnitude = magnitude * 10 + (c - '0');
        if (magnitude > limit)
            return std::nullopt;
    }
    return static_cast<int>(negative ? -magnitude : magnitude);
}

bool StartsWithHexMark(std::string_view text, std::string_view& digits)
{
    if (text.starts_with("0x") || text.starts_with("0X"))
        digits = text.substr(2);
    else if (!text.empty() && (text.front() == '$' || text.front() == 'x' || text.front() == 'X'))
        digits = text.substr(1);
    else
        return false;
    return true;
}

// A sign belongs to decimal numbers only: "-$10" is no number.
std::optional<int> ParseInteger(std::string_view text)
{
    text = SkipLeadingBlanks(text);
    std::string_view hexDigits;
    if (StartsWithHexMark(text, hexDigits))
        return ParseHexDigits(hexDigits);
    return ParseSignedDecimal(text);
}

}  // namespace

int StrToInt(const AnsiString& text)
{
    if (const auto value = ParseInteger(text))
        return *value;
    throw EConvertError(FillIn(Tr("SysUtils", "'%1' は整数ではありません"), {text}));
}

int StrToIntDef(const AnsiString& text, int fallback) { return ParseInteger(text).value_or(fallback); }

bool TryStrToInt(const AnsiString& text, int& value)
{
    const auto parsed = ParseInteger(text);
    if (parsed)
        value = *parsed;
    return parsed.has_value();
}

AnsiString IntToStr(int value) { return std::to_string(value); }
