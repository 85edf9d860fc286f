#include "RemoteWireProtocol/WireCanonicalJSON.hpp"

#include "RemoteWireProtocol/WireSchema.hpp"
#include "RemoteWireProtocol/WireShortestDecimal.hpp"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>
#include <utility>
#include <vector>

namespace vesk::WireCanonicalJSON {

// The parser's way into a tree: each value is built in its slot, which holds
// nothing yet, rather than built aside and moved in; and an object's members
// come with each key already checked to sort after the one before it, so the
// object takes them as they are.
class ParsedTree {
public:
    // Each fills a slot: an empty one, or, when reused, one that may hold a
    // value of an earlier parse, whose string or container of the same kind
    // keeps its room to be filled again.
    template <bool reused>
    static void null(WireJSONValue& slot) {
        if constexpr (reused) slot.destroy();
    }
    template <bool reused>
    static void scalar(WireJSONValue& slot, bool value) {
        if constexpr (reused) slot.destroy();
        slot.kind_ = WireJSONValue::Kind::boolean;
        slot.boolean_ = value;
    }
    template <bool reused>
    static void scalar(WireJSONValue& slot, double value) {
        if constexpr (reused) slot.destroy();
        slot.kind_ = WireJSONValue::Kind::number;
        slot.number_ = value;
    }
    template <bool reused>
    static std::string& string(WireJSONValue& slot) {
        if constexpr (reused) {
            if (slot.kind_ == WireJSONValue::Kind::string) {
                slot.string_.clear();
                return slot.string_;
            }
            slot.destroy();
        }
        new (&slot.string_) std::string();
        slot.kind_ = WireJSONValue::Kind::string;
        return slot.string_;
    }
    // The slot's elements: none, or those of an earlier parse.
    template <bool reused>
    static WireJSONArray& array(WireJSONValue& slot) {
        if constexpr (reused) {
            if (slot.kind_ == WireJSONValue::Kind::array) return slot.array_;
            slot.destroy();
        }
        new (&slot.array_) WireJSONArray();
        slot.kind_ = WireJSONValue::Kind::array;
        return slot.array_;
    }
    // The slot's members: none, or those of an earlier parse, taken out.
    template <bool reused>
    static std::vector<WireJSONMember> members(WireJSONValue& slot) {
        if constexpr (reused) {
            if (slot.kind_ == WireJSONValue::Kind::object) return std::move(slot.object_.members_);
        }
        return {};
    }
    template <bool reused>
    static void object(WireJSONValue& slot, std::vector<WireJSONMember> members) {
        if constexpr (reused) {
            if (slot.kind_ == WireJSONValue::Kind::object) {
                slot.object_.members_ = std::move(members);
                return;
            }
            slot.destroy();
        }
        new (&slot.object_) WireJSONObject(WireJSONObject::AlreadyOrdered{}, std::move(members));
        slot.kind_ = WireJSONValue::Kind::object;
    }
};

namespace {

// The scalar starting at byte i of a UTF-8 string, mapped to a number whose
// order is the order of the scalar's UTF-16 code units: scalars above U+FFFF
// start with a high surrogate (0xD800 to 0xDBFF), so they sort after U+D7FF
// and before U+E000.
std::uint32_t utf16OrderKey(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<std::uint8_t>(k < s.size() ? s[k] : 0); };
    const std::uint8_t lead = byte(i);
    std::uint32_t scalar;
    if (lead < 0x80) {
        scalar = lead;
    } else if (lead < 0xE0) {
        scalar = (lead & 0x1Fu) << 6 | (byte(i + 1) & 0x3Fu);
    } else if (lead < 0xF0) {
        scalar = (lead & 0x0Fu) << 12 | (byte(i + 1) & 0x3Fu) << 6 | (byte(i + 2) & 0x3Fu);
    } else {
        scalar =
            (lead & 0x07u) << 18 | (byte(i + 1) & 0x3Fu) << 12 | (byte(i + 2) & 0x3Fu) << 6 | (byte(i + 3) & 0x3Fu);
    }
    if (scalar >= 0xE000 && scalar <= 0xFFFF) return scalar + 0x110000;
    return scalar;
}

// The length of the well-formed UTF-8 sequence whose lead byte (0x80 or
// above) is at p, or 0 when it is overlong, a surrogate, above U+10FFFF or
// cut short.
std::size_t multiByteSequenceLength(const std::uint8_t* p, const std::uint8_t* end) {
    const std::uint8_t lead = p[0];
    const auto available = static_cast<std::size_t>(end - p);
    const auto continuation = [](std::uint8_t b) { return (b & 0xC0) == 0x80; };
    if (lead >= 0xC2 && lead <= 0xDF) {
        return available >= 2 && continuation(p[1]) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        if (available < 3 || !continuation(p[1]) || !continuation(p[2])) return 0;
        if (lead == 0xE0 && p[1] < 0xA0) return 0;  // overlong
        if (lead == 0xED && p[1] > 0x9F) return 0;  // surrogates
        return 3;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        if (available < 4 || !continuation(p[1]) || !continuation(p[2]) || !continuation(p[3])) return 0;
        if (lead == 0xF0 && p[1] < 0x90) return 0;  // overlong
        if (lead == 0xF4 && p[1] > 0x8F) return 0;  // above U+10FFFF
        return 4;
    }
    return 0;
}

// How a byte inside a string is treated: copied as it is, escaped by the
// writer, or the start of a multi-byte sequence to check.
enum class ByteClass : std::uint8_t { plain, control, quote, backslash, multiByte };

constexpr std::array<ByteClass, 256> byteClasses = [] {
    std::array<ByteClass, 256> classes{};
    for (std::size_t b = 0; b < 256; ++b) {
        if (b < 0x20) {
            classes[b] = ByteClass::control;
        } else if (b == '"') {
            classes[b] = ByteClass::quote;
        } else if (b == '\\') {
            classes[b] = ByteClass::backslash;
        } else if (b >= 0x80) {
            classes[b] = ByteClass::multiByte;
        } else {
            classes[b] = ByteClass::plain;
        }
    }
    return classes;
}();

// The first byte from p on that is not plain. Strings are mostly plain, so
// it looks at eight bytes at a time: a byte below 0x20, a quotation mark, a
// reverse solidus or a byte with its high bit set is flagged in its top bit;
// the flags can spill only into bytes after a flagged one, so the lowest flag
// marks the first such byte.
template <typename Word>
constexpr Word canonicalJSONNonPlainFlags(Word word) {
    constexpr Word ones = static_cast<Word>(0x0101010101010101);
    constexpr Word highs = static_cast<Word>(0x8080808080808080);
    const auto zeroBytes = [](Word x) { return static_cast<Word>((x - ones) & ~x & highs); };
    return static_cast<Word>(((word - ones * 0x20) & ~word & highs) | zeroBytes(word ^ (ones * '"')) |
                             zeroBytes(word ^ (ones * '\\')) | (word & highs));
}

[[gnu::always_inline]] inline const std::uint8_t* skipPlain(const std::uint8_t* p, const std::uint8_t* end) {
    if constexpr (std::endian::native == std::endian::little) {
        while (end - p >= 8) {
            std::uint64_t word;
            std::memcpy(&word, p, sizeof word);
            const std::uint64_t flags = canonicalJSONNonPlainFlags(word);
            if (flags != 0) return p + std::countr_zero(flags) / 8;
            p += sizeof word;
        }
        // Keys and the ends of strings are mostly 4 to 7 bytes: two 4-byte
        // words that overlap cover them without a byte loop. Bytes the first
        // word passed as plain are plain in the second as well, so the lowest
        // flag of the second is still the first byte that is not plain.
        if (end - p >= 4) {
            std::uint32_t front;
            std::uint32_t back;
            std::memcpy(&front, p, sizeof front);
            std::memcpy(&back, end - 4, sizeof back);
            if (const std::uint32_t flags = canonicalJSONNonPlainFlags(front); flags != 0) {
                return p + std::countr_zero(flags) / 8;
            }
            if (const std::uint32_t flags = canonicalJSONNonPlainFlags(back); flags != 0) {
                return end - 4 + std::countr_zero(flags) / 8;
            }
            return end;
        }
    }
    while (p < end && byteClasses[*p] == ByteClass::plain) ++p;
    return p;
}

// The short escape letter of a control byte, or 0 when it takes \u00xx.
constexpr char shortEscape(std::uint8_t b) {
    switch (b) {
        case 0x08:
            return 'b';
        case 0x09:
            return 't';
        case 0x0A:
            return 'n';
        case 0x0C:
            return 'f';
        case 0x0D:
            return 'r';
        default:
            return 0;
    }
}

// Long enough for any number text; the longest, such as a sign, "0.00000" and
// 17 digits, take about 25 bytes.
constexpr std::size_t numberTextCapacity = 48;

// Integers up to this magnitude are exact doubles whose text is their digits.
constexpr double largestPlainInteger = 1e15;

// Writes the text of the positive number 0.d1...dk × 10^n, whose digits d1 and
// dk are not zero, and returns the end of the text.
char* formatDecimal(const char* digits, int k, int n, char* p) {
    if (k <= n && n <= 21) {
        p = std::copy(digits, digits + k, p);
        return std::fill_n(p, n - k, '0');
    }
    if (0 < n && n <= 21) {
        p = std::copy(digits, digits + n, p);
        *p++ = '.';
        return std::copy(digits + n, digits + k, p);
    }
    if (-6 < n && n <= 0) {
        *p++ = '0';
        *p++ = '.';
        p = std::fill_n(p, -n, '0');
        return std::copy(digits, digits + k, p);
    }
    *p++ = digits[0];
    if (k > 1) {
        *p++ = '.';
        p = std::copy(digits + 1, digits + k, p);
    }
    *p++ = 'e';
    const int e = n - 1;
    *p++ = e >= 0 ? '+' : '-';
    return std::to_chars(p, p + 8, e >= 0 ? e : -e).ptr;
}

// Powers of ten that doubles hold exactly.
constexpr std::array<double, 23> exactPowersOfTen = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                     1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                     1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The short-decimal path of writeNumberText: up to this many places after
// the point, for numbers from this floor up (below it the text takes an
// exponent, and more places would be needed).
constexpr int maxShortDecimalPlaces = 4;
constexpr double shortDecimalFloor = 1e-3;

// Whether writeNumberText tries the integer and short-decimal paths before
// the shortest-digits one. All give the same text; the first two are quicker
// where they apply, and pass over numbers of 16 or 17 digits only to fall
// through, which the parser knows already of the numbers it hands over.
enum class NumberTextPaths { all, generalOnly };

// Writes the number text of a finite double and returns its length.
std::size_t writeNumberText(double x, char* out, NumberTextPaths paths = NumberTextPaths::all) {
    if (x == 0) {
        out[0] = '0';
        return 1;
    }
    char* p = out;
    if (x < 0) {
        *p++ = '-';
        x = -x;
    }
    // Below 10^15 the cut to a whole number is exact, and cheaper than floor.
    if (paths == NumberTextPaths::all && x < largestPlainInteger &&
        static_cast<double>(static_cast<std::int64_t>(x)) == x) {
        return static_cast<std::size_t>(std::to_chars(p, out + numberTextCapacity, static_cast<std::int64_t>(x)).ptr -
                                        out);
    }
    // Most wire numbers are short decimals (0.25, 23.976, 93.25): x·10^4
    // rounds to a whole m with m / 10^4 giving x back, m below 10^15. A
    // decimal of 15 significant digits or fewer that reads back as x is the
    // only one that does, so m's digits without their trailing zeros are the
    // shortest; and m / 10^4, both exact, is one correctly rounded division,
    // which is what reading the text gives. One try at four places finds
    // every decimal of fewer places too (its m only gains zeros), for the
    // price of one division where a try per place count paid up to four.
    if (paths == NumberTextPaths::all && x >= shortDecimalFloor) {
        constexpr double scale = exactPowersOfTen[maxShortDecimalPlaces];
        const double scaled = x * scale;
        if (scaled < largestPlainInteger) {
            // Rounded half up; a tie that should go down fails the check below
            // and takes the general path, which is right all the same.
            const auto whole = static_cast<std::int64_t>(scaled + 0.5);
            if (static_cast<double>(whole) / scale == x) {
                // Between 10^-3 and 10^11 the text is the whole part, the
                // point and the places, with no exponent. There are places:
                // whole numbers took the path above.
                const auto places = static_cast<std::uint32_t>(whole % 10000);
                p = std::to_chars(p, out + numberTextCapacity, whole / 10000).ptr;
                *p++ = '.';
                const char digits[maxShortDecimalPlaces] = {
                    static_cast<char>('0' + places / 1000), static_cast<char>('0' + places / 100 % 10),
                    static_cast<char>('0' + places / 10 % 10), static_cast<char>('0' + places % 10)};
                std::memcpy(p, digits, sizeof digits);
                int count = maxShortDecimalPlaces;
                while (digits[count - 1] == '0') --count;
                return static_cast<std::size_t>(p + count - out);
            }
        }
    }
    // The shortest round-trip digits, straight from the binary value.
    // Its significand comes padded to 16 or 17 digits: short decimals such as
    // 0.25 end in up to 16 zeros, taken off eight, four, two and one at a time.
    // A significand of 16 or 17 digits mostly ends in a digit other than 0,
    // which one test settles before the four.
    WireDecimal decimal = wireShortestDecimal(x);
    if (decimal.significand % 10 == 0) {
        while (decimal.significand % 100000000 == 0) {
            decimal.significand /= 100000000;
            decimal.exponent += 8;
        }
        for (const auto& [divisor, places] : {std::pair<std::uint64_t, int>{10000, 4}, {100, 2}, {10, 1}}) {
            if (decimal.significand % divisor == 0) {
                decimal.significand /= divisor;
                decimal.exponent += places;
            }
        }
    }
    char digits[20];
    const int k = static_cast<int>(std::to_chars(digits, digits + sizeof digits, decimal.significand).ptr - digits);
    return static_cast<std::size_t>(formatDecimal(digits, k, decimal.exponent + k, p) - out);
}

// The writer's output goes into one buffer per thread that keeps its size
// from one document to the next, so that writing neither grows nor reallocates
// it after the first few documents; the bytes are copied out once, at their
// final length. A buffer grown past this by an unusually large document is
// given back afterwards.
constexpr std::size_t retainedWriterBufferBytes = std::size_t{1} << 20;

class Writer {
public:
    explicit Writer(std::int64_t maxDepth) : maxDepth_(maxDepth), buffer_(scratchBuffer()) {
        if (buffer_.size() < initialBufferBytes) buffer_.resize(initialBufferBytes);
        end_ = buffer_.data();
        limit_ = end_ + buffer_.size();
    }
    ~Writer() {
        if (buffer_.size() > retainedWriterBufferBytes) {
            buffer_.clear();
            buffer_.shrink_to_fit();
        }
    }
    Writer(const Writer&) = delete;
    Writer& operator=(const Writer&) = delete;

    bool write(const WireJSONValue& value, std::int64_t depth) {
        char* const end = writeValue(value, end_, depth);
        if (end == nullptr) return false;
        end_ = end;
        return true;
    }

    Bytes bytes(std::size_t leadingBytes) const {
        // Appended rather than sized first, so that the body is copied once
        // and not zeroed before.
        const auto* begin = reinterpret_cast<const std::uint8_t*>(buffer_.data());
        const auto* end = reinterpret_cast<const std::uint8_t*>(end_);
        Bytes out;
        out.reserve(leadingBytes + static_cast<std::size_t>(end - begin));
        out.resize(leadingBytes);
        out.insert(out.end(), begin, end);
        return out;
    }

private:
    // The writing functions take the cursor and return it past what they
    // wrote, or null for a value with no canonical form. A cursor kept in the
    // writer would be stored and loaded again around every byte written,
    // since a char store may alias it; passed along, it stays in a register.

    // Inline in the loops of the containers: most values are leaves, and
    // writing one costs less than the call would; only containers recurse.
    [[gnu::always_inline]] char* writeValue(const WireJSONValue& value, char* p, std::int64_t depth) {
        switch (value.kind()) {
            case WireJSONValue::Kind::null:
                return append(p, "null");
            case WireJSONValue::Kind::boolean:
                return append(p, *value.boolean() ? std::string_view("true") : std::string_view("false"));
            case WireJSONValue::Kind::number: {
                const double x = *value.number();
                if (!std::isfinite(x)) return nullptr;
                p = reserve(p, numberTextCapacity);
                return p + writeNumberText(x, p);
            }
            case WireJSONValue::Kind::string:
                return writeString(*value.string(), p);
            case WireJSONValue::Kind::array:
                return writeArray(*value.array(), p, depth);
            case WireJSONValue::Kind::object:
                return writeObject(*value.object(), p, depth);
        }
        return nullptr;
    }

    [[gnu::noinline]] char* writeArray(const WireJSONArray& array, char* p, std::int64_t depth) {
        if (depth + 1 > maxDepth_) return nullptr;
        p = put(p, '[');
        bool first = true;
        for (const WireJSONValue& element : array) {
            if (!first) p = put(p, ',');
            first = false;
            p = writeValue(element, p, depth + 1);
            if (p == nullptr) return nullptr;
        }
        return put(p, ']');
    }

    [[gnu::noinline]] char* writeObject(const WireJSONObject& object, char* p, std::int64_t depth) {
        if (depth + 1 > maxDepth_) return nullptr;
        p = put(p, '{');
        const std::string* previousKey = nullptr;
        for (const WireJSONMember& member : object) {
            // The object keeps its keys sorted and unique; a key edited
            // in place through a member reference can break that, and
            // such an object has no canonical form.
            if (previousKey != nullptr && !utf16Precedes(*previousKey, member.key)) return nullptr;
            // The comma before and the colon after go into the room
            // reserved for the key.
            p = reserve(p, stringRoom(member.key) + 2);
            if (previousKey != nullptr) *p++ = ',';
            previousKey = &member.key;
            p = writeStringInRoom(member.key, p);
            if (p == nullptr) return nullptr;
            *p++ = ':';
            p = writeValue(member.value, p, depth + 1);
            if (p == nullptr) return nullptr;
        }
        return put(p, '}');
    }

    static constexpr std::size_t initialBufferBytes = 4096;

    static std::string& scratchBuffer() {
        thread_local std::string buffer;
        return buffer;
    }

    // Room for n more bytes at p; returns p, moved if the buffer grew.
    char* reserve(char* p, std::size_t n) {
        if (static_cast<std::size_t>(limit_ - p) < n) return grow(p, n);
        return p;
    }
    [[gnu::noinline]] char* grow(char* p, std::size_t n) {
        const auto used = static_cast<std::size_t>(p - buffer_.data());
        buffer_.resize(std::max(buffer_.size() * 2, used + n));
        limit_ = buffer_.data() + buffer_.size();
        return buffer_.data() + used;
    }
    char* put(char* p, char c) {
        p = reserve(p, 1);
        *p = c;
        return p + 1;
    }
    char* append(char* p, std::string_view text) {
        p = reserve(p, text.size());
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    }
    // Within room already reserved.
    // Keys and most values are short: up to 16 bytes move as two words that
    // may overlap, which saves the call into memcpy.
    [[gnu::always_inline]] static char* copy(char* p, const std::uint8_t* from, const std::uint8_t* to) {
        const auto n = static_cast<std::size_t>(to - from);
        if (n >= 8 && n <= 16) {
            std::uint64_t front;
            std::uint64_t back;
            std::memcpy(&front, from, sizeof front);
            std::memcpy(&back, to - 8, sizeof back);
            std::memcpy(p, &front, sizeof front);
            std::memcpy(p + n - 8, &back, sizeof back);
        } else if (n >= 4 && n < 8) {
            std::uint32_t front;
            std::uint32_t back;
            std::memcpy(&front, from, sizeof front);
            std::memcpy(&back, to - 4, sizeof back);
            std::memcpy(p, &front, sizeof front);
            std::memcpy(p + n - 4, &back, sizeof back);
        } else if (n < 4) {
            for (std::size_t i = 0; i < n; ++i) p[i] = static_cast<char>(from[i]);
        } else {
            std::memcpy(p, from, n);
        }
        return p + n;
    }

    // At most six bytes out for each byte in (\u00xx), and the quotes.
    static std::size_t stringRoom(const std::string& s) { return s.size() * 6 + 2; }

    char* writeString(const std::string& s, char* p) { return writeStringInRoom(s, reserve(p, stringRoom(s))); }

    // Inline: most strings are short keys and values, for which the call
    // would cost as much as the copy.
    [[gnu::always_inline]] static char* writeStringInRoom(const std::string& s, char* out) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(s.data());
        const auto* end = p + s.size();
        *out++ = '"';
        const std::uint8_t* run = p;
        // As in the parser: a plain string is copied after one scan.
        p = skipPlain(p, end);
        while (p < end) {
            switch (byteClasses[*p]) {
                case ByteClass::plain:
                    p = skipPlain(p + 1, end);
                    break;
                case ByteClass::multiByte: {
                    const std::size_t length = multiByteSequenceLength(p, end);
                    if (length == 0) return nullptr;
                    p += length;
                    break;
                }
                case ByteClass::quote:
                case ByteClass::backslash:
                    out = copy(out, run, p);
                    *out++ = '\\';
                    *out++ = static_cast<char>(*p);
                    run = ++p;
                    break;
                case ByteClass::control: {
                    out = copy(out, run, p);
                    static constexpr char hex[] = "0123456789abcdef";
                    *out++ = '\\';
                    if (const char letter = shortEscape(*p)) {
                        *out++ = letter;
                    } else {
                        const char escape[] = {'u', '0', '0', hex[*p >> 4], hex[*p & 0xF]};
                        std::memcpy(out, escape, sizeof escape);
                        out += sizeof escape;
                    }
                    run = ++p;
                    break;
                }
            }
        }
        out = copy(out, run, end);
        *out++ = '"';
        return out;
    }

    std::int64_t maxDepth_;
    std::string& buffer_;
    // Where the written text ends, between writes.
    char* end_ = nullptr;
    char* limit_ = nullptr;
};

// How many elements or members the parser makes room for when a container
// opens: the count of the last container it read at the same depth, of the
// same kind, in this thread. Wire documents of one type repeat their shape
// (the marks of a state are alike, one state is much like the next), so a
// container is mostly built at its final size, in place, without moving what
// it holds. Deeper containers start empty and grow. A container much smaller
// than its hint gives the room back, since a parsed tree can be kept.
constexpr std::size_t hintedDepths = 16;
constexpr std::uint32_t maxSizeHint = 256;

struct ContainerSizeHints {
    std::array<std::uint32_t, hintedDepths> elements{};
    std::array<std::uint32_t, hintedDepths> members{};
};

// Reusing, the parser reads into a tree of an earlier parse; otherwise into
// empty values, with none of the checks and trims reusing takes.
template <bool reusing>
class Parser {
public:
    Parser(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText)
        : p_(bytes.data()),
          end_(bytes.data() + bytes.size()),
          maxDepth_(maxDepth),
          anyNumberText_(allowsAnyNumberText),
          hints_(sizeHints()) {}
    Parser(const Parser&) = delete;
    Parser& operator=(const Parser&) = delete;

    bool parseDocument(WireJSONValue& out) { return parseValue(out, 0) && p_ == end_; }

private:
    bool parseValue(WireJSONValue& out, std::int64_t depth) {
        if (p_ == end_) return false;
        switch (*p_) {
            case 'n':
                if (!literal("null")) return false;
                ParsedTree::null<reusing>(out);
                return true;
            case 't':
                if (!literal("true")) return false;
                ParsedTree::scalar<reusing>(out, true);
                return true;
            case 'f':
                if (!literal("false")) return false;
                ParsedTree::scalar<reusing>(out, false);
                return true;
            case '"':
                return parseString(ParsedTree::string<reusing>(out));
            case '[':
                return parseArray(out, depth + 1);
            case '{':
                return parseObject(out, depth + 1);
            default:
                if (*p_ == '-' || (*p_ >= '0' && *p_ <= '9')) {
                    double x;
                    if (!parseNumber(x)) return false;
                    ParsedTree::scalar<reusing>(out, x);
                    return true;
                }
                return false;
        }
    }

    bool literal(std::string_view word) {
        if (static_cast<std::size_t>(end_ - p_) < word.size() || std::memcmp(p_, word.data(), word.size()) != 0) {
            return false;
        }
        p_ += word.size();
        return true;
    }

    // A container is filled in place: a nested one is parsed straight into
    // its slot, which stays where it is while the nested container fills its
    // own vector.
    bool parseArray(WireJSONValue& out, std::int64_t depth) {
        if (depth > maxDepth_) return false;
        ++p_;
        WireJSONArray& elements = ParsedTree::array<reusing>(out);
        if (p_ < end_ && *p_ == ']') {
            ++p_;
            if constexpr (reusing) elements.clear();
            return true;
        }
        elements.reserve(hint(hints_.elements, depth));
        std::size_t count = 0;
        while (true) {
            WireJSONValue& element = reusing && count < elements.size() ? elements[count] : elements.emplace_back();
            ++count;
            if (!parseValue(element, depth)) return false;
            if (p_ == end_) return false;
            const std::uint8_t next = *p_++;
            if (next == ']') break;
            if (next != ',') return false;
        }
        if constexpr (reusing) elements.erase(elements.begin() + static_cast<std::ptrdiff_t>(count), elements.end());
        remember(hints_.elements, depth, elements);
        return true;
    }

    bool parseObject(WireJSONValue& out, std::int64_t depth) {
        if (depth > maxDepth_) return false;
        ++p_;
        if (p_ < end_ && *p_ == '}') {
            ++p_;
            ParsedTree::object<reusing>(out, {});
            return true;
        }
        std::vector<WireJSONMember> members = ParsedTree::members<reusing>(out);
        members.reserve(hint(hints_.members, depth));
        std::size_t count = 0;
        while (true) {
            if (p_ == end_ || *p_ != '"') return false;
            WireJSONMember& member = reusing && count < members.size() ? members[count] : members.emplace_back();
            ++count;
            if constexpr (reusing) member.key.clear();
            if (!parseString(member.key)) return false;
            // Refuses unsorted and repeated keys alike.
            if (count > 1 && !utf16Precedes(members[count - 2].key, member.key)) return false;
            if (p_ == end_ || *p_ != ':') return false;
            ++p_;
            if (!parseValue(member.value, depth)) return false;
            if (p_ == end_) return false;
            const std::uint8_t next = *p_++;
            if (next == '}') break;
            if (next != ',') return false;
        }
        if constexpr (reusing) members.erase(members.begin() + static_cast<std::ptrdiff_t>(count), members.end());
        remember(hints_.members, depth, members);
        ParsedTree::object<reusing>(out, std::move(members));
        return true;
    }

    static std::size_t hint(const std::array<std::uint32_t, hintedDepths>& hints, std::int64_t depth) {
        return depth < static_cast<std::int64_t>(hintedDepths) ? hints[static_cast<std::size_t>(depth)] : 0;
    }
    template <typename Entry>
    static void remember(std::array<std::uint32_t, hintedDepths>& hints, std::int64_t depth,
                         std::vector<Entry>& container) {
        const std::size_t count = container.size();
        if (container.capacity() > 2 * count + 8) container.shrink_to_fit();
        if (depth < static_cast<std::int64_t>(hintedDepths)) {
            const std::size_t hint = std::min<std::size_t>(count, maxSizeHint);
            hints[static_cast<std::size_t>(depth)] = static_cast<std::uint32_t>(hint);
        }
    }

    // Into an empty string.
    bool parseString(std::string& out) {
        ++p_;
        const std::uint8_t* run = p_;
        // Most strings are plain to their closing quote: one scan, without
        // the dispatch below, whose jumps the processor guesses badly when
        // every string takes two of them.
        p_ = skipPlain(p_, end_);
        if (p_ < end_ && *p_ == '"') {
            // Appended: out is still empty here, and appending skips the
            // checks a replacement makes.
            out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
            ++p_;
            return true;
        }
        while (p_ < end_) {
            switch (byteClasses[*p_]) {
                case ByteClass::plain:
                    p_ = skipPlain(p_ + 1, end_);
                    break;
                case ByteClass::multiByte: {
                    const std::size_t length = multiByteSequenceLength(p_, end_);
                    if (length == 0) return false;
                    p_ += length;
                    break;
                }
                case ByteClass::control:
                    return false;
                case ByteClass::quote:
                    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                    ++p_;
                    return true;
                case ByteClass::backslash: {
                    out.append(reinterpret_cast<const char*>(run), static_cast<std::size_t>(p_ - run));
                    ++p_;
                    char unescaped;
                    if (!parseEscape(unescaped)) return false;
                    out.push_back(unescaped);
                    run = p_;
                    break;
                }
            }
        }
        return false;
    }

    // After a reverse solidus: the one escape form each byte is allowed.
    bool parseEscape(char& out) {
        if (p_ == end_) return false;
        switch (*p_++) {
            case '"':
                out = '"';
                return true;
            case '\\':
                out = '\\';
                return true;
            case 'b':
                out = '\b';
                return true;
            case 'f':
                out = '\f';
                return true;
            case 'n':
                out = '\n';
                return true;
            case 'r':
                out = '\r';
                return true;
            case 't':
                out = '\t';
                return true;
            case 'u':
                break;
            default:
                return false;
        }
        if (end_ - p_ < 4 || p_[0] != '0' || p_[1] != '0' || (p_[2] != '0' && p_[2] != '1')) return false;
        int low;
        if (p_[3] >= '0' && p_[3] <= '9') {
            low = p_[3] - '0';
        } else if (p_[3] >= 'a' && p_[3] <= 'f') {
            low = p_[3] - 'a' + 10;
        } else {
            return false;
        }
        const auto byte = static_cast<std::uint8_t>((p_[2] - '0') << 4 | low);
        if (shortEscape(byte) != 0) return false;
        p_ += 4;
        out = static_cast<char>(byte);
        return true;
    }

    static bool isDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

    bool parseNumber(double& out) {
        const std::uint8_t* start = p_;
        const bool negative = *p_ == '-';
        if (negative) ++p_;
        if (p_ == end_ || !isDigit(*p_)) return false;
        const std::uint8_t* integerStart = p_;
        if (*p_ == '0') {
            ++p_;
            if (p_ < end_ && isDigit(*p_)) return false;
        } else {
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        const std::uint8_t* integerEnd = p_;
        const std::uint8_t* fractionStart = p_;
        if (p_ < end_ && *p_ == '.') {
            ++p_;
            fractionStart = p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        const std::uint8_t* fractionEnd = p_;
        const std::uint8_t* exponentStart = p_;
        if (p_ < end_ && (*p_ == 'e' || *p_ == 'E')) {
            ++p_;
            exponentStart = p_;
            if (p_ < end_ && (*p_ == '+' || *p_ == '-')) ++p_;
            if (p_ == end_ || !isDigit(*p_)) return false;
            while (p_ < end_ && isDigit(*p_)) ++p_;
        }
        const std::uint8_t* exponentEnd = p_;

        // Most wire numbers are small integers: exact, and canonical as they
        // stand unless they are -0.
        if (fractionEnd == integerEnd && exponentEnd == integerEnd && integerEnd - integerStart <= 15) {
            std::int64_t magnitude = 0;
            for (const std::uint8_t* q = integerStart; q < integerEnd; ++q) magnitude = magnitude * 10 + (*q - '0');
            if (negative && magnitude == 0) {
                if (!anyNumberText_) return false;
                out = -0.0;
                return true;
            }
            out = static_cast<double>(negative ? -magnitude : magnitude);
            return true;
        }

        const std::string_view text(reinterpret_cast<const char*>(start), static_cast<std::size_t>(p_ - start));
        if (!hasLongSignificand(integerStart, fractionStart, fractionEnd)) {
            if (const std::optional<bool> canonical =
                    parseShortDecimal(negative, integerStart, integerEnd, fractionStart, fractionEnd, exponentStart,
                                      exponentEnd, text, out)) {
                return *canonical || anyNumberText_;
            }
        }

        const auto result = std::from_chars(text.data(), text.data() + text.size(), out, std::chars_format::general);
        if (result.ec == std::errc::result_out_of_range) {
            if (!underflows(integerStart, integerEnd)) return false;
            out = negative ? -0.0 : 0.0;
        } else if (result.ec != std::errc() || result.ptr != text.data() + text.size()) {
            return false;
        }
        if (!std::isfinite(out)) return false;
        if (anyNumberText_) return true;
        // A text that reached here has more than 15 significant digits or a
        // far exponent, which the quick paths of the writer would only try
        // and pass over.
        char canonicalText[numberTextCapacity];
        return text ==
               std::string_view(canonicalText, writeNumberText(out, canonicalText, NumberTextPaths::generalOnly));
    }

    // Whether the digits before the exponent hold more than 15 significant
    // digits up to a last one that is not zero, which the short path would
    // only read and pass over: such are most 16- and 17-digit doubles.
    static bool hasLongSignificand(const std::uint8_t* integerStart, const std::uint8_t* fractionStart,
                                   const std::uint8_t* fractionEnd) {
        constexpr std::ptrdiff_t maxShortDigits = 15;
        if (fractionEnd - integerStart <= maxShortDigits || fractionEnd[-1] == '0') return false;
        const std::uint8_t* first = integerStart;
        while (first < fractionEnd && (*first == '0' || *first == '.')) ++first;
        // Less the point, when it lies between.
        const bool pointBetween = first < fractionStart && fractionStart[-1] == '.';
        const std::ptrdiff_t digits = fractionEnd - first - (pointBetween ? 1 : 0);
        return digits > maxShortDigits;
    }

    // A number with at most 15 significant digits and a small power of ten:
    // its value is exact digits times or divided by an exact power of ten, one
    // correctly rounded operation. Such a double is normal, and no other
    // decimal of 15 digits or fewer reads back as it, so its digits are the
    // shortest and its canonical text is theirs. Gives whether the text is
    // canonical, or nothing when the number needs the general path.
    static std::optional<bool> parseShortDecimal(bool negative, const std::uint8_t* integerStart,
                                                 const std::uint8_t* integerEnd, const std::uint8_t* fractionStart,
                                                 const std::uint8_t* fractionEnd, const std::uint8_t* exponentStart,
                                                 const std::uint8_t* exponentEnd, std::string_view text, double& out) {
        constexpr int maxDigits = 15;
        char digits[maxDigits];
        int k = 0;
        int pendingZeros = 0;
        std::int64_t firstPower = 0;
        std::int64_t power = integerEnd - integerStart - 1;
        std::uint64_t significand = 0;
        const auto take = [&](std::uint8_t c) {
            if (c == '0') {
                if (k > 0) ++pendingZeros;
            } else {
                if (k == 0) firstPower = power;
                if (k + pendingZeros + 1 > maxDigits) return false;
                for (; pendingZeros > 0; --pendingZeros) {
                    digits[k++] = '0';
                    significand *= 10;
                }
                digits[k++] = static_cast<char>(c);
                significand = significand * 10 + (c - '0');
            }
            --power;
            return true;
        };
        for (const std::uint8_t* q = integerStart; q < integerEnd; ++q) {
            if (!take(*q)) return std::nullopt;
        }
        for (const std::uint8_t* q = fractionStart; q < fractionEnd; ++q) {
            if (!take(*q)) return std::nullopt;
        }

        std::int64_t exponent = 0;
        if (exponentStart < exponentEnd) {
            const std::uint8_t* q = exponentStart;
            const bool negativeExponent = *q == '-';
            if (*q == '+' || *q == '-') ++q;
            if (exponentEnd - q > 4) return std::nullopt;
            for (; q < exponentEnd; ++q) exponent = exponent * 10 + (*q - '0');
            if (negativeExponent) exponent = -exponent;
        }

        if (k == 0) {
            // Zero written some other way than 0.
            out = negative ? -0.0 : 0.0;
            return false;
        }
        const std::int64_t n = firstPower + 1 + exponent;
        const std::int64_t scale = n - k;
        if (scale > 22 || scale < -22) return std::nullopt;
        const auto exactSignificand = static_cast<double>(significand);
        out = scale >= 0 ? exactSignificand * exactPowersOfTen[static_cast<std::size_t>(scale)]
                         : exactSignificand / exactPowersOfTen[static_cast<std::size_t>(-scale)];
        if (negative) out = -out;

        char canonical[numberTextCapacity];
        char* p = canonical;
        if (negative) *p++ = '-';
        p = formatDecimal(digits, k, static_cast<int>(n), p);
        return text == std::string_view(canonical, static_cast<std::size_t>(p - canonical));
    }

    // For a number out of the double range, whether it is too close to zero
    // (it rounds to zero) rather than too large: the power of ten of its
    // first non-zero digit is negative.
    bool underflows(const std::uint8_t* integerStart, const std::uint8_t* integerEnd) const {
        // The power of ten of the first non-zero digit before the exponent.
        std::int64_t power = 0;
        const std::uint8_t* q = integerStart;
        while (q < integerEnd && *q == '0') ++q;
        if (q < integerEnd) {
            power = integerEnd - q - 1;
        } else {
            q = integerEnd;
            if (q < p_ && *q == '.') ++q;
            power = -1;
            while (q < p_ && *q == '0') {
                --power;
                ++q;
            }
        }
        const std::uint8_t* e = std::find_if(integerEnd, p_, [](std::uint8_t b) { return b == 'e' || b == 'E'; });
        std::int64_t exponent = 0;
        if (e != p_) {
            ++e;
            const bool negativeExponent = *e == '-';
            if (*e == '+' || *e == '-') ++e;
            constexpr std::int64_t saturation = std::int64_t{1} << 40;
            for (; e < p_ && exponent < saturation; ++e) exponent = exponent * 10 + (*e - '0');
            if (negativeExponent) exponent = -exponent;
        }
        return power + exponent < 0;
    }

    const std::uint8_t* p_;
    const std::uint8_t* end_;
    std::int64_t maxDepth_;
    bool anyNumberText_;
    static ContainerSizeHints& sizeHints() {
        thread_local ContainerSizeHints hints;
        return hints;
    }

    ContainerSizeHints& hints_;
};

}  // namespace

std::optional<Bytes> canonicalData(const WireJSONValue& value, std::int64_t maxDepth) {
    return canonicalData(value, maxDepth, 0);
}

std::optional<Bytes> canonicalData(const WireJSONValue& value, std::int64_t maxDepth, std::size_t leadingBytes) {
    Writer writer(maxDepth);
    if (!writer.write(value, 0)) return std::nullopt;
    return writer.bytes(leadingBytes);
}

std::optional<WireJSONValue> parse(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText) {
    Parser<false> parser(bytes, maxDepth, allowsAnyNumberText);
    WireJSONValue value;
    if (!parser.parseDocument(value)) return std::nullopt;
    return value;
}

bool parse(ByteView bytes, std::int64_t maxDepth, bool allowsAnyNumberText, WireJSONValue& reused) {
    Parser<true> parser(bytes, maxDepth, allowsAnyNumberText);
    if (parser.parseDocument(reused)) return true;
    reused = WireJSONValue();
    return false;
}

bool isCanonical(ByteView bytes) {
    return parse(bytes, WireSchema::shared().maxNestingDepth, false).has_value();
}

std::string numberText(double value) {
    if (!std::isfinite(value)) std::abort();
    char text[numberTextCapacity];
    return std::string(text, writeNumberText(value, text));
}

bool utf16PrecedesFromByte(std::string_view a, std::string_view b, std::size_t i) {
    // UTF-8 byte order is scalar order; only the scalar holding the first
    // difference decides, so step back to its first byte (shared by both).
    while (i > 0 && (static_cast<std::uint8_t>(a[i]) & 0xC0) == 0x80) --i;
    return utf16OrderKey(a, i) < utf16OrderKey(b, i);
}

std::vector<std::string> sortKeys(std::vector<std::string> keys) {
    std::stable_sort(keys.begin(), keys.end(), utf16Precedes);
    return keys;
}

}  // namespace vesk::WireCanonicalJSON
