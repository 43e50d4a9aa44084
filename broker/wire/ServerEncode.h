#pragma once

// Server -> client encoders, at server version 176, for the simulated
// console. Each Append writes one whole frame (length prefix included) to
// `out`; wire::Encode(message) (ClientEncode.h) returns it as a string.
// The legacy version fields carry the values a console sends.

#include <string>
#include <string_view>

#include "broker/wire/ClientEncode.h"
#include "broker/wire/Messages.h"

namespace kestrun::wire {

// The answer to the client's version text: serverVersion, connectionTime.
void Append(std::string& out, const ServerHelloMessage& message);

void Append(std::string& out, const TickPriceMessage& message);
void Append(std::string& out, const TickSizeMessage& message);
void Append(std::string& out, const TickStringMessage& message);
void Append(std::string& out, const TickGenericMessage& message);
void Append(std::string& out, const TickReqParamsMessage& message);
void Append(std::string& out, const MarketDataTypeMessage& message);
void Append(std::string& out, const TickSnapshotEndMessage& message);
void Append(std::string& out, const OrderStatusMessage& message);
void Append(std::string& out, const ErrorMessage& message);
void Append(std::string& out, const OpenOrderMessage& message);
void Append(std::string& out, const OpenOrderEndMessage& message);
void Append(std::string& out, const NextValidIdMessage& message);
void Append(std::string& out, const ManagedAccountsMessage& message);
void Append(std::string& out, const PortfolioMessage& message);
void Append(std::string& out, const AccountValueMessage& message);
void Append(std::string& out, const AccountTimeMessage& message);
void Append(std::string& out, const AccountDownloadEndMessage& message);
void Append(std::string& out, const ContractDetailsMessage& message);
void Append(std::string& out, const ContractDetailsEndMessage& message);
void Append(std::string& out, const ExecutionMessage& message);
void Append(std::string& out, const ExecutionsEndMessage& message);
void Append(std::string& out, const CommissionReportMessage& message);
// updateMktDepth, or updateMktDepthL2 when message.level2.
void Append(std::string& out, const MarketDepthMessage& message);
void Append(std::string& out, const NewsBulletinMessage& message);
void Append(std::string& out, const AdvisorDataMessage& message);
void Append(std::string& out, const ReplaceAdvisorDataEndMessage& message);
void Append(std::string& out, const PositionMessage& message);
void Append(std::string& out, const PositionEndMessage& message);
void Append(std::string& out, const CurrentTimeMessage& message);

// Escapes every character of UTF-8 text outside ASCII as \uXXXX (code points
// above U+FFFF as a surrogate pair; a byte that is not valid UTF-8 as its own
// value), as a console writes error texts. A backslash that a 'u' follows is
// escaped too (\u005c), so that the decoded text is the text encoded.
std::string EscapeNonAscii(std::string_view utf8);

}  // namespace kestrun::wire
