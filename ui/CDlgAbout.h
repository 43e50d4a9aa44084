#pragma once

#include <string_view>

#include "kit/Controls.h"

namespace kestrun {

// The About box, opened modally from the main window's system menu.
class CDlgAbout final : public DialogModel {
 public:
  static constexpr int kOkId = 1;
  static constexpr int kTextId = 1201;
  static constexpr int kVersionId = 1202;
  static constexpr std::string_view kCaption = "About the Kestrun utility program";
  static constexpr std::string_view kText = "Simple Order Entry program for IB TWS";
  static constexpr std::string_view kOkTooltip = "home sweet home...";
  // Below the text: "Version 0.1.0".
  static constexpr std::string_view kVersionPrefix = "Version ";

  CDlgAbout();
  std::string_view Kind() const override { return "CDlgAbout"; }
};

}  // namespace kestrun
