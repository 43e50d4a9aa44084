#pragma once

// The columns of the two lists that hold one row per linked account (row 0
// = Acc1): the orders list and the status list. Trading writes the rows;
// the main window lays the columns out in this order.
namespace kestrun::account_rows {

namespace orders {
inline constexpr int kColTws = 0;  // "Tws", with the account's check box
inline constexpr int kColId = 1;
inline constexpr int kColAction = 2;
inline constexpr int kColQty = 3;
inline constexpr int kColType = 4;
inline constexpr int kColStopPrice = 5;  // "StpP"
inline constexpr int kColLimitPrice1 = 6;
inline constexpr int kColLimitPrice2 = 7;
inline constexpr int kColLimitPrice3 = 8;
}  // namespace orders

namespace status {
inline constexpr int kColTws = 0;
inline constexpr int kColIdPos = 1;  // "Id/Pos"
inline constexpr int kColStatus = 2;
inline constexpr int kColFilled = 3;
inline constexpr int kColRemaining = 4;
inline constexpr int kColLastFill = 5;
inline constexpr int kColAvgFill = 6;
}  // namespace status

}  // namespace kestrun::account_rows
