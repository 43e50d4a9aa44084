#pragma once

#include <string>
#include <string_view>

#include "kit/Controls.h"

namespace kestrun {

// "Financial Advisor": the three advisor documents (groups, allocation
// profiles, aliases) as editable text. Modal; OK keeps the edits, Cancel
// drops them.
class CDlgFinancialAdvisor final : public DialogModel {
 public:
  static constexpr int kOkId = 1;
  static constexpr int kCancelId = 2;
  static constexpr int kGroupsId = 1116;
  static constexpr int kProfilesId = 1117;
  static constexpr int kAliasesId = 1118;
  static constexpr std::string_view kCaption = "Financial Advisor";
  // The template's size in dialog units.
  static constexpr int kWidth_dlu = 345;
  static constexpr int kHeight_dlu = 270;

  CDlgFinancialAdvisor();
  std::string_view Kind() const override { return "CDlgFinancialAdvisor"; }

  // The documents as the console sends them (LF line breaks); the edits
  // show them with CR LF.
  void SetDocuments(std::string_view groups, std::string_view profiles, std::string_view aliases);
  // The edited documents with LF line breaks again.
  std::string Groups() const { return Document(kGroupsId); }
  std::string Profiles() const { return Document(kProfilesId); }
  std::string Aliases() const { return Document(kAliasesId); }

 private:
  std::string Document(int id) const;
  void OnControlEvent(const ControlEvent& event);
};

}  // namespace kestrun
