#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

namespace kestrun::wire::testing {

// The fields of one frame body (each field's NUL removed).
inline std::vector<std::string> SplitFields(std::string_view body) {
  std::vector<std::string> fields;
  std::size_t start = 0;
  for (std::size_t i = 0; i < body.size(); ++i) {
    if (body[i] == '\0') {
      fields.emplace_back(body.substr(start, i - start));
      start = i + 1;
    }
  }
  EXPECT_EQ(start, body.size()) << "body does not end in NUL";
  return fields;
}

// The body of a whole frame, after checking that its length prefix counts
// exactly the rest.
inline std::string_view BodyOf(std::string_view frame) {
  EXPECT_GE(frame.size(), 4u);
  if (frame.size() < 4) return {};
  const auto b = [&](std::size_t i) {
    return static_cast<std::uint32_t>(static_cast<unsigned char>(frame[i]));
  };
  const std::uint32_t length = (b(0) << 24) | (b(1) << 16) | (b(2) << 8) | b(3);
  EXPECT_EQ(length, frame.size() - 4);
  return frame.substr(4);
}

inline std::vector<std::string> FrameFields(std::string_view frame) {
  return SplitFields(BodyOf(frame));
}

// A body from fields, each given its NUL.
inline std::string Body(const std::vector<std::string>& fields) {
  std::string body;
  for (const std::string& f : fields) {
    body += f;
    body.push_back('\0');
  }
  return body;
}

inline std::string LengthPrefix(std::uint32_t n) {
  std::string s(4, '\0');
  s[0] = static_cast<char>((n >> 24) & 0xFF);
  s[1] = static_cast<char>((n >> 16) & 0xFF);
  s[2] = static_cast<char>((n >> 8) & 0xFF);
  s[3] = static_cast<char>(n & 0xFF);
  return s;
}

inline std::string Framed(const std::vector<std::string>& fields) {
  const std::string body = Body(fields);
  return LengthPrefix(static_cast<std::uint32_t>(body.size())) + body;
}

}  // namespace kestrun::wire::testing
