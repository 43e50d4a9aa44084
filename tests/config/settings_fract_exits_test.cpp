// The fractional-exits dialog: the contracts arithmetic and the checks of OK.
#include <gtest/gtest.h>

#include "config/CDlgFractExits.h"
#include "platform/testing/Scripted.h"

namespace kestrun {
namespace {

using Values = CDlgFractExits::Values;

// Runs the dialog against a scripted prompter, which records prompts, and its own control set. The
// prompter is declared before the dialog because members are built in that order and the dialog's
// initializer needs it. Values reads as total, contracts per exit, points per exit.
class FractExits : public ::testing::Test {
 protected:
  // The values go in before OnInitDialog, which is called by hand after BeginModal; the edits show
  // them from then on.
  void Open(const Values& v) {
    dialog.SetValues(v);
    dialog.BeginModal(nullptr);
    dialog.OnInitDialog();
  }
  // Exit indexes count from 0. A failed ASSERT leaves only this helper, and the calling test runs
  // on.
  void TypeContracts(int exit_index, const char* text) {
    ASSERT_TRUE(dialog.controls().Type(CDlgFractExits::ContractsId(exit_index), text));
  }
  void TypePoints(int exit_index, const char* text) {
    ASSERT_TRUE(dialog.controls().Type(CDlgFractExits::PointsId(exit_index), text));
  }
  std::string Shown(int id) const { return std::string(dialog.controls().Text(id)); }

  testing::ScriptedPrompter prompter;
  CDlgFractExits dialog{prompter};
};

// Each edit keeps the sum at the total of 3: (2,1,0), then (2,0,1), (1,0,2) and (1,1,1). Which
// exit takes the rest depends on the one typed into and on whether contracts 3 is 0, so the steps
// build on each other and cannot be reordered.
TEST_F(FractExits, OtherExitsTakeUpTheRestOfTheTotal) {
  Open(Values{3, {0, 0, 0}, {2, 4, 0}});
  EXPECT_EQ(Shown(CDlgFractExits::kIdTotal), "3");

  TypeContracts(0, "2");  // contracts 3 is 0: exit 2 takes the rest
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts2), "1");
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts3), "0");

  TypeContracts(1, "0");  // exit 3 takes the rest of exit 2
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts3), "1");

  TypeContracts(0, "1");  // contracts 3 is not 0 now: it takes the rest
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts2), "0");
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts3), "2");

  TypeContracts(2, "1");  // exit 2 takes the rest of exit 3
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts2), "1");
  EXPECT_TRUE(prompter.shown().empty());
}

// An empty box or a lone minus may be the start of a number, so it is neither refused nor counted
// as 0; counting it as 0 would hand all 3 contracts to exit 2.
TEST_F(FractExits, TextWhileTypingWaitsButJunkGetsThePrompt) {
  Open(Values{3, {3, 0, 0}, {2, 0, 0}});
  TypeContracts(0, "");
  TypeContracts(0, "-");
  EXPECT_TRUE(prompter.shown().empty());
  EXPECT_EQ(Shown(CDlgFractExits::kIdContracts2), "0");  // nothing recalculated
  TypeContracts(0, "x");
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Please enter an integer."}));
}

struct OkCase {
  const char* name;
  Values v;
  const char* message;  // empty: accepted
};

class FractExitsOk : public FractExits, public ::testing::WithParamInterface<OkCase> {};

TEST_P(FractExitsOk, ChecksInOrder) {
  const OkCase& c = GetParam();
  // The dialog opens with zeros, so the accepted values can only match the case if OnOK read them
  // from the edits.
  Open(Values{c.v.total, {0, 0, 0}, {0, 0, 0}});
  for (int i = 0; i < 3; ++i) {
    const auto n = static_cast<std::size_t>(i);
    // Set the edits as typed text without the recalculation of the handlers.
    dialog.controls().SetText(CDlgFractExits::ContractsId(i), std::to_string(c.v.contracts[n]));
    dialog.controls().SetText(CDlgFractExits::PointsId(i), std::to_string(c.v.points[n]));
  }
  dialog.OnOK();
  if (std::string(c.message).empty()) {
    // The streamed text is evaluated only when the check fails, so front() is not reached on an
    // empty list.
    EXPECT_TRUE(prompter.shown().empty()) << prompter.shown().front().text;
    EXPECT_TRUE(dialog.HasEnded());
    EXPECT_EQ(dialog.Result(), DialogResult::Ok);
    EXPECT_EQ(dialog.values().contracts, c.v.contracts);
    EXPECT_EQ(dialog.values().points, c.v.points);
  } else {
    EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{c.message}));
    EXPECT_FALSE(dialog.HasEnded());
    // The entered values stay in the edits.
    EXPECT_EQ(Shown(CDlgFractExits::kIdContracts1), std::to_string(c.v.contracts[0]));
  }
}

// Negative sums to 3 + 1 - 1 = 3, so the sum check alone would let it through. In Single, exits 2
// and 3 have 0 points but also 0 contracts, which is accepted.
INSTANTIATE_TEST_SUITE_P(
    Cases, FractExitsOk,
    ::testing::Values(
        OkCase{"Split", {3, {2, 1, 0}, {2, 4, 0}}, ""},
        OkCase{"Single", {3, {3, 0, 0}, {2, 0, 0}}, ""},
        OkCase{"Negative", {3, {3, 1, -1}, {2, 4, 6}}, "Incorrect settings: negative values!!"},
        // A target taking contracts at no distance would fill at the entry price.
        OkCase{"ZeroPoints", {3, {2, 1, 0}, {2, 0, 0}}, "Incorrect settings: negative values!!"},
        OkCase{
            "NegativePoints", {3, {3, 0, 0}, {-1, 0, 0}}, "Incorrect settings: negative values!!"},
        OkCase{"Sum", {4, {2, 1, 0}, {2, 4, 0}}, "Incorrect sum of contracts/shares!!"},
        OkCase{"Order", {3, {2, 1, 0}, {4, 2, 0}}, "Limit Target: please check order"},
        OkCase{"EqualTargets", {3, {2, 1, 0}, {4, 4, 0}}, "Limit Target: please check order"},
        // Target 3 is not compared.
        OkCase{"ThirdNotCompared", {3, {1, 1, 1}, {2, 4, 1}}, ""},
        OkCase{"FirstRequired", {3, {0, 3, 0}, {0, 3, 0}}, "First Limit Target is required."}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FractExits, NumberFieldHoldingTextKeepsTheDialogOpen) {
  Open(Values{3, {3, 0, 0}, {2, 0, 0}});
  TypePoints(1, "two");
  dialog.OnOK();
  EXPECT_EQ(prompter.Texts(), (std::vector<std::string>{"Please enter a number."}));
  EXPECT_FALSE(dialog.HasEnded());
}

TEST_F(FractExits, CancelHandsBackWhatItWasOpenedWith) {
  const Values opened{3, {2, 1, 0}, {2, 4, 0}};
  Open(opened);
  TypeContracts(0, "3");
  // Exit 1 now stands at 9 points, past the 4 of exit 2.
  TypePoints(0, "9");
  dialog.OnOK();  // refused: still open with the typed values
  ASSERT_FALSE(dialog.HasEnded());
  dialog.OnCancel();
  EXPECT_EQ(dialog.Result(), DialogResult::Cancel);
  EXPECT_EQ(dialog.values(), opened);
}

}  // namespace
}  // namespace kestrun
