// The public TWS API client's decoder (@stoqey/ib) on the same recording
// bench_decode reads: frames decoded one by one (its tokens split beforehand),
// and the whole byte stream framed, split and decoded as its socket does.
// Prints one JSON line: {"frames": N, "decode_per_s": X, "frame_and_decode_per_s": Y}.
//
//   node bench/decode_public_client.mjs RECORDING [NODE_MODULES_DIR]

import { readFileSync } from "node:fs";
import { createRequire } from "node:module";
import path from "node:path";

const [recording, modules = path.join(process.cwd(), "node_modules")] = process.argv.slice(2);
const require = createRequire(path.join(modules, "noop.js"));
const { Decoder } = require("@stoqey/ib/dist/core/io/decoder");

const stream = readFileSync(recording);
const callbacks = {
  serverVersion: 176,
  emitEvent() {},
  emitError() {},
  emitInfo() {},
};

function* frames(buffer) {
  for (let at = 0; at + 4 <= buffer.length; ) {
    const size = buffer.readInt32BE(at);
    yield buffer.toString("utf8", at + 4, at + 4 + size);
    at += 4 + size;
  }
}

function tokensOf(body) {
  const tokens = body.split("\0");
  tokens.pop(); // the field terminator after the last field
  return tokens;
}

const messages = [...frames(stream)].map(tokensOf);

function best(runs, once) {
  let fastest = Infinity;
  for (let i = 0; i < runs; ++i) {
    const start = process.hrtime.bigint();
    once();
    fastest = Math.min(fastest, Number(process.hrtime.bigint() - start) / 1e9);
  }
  return fastest;
}

const decodeOnly = best(5, () => {
  const decoder = new Decoder(callbacks);
  for (const tokens of messages) {
    decoder.enqueueMessage(tokens);
    decoder.process();
  }
});

const frameAndDecode = best(5, () => {
  const decoder = new Decoder(callbacks);
  for (const body of frames(stream)) {
    decoder.enqueueMessage(tokensOf(body));
    decoder.process();
  }
});

console.log(
  JSON.stringify({
    frames: messages.length,
    decode_per_s: messages.length / decodeOnly,
    frame_and_decode_per_s: messages.length / frameAndDecode,
  }),
);
