#pragma once

#include <string>
#include <string_view>

namespace kestrun {

// Errors the console link reports itself (never sent by a console), with
// the codes and texts the broker's own client library uses for them. They
// reach the program as errorMessage events with the id -1.
inline constexpr int kNoValidId = -1;

inline constexpr int kAlreadyConnectedCode = 501;
inline constexpr std::string_view kAlreadyConnectedText = "Already connected.";

// Nothing listening, an unknown host, or a console that never answered the
// version text within CTws::kHandshakeTimeout_ms.
inline constexpr int kConnectFailCode = 502;
inline constexpr std::string_view kConnectFailText =
    "Couldn't connect to TWS. Confirm that \"Enable ActiveX and Socket Clients\" is enabled and "
    "connection port is the same as \"Socket Port\" on the TWS \"Edit->Global "
    "Configuration...->API->Settings\" menu.";

// A console that answered the version text but never sent the next valid
// order id within CTws::kHandshakeTimeout_ms: the link cannot place an order,
// so it is closed rather than left "connecting" without a word.
inline constexpr std::string_view kNoNextValidIdText =
    "Couldn't connect to TWS: the console answered but sent no next valid order id within 10 "
    "seconds; the connection is closed.";

// A method called while the link is not connected (or still on its way
// there): nothing was sent, and the caller is told so rather than left to
// believe an order or a cancel reached the console.
inline constexpr int kNotConnectedCode = 504;
inline constexpr std::string_view kNotConnectedText = "Not connected";

// The console answered with a server version this client does not speak.
// The text goes on with the version offered and the one this client needs.
inline constexpr int kUnsupportedVersionCode = 506;
inline constexpr std::string_view kUnsupportedVersionText = "Unsupported version";
// "Unsupported version: the console offers server version 190; Kestrun needs 176".
std::string UnsupportedVersionText(int offered_version);

// A request holding a text the broker does not take (outside plain
// printable ASCII) is not sent; the text goes on with the field's name.
inline constexpr int kInvalidTextCode = 579;
inline constexpr std::string_view kInvalidTextText = "Invalid symbol in string";

// The byte stream is broken: a length prefix of 0 or beyond the protocol's
// limit, or the connection ended in the middle of a message. The text
// continues with what was wrong.
inline constexpr int kBadLengthCode = 507;
inline constexpr std::string_view kBadLengthText = "Bad message length";

// A well-framed message that cannot be read (text in a number field, fields
// missing). The text continues with the message's name and the field, e.g.
// "Bad message: malformed orderStatus message: field 3 is not a number".
inline constexpr int kBadMessageCode = 508;
inline constexpr std::string_view kBadMessageText = "Bad message";

// The broker API release whose protocol this client speaks.
inline constexpr int kBrokerApiMajor = 10;
inline constexpr int kBrokerApiMinor = 19;

}  // namespace kestrun
