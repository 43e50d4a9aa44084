// A third-party TWS API client (@stoqey/ib) against a running kestrun-sim.
//
//   node third_party_client.mjs [--host 127.0.0.1] [--port 17496] [--client-id 7]
//                               [--limit-price P] [--dump-orders FILE]
//
// Walks one session: handshake, contract details for ES on CME, market
// data, a limit order placed and cancelled, a market order filled, a bracket
// (parent, stop and target) whose children work once the parent filled; then a
// second connection with the same client id must be refused (326) and closed.
// Every step must happen within 10 s; otherwise the script names the step and
// exits with status 1. --limit-price fixes the limit (default: 200 below the
// bid). --dump-orders writes the fields the library sent for
// each placeOrder (JSON), to compare with what another client sends.

import { writeFileSync } from "node:fs";
import { IBApi, EventName, SecType, OrderAction, OrderType } from "@stoqey/ib";

const STEP_TIMEOUT_MS = 10_000;

function parseArgs(argv) {
  const args = { host: "127.0.0.1", port: 17496, clientId: 7, limitPrice: 0, dumpOrders: "" };
  for (let i = 2; i < argv.length; ++i) {
    const next = () => {
      if (i + 1 >= argv.length) fail(`${argv[i]} needs a value`);
      return argv[++i];
    };
    switch (argv[i]) {
      case "--host": args.host = next(); break;
      case "--port": args.port = Number(next()); break;
      case "--client-id": args.clientId = Number(next()); break;
      case "--limit-price": args.limitPrice = Number(next()); break;
      case "--dump-orders": args.dumpOrders = next(); break;
      default: fail(`unknown argument: ${argv[i]}`);
    }
  }
  if (!Number.isInteger(args.port) || args.port < 1 || args.port > 65535) fail("--port needs 1-65535");
  if (!Number.isInteger(args.clientId)) fail("--client-id needs a whole number");
  if (!Number.isFinite(args.limitPrice) || args.limitPrice < 0) fail("--limit-price needs a price");
  return args;
}

function fail(message) {
  console.error(`FAIL: ${message}`);
  process.exit(1);
}

function log(message) {
  console.log(message);
}

// Resolves with the first value `accept` returns (anything but undefined) for
// an event; rejects after the step timeout, naming the step.
function waitFor(ib, event, step, accept = () => true) {
  return new Promise((resolve, reject) => {
    const onEvent = (...args) => {
      const value = accept(...args);
      if (value === undefined || value === false) return;
      clearTimeout(timer);
      ib.off(event, onEvent);
      resolve(value === true ? args : value);
    };
    const timer = setTimeout(() => {
      ib.off(event, onEvent);
      reject(new Error(`${step}: nothing within ${STEP_TIMEOUT_MS / 1000} s`));
    }, STEP_TIMEOUT_MS);
    ib.on(event, onEvent);
  });
}

// Waits for every listed event at least once (in any order).
function waitAll(ib, step, events) {
  return Promise.all(events.map(([event, accept]) => waitFor(ib, event, `${step} (${event})`, accept)));
}

async function main() {
  const args = parseArgs(process.argv);
  const ib = new IBApi({ host: args.host, port: args.port });
  const sentOrders = [];
  ib.on(EventName.sent, (tokens) => {
    if (Array.isArray(tokens) && String(tokens[0]) === "3") sentOrders.push(tokens.map(String));
  });
  // Every error not expected by the step at hand is shown; notices go to info.
  ib.on(EventName.error, (err, code, reqId) => log(`  error ${code} id ${reqId}: ${err.message}`));
  ib.on(EventName.info, (message, code) => log(`  notice ${code}: ${message}`));

  // 1. Handshake.
  const session = waitAll(ib, "handshake", [
    [EventName.nextValidId, (id) => id],
    [EventName.managedAccounts, (accounts) => accounts],
  ]);
  ib.connect(args.clientId);
  const [nextId, accounts] = await session;
  log(`OK connected: server version ${ib.serverVersion}, next id ${nextId}, accounts ${accounts}`);
  if (ib.serverVersion !== 176) fail(`server version ${ib.serverVersion}, expected 176`);
  const account = String(accounts).split(",")[0];
  if (!account) fail("managedAccounts named no account");

  // 2. Contract details: ES futures on CME without an expiry list every
  // month the console offers; the front (nearest) month is traded.
  const detailsReq = 101;
  const months = [];
  const detailsEnd = waitFor(ib, EventName.contractDetailsEnd, "contract details", (id) => id === detailsReq);
  const onDetails = (id, cd) => { if (id === detailsReq) months.push(cd); };
  ib.on(EventName.contractDetails, onDetails);
  ib.reqContractDetails(detailsReq, { symbol: "ES", secType: SecType.FUT, exchange: "CME", currency: "USD" });
  await detailsEnd;
  ib.off(EventName.contractDetails, onDetails);
  if (months.length === 0) fail("contract details: no ES contract offered");
  months.sort((a, b) =>
    String(a.contract.lastTradeDateOrContractMonth).localeCompare(String(b.contract.lastTradeDateOrContractMonth)));
  const front = months[0];
  for (const cd of months) {
    log(`OK contract ${cd.contract.localSymbol} conId ${cd.contract.conId} expiry ` +
        `${cd.contract.lastTradeDateOrContractMonth} month ${cd.contractMonth} minTick ${cd.minTick} ` +
        `multiplier ${cd.contract.multiplier}`);
  }
  if (front.minTick !== 0.25) fail(`contract details: minTick ${front.minTick}, expected 0.25`);
  if (Number(front.contract.multiplier) !== 50) fail(`contract details: multiplier ${front.contract.multiplier}, expected 50`);
  const contract = {
    symbol: "ES",
    secType: SecType.FUT,
    exchange: "CME",
    currency: "USD",
    lastTradeDateOrContractMonth: front.contractMonth || String(front.contract.lastTradeDateOrContractMonth).slice(0, 6),
  };

  // 3. Market data: a few bid/ask/last ticks.
  const tickerId = 201;
  const quote = { bid: 0, ask: 0, last: 0 };
  let shown = 0;
  const names = { 1: "bid", 2: "ask", 4: "last" };
  const ticks = waitFor(ib, EventName.tickPrice, "market data (bid, ask and last)", (id, field, value) => {
    if (id !== tickerId || !(field in names)) return undefined;
    quote[names[field]] = value;
    if (shown < 6) {
      log(`  tick ${names[field]} ${value}`);
      ++shown;
    }
    return quote.bid > 0 && quote.ask > 0 && quote.last > 0 && shown >= 3 ? { ...quote } : undefined;
  });
  ib.reqMktData(tickerId, contract, "", false, false);
  const q = await ticks;
  log(`OK market data: bid ${q.bid} ask ${q.ask} last ${q.last}`);
  if (!(q.bid < q.ask)) fail(`market data: bid ${q.bid} not below ask ${q.ask}`);

  // 4. A limit order well below the market works, then is cancelled.
  let orderId = nextId;
  const lmtId = orderId++;
  const lmtPrice = args.limitPrice || Math.round((q.bid - 200) * 4) / 4;
  if (!(lmtPrice < q.bid)) fail(`limit price ${lmtPrice} is not below the bid ${q.bid}`);
  const lmtWorking = waitAll(ib, "limit order placed", [
    [EventName.openOrder, (id, c, order, state) => (id === lmtId ? { c, order, state } : undefined)],
    [EventName.orderStatus, (id, status) => (id === lmtId && status === "Submitted" ? status : undefined)],
  ]);
  ib.placeOrder(lmtId, contract, {
    action: OrderAction.BUY, orderType: OrderType.LMT, totalQuantity: 1, lmtPrice,
    tif: "DAY", account, transmit: true,
  });
  const [open] = await lmtWorking;
  // The echoed order must decode to what was sent.
  const echoed = `${open.c.symbol} ${open.c.secType} ${open.c.lastTradeDateOrContractMonth} ${open.order.action} ` +
    `${open.order.totalQuantity} ${open.order.orderType} ${open.order.lmtPrice} ${open.order.tif} ${open.order.account}`;
  if (open.c.symbol !== "ES" || open.order.action !== "BUY" || open.order.totalQuantity !== 1 ||
      open.order.orderType !== "LMT" || open.order.lmtPrice !== lmtPrice || open.order.account !== account) {
    fail(`limit order: openOrder echoes ${echoed}`);
  }
  log(`OK limit order ${lmtId} BUY 1 @ ${lmtPrice}: openOrder (${echoed}, ${open.state.status}), orderStatus Submitted`);

  const cancelled = waitAll(ib, "limit order cancelled", [
    [EventName.orderStatus, (id, status) => (id === lmtId && status === "Cancelled" ? status : undefined)],
    [EventName.error, (err, code, reqId) => (reqId === lmtId && code === 202 ? err.message : undefined)],
  ]);
  ib.cancelOrder(lmtId);
  const [, text202] = await cancelled;
  log(`OK limit order ${lmtId} cancelled: error 202 "${text202}", orderStatus Cancelled`);

  // 5. A market order fills.
  const mktId = orderId++;
  const filled = waitAll(ib, "market order filled", [
    [EventName.orderStatus, (id, status, done, remaining, avg) =>
      (id === mktId && status === "Filled" && remaining === 0 ? { done, avg } : undefined)],
    [EventName.execDetails, (reqId, c, exec) => (exec.orderId === mktId ? exec : undefined)],
  ]);
  ib.placeOrder(mktId, contract, {
    action: OrderAction.BUY, orderType: OrderType.MKT, totalQuantity: 1, tif: "DAY", account, transmit: true,
  });
  const [fill, exec] = await filled;
  log(`OK market order ${mktId} BUY 1: Filled ${fill.done} @ ${fill.avg} (execution ${exec.execId} ${exec.side} ` +
      `${exec.shares} @ ${exec.price})`);

  // 6. A bracket as the library's users send it: the parent and the stop
  // with transmit off, the target with transmit on; the parent fills at
  // market and both children must then work.
  const parentId = orderId++;
  const stopId = orderId++;
  const targetId = orderId++;
  const lastStatus = new Map();
  ib.on(EventName.orderStatus, (id, status) => lastStatus.set(id, status));
  const parentFilled = waitFor(ib, EventName.orderStatus, "bracket: parent filled",
    (id, status, done, remaining) => (id === parentId && status === "Filled" && remaining === 0 ? status : undefined));
  const tick = 0.25;
  const stopPrice = Math.round((fill.avg - 40) / tick) * tick;
  const targetPrice = Math.round((fill.avg + 40) / tick) * tick;
  const oca = `bracket-${parentId}`;
  ib.placeOrder(parentId, contract, {
    action: OrderAction.BUY, orderType: OrderType.MKT, totalQuantity: 1, tif: "DAY", account, transmit: false,
  });
  ib.placeOrder(stopId, contract, {
    action: OrderAction.SELL, orderType: OrderType.STP, auxPrice: stopPrice, totalQuantity: 1, tif: "DAY",
    account, parentId, ocaGroup: oca, ocaType: 3, transmit: false,
  });
  ib.placeOrder(targetId, contract, {
    action: OrderAction.SELL, orderType: OrderType.LMT, lmtPrice: targetPrice, totalQuantity: 1, tif: "DAY",
    account, parentId, ocaGroup: oca, ocaType: 3, transmit: true,
  });
  await parentFilled;
  await new Promise((resolve) => setTimeout(resolve, 300));
  const stopStatus = lastStatus.get(stopId);
  const targetStatus = lastStatus.get(targetId);
  // A live target is Submitted; a stop may stay PreSubmitted until it triggers.
  if (targetStatus !== "Submitted" || !["PreSubmitted", "Submitted"].includes(stopStatus)) {
    fail(`bracket: after the parent filled, stop ${stopId} is ${stopStatus} and target ${targetId} is ${targetStatus}`);
  }
  log(`OK bracket ${parentId}: parent filled, stop ${stopId} @ ${stopPrice} ${stopStatus}, ` +
      `target ${targetId} @ ${targetPrice} ${targetStatus}`);

  // 7. A second connection with the same client id is refused and closed;
  // the first stays connected.
  const second = new IBApi({ host: args.host, port: args.port });
  second.on(EventName.error, () => {});
  // The library hands every message with id -1 to "info", codes included;
  // accept 326 as either.
  let text326 = "";
  const refused = Promise.all([
    new Promise((resolve, reject) => {
      const timer = setTimeout(
        () => reject(new Error(`duplicate client id: no error 326 within ${STEP_TIMEOUT_MS / 1000} s`)),
        STEP_TIMEOUT_MS);
      const got = (text) => { clearTimeout(timer); text326 = text; resolve(); };
      second.on(EventName.error, (err, code) => { if (code === 326) got(err.message); });
      second.on(EventName.info, (message, code) => { if (code === 326) got(message); });
    }),
    waitFor(second, EventName.disconnected, "duplicate client id (connection closed)"),
  ]);
  second.connect(args.clientId);
  await refused;
  log(`OK duplicate client id ${args.clientId}: error 326 "${text326}", connection closed`);
  if (!ib.isConnected) fail("the first connection was dropped by the duplicate");

  ib.cancelMktData(tickerId);
  // The library queues requests; give the cancel time to reach the socket.
  await new Promise((resolve) => setTimeout(resolve, 300));
  const gone = waitFor(ib, EventName.disconnected, "disconnect");
  ib.disconnect();
  await gone;
  log("OK disconnected");

  if (args.dumpOrders) {
    writeFileSync(args.dumpOrders, JSON.stringify(sentOrders, null, 1));
    log(`wrote ${sentOrders.length} placeOrder messages to ${args.dumpOrders}`);
  }
}

// The whole run is bounded as well, should a step leave a socket open.
const overall = setTimeout(() => fail("the run took more than 90 s"), 90_000);
overall.unref();
main().then(
  () => { log("PASS"); process.exit(0); },
  (err) => fail(err.message),
);
