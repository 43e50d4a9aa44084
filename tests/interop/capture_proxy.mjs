// A loopback TCP proxy that records what clients send to a console.
//
//   node capture_proxy.mjs --listen 17600 --target 17496 --out FILE [--seconds 60]
//
// Every client -> server message after the "API\0" prefix is decoded from its
// frame (4-byte big-endian length, NUL-terminated fields) and written to FILE
// as one JSON line: {"conn": n, "fields": [...]}. The version text (the first
// frame) is recorded as it is. Bytes are passed on unchanged both ways. The
// proxy stops by itself after --seconds.

import net from "node:net";
import { appendFileSync, writeFileSync } from "node:fs";

const args = { listen: 17600, target: 17496, out: "", seconds: 60 };
for (let i = 2; i < process.argv.length; ++i) {
  const key = process.argv[i].replace(/^--/, "");
  if (!(key in args) || i + 1 >= process.argv.length) {
    console.error(`capture_proxy: bad argument ${process.argv[i]}`);
    process.exit(2);
  }
  const value = process.argv[++i];
  args[key] = typeof args[key] === "number" ? Number(value) : value;
}
if (!args.out) {
  console.error("capture_proxy: --out FILE is needed");
  process.exit(2);
}
writeFileSync(args.out, "");

let connections = 0;
const server = net.createServer((client) => {
  const conn = ++connections;
  const upstream = net.connect(args.target, "127.0.0.1");
  let buffer = Buffer.alloc(0);
  let prefixSeen = false;
  client.on("data", (chunk) => {
    upstream.write(chunk);
    buffer = Buffer.concat([buffer, chunk]);
    if (!prefixSeen) {
      if (buffer.length < 4) return;
      if (buffer.subarray(0, 4).toString("latin1") !== "API\0") {
        appendFileSync(args.out, JSON.stringify({ conn, error: "no API prefix" }) + "\n");
      }
      buffer = buffer.subarray(4);
      prefixSeen = true;
    }
    while (buffer.length >= 4) {
      const length = buffer.readUInt32BE(0);
      if (buffer.length < 4 + length) break;
      const body = buffer.subarray(4, 4 + length).toString("latin1");
      buffer = buffer.subarray(4 + length);
      // Fields end in NUL; the version text has none.
      const fields = body.endsWith("\0") ? body.slice(0, -1).split("\0") : [body];
      appendFileSync(args.out, JSON.stringify({ conn, length, fields }) + "\n");
    }
  });
  upstream.on("data", (chunk) => client.write(chunk));
  const closeBoth = () => {
    client.destroy();
    upstream.destroy();
  };
  client.on("close", closeBoth);
  upstream.on("close", closeBoth);
  client.on("error", closeBoth);
  upstream.on("error", closeBoth);
});
server.listen(args.listen, "127.0.0.1", () => console.log(`capture_proxy: 127.0.0.1:${args.listen} -> ${args.target}`));
setTimeout(() => process.exit(0), args.seconds * 1000);
