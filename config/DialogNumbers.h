#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrun {

class Prompter;

// The number fields of the settings dialogs read their text the way dialog
// data exchange always has: blanks around the number are allowed, anything
// else is refused with the standard prompt and the dialog stays open.
inline constexpr std::string_view kPromptInteger = "Please enter an integer.";
inline constexpr std::string_view kPromptNumber = "Please enter a number.";

std::optional<std::int32_t> ParseInteger(std::string_view text);
// Finite numbers only; the decimal point is '.' whatever the locale.
std::optional<double> ParseNumber(std::string_view text);

// Shows the standard prompt for a field that does not hold its kind.
void PromptInvalidInteger(Prompter& prompter);
void PromptInvalidNumber(Prompter& prompter);

// "%i" and "%.2f" as the dialogs show them, and the shortest text that reads
// back as the same double (what an edit shows for a double member).
std::string IntegerText(std::int32_t value);
std::string PointsText(double value);
std::string NumberText(double value);

}  // namespace kestrun
