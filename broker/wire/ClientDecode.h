#pragma once

// Client side: decoding of server -> client frame bodies.
//
//   class Sink : public wire::ServerMessageVisitor { void OnTickPrice(...) override; ... };
//   wire::DecodeResult r = wire::DecodeServerMessage(frame.body, sink);
//   if (r.malformed()) { close the link; report r.Describe() }
//   // r.status == Skipped: an id this client does not handle; ignore it.
//
// The first frame after the version text has no message id: decode it with
// Decode(body, ServerHelloMessage&) and refuse any version but kServerVersion.
//
// The market-data path (tickPrice, tickSize, tickString, tickGeneric,
// market depth) allocates nothing: its messages hold views into the body.

#include <string_view>

#include "broker/wire/DecodeResult.h"
#include "broker/wire/Messages.h"

namespace kestrun::wire {

// One virtual per message, each a no-op unless overridden. Views in the
// messages are valid only during the call.
class ServerMessageVisitor {
 public:
  virtual ~ServerMessageVisitor() = default;
  virtual void OnTickPrice(const TickPriceMessage&) {}
  virtual void OnTickSize(const TickSizeMessage&) {}
  virtual void OnTickString(const TickStringMessage&) {}
  virtual void OnTickGeneric(const TickGenericMessage&) {}
  virtual void OnTickReqParams(const TickReqParamsMessage&) {}
  virtual void OnMarketDataType(const MarketDataTypeMessage&) {}
  virtual void OnTickSnapshotEnd(const TickSnapshotEndMessage&) {}
  virtual void OnOrderStatus(const OrderStatusMessage&) {}
  virtual void OnError(const ErrorMessage&) {}
  virtual void OnOpenOrder(const OpenOrderMessage&) {}
  virtual void OnOpenOrderEnd(const OpenOrderEndMessage&) {}
  virtual void OnNextValidId(const NextValidIdMessage&) {}
  virtual void OnManagedAccounts(const ManagedAccountsMessage&) {}
  virtual void OnPortfolio(const PortfolioMessage&) {}
  virtual void OnAccountValue(const AccountValueMessage&) {}
  virtual void OnAccountTime(const AccountTimeMessage&) {}
  virtual void OnAccountDownloadEnd(const AccountDownloadEndMessage&) {}
  virtual void OnContractDetails(const ContractDetailsMessage&) {}
  virtual void OnContractDetailsEnd(const ContractDetailsEndMessage&) {}
  virtual void OnExecution(const ExecutionMessage&) {}
  virtual void OnExecutionsEnd(const ExecutionsEndMessage&) {}
  virtual void OnCommissionReport(const CommissionReportMessage&) {}
  virtual void OnMarketDepth(const MarketDepthMessage&) {}
  virtual void OnNewsBulletin(const NewsBulletinMessage&) {}
  virtual void OnAdvisorData(const AdvisorDataMessage&) {}
  virtual void OnReplaceAdvisorDataEnd(const ReplaceAdvisorDataEndMessage&) {}
  virtual void OnPosition(const PositionMessage&) {}
  virtual void OnPositionEnd(const PositionEndMessage&) {}
  virtual void OnCurrentTime(const CurrentTimeMessage&) {}
};

// Decodes one frame body and calls the matching visitor method (only when
// the whole message decoded). Unknown ids are Skipped; bad bodies Malformed.
// Inline (QuickDecode.h, at the end of this header): the market data that
// is nearly the whole stream is read in the caller.
[[gnu::always_inline]] inline DecodeResult DecodeServerMessage(std::string_view body,
                                                               ServerMessageVisitor& visitor);

// The message id of a body (its first field), or -1 when it has none.
int PeekMessageId(std::string_view body);

// Single-message decoders: each checks the message id and the layout.
DecodeResult Decode(std::string_view body, ServerHelloMessage& out);
DecodeResult Decode(std::string_view body, TickPriceMessage& out);
DecodeResult Decode(std::string_view body, TickSizeMessage& out);
DecodeResult Decode(std::string_view body, TickStringMessage& out);
DecodeResult Decode(std::string_view body, TickGenericMessage& out);
DecodeResult Decode(std::string_view body, TickReqParamsMessage& out);
DecodeResult Decode(std::string_view body, MarketDataTypeMessage& out);
DecodeResult Decode(std::string_view body, TickSnapshotEndMessage& out);
DecodeResult Decode(std::string_view body, OrderStatusMessage& out);
DecodeResult Decode(std::string_view body, ErrorMessage& out);
DecodeResult Decode(std::string_view body, OpenOrderMessage& out);
DecodeResult Decode(std::string_view body, OpenOrderEndMessage& out);
DecodeResult Decode(std::string_view body, NextValidIdMessage& out);
DecodeResult Decode(std::string_view body, ManagedAccountsMessage& out);
DecodeResult Decode(std::string_view body, PortfolioMessage& out);
DecodeResult Decode(std::string_view body, AccountValueMessage& out);
DecodeResult Decode(std::string_view body, AccountTimeMessage& out);
DecodeResult Decode(std::string_view body, AccountDownloadEndMessage& out);
DecodeResult Decode(std::string_view body, ContractDetailsMessage& out);
DecodeResult Decode(std::string_view body, ContractDetailsEndMessage& out);
DecodeResult Decode(std::string_view body, ExecutionMessage& out);
DecodeResult Decode(std::string_view body, ExecutionsEndMessage& out);
DecodeResult Decode(std::string_view body, CommissionReportMessage& out);
// Accepts both updateMktDepth and updateMktDepthL2.
DecodeResult Decode(std::string_view body, MarketDepthMessage& out);
DecodeResult Decode(std::string_view body, NewsBulletinMessage& out);
DecodeResult Decode(std::string_view body, AdvisorDataMessage& out);
DecodeResult Decode(std::string_view body, ReplaceAdvisorDataEndMessage& out);
DecodeResult Decode(std::string_view body, PositionMessage& out);
DecodeResult Decode(std::string_view body, PositionEndMessage& out);
DecodeResult Decode(std::string_view body, CurrentTimeMessage& out);

// \uXXXX escapes (and surrogate pairs) to UTF-8; anything else is kept.
std::string UnescapeUnicode(std::string_view text);

}  // namespace kestrun::wire

#include "broker/wire/QuickDecode.h"
