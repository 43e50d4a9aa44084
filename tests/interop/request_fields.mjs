// The client -> console request layouts at server version 176, field by
// field, and how the console reads each field: what an empty field means,
// and which texts stand for "not set". Shared by the replay and the
// comparison.

export const C13 = ["conId", "symbol", "secType", "lastTradeDateOrContractMonth", "strike", "right",
  "multiplier", "exchange", "primaryExchange", "currency", "localSymbol", "tradingClass"];

export const PLACE_ORDER = ["msgId", "orderId", ...C13, "secIdType", "secId", "action", "totalQuantity",
  "orderType", "lmtPrice", "auxPrice", "tif", "ocaGroup", "account", "openClose", "origin", "orderRef",
  "transmit", "parentId", "blockOrder", "sweepToFill", "displaySize", "triggerMethod", "outsideRth", "hidden",
  "sharesAllocation", "discretionaryAmt", "goodAfterTime", "goodTillDate", "faGroup", "faMethod",
  "faPercentage", "faProfile", "modelCode", "shortSaleSlot", "designatedLocation", "exemptCode", "ocaType",
  "rule80A", "settlingFirm", "allOrNone", "minQty", "percentOffset", "eTradeOnly", "firmQuoteOnly",
  "nbboPriceCap", "auctionStrategy", "startingPrice", "stockRefPrice", "delta", "stockRangeLower",
  "stockRangeUpper", "overridePercentageConstraints", "volatility", "volatilityType", "deltaNeutralOrderType",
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

// Field names by message id.
export const NAMES = {
  "1": ["msgId", "version", "tickerId", ...C13, "deltaNeutralContractPresent", "genericTickList", "snapshot",
    "regulatorySnapshot", "mktDataOptions"],
  "2": ["msgId", "version", "tickerId"],
  "3": PLACE_ORDER,
  "4": ["msgId", "version", "orderId", "manualOrderCancelTime"],
  "5": ["msgId", "version"],
  "6": ["msgId", "version", "subscribe", "acctCode"],
  "7": ["msgId", "version", "reqId", "clientId", "acctCode", "time", "symbol", "secType", "exchange", "side"],
  "8": ["msgId", "version", "numIds"],
  "9": ["msgId", "version", "reqId", ...C13, "includeExpired", "secIdType", "secId", "issuerId"],
  "10": ["msgId", "version", "tickerId", ...C13, "numRows", "isSmartDepth", "mktDepthOptions"],
  "11": ["msgId", "version", "tickerId", "isSmartDepth"],
  "12": ["msgId", "version", "allMsgs"],
  "13": ["msgId", "version"],
  "14": ["msgId", "version", "logLevel"],
  "16": ["msgId", "version"],
  "17": ["msgId", "version"],
  "18": ["msgId", "version", "faDataType"],
  "49": ["msgId", "version"],
  "71": ["msgId", "version", "clientId", "optionalCapabilities"],
};

export const TITLES = { "1": "reqMktData", "2": "cancelMktData", "3": "placeOrder", "4": "cancelOrder",
  "5": "reqOpenOrders", "6": "reqAccountUpdates", "7": "reqExecutions", "8": "reqIds",
  "9": "reqContractDetails", "10": "reqMktDepth", "11": "cancelMktDepth", "12": "reqNewsBulletins",
  "13": "cancelNewsBulletins", "14": "setServerLogLevel", "16": "reqAllOpenOrders", "17": "reqManagedAccts",
  "18": "requestFA", "49": "reqCurrentTime", "71": "startApi", version: "version text" };

// Optional ("max") fields: empty means not set, as do the texts at or above
// the largest double and 2147483647.
export const OPTIONAL = new Set(["lmtPrice", "auxPrice", "minQty", "percentOffset", "nbboPriceCap", "startingPrice",
  "stockRefPrice", "delta", "stockRangeLower", "stockRangeUpper", "volatility", "volatilityType",
  "deltaNeutralAuxPrice", "referencePriceType", "trailStopPrice", "trailingPercent", "scaleInitLevelSize",
  "scaleSubsLevelSize", "scalePriceIncrement", "cashQty", "triggerPrice", "lmtPriceOffset", "adjustedStopPrice",
  "adjustedStopLimitPrice", "adjustedTrailingAmount", "duration", "postToAts", "minTradeQty", "minCompeteSize",
  "competeAgainstBestOffset", "midOffsetAtWhole", "midOffsetAtHalf", "usePriceMgmtAlgo"]);

// Text fields: empty is the empty text; every other field is a number or a
// flag, where empty reads as 0 (exemptCode: -1).
export const TEXT = new Set(["symbol", "secType", "lastTradeDateOrContractMonth", "right", "multiplier", "exchange",
  "primaryExchange", "currency", "localSymbol", "tradingClass", "secIdType", "secId", "action", "orderType", "tif",
  "ocaGroup", "account", "openClose", "orderRef", "sharesAllocation", "goodAfterTime", "goodTillDate", "faGroup",
  "faMethod", "faPercentage", "faProfile", "modelCode", "designatedLocation", "rule80A", "settlingFirm",
  "deltaNeutralOrderType", "scaleTable", "activeStartTime", "activeStopTime", "hedgeType", "clearingAccount",
  "clearingIntent", "algoStrategy", "algoId", "orderMiscOptions", "adjustedOrderType", "extOperator",
  "softDollarTierName", "softDollarTierValue", "mifid2DecisionMaker", "mifid2DecisionAlgo",
  "mifid2ExecutionTrader", "mifid2ExecutionAlgo", "advancedErrorOverride", "manualOrderTime", "genericTickList",
  "mktDataOptions", "mktDepthOptions", "optionalCapabilities", "issuerId", "acctCode", "time", "side",
  "manualOrderCancelTime"]);

// What a console reads from one field: a text for text fields, else
// "unset" or the number.
export function valueOf(name, text) {
  if (text === undefined) return "(absent)";
  if (TEXT.has(name)) return `"${text}"`;
  if (text === "") return OPTIONAL.has(name) ? "unset" : name === "exemptCode" ? "-1" : "0";
  const v = Number(text);
  if (!Number.isFinite(v) && !/^-?infinity$/i.test(text)) return `"${text}"`;
  if (OPTIONAL.has(name) && (v >= 1.7976931348623157e308 || v === 2147483647)) return "unset";
  if (v >= 1e308) return "unset";
  return String(v);
}
