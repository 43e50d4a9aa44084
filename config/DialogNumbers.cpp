/*
 * Turns the text of dialog fields into numbers and back, and tells the trader when a text does not
 * qualify. Both parsers take one path: trim the blanks, drop a plus sign, then accept the text
 * only if the standard parser consumes all of it. They show nothing themselves; an empty optional
 * leaves it to the caller to raise the matching prompt.
 */
#include "config/DialogNumbers.h"

#include <charconv>
#include <cmath>

#include "kit/Controls.h"
#include "kit/Format.h"
#include "platform/Prompter.h"

namespace kestrun {
namespace {

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// Drops one leading '+'; false when nothing is left or a second sign
// follows ("+-5" is not a number, though the parser alone would take "-5").
bool StripPlus(std::string_view& text) {
  // The sign has to go first because std::from_chars accepts a leading minus but no plus.
  if (!text.empty() && text.front() == '+') {
    text.remove_prefix(1);
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) return false;
  }
  return !text.empty();
}

}  // namespace

std::optional<std::int32_t> ParseInteger(std::string_view text) {
  text = Trimmed(text);
  if (!StripPlus(text)) return std::nullopt;
  std::int32_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end test refuses trailing text: "12a" parses as 12 but stops at the 'a'. A value beyond 32
  // bits, such as 2147483648, fails through ec.
  if (ec != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::optional<double> ParseNumber(std::string_view text) {
  text = Trimmed(text);
  if (!StripPlus(text)) return std::nullopt;
  double value = 0.0;
  const auto [end, ec] =
      std::from_chars(text.data(), text.data() + text.size(), value, std::chars_format::general);
  // std::from_chars also reads "inf" and "nan" without an error, so finiteness needs its own test.
  if (ec != std::errc{} || end != text.data() + text.size() || !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

void PromptInvalidInteger(Prompter& prompter, ControlSet& controls, int field_id) {
  prompter.Ask(kPromptInteger, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Warning);
  controls.RequestFocus(field_id);
}

void PromptInvalidNumber(Prompter& prompter, ControlSet& controls, int field_id) {
  prompter.Ask(kPromptNumber, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Warning);
  controls.RequestFocus(field_id);
}

bool RefuseUnsendableText(Prompter& prompter, std::string_view field, std::string_view text) {
  // An empty result of this check shows nothing; a refusal prompts but, unlike the two functions
  // above, leaves the focus alone.
  if (IsPlainAscii(text)) return false;
  const std::string message = std::string(field) + std::string(kPromptPlainText);
  prompter.Ask(message, Prompter::kProgramCaption, PromptButtons::Ok, PromptIcon::Warning);
  return true;
}

std::string IntegerText(std::int32_t value) { return Format("%i", value); }

std::string PointsText(double value) { return Format("%.2f", value); }

std::string NumberText(double value) {
  char buffer[64] = {};
  // Without a format or precision, to_chars picks the shortest exact form: 0.1 gives "0.1", where
  // PointsText gives "0.10".
  const auto [end, ec] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (ec != std::errc{}) return Format("%g", value);
  return std::string(buffer, end);
}

}  // namespace kestrun
