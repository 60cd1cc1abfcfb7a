/*
 * Implements WeString's storage and text operations. Strings shorter than InlineCapacity keep
 * their bytes inside the object, while longer ones use a buffer of a size class; every empty
 * string points at the shared emptyBuffer. Every edit, including assignment, append, insert, erase
 * and resize, goes through ReplaceRange, which keeps the buffer while the storage class stays the
 * same. Each thread has its own pool of free blocks, which is shut down at that thread's exit. The
 * file also holds the UTF-8 decoding and encoding helpers and the number formatting and parsing.
 */
#include "WeString.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

// The one-byte terminator that every empty string points at; code compares data with it before
// treating data as storage it owns.
char WeString::emptyBuffer[1] = {0};

namespace
{

// Shuts the calling thread's pool down when the thread ends (for the main thread: before the
// static objects are destroyed, whose strings are then freed directly).
struct StringPoolGuard
{
    ~StringPoolGuard() { WeStringPoolShutdown(); }
};

void EnsurePoolGuard()
{
    // A thread_local object is built on the first call in each thread, so its destructor runs when
    // that thread exits.
    thread_local StringPoolGuard guard;
    (void)guard;
}

// -1 for the inline bytes, else the pool's size class.
int32_t StorageClass(int32_t length)
{
    return length < WeString::InlineCapacity ? -1 : WeStringSizeClass(length);
}

bool PointsInto(const char* bytes, const char* begin, int32_t length)
{
    const auto address = reinterpret_cast<uintptr_t>(bytes);
    const auto start = reinterpret_cast<uintptr_t>(begin);
    // The end is inclusive: a pointer at the terminator, just past the bytes, also counts as
    // inside.
    return address >= start && address <= start + static_cast<uintptr_t>(length);
}

bool IsStrayByte(unsigned char byte)
{
    // Bytes 0x80 to 0xC1 are continuation bytes or the leads of overlong two-byte forms; the
    // decoders treat such a byte as a lone, broken character.
    return byte >= 0x80 && byte < 0xC2;
}

bool IsContinuationByte(unsigned char byte)
{
    return (byte & 0xC0) == 0x80;
}

// Byte count of the sequence a lead byte of 0xC2 or above starts.
int32_t SequenceLength(unsigned char lead)
{
    // For example, 0xC3 gives 2, 0xE2 gives 3 and 0xF0 gives 4; any lead from 0xF0 up, including
    // those above 0xF4, gives 4.
    return lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
}

// Drops trailing zeros of a fixed-point digit text, keeping one digit after the point.
std::string_view TrimFraction(std::string_view digits)
{
    // Its only caller, AppendFloat, always passes text that holds a point. For example, "1.500"
    // becomes "1.5", "2.000" becomes "2.0", and "3.0" stays as it is.
    const size_t point = digits.find('.');
    size_t end = digits.size();
    while (end > point + 2 && digits[end - 1] == '0')
        --end;
    return digits.substr(0, end);
}

// Decimal exponent of a validated number text's leading digit, to tell overflow from underflow.
int64_t DecimalMagnitude(std::string_view number)
{
    size_t i = 0;
    int64_t magnitude = 0;
    bool seenDigit = false;
    // Counts the integer digits from the first nonzero one, then subtracts one for each zero after
    // the point before the first nonzero digit. The result is one above the leading digit's power
    // of ten: "123.4" gives 3 and "0.001" gives -2. The exponent is then added, so "1e400" gives
    // 401 and "1e-400" gives -399.
    for (; i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
    {
        seenDigit = seenDigit || number[i] != '0';
        magnitude += seenDigit ? 1 : 0;
    }
    if (i < number.size() && number[i] == '.')
        for (++i; !seenDigit && i < number.size() && number[i] >= '0' && number[i] <= '9'; ++i)
        {
            seenDigit = number[i] != '0';
            magnitude -= seenDigit ? 0 : 1;
        }
    const size_t exponent = number.find_first_of("eE");
    if (exponent != std::string_view::npos)
    {
        std::string_view digits = number.substr(exponent + 1);
        const bool negativeExponent = digits[0] == '-';
        if (digits[0] == '+' || digits[0] == '-')
            digits.remove_prefix(1);
        // Far past any float either way; capped so that the sum with the digit count cannot wrap.
        constexpr int64_t farOut = std::numeric_limits<int32_t>::max();
        int64_t value = 0;
        const auto result = std::from_chars(digits.data(), digits.data() + digits.size(), value);
        // An exponent too large for int64_t, or one past farOut, is held at farOut.
        if (result.ec == std::errc::result_out_of_range || value > farOut)
            value = farOut;
        magnitude += negativeExponent ? -value : value;
    }
    return magnitude;
}

// Length of the "%f"-style number at the start of text, 0 when there is none: digits with an
// optional point, then an exponent only when it has digits.
size_t ScanNumber(std::string_view text)
{
    // No sign is read here: ToFloat strips it first. Limiting from_chars to this form keeps "inf",
    // "nan" and hex text out. For example, "1.5e3x" gives 5, "1e" gives 1 (the bare e is left
    // out), ".5" gives 2 and "." gives 0.
    size_t i = 0;
    size_t digits = 0;
    auto skipDigits = [&]
    {
        while (i < text.size() && text[i] >= '0' && text[i] <= '9')
        {
            ++i;
            ++digits;
        }
    };
    skipDigits();
    if (i < text.size() && text[i] == '.')
    {
        ++i;
        skipDigits();
    }
    if (digits == 0)
        return 0;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E'))
    {
        size_t j = i + 1;
        if (j < text.size() && (text[j] == '+' || text[j] == '-'))
            ++j;
        if (j < text.size() && text[j] >= '0' && text[j] <= '9')
        {
            i = j;
            while (i < text.size() && text[i] >= '0' && text[i] <= '9')
                ++i;
        }
    }
    return i;
}

} // namespace

// Each thread has its own free lists; constinit makes them zero-initialized with no dynamic
// start-up, so they can be used from any static object's constructor.
constinit thread_local WeString::Pool WeString::pool{};

char* WeString::AllocateElsewhere(int32_t sizeClass)
{
    const bool pooled = sizeClass < PooledClasses;
    // Before a pooled size class is first allocated on a thread while the pool is on, the thread's
    // guard is made, so the pool's blocks are freed at that thread's exit.
    if (pooled && !pool.off)
        EnsurePoolGuard();
    void* block = std::malloc(static_cast<size_t>(Capacity(sizeClass)));
    // A failed allocation ends the program instead of returning null, so callers never check for
    // null.
    if (!block)
        std::abort();
    return static_cast<char*>(block);
}

void WeString::ReleaseElsewhere(char* buffer)
{
    std::free(buffer);
}

void WeStringPoolShutdown()
{
    WeString::Pool& pool = WeString::pool;
    // The pool is marked off before its lists are emptied; allocating a pooled class after this no
    // longer installs the guard.
    pool.off = true;
    for (int32_t i = 0; i < WeString::PooledClasses; ++i)
    {
        // Frees every cached block of every pooled class, leaving each list empty.
        while (WeString::FreeBlock* block = pool.free[i])
        {
            pool.free[i] = block->next;
            std::free(block);
        }
    }
}

void WeStringPoolStartup()
{
    // Only turns the pool back on; the blocks freed at shutdown are not restored, so the lists
    // start empty.
    WeString::pool.off = false;
}

int32_t WeStringPoolFreeBlocks(int32_t sizeClass)
{
    int32_t count = 0;
    // Walks the list block by block; a size class out of range counts 0.
    if (sizeClass >= 0 && sizeClass < WeString::PooledClasses)
        for (const WeString::FreeBlock* block = WeString::pool.free[sizeClass]; block; block = block->next)
            ++count;
    return count;
}

void WeString::Take(WeString& other)
{
    // A buffer outside the object is adopted by pointer. Inline bytes live inside the other
    // object, so they are copied into this one instead. The caller must have freed this string's
    // own storage first, as the move assignment does.
    if (other.length >= InlineCapacity)
        SetFields(other.data, other.length);
    else
        Init(other.data, other.length);
    other.data = emptyBuffer;
    other.length = 0;
}

WeString& WeString::operator=(const WeString& other)
{
    if (this != &other)
        Assign(other.data, other.length);
    return *this;
}

WeString& WeString::operator=(WeString&& other) noexcept
{
    if (this != &other)
    {
        // Frees this string's storage before adopting the other's, which Take requires.
        FreeBuffer();
        Take(other);
    }
    return *this;
}

WeString& WeString::operator=(const char* text)
{
    // Assigning a string its own data changes nothing. Text that points elsewhere inside the
    // string is copied aside by ReplaceRange.
    if (text != data)
        Assign(text, TextLength(text));
    return *this;
}

void WeString::FreeBuffer()
{
    // Only storage outside the object is released, and the length tells Release which size class
    // the buffer belongs to.
    if (length >= InlineCapacity)
        Release(data, length);
    data = emptyBuffer;
    length = 0;
}

void WeString::Assign(const char* bytes, int32_t count)
{
    ReplaceRange(0, length, bytes, count);
}

// Replaces `removed` bytes at index by `count` bytes (zeros when bytes is null). The buffer is
// kept while the storage (inline bytes or size class) stays; a result over MaxLength leaves the string
// unchanged.
void WeString::ReplaceRange(int32_t index, int32_t removed, const char* bytes, int32_t count)
{
    // The length is worked out in 64 bits, so length plus count cannot wrap before it is checked
    // against MaxLength.
    const int64_t newLength = static_cast<int64_t>(length) - removed + count;
    if (count < 0 || newLength > MaxLength)
        return;
    // Source bytes inside this string's own storage would be overwritten by the move or freed by
    // the reallocation below. They are copied first, and the call is repeated with the copy.
    if (bytes && count > 0 && data != emptyBuffer && PointsInto(bytes, data, length))
    {
        const WeString copy(bytes, count);
        ReplaceRange(index, removed, copy.data, count);
        return;
    }
    // The tail is the bytes after the removed range; they must end up after the new bytes.
    const int32_t tail = length - index - removed;
    const int32_t resultLength = static_cast<int32_t>(newLength);
    if (resultLength == 0)
    {
        // An empty result drops the storage and points the string back at emptyBuffer.
        FreeBuffer();
        return;
    }
    if (data == emptyBuffer)
    {
        data = StorageFor(resultLength);
    }
    else if (StorageClass(length) == StorageClass(resultLength))
    {
        // With the same storage class, the tail is shifted in place; memmove is used because the
        // ranges can overlap. For "abcdef" with index 1, removed 2 and count 1, the 3 tail bytes
        // move from offset 3 to offset 2.
        std::memmove(data + index + count, data + index + removed, static_cast<size_t>(tail));
    }
    else
    {
        // A change of storage class needs new storage. The head and the tail are copied around the
        // gap before the old storage is freed. FreeBuffer resets data and length, so data is set
        // after it, and the length is set below.
        char* buffer = StorageFor(resultLength);
        std::memcpy(buffer, data, static_cast<size_t>(index));
        std::memcpy(buffer + index + count, data + index + removed, static_cast<size_t>(tail));
        FreeBuffer();
        data = buffer;
    }
    // A null source writes zeros; Resize uses this to grow, while Erase and shrinking pass a count
    // of 0.
    if (bytes)
        std::memcpy(data + index, bytes, static_cast<size_t>(count));
    else
        std::memset(data + index, 0, static_cast<size_t>(count));
    length = resultLength;
    // The terminator is rewritten after every edit, so the data always reads as C text up to its
    // first zero.
    data[length] = '\0';
}

WeString& WeString::AppendElsewhere(const char* bytes, int32_t count)
{
    // A null source or a count of 0 or less appends nothing.
    if (bytes && count > 0)
        ReplaceRange(length, 0, bytes, count);
    return *this;
}

WeString& WeString::AppendChar(uint32_t code)
{
    char bytes[4];
    int32_t count = 0;
    // Encodes the code point as UTF-8. For example, 0xE9 gives C3 A9 and 0x20AC gives E2 82 AC.
    // Surrogates are encoded as they are, and any code from 0x10000 up is written as four bytes
    // from its low 21 bits.
    if (code < 0x80)
    {
        bytes[count++] = static_cast<char>(code);
    }
    else if (code < 0x800)
    {
        bytes[count++] = static_cast<char>(0xC0 | (code >> 6));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else if (code < 0x10000)
    {
        bytes[count++] = static_cast<char>(0xE0 | (code >> 12));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    else
    {
        bytes[count++] = static_cast<char>(0xF0 | ((code >> 18) & 0x07));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 12) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | ((code >> 6) & 0x3F));
        bytes[count++] = static_cast<char>(0x80 | (code & 0x3F));
    }
    return Append(bytes, count);
}

WeString& WeString::AppendInt(int32_t value, int32_t minDigits, int32_t base, bool isSigned)
{
    // Bases below 2 would never end the digit loop; they fall back to decimal.
    const uint32_t radix = base < 2 ? 10u : static_cast<uint32_t>(base);
    const bool negative = isSigned && value < 0;
    // The magnitude is taken through unsigned negation, so INT32_MIN gives 2147483648. When
    // isSigned is false, a negative value prints its 32-bit pattern: -1 in base 16 gives FFFFFFFF.
    uint32_t magnitude = negative ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    // 33 bytes hold the 32 digits of the longest case, base 2.
    char digits[33];
    int32_t count = 0;
    do
    {
        const uint32_t digit = magnitude % radix;
        digits[sizeof(digits) - 1 - count++] = static_cast<char>(digit < 10   ? '0' + digit
                                                                 : digit < 36 ? 'A' + digit - 10
                                                                              : '?');
        magnitude /= radix;
    } while (magnitude != 0);
    // The sign goes before the padding: -5 with minDigits 3 gives "-005", and 255 in base 16 with
    // minDigits 4 gives "00FF".
    if (negative)
        *this += '-';
    if (minDigits > count)
    {
        const int32_t start = length;
        Resize(start + minDigits - count);
        // If Resize refused because the result would pass MaxLength, the function returns with the
        // sign appended but no digits.
        if (length != start + minDigits - count)
            return *this;
        std::memset(data + start, '0', static_cast<size_t>(minDigits - count));
    }
    return Append(digits + sizeof(digits) - count, count);
}

WeString& WeString::AppendFloat(double value, int32_t decimals)
{
    if (std::isnan(value))
        return *this += "nan";
    if (std::isinf(value))
        return *this += value < 0 ? "-inf" : "inf";
    // The count of decimals is held between 1 and 40.
    decimals = decimals < 1 ? 1 : decimals > 40 ? 40 : decimals;
    double scaled = std::fabs(value);
    for (int32_t i = 0; i < decimals; ++i)
        scaled *= 10.0;
    // For example, 2.345 with 2 decimals scales to 234.5, plus a half is 235.0, and that prints as
    // "2.35"; 0.05 with 1 decimal becomes 1.0, which prints as "0.1".
    scaled += 0.5;

    // 400 bytes hold the 309 integer digits of the largest double, the point and up to 40
    // decimals.
    char text[400];
    size_t used = 0;
    // 2^63 is the first value that no longer fits the int64_t cast below.
    if (scaled < 9223372036854775808.0)
    {
        // Rounded the way this engine always rounded: scale, add a half, truncate.
        char digits[24];
        const auto result = std::to_chars(digits, digits + sizeof(digits), static_cast<int64_t>(scaled));
        const size_t count = static_cast<size_t>(result.ptr - digits);
        // Fewer digits than decimals get zeros in front, with one integer digit: the digits "1"
        // with 1 decimal give width 2 and the text "0.1".
        const size_t width =
            count > static_cast<size_t>(decimals) ? count : static_cast<size_t>(decimals) + 1;
        const size_t integerDigits = width - static_cast<size_t>(decimals);
        for (size_t i = 0; i < width; ++i)
        {
            if (i == integerDigits)
                text[used++] = '.';
            text[used++] = i + count < width ? '0' : digits[i + count - width];
        }
    }
    else
    {
        // Too large for the 64-bit rounding: exact decimal digits instead.
        const auto result = std::to_chars(text, text + sizeof(text), std::fabs(value),
                                          std::chars_format::fixed, static_cast<int>(decimals));
        used = static_cast<size_t>(result.ptr - text);
    }
    // The sign depends only on the input, so -0.001 with 1 decimal gives "-0.0".
    if (value < 0)
        *this += '-';
    const std::string_view trimmed = TrimFraction(std::string_view(text, used));
    return Append(trimmed.data(), static_cast<int32_t>(trimmed.size()));
}

WeString WeString::operator+(const WeString& other) const
{
    WeString result(*this);
    result += other;
    // The result is cut at its first zero byte: a left side of "a\0b" plus "c" gives "a".
    const int32_t end = static_cast<int32_t>(std::strlen(result.data));
    if (end < result.length)
        result.Resize(end);
    return result;
}

WeString WeString::operator+(const char* text) const
{
    // The text is turned into a WeString first, so the same cut at a zero byte applies.
    return *this + WeString(text);
}

WeString operator+(const char* text, const WeString& string)
{
    return WeString(text) + string;
}

void WeString::Insert(const WeString& text, int32_t index)
{
    // The index is clamped into 0..length, so an insert out of range goes at an end.
    index = index < 0 ? 0 : index > length ? length : index;
    if (text.length > 0)
        ReplaceRange(index, 0, text.data, text.length);
}

void WeString::Erase(int32_t index)
{
    // Removes one byte, not a whole UTF-8 character.
    if (index >= 0 && index < length)
        ReplaceRange(index, 1, nullptr, 0);
}

void WeString::Resize(int32_t newLength)
{
    if (newLength < 0 || newLength > MaxLength)
        return;
    if (newLength < length)
        ReplaceRange(newLength, length - newLength, nullptr, 0);
    else
        ReplaceRange(length, 0, nullptr, newLength - length);
}

WeString WeString::Substring(int32_t start, int32_t end) const
{
    start = start < 0 ? 0 : start > length ? length : start;
    // Only start is clamped from below: an end at or before start gives an empty string. For
    // example, "hello" with 2 and 10 gives "llo".
    end = end > length ? length : end;
    return end > start ? WeString(data + start, end - start) : WeString();
}

WeString WeString::ToLower() const
{
    WeString result(*this);
    // Changes ASCII letters only; bytes from 0x80 up stay as they are.
    for (int32_t i = 0; i < result.length; ++i)
        if (result.data[i] >= 'A' && result.data[i] <= 'Z')
            result.data[i] = static_cast<char>(result.data[i] - 'A' + 'a');
    return result;
}

int32_t WeString::Find(const WeString& text) const
{
    const size_t at = std::string_view(data, static_cast<size_t>(length))
                          .find(std::string_view(text.data, static_cast<size_t>(text.length)));
    // -1 when the text is absent; empty text is found at 0.
    return at == std::string_view::npos ? -1 : static_cast<int32_t>(at);
}

int32_t WeString::CountChar(char c) const
{
    int32_t count = 0;
    for (int32_t i = 0; i < length; ++i)
        count += data[i] == c ? 1 : 0;
    return count;
}

int32_t WeString::CountTokens(char separator) const
{
    // Empty fields count as tokens: "a,,b" gives 3, while an empty string gives 0.
    return length == 0 ? 0 : CountChar(separator) + 1;
}

// Fields are counted from 0: "a,b,c" with n 1 gives "b". A field past the end and an empty field
// both give an empty string.
WeString WeString::GetToken(char separator, int32_t n) const
{
    if (n < 0)
        return WeString();
    int32_t start = 0;
    for (int32_t i = 0; i < length && n > 0; ++i)
        if (data[i] == separator)
        {
            start = i + 1;
            --n;
        }
    if (n > 0)
        return WeString();
    const void* stop = std::memchr(data + start, separator, static_cast<size_t>(length - start));
    const int32_t end = stop ? static_cast<int32_t>(static_cast<const char*>(stop) - data) : length;
    return Substring(start, end);
}

// Fields are counted from the end, the last one being n 0: "a,b,c" with n 1 gives "b".
WeString WeString::GetTokenFromEnd(char separator, int32_t n) const
{
    if (n < 0)
        return WeString();
    int32_t end = length;
    for (int32_t i = length - 1; i >= 0 && n > 0; --i)
        if (data[i] == separator)
        {
            end = i;
            --n;
        }
    if (n > 0)
        return WeString();
    int32_t start = end;
    while (start > 0 && data[start - 1] != separator)
        --start;
    return Substring(start, end);
}

WeString WeString::GetRemainder(char separator, int32_t n) const
{
    // Everything after the n-th separator: "a,b,c" with n 1 gives "b,c"; an n of 0 or less gives
    // the whole string.
    int32_t start = 0;
    for (int32_t i = 0; i < length && n > 0; ++i)
        if (data[i] == separator)
        {
            start = i + 1;
            --n;
        }
    return n > 0 ? WeString() : Substring(start, length);
}

int32_t WeString::ToInt(int32_t base) const
{
    const unsigned char* at = reinterpret_cast<const unsigned char*>(data);
    const unsigned char* end = at + length;
    bool negative = false;
    // Any run of signs is read, and a single '-' among them makes the result negative. Then '#'
    // switches to base 16 and blanks are skipped. For example, "-#1F" gives -31.
    for (; at < end && (*at == '+' || *at == '-'); ++at)
        negative = negative || *at == '-';
    if (at < end && *at == '#')
    {
        base = 16;
        ++at;
    }
    while (at < end && (*at == ' ' || *at == '\t'))
        ++at;
    uint32_t result = 0;
    // Reading stops at the first byte that is neither a digit nor a letter, and the sum wraps
    // modulo 2^32.
    for (; at < end; ++at)
    {
        uint32_t digit;
        if (*at >= '0' && *at <= '9')
            digit = *at - '0';
        else if (*at >= 'A' && *at <= 'Z')
            digit = *at - 'A' + 10u;
        else if (*at >= 'a' && *at <= 'z')
            digit = *at - 'a' + 10u;
        else
            break;
        result = result * static_cast<uint32_t>(base) + digit;
    }
    return static_cast<int32_t>(negative ? 0u - result : result);
}

// Leading whitespace and one sign are skipped, and text after the number is ignored: "2.5kg" gives
// 2.5. Text with no number gives defaultValue. "1e400" and 1e39 give the largest float, while
// "1e-400" gives 0.
float WeString::ToFloat(float defaultValue) const
{
    std::string_view text(data, static_cast<size_t>(length));
    size_t start = 0;
    while (start < text.size() && (text[start] == ' ' || (text[start] >= '\t' && text[start] <= '\r')))
        ++start;
    text.remove_prefix(start);
    bool negative = false;
    if (!text.empty() && (text[0] == '+' || text[0] == '-'))
    {
        negative = text[0] == '-';
        text.remove_prefix(1);
    }
    const size_t size = ScanNumber(text);
    if (size == 0)
        return defaultValue;
    const std::string_view number = text.substr(0, size);
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range)
        value = DecimalMagnitude(number) > 0 ? std::numeric_limits<double>::max() : 0.0;
    const double largest = std::numeric_limits<float>::max();
    const float magnitude = static_cast<float>(value > largest ? largest : value);
    return negative ? -magnitude : magnitude;
}

// Decodes leniently. A stray byte gives '?' and moves on by 1, and a sequence cut off by the end
// gives '?' and moves to the end. Continuation bytes are not checked. A position out of range
// returns 0 and is left unchanged. For example, C3 A9 gives 0xE9 and moves on by 2.
uint32_t WeString::DecodeChar(int32_t& position) const
{
    if (position < 0 || position >= length)
        return 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned char lead = bytes[position];
    if (lead < 0x80 || IsStrayByte(lead))
    {
        ++position;
        return lead < 0x80 ? lead : '?';
    }
    const int32_t count = SequenceLength(lead);
    if (position + count > length)
    {
        position = length;
        return '?';
    }
    uint32_t code = lead & (count == 2 ? 0x1Fu : count == 3 ? 0x0Fu : 0x07u);
    for (int32_t i = 1; i < count; ++i)
        code = (code << 6) | (bytes[position + i] & 0x3Fu);
    position += count;
    return code;
}

int32_t WeString::NextCharPos(int32_t position) const
{
    if (position < 0)
        return 0;
    if (position >= length)
        return length;
    const auto lead = static_cast<unsigned char>(data[position]);
    // Moves past a lead's whole sequence, never beyond the length; for a stray byte it moves by 1.
    const int32_t next = position + (lead < 0x80 || IsStrayByte(lead) ? 1 : SequenceLength(lead));
    return next > length ? length : next;
}

int32_t WeString::PrevCharPos(int32_t position) const
{
    if (position < 1)
        return 0;
    if (position > length)
        return length;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    int32_t previous = position - 1;
    // Steps back over continuation bytes and stops at the first byte that is not one, or at 0.
    while (previous > 0 && IsContinuationByte(bytes[previous]))
        --previous;
    return previous;
}

// Decodes strictly and leaves position unchanged on failure. It fails on stray bytes, leads above
// 0xF4, cut-off sequences, bad continuations, overlong forms such as E0 80 80, surrogates and
// values past 0x10FFFF; F4 90 80 80 decodes to 0x110000 and is rejected.
bool WeString::DecodeValidChar(int32_t& position, uint32_t& code) const
{
    if (position < 0 || position >= length)
        return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(data);
    const unsigned char lead = bytes[position];
    if (lead < 0x80)
    {
        code = lead;
        ++position;
        return true;
    }
    if (IsStrayByte(lead) || lead > 0xF4)
        return false;
    const int32_t count = SequenceLength(lead);
    if (position + count > length)
        return false;
    uint32_t value = lead & (count == 2 ? 0x1Fu : count == 3 ? 0x0Fu : 0x07u);
    for (int32_t i = 1; i < count; ++i)
    {
        if (!IsContinuationByte(bytes[position + i]))
            return false;
        value = (value << 6) | (bytes[position + i] & 0x3Fu);
    }
    // The least value that needs as many bytes: below it the sequence is overlong.
    static constexpr uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
    if (value < kLeast[count] || (value >= 0xD800 && value <= 0xDFFF) || value > 0x10FFFF)
        return false;
    code = value;
    position += count;
    return true;
}

bool WeIsTypableChar(uint32_t code)
{
    // Excludes controls below 32, DEL, surrogates and values past the Unicode range; the controls
    // from 0x80 to 0x9F pass.
    return code >= 32 && code != 127 && (code < 0xD800 || code > 0xDFFF) && code <= 0x10FFFF;
}

bool operator==(const WeString& a, const WeString& b)
{
    // Compares every byte, including embedded zeros.
    return a.GetLength() == b.GetLength() &&
           std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(a.GetLength())) == 0;
}

bool operator==(const WeString& a, const char* b)
{
    // A null pointer compares equal to an empty string.
    const int32_t length = b ? static_cast<int32_t>(std::strlen(b)) : 0;
    return a.GetLength() == length &&
           (length == 0 || std::memcmp(a.GetData(), b, static_cast<size_t>(length)) == 0);
}

bool operator<(const WeString& a, const WeString& b)
{
    const int32_t shorter = a.GetLength() < b.GetLength() ? a.GetLength() : b.GetLength();
    const int order = std::memcmp(a.GetData(), b.GetData(), static_cast<size_t>(shorter));
    // Compares bytes as unsigned values, and a prefix sorts first: "ab" comes before "abc".
    return order != 0 ? order < 0 : a.GetLength() < b.GetLength();
}
