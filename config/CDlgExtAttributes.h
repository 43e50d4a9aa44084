#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "kit/Controls.h"

namespace kestrun {

class Browser;
class CRegistry;
class Prompter;

// "Extended Order Attributes": the broker order attributes every order
// carries. Four are edited here; the rest are carried through from the
// settings store unchanged. One instance lives for the run and keeps its
// values between uses.
class CDlgExtAttributes : public DialogModel {
 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdApiWebHelp = 1007;
  static constexpr int kIdTimeInForce = 1009;
  static constexpr int kIdTriggerMethod = 1033;
  static constexpr int kIdIgnoreRTH = 1034;
  static constexpr int kIdRTHonly = 1037;
  static constexpr int kIdTriggerText = 2001;  // first of the explanatory texts

  static constexpr std::string_view kCaption = "Ext.Attributes: Defaults";
  static constexpr std::string_view kTriggerTexts[] = {
      "Specifies how Simulated Stop, Stop-Limit and Trailing Stop orders are triggered. Valid "
      "values are:",
      "0 - the default value. The 'double bid/ask' method will be used for orders for OTC stocks "
      "and US options. All other orders will used the 'last' method.",
      "1 - use 'double bid/ask' method, where stop orders are triggered based on two consecutive "
      "bid or ask prices.",
      "2 - 'last' method, where stop orders are triggered based on the last price.",
      "3 - 'double-last' method, where stop orders are triggered based on last two prices.",
  };
  static constexpr std::string_view kMoreSettingsText =
      "A number of additional settings are not offered for editing here. Default settings are "
      "generally adequate. Check API guide on the IB web site for details.";

  // The values, with the ones a new session starts with.
  struct Values {
    std::string timeInForce = "DAY";
    std::string ocaGroup;
    std::string account;
    std::string openClose = "O";
    std::int32_t origin = 0;
    std::string orderRef;
    std::int32_t transmit = 1;
    std::int32_t parentId = 0;
    std::int32_t blockOrder = 0;
    std::int32_t displaySize = 0;  // always 0
    std::int32_t ignoreRTH = 0;
    std::int32_t rthOnly = 0;
    std::int32_t sweepToFill = 0;
    std::int32_t triggerMethod = 0;
    std::int32_t hidden = 0;
    friend bool operator==(const Values&, const Values&) = default;
  };

  CDlgExtAttributes(Prompter& prompter, Browser& browser);

  std::string_view Kind() const override { return "CDlgExtAttributes"; }

  // Reads every value from the registry's current key, with its default.
  void Load(const CRegistry& registry);
  // The address "IB API Web Help" opens.
  void SetApiWebHelpUrl(std::string url) { api_web_help_url_ = std::move(url); }

  const Values& values() const { return values_; }
  void SetValues(const Values& values) { values_ = values; }

  // Handlers.
  void OnInitDialog();
  // Reads the four edits (the numbers must be integers) and closes.
  void OnOK();
  void OnCancel();
  void OnApiWebHelp();

 private:
  void OnEvent(const ControlEvent& event);

  Prompter& prompter_;
  Browser& browser_;
  Values values_;
  std::string api_web_help_url_;
};

}  // namespace kestrun
