#pragma once

namespace kestrun::wire {

// Client -> server message ids.
enum class ClientMessageId : int {
  ReqMktData = 1,
  CancelMktData = 2,
  PlaceOrder = 3,
  CancelOrder = 4,
  ReqOpenOrders = 5,
  ReqAccountUpdates = 6,
  ReqExecutions = 7,
  ReqIds = 8,
  ReqContractDetails = 9,
  ReqMktDepth = 10,
  CancelMktDepth = 11,
  ReqNewsBulletins = 12,
  CancelNewsBulletins = 13,
  SetServerLogLevel = 14,
  ReqAllOpenOrders = 16,
  ReqManagedAccts = 17,
  RequestFA = 18,
  ReplaceFA = 19,
  ReqCurrentTime = 49,
  ReqPositions = 61,
  CancelPositions = 64,
  StartApi = 71,
};

// Server -> client message ids.
enum class ServerMessageId : int {
  TickPrice = 1,
  TickSize = 2,
  OrderStatus = 3,
  ErrMsg = 4,
  OpenOrder = 5,
  AccountValue = 6,
  PortfolioValue = 7,
  AccountUpdateTime = 8,
  NextValidId = 9,
  ContractData = 10,
  ExecutionData = 11,
  MarketDepth = 12,
  MarketDepthL2 = 13,
  NewsBulletins = 14,
  ManagedAccts = 15,
  ReceiveFA = 16,
  TickGeneric = 45,
  TickString = 46,
  CurrentTime = 49,
  ContractDataEnd = 52,
  OpenOrderEnd = 53,
  AccountDownloadEnd = 54,
  ExecutionDataEnd = 55,
  TickSnapshotEnd = 57,
  MarketDataType = 58,
  CommissionReport = 59,
  PositionData = 61,
  PositionEnd = 62,
  TickReqParams = 81,
  ReplaceFAEnd = 103,
};

constexpr int Number(ClientMessageId id) { return static_cast<int>(id); }
constexpr int Number(ServerMessageId id) { return static_cast<int>(id); }

}  // namespace kestrun::wire
