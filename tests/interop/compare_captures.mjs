// Compares two captures of capture_proxy.mjs message by message.
//
//   node compare_captures.mjs OURS.jsonl THEIRS.jsonl
//
// Pairs the n-th message of each message id from the first connection of each
// capture and prints every field that differs, with the placeOrder field names
// at server version 176. An empty field and a default or unset value are
// different texts on the wire, so they are listed too, marked "(empty)".
// Exit status 0 when every request layout (id and field count) matches,
// 1 otherwise.

import { readFileSync } from "node:fs";

const C13 = ["conId", "symbol", "secType", "lastTradeDateOrContractMonth", "strike", "right", "multiplier",
  "exchange", "primaryExchange", "currency", "localSymbol", "tradingClass"];

const PLACE_ORDER = ["msgId", "orderId", ...C13, "secIdType", "secId", "action", "totalQuantity", "orderType",
  "lmtPrice", "auxPrice", "tif", "ocaGroup", "account", "openClose", "origin", "orderRef", "transmit", "parentId",
  "blockOrder", "sweepToFill", "displaySize", "triggerMethod", "outsideRth", "hidden", "sharesAllocation",
  "discretionaryAmt", "goodAfterTime", "goodTillDate", "faGroup", "faMethod", "faPercentage", "faProfile",
  "modelCode", "shortSaleSlot", "designatedLocation", "exemptCode", "ocaType", "rule80A", "settlingFirm",
  "allOrNone", "minQty", "percentOffset", "eTradeOnly", "firmQuoteOnly", "nbboPriceCap", "auctionStrategy",
  "startingPrice", "stockRefPrice", "delta", "stockRangeLower", "stockRangeUpper",
  "overridePercentageConstraints", "volatility", "volatilityType", "deltaNeutralOrderType",
  "deltaNeutralAuxPrice", "continuousUpdate", "referencePriceType", "trailStopPrice", "trailingPercent",
  "scaleInitLevelSize", "scaleSubsLevelSize", "scalePriceIncrement", "scaleTable", "activeStartTime",
  "activeStopTime", "hedgeType", "optOutSmartRouting", "clearingAccount", "clearingIntent", "notHeld",
  "deltaNeutralContractPresent", "algoStrategy", "algoId", "whatIf", "orderMiscOptions", "solicited",
  "randomizeSize", "randomizePrice", "conditionsCount", "adjustedOrderType", "triggerPrice", "lmtPriceOffset",
  "adjustedStopPrice", "adjustedStopLimitPrice", "adjustedTrailingAmount", "adjustableTrailingUnit",
  "extOperator", "softDollarTierName", "softDollarTierValue", "cashQty", "mifid2DecisionMaker",
  "mifid2DecisionAlgo", "mifid2ExecutionTrader", "mifid2ExecutionAlgo", "dontUseAutoPriceForHedge",
  "isOmsContainer", "discretionaryUpToLimitPrice", "usePriceMgmtAlgo", "duration", "postToAts",
  "autoCancelParent", "advancedErrorOverride", "manualOrderTime"];

const NAMES = {
  "3": PLACE_ORDER,
  "71": ["msgId", "version", "clientId", "optionalCapabilities"],
  "4": ["msgId", "version", "orderId", "manualOrderCancelTime"],
  "2": ["msgId", "version", "tickerId"],
  "1": ["msgId", "version", "tickerId", ...C13, "deltaNeutralContractPresent", "genericTickList", "snapshot",
    "regulatorySnapshot", "mktDataOptions"],
  "9": ["msgId", "version", "reqId", ...C13, "includeExpired", "secIdType", "secId", "issuerId"],
};
const TITLES = { "3": "placeOrder", "71": "startApi", "4": "cancelOrder", "2": "cancelMktData",
  "1": "reqMktData", "9": "reqContractDetails", version: "version text" };

function load(path) {
  const byId = new Map();
  for (const line of readFileSync(path, "utf8").split("\n")) {
    if (!line.trim()) continue;
    const m = JSON.parse(line);
    if (m.conn !== 1 || !m.fields) continue;
    const id = m.fields[0].startsWith("v") ? "version" : m.fields[0];
    if (!byId.has(id)) byId.set(id, []);
    byId.get(id).push(m.fields);
  }
  return byId;
}

if (process.argv.length !== 4) {
  console.error("usage: node compare_captures.mjs OURS.jsonl THEIRS.jsonl");
  process.exit(2);
}
const ours = load(process.argv[2]);
const theirs = load(process.argv[3]);
const show = (v) => (v === undefined ? "(absent)" : v === "" ? "(empty)" : v);
let layoutsMatch = true;
for (const [id, list] of ours) {
  const other = theirs.get(id) || [];
  list.forEach((a, n) => {
    const title = `${TITLES[id] || `message ${id}`} #${n + 1}`;
    const b = other[n];
    if (!b) {
      console.log(`${title}: only ours sent it`);
      return;
    }
    if (id !== "version" && a.length !== b.length) layoutsMatch = false;
    const names = NAMES[id] || [];
    const diffs = [];
    for (let i = 0; i < Math.max(a.length, b.length); ++i) {
      if (a[i] !== b[i]) diffs.push(`  ${String(i).padStart(3)} ${(names[i] || "?").padEnd(30)} ours ${show(a[i])}  theirs ${show(b[i])}`);
    }
    console.log(`${title}: ${a.length} fields, theirs ${b.length}${diffs.length ? "" : ", identical"}`);
    for (const d of diffs) console.log(d);
  });
}
for (const [id, list] of theirs) {
  if (!ours.has(id)) console.log(`${TITLES[id] || `message ${id}`}: only theirs sent it (${list.length}x)`);
}
console.log(layoutsMatch ? "LAYOUTS MATCH" : "LAYOUTS DIFFER");
process.exit(layoutsMatch ? 0 : 1);
