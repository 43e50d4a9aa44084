#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "kit/Controls.h"

namespace kestrun {

class Prompter;

// Up to three limit targets for one entry: contracts (or shares) and points
// from the fill of each, which must add up to the order size. A new dialog is
// made for every use; it keeps nothing.
class CDlgFractExits : public DialogModel {
 public:
  static constexpr int kIdOk = 1;
  static constexpr int kIdCancel = 2;
  static constexpr int kIdContracts1 = 1009;
  static constexpr int kIdPoints1 = 1010;
  static constexpr int kIdContracts2 = 1011;
  static constexpr int kIdPoints2 = 1012;
  static constexpr int kIdContracts3 = 1013;
  static constexpr int kIdPoints3 = 1014;
  static constexpr int kIdTotal = 1015;
  static constexpr int kIdHeading = 2001;

  static constexpr std::string_view kCaption = "Fractional Exits (Limit Orders)";
  static constexpr std::string_view kHeading = "Cts/Shares   Points";
  static constexpr std::string_view kNegativeValues = "Incorrect settings: negative values!!";
  static constexpr std::string_view kIncorrectSum = "Incorrect sum of contracts/shares!!";
  static constexpr std::string_view kCheckOrder = "Limit Target: please check order";
  static constexpr std::string_view kFirstRequired = "First Limit Target is required.";

  struct Values {
    std::int32_t total = 0;
    std::array<std::int32_t, 3> contracts{0, 0, 0};
    std::array<double, 3> points{0.0, 0.0, 0.0};
    friend bool operator==(const Values&, const Values&) = default;
  };

  explicit CDlgFractExits(Prompter& prompter);

  std::string_view Kind() const override { return "CDlgFractExits"; }

  // Before the run: the values the edits start with.
  void SetValues(const Values& values) { values_ = values; }
  const Values& values() const { return values_; }

  // Handlers.
  void OnInitDialog();
  // The trader changed the contracts of exit 1, 2 or 3 (index 0..2): the
  // other exits take up the rest of the total.
  void OnContractsChanged(int exit_index);
  // Checks the split; closes only when it is sound.
  void OnOK();
  void OnCancel();

  // The edit of exit `exit_index` (0..2).
  static constexpr int ContractsId(int exit_index) { return kIdContracts1 + 2 * exit_index; }
  static constexpr int PointsId(int exit_index) { return kIdPoints1 + 2 * exit_index; }

 private:
  void OnEvent(const ControlEvent& event);
  // Reads every edit into `out`; shows the standard prompt and returns false
  // when one does not hold a number.
  bool ReadEdits(Values& out, bool quiet_when_unfinished);
  void ShowValues();
  // The text of the first failed check, or empty when the split is sound.
  std::string_view FirstFailure(const Values& v) const;

  Prompter& prompter_;
  Values values_;
  Values opened_with_;
};

}  // namespace kestrun
