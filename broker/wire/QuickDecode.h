#pragma once

// DecodeServerMessage's quick path, inline in every caller: for frames of a
// few dozen bytes, a call, its saved registers and the result returned
// through memory cost as much as the reading. Not part of the codec's
// interface; include ClientDecode.h.

#include <bit>
#include <cstdint>
#include <cstring>
#include <string_view>

#include "broker/wire/ClientDecode.h"
#include "broker/wire/DecodeResult.h"
#include "broker/wire/Fields.h"
#include "broker/wire/MessageIds.h"
#include "broker/wire/Messages.h"

namespace kestrun::wire {

// The three messages that are nearly the whole market-data stream, read
// over plain pointers when every field has its common plain form (a few
// digits, a plain decimal). They give exactly what the general readers give
// for such fields; anything else (an empty field, an exponent, a frame cut
// short) returns false before anything is visited, and the general readers
// read the message again from its start.
//
// Two tiers. The first takes the shape the stream nearly always has, every
// field before the price one digit long ("2\0" "6\0" "1\0" "0\0" for a
// tickSize), checked and read from one or two 8-byte loads. The second
// takes any plain spelling (a ticker id of 12, a tick type of 45) field by
// field.
namespace detail::plain {

// Past the NUL of the field at `p`, or nullptr when the body ends first.
[[gnu::always_inline]] inline const char* Skip(const char* p, const char* end) {
  while (p != end && *p != '\0') ++p;
  return p == end ? nullptr : p + 1;
}

// An optional '-' and 1 to 9 digits, then the NUL.
[[gnu::always_inline]] inline const char* Int(const char* p, const char* end, int& out) {
  if (p == nullptr) return nullptr;
  if (end - p >= 2) {
    const auto first = static_cast<unsigned>(p[0] - '0');
    if (first <= 9 && p[1] == '\0') {
      out = static_cast<int>(first);
      return p + 2;
    }
  }
  const bool negative = p != end && *p == '-';
  if (negative) ++p;
  const char* const first_digit = p;
  const char* const limit = end - p > 9 ? p + 9 : end;
  int value = 0;
  for (unsigned d; p != limit && (d = static_cast<unsigned>(*p - '0')) <= 9; ++p)
    value = value * 10 + static_cast<int>(d);
  if (p == first_digit || p == end || *p != '\0') return nullptr;
  out = negative ? -value : value;
  return p + 1;
}

// A plain unsigned decimal of at most 7 characters ("5999.25", "12",
// "6000.5") at the front of `x`, the 8 bytes at the field (the first in the
// lowest byte), read from them at once and without a branch: where the
// first two bytes that are not digits stand, whether the first is the point
// and the second the NUL (or the first the NUL), and the digits' value.
// Gives the digits and the count after the point that the character loop
// gives, so the same quotient. The NUL's index, or -1 for anything else.
[[gnu::always_inline]] inline int ReadEightBytes(std::uint64_t x, double& out) {
  static constexpr double kPowersOfTen[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7};
  // By digits after the point: the bytes from the lowest up to the point's
  // once the field is moved to the top (see below).
  static constexpr std::uint64_t kUpToPoint[] = {0,
                                                 0x00FFFFFFFFFFFFFF,
                                                 0x0000FFFFFFFFFFFF,
                                                 0x000000FFFFFFFFFF,
                                                 0x00000000FFFFFFFF,
                                                 0x0000000000FFFFFF,
                                                 0x000000000000FFFF,
                                                 0x00000000000000FF};
  constexpr std::uint64_t kTop = std::uint64_t{1} << 63;  // keeps ctz defined
  // Digits become 0-9; the high bit of a byte of `other` is set where the
  // byte is anything else (its value 10 or more: adding 0x76 reaches 0x80,
  // or it was there already). A byte of 0x8A or more carries into the next,
  // but that byte is then flagged itself, and only the bytes up to the
  // first two flagged ones are used: up to there nothing carries.
  const std::uint64_t d = x ^ 0x3030303030303030;
  const std::uint64_t other = ((d + 0x7676767676767676) | d) & 0x8080808080808080;
  const int first = __builtin_ctzll(other | kTop) >> 3;
  const int second = __builtin_ctzll((other & (other - 1)) | kTop) >> 3;
  // All ones when the first is the point, else zero: the choices below are
  // masks, as the point comes and goes from one price to the next.
  const int point = -static_cast<int>(static_cast<char>(x >> (8 * first)) == '.');
  const int nul = first ^ ((first ^ second) & point);
  const int after_point = (second - first - 1) & point;
  if ((first == 0) | (static_cast<char>(x >> (8 * nul)) != '\0') |
      (point & static_cast<int>(after_point == 0)))
    return -1;
  // The field moved to the top bytes (its NUL and what follows shift out),
  // the integer digits one byte up over the point: the digits end-aligned,
  // leading zero bytes, then summed in pairs, fours and eights.
  std::uint64_t values = d << (8 * (8 - nul));
  const std::uint64_t up = kUpToPoint[after_point];
  values = (values & ~up) | ((values << 8) & up);
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = (values * 100 + (values >> 16)) & 0x0000FFFF0000FFFF;
  values = (values * 10000 + (values >> 32)) & 0xFFFFFFFF;
  // Divided by 1 when there is no point, which leaves any double as it is.
  out = static_cast<double>(values) / kPowersOfTen[after_point];
  return nul;
}

[[gnu::always_inline]] inline std::uint64_t Load8(const char* p) {
  std::uint64_t x;
  std::memcpy(&x, p, sizeof x);
  if constexpr (std::endian::native == std::endian::big) x = __builtin_bswap64(x);
  return x;
}

// The field at `p` in a body from `begin` to `end`. A field near the end
// is read from the body's last 8 bytes, shifted so that it comes first
// (zero bytes beyond the end, which the NUL test below refuses).
[[gnu::always_inline]] inline const char* Double(const char* p, const char* begin, const char* end,
                                                 double& out) {
  if (p == nullptr) return nullptr;
  const std::ptrdiff_t left = end - p;
  if (left > 0 && end - begin >= 8) {
    const std::uint64_t x = left >= 8 ? Load8(p) : Load8(end - 8) >> (8 * (8 - left));
    if (const int nul = ReadEightBytes(x, out); nul >= 0 && nul < left) return p + nul + 1;
  }
  p = ReadPlainDecimal(p, end, out);
  return p == nullptr || p == end ? nullptr : p + 1;
}

// A size: the broker's unset int reads as unset, as FieldReader::Decimal has it.
[[gnu::always_inline]] inline const char* Decimal(const char* p, const char* begin, const char* end,
                                                  double& out) {
  p = Double(p, begin, end, out);
  if (out == 2147483647.0) out = kUnsetDouble;
  return p;
}

// 1 to 7 digits and the NUL at the front of `x`, as ReadEightBytes reads
// them with no point: the NUL's index, or -1.
[[gnu::always_inline]] inline int ReadEightDigits(std::uint64_t x, double& out) {
  const std::uint64_t d = x ^ 0x3030303030303030;
  const std::uint64_t other = ((d + 0x7676767676767676) | d) & 0x8080808080808080;
  const int nul = __builtin_ctzll(other | (std::uint64_t{1} << 63)) >> 3;
  if ((nul == 0) | (static_cast<char>(x >> (8 * nul)) != '\0')) return -1;
  std::uint64_t values = d << (8 * (8 - nul));
  values = (values * 10 + (values >> 8)) & 0x00FF00FF00FF00FF;
  values = (values * 100 + (values >> 16)) & 0x0000FFFF0000FFFF;
  values = (values * 10000 + (values >> 32)) & 0xFFFFFFFF;
  out = static_cast<double>(values);
  return nul;
}

// Sizes are nearly always whole: read as such, anything else as Decimal.
[[gnu::always_inline]] inline const char* Size(const char* p, const char* begin, const char* end,
                                               double& out) {
  if (p == nullptr) return nullptr;
  const std::ptrdiff_t left = end - p;
  if (left >= 3) {
    const auto tens = static_cast<unsigned>(p[0] - '0');
    const auto ones = static_cast<unsigned>(p[1] - '0');
    if (tens <= 9) {
      if (p[1] == '\0') {
        out = static_cast<double>(tens);
        return p + 2;
      }
      if (ones <= 9 && p[2] == '\0') {
        out = static_cast<double>(tens * 10 + ones);
        return p + 3;
      }
    }
  }
  if (left > 0 && end - begin >= 8) {
    const std::uint64_t x = left >= 8 ? Load8(p) : Load8(end - 8) >> (8 * (8 - left));
    if (const int nul = ReadEightDigits(x, out); nul >= 0 && nul < left) return p + nul + 1;
  }
  return Decimal(p, begin, end, out);
}

inline DecodeResult Ok(ServerMessageId id, std::string_view name) {
  DecodeResult result;
  result.message_id = Number(id);
  result.message = name;
  return result;
}

// ---- First tier: one-digit fields before the price ----

// Zero when `y`, 8 bytes of a body with "0" taken away from every other
// byte (x ^ 0x0030003000300030), held four one-digit fields: each even
// byte 0-9, each odd one the NUL. A byte below 16 plus 6 stays below 16
// exactly when it is 0-9, and no sum carries into the next byte.
[[gnu::always_inline]] inline std::uint64_t NotFourDigitFields(std::uint64_t y) {
  return (y & 0xFFF0FFF0FFF0FFF0) | ((y + 0x0006000600060006) & 0x00F000F000F000F0);
}

// `y` as NotFourDigitFields passed it: "2\0" version ticker type, the size at 8.
[[gnu::always_inline]] inline bool TickSizeShape(const char* begin, const char* end,
                                                 std::uint64_t y, ServerMessageVisitor& v) {
  TickSizeMessage m;
  m.ticker_id = static_cast<int>((y >> 32) & 0xF);
  m.tick_type = static_cast<int>((y >> 48) & 0xF);
  if (Size(begin + 8, begin, end, m.size) == nullptr) return false;
  v.OnTickSize(m);
  return true;
}

// "1\0" version ticker type, the price at 8.
[[gnu::always_inline]] inline bool TickPriceShape(const char* begin, const char* end,
                                                  std::uint64_t y, ServerMessageVisitor& v) {
  TickPriceMessage m;
  m.ticker_id = static_cast<int>((y >> 32) & 0xF);
  m.tick_type = static_cast<int>((y >> 48) & 0xF);
  const char* p = Double(begin + 8, begin, end, m.price);
  p = Size(p, begin, end, m.size);
  p = Int(p, end, m.attr_mask);
  if (p == nullptr) return false;
  v.OnTickPrice(m);
  return true;
}

// "12\0" version ticker position operation side, the price at 13; the body
// holds 17 bytes at least. Bytes 0-7 and 5-12 are checked, with "12" and
// every NUL and "0" taken away.
[[gnu::always_inline]] inline bool MarketDepthShape(const char* begin, const char* end,
                                                    ServerMessageVisitor& v) {
  const std::uint64_t y0 = Load8(begin) ^ 0x3000300030003231;
  const std::uint64_t y1 = Load8(begin + 5) ^ 0x0030003000300030;
  if (((y0 & 0xF0FFF0FFF0FFFFFF) | ((y0 + 0x0600060006000000) & 0xF000F000F0000000) |
       NotFourDigitFields(y1)) != 0)
    return false;
  MarketDepthMessage m;
  m.ticker_id = static_cast<int>((y0 >> 40) & 0xF);
  m.position = static_cast<int>((y0 >> 56) & 0xF);
  m.operation = static_cast<int>((y1 >> 32) & 0xF);
  m.side = static_cast<int>((y1 >> 48) & 0xF);
  const char* p = Double(begin + 13, begin, end, m.price);
  p = Size(p, begin, end, m.size);
  if (p == nullptr) return false;
  v.OnMarketDepth(m);
  return true;
}

// Every other frame, and these three in any other spelling: out of line.
DecodeResult DecodeAnyMessage(std::string_view body, ServerMessageVisitor& v);

}  // namespace detail::plain

[[gnu::always_inline]] inline DecodeResult DecodeServerMessage(std::string_view body,
                                                               ServerMessageVisitor& v) {
  if (body.size() >= 10) {
    const char* const b = body.data();
    const char* const end = b + body.size();
    const std::uint64_t y = detail::plain::Load8(b) ^ 0x0030003000300030;
    if (detail::plain::NotFourDigitFields(y) == 0) {
      // The first byte, a digit, is the message id.
      if ((y & 0xF) == 2 && detail::plain::TickSizeShape(b, end, y, v))
        return detail::plain::Ok(ServerMessageId::TickSize, "tickSize");
      if ((y & 0xF) == 1 && detail::plain::TickPriceShape(b, end, y, v))
        return detail::plain::Ok(ServerMessageId::TickPrice, "tickPrice");
    } else if (body.size() >= 17 && detail::plain::MarketDepthShape(b, end, v)) {
      return detail::plain::Ok(ServerMessageId::MarketDepth, "updateMktDepth");
    }
  }
  return detail::plain::DecodeAnyMessage(body, v);
}

}  // namespace kestrun::wire
