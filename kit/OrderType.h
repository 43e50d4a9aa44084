#pragma once

// Sides and types of orders: words only on the wire and in the trader's
// lines; between modules these enums.

#include <optional>
#include <string_view>

namespace kestrun {

enum class OrderSide { Buy, Sell };

// The order types the program places.
enum class OrderType {
  Market,           // "MKT"
  Limit,            // "LMT"
  Stop,             // "STP"
  TrailingStop,     // "TRAIL"
  LimitIfTouched,   // "LIT"
  MarketIfTouched,  // "MIT"
};

// "BUY" / "SELL".
constexpr std::string_view Text(OrderSide side) { return side == OrderSide::Buy ? "BUY" : "SELL"; }
constexpr std::string_view Text(OrderType type) {
  switch (type) {
    case OrderType::Market:
      return "MKT";
    case OrderType::Limit:
      return "LMT";
    case OrderType::Stop:
      return "STP";
    case OrderType::TrailingStop:
      return "TRAIL";
    case OrderType::LimitIfTouched:
      return "LIT";
    case OrderType::MarketIfTouched:
      return "MIT";
  }
  return "MKT";
}

// A console's word read back; nothing for a word the program does not place.
constexpr std::optional<OrderSide> SideFromText(std::string_view text) {
  if (text == "BUY") return OrderSide::Buy;
  if (text == "SELL") return OrderSide::Sell;
  return std::nullopt;
}
constexpr std::optional<OrderType> TypeFromText(std::string_view text) {
  for (const OrderType t :
       {OrderType::Market, OrderType::Limit, OrderType::Stop, OrderType::TrailingStop,
        OrderType::LimitIfTouched, OrderType::MarketIfTouched}) {
    if (Text(t) == text) return t;
  }
  return std::nullopt;
}

// A side that may not be chosen yet: "" for none.
constexpr std::string_view ActionText(std::optional<OrderSide> side) {
  return side ? Text(*side) : std::string_view();
}

constexpr OrderSide Opposite(OrderSide side) {
  return side == OrderSide::Buy ? OrderSide::Sell : OrderSide::Buy;
}

// Which of the two prices an order type uses; the other travels as "not set".
constexpr bool UsesLimitPrice(OrderType type) {
  return type == OrderType::Limit || type == OrderType::LimitIfTouched;
}
constexpr bool UsesAuxPrice(OrderType type) {
  return type == OrderType::Stop || type == OrderType::TrailingStop ||
         type == OrderType::LimitIfTouched || type == OrderType::MarketIfTouched;
}

}  // namespace kestrun
