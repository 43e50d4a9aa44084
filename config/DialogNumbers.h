#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun {

class ControlSet;
class Prompter;

// The number fields of the settings dialogs read their text the way dialog
// data exchange always has: blanks around the number are allowed, anything
// else is refused with the standard prompt and the dialog stays open.
inline constexpr std::string_view kPromptInteger = "Please enter an integer.";
inline constexpr std::string_view kPromptNumber = "Please enter a number.";

std::optional<std::int32_t> ParseInteger(std::string_view text);
// Finite numbers only; the decimal point is '.' whatever the locale.
std::optional<double> ParseNumber(std::string_view text);

// Shows the standard prompt for a field that does not hold its kind, then
// puts the keyboard focus on that field with its text selected.
void PromptInvalidInteger(Prompter& prompter, ControlSet& controls, int field_id);
void PromptInvalidNumber(Prompter& prompter, ControlSet& controls, int field_id);

// A text field whose value goes to the broker takes plain ASCII only (no
// accents, no other alphabets, no control characters): anything else is
// refused with the field's label and this prompt, and the dialog stays open.
// True when refused.
inline constexpr std::string_view kPromptPlainText =
    ": please use plain letters, digits and signs only (ASCII); the broker refuses any other "
    "character.";
bool RefuseUnsendableText(Prompter& prompter, std::string_view field, std::string_view text);

// "%i" and "%.2f" as the dialogs show them, and the shortest text that reads
// back as the same double (what an edit shows for a double member).
std::string IntegerText(std::int32_t value);
std::string PointsText(double value);
std::string NumberText(double value);

}  // namespace kestrun
