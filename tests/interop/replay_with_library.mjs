// Sends the requests of a capture again through the third-party library
// (@stoqey/ib), so that compare_captures.mjs can set what the library writes
// for the very values our program sent beside what our program wrote.
//
//   node replay_with_library.mjs --port P --capture OURS.jsonl [--client-id 7]
//
// Every request of the capture's first connection after startApi is read
// field by field (request_fields.mjs) and handed to the library's call for
// it, in the same order, with the same ids and values. Exits 0 once all are
// sent, 1 when the library does not connect within 10 s or a request has no
// call here.

import { readFileSync } from "node:fs";
import { IBApi, EventName } from "@stoqey/ib";
import { NAMES, TEXT, OPTIONAL } from "./request_fields.mjs";

const args = { port: 0, capture: "", clientId: 7 };
for (let i = 2; i < process.argv.length; i += 2) {
  const key = process.argv[i].replace(/^--/, "").replace(/-(.)/g, (_, c) => c.toUpperCase());
  if (!(key in args) || i + 1 >= process.argv.length) fail(`bad argument ${process.argv[i]}`);
  args[key] = typeof args[key] === "number" ? Number(process.argv[i + 1]) : process.argv[i + 1];
}
if (!args.port || !args.capture) fail("--port and --capture are needed");

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

// The value the library is given for one field: undefined for an empty or
// unset field (the library then writes its own "not set"), else the text,
// number or flag.
function value(name, text) {
  if (text === undefined || text === "") return undefined;
  if (TEXT.has(name)) return text;
  const v = Number(text);
  if (OPTIONAL.has(name) && (v >= 1.7976931348623157e308 || v === 2147483647)) return undefined;
  if (v >= 1e308) return undefined;
  return v;
}

function named(id, fields) {
  const names = NAMES[id];
  if (!names) fail(`no call for message ${id}`);
  const out = {};
  names.forEach((name, i) => {
    out[name] = value(name, fields[i]);
  });
  return out;
}

const CONTRACT = ["conId", "symbol", "secType", "lastTradeDateOrContractMonth", "strike", "right", "multiplier",
  "exchange", "primaryExchange", "currency", "localSymbol", "tradingClass"];
const NOT_ORDER = new Set(["msgId", "orderId", ...CONTRACT, "secIdType", "secId", "sharesAllocation",
  "deltaNeutralContractPresent", "conditionsCount", "scaleTable", "algoStrategy", "algoId", "orderMiscOptions"]);
const FLAGS = new Set(["transmit", "blockOrder", "sweepToFill", "outsideRth", "hidden", "allOrNone", "eTradeOnly",
  "firmQuoteOnly", "overridePercentageConstraints", "continuousUpdate", "optOutSmartRouting", "notHeld", "whatIf",
  "solicited", "randomizeSize", "randomizePrice", "dontUseAutoPriceForHedge", "isOmsContainer",
  "discretionaryUpToLimitPrice", "autoCancelParent", "snapshot", "regulatorySnapshot", "includeExpired",
  "isSmartDepth", "subscribe", "allMsgs"]);

function contractOf(v) {
  const c = {};
  for (const name of CONTRACT) if (v[name] !== undefined) c[name] = v[name];
  return c;
}

function orderOf(v) {
  const o = {};
  for (const [name, x] of Object.entries(v)) {
    if (NOT_ORDER.has(name) || x === undefined) continue;
    o[name] = FLAGS.has(name) ? x !== 0 : x;
  }
  return o;
}

const requests = [];
for (const line of readFileSync(args.capture, "utf8").split("\n")) {
  if (!line.trim()) continue;
  const m = JSON.parse(line);
  if (m.conn !== 1 || !m.fields || m.fields[0].startsWith("v") || m.fields[0] === "71") continue;
  requests.push(m.fields);
}

const ib = new IBApi({ host: "127.0.0.1", port: args.port });
ib.on(EventName.error, () => {});  // the console's answers do not matter here
const ready = new Promise((resolve) => ib.once(EventName.nextValidId, resolve));
ib.connect(args.clientId);
const timer = setTimeout(() => fail("no nextValidId within 10 s"), 10_000);
await ready;
clearTimeout(timer);

for (const fields of requests) {
  const id = fields[0];
  const v = named(id, fields);
  const flag = (name) => v[name] !== undefined && v[name] !== 0;
  switch (id) {
    case "1": ib.reqMktData(v.tickerId, contractOf(v), v.genericTickList ?? "", flag("snapshot"), flag("regulatorySnapshot")); break;
    case "2": ib.cancelMktData(v.tickerId); break;
    case "3": ib.placeOrder(v.orderId, contractOf(v), orderOf(v)); break;
    case "4": ib.cancelOrder(v.orderId); break;
    case "5": ib.reqOpenOrders(); break;
    case "6": ib.reqAccountUpdates(flag("subscribe"), v.acctCode ?? ""); break;
    case "7":
      ib.reqExecutions(v.reqId, { clientId: v.clientId, acctCode: v.acctCode, time: v.time, symbol: v.symbol,
        secType: v.secType, exchange: v.exchange, side: v.side });
      break;
    case "8": ib.reqIds(v.numIds); break;
    case "9": ib.reqContractDetails(v.reqId, { ...contractOf(v), includeExpired: flag("includeExpired") }); break;
    case "10": ib.reqMktDepth(v.tickerId, contractOf(v), v.numRows, flag("isSmartDepth")); break;
    case "11": ib.cancelMktDepth(v.tickerId, flag("isSmartDepth")); break;
    case "12": ib.reqNewsBulletins(flag("allMsgs")); break;
    case "13": ib.cancelNewsBulletins(); break;
    case "14": ib.setServerLogLevel(v.logLevel); break;
    case "16": ib.reqAllOpenOrders(); break;
    case "17": ib.reqManagedAccts(); break;
    case "18": ib.requestFA(v.faDataType); break;
    case "49": ib.reqCurrentTime(); break;
    default: fail(`no call for message ${id}`);
  }
  // Within the console's pace of 50 a second.
  await new Promise((r) => setTimeout(r, 25));
}
await new Promise((r) => setTimeout(r, 500));
ib.disconnect();
console.log(`OK replayed ${requests.length} requests`);
process.exit(0);
