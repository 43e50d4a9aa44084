// Compares two captures of capture_proxy.mjs value by value.
//
//   node compare_captures.mjs OURS.jsonl THEIRS.jsonl
//
// Pairs the n-th request of each message id of the first connection of each
// capture and reads every field as the console does (request_fields.mjs):
// an empty field and the default it stands for, or two texts of the same
// number, are the same value; anything else is a difference, reported with
// the field's name. Allowed are only the fields a console does not read or
// that each client chooses for itself: the version text, every message's
// legacy version field and startApi's client id.
// Exit status 0 when every request has the same layout and values, 1
// otherwise (2 for bad usage).

import { readFileSync } from "node:fs";
import { NAMES, TITLES, valueOf } from "./request_fields.mjs";

const ALLOWED = {
  version: "each client announces its own range; the console answers 176 to both",
  "71:clientId": "each client connects with its own id",
};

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

function allowed(id, name) {
  if (id === "version") return ALLOWED.version;
  if (name === "version") return "a legacy version field, which consoles do not read";
  return ALLOWED[`${id}:${name}`];
}

if (process.argv.length !== 4) {
  console.error("usage: node compare_captures.mjs OURS.jsonl THEIRS.jsonl");
  process.exit(2);
}
const ours = load(process.argv[2]);
const theirs = load(process.argv[3]);
const show = (v) => (v === undefined ? "(absent)" : v === "" ? "(empty)" : v);
let differences = 0;
let compared = 0;
for (const [id, list] of ours) {
  const other = theirs.get(id) || [];
  list.forEach((a, n) => {
    const title = `${TITLES[id] || `message ${id}`} #${n + 1}`;
    const b = other[n];
    if (!b) {
      console.log(`${title}: DIFFERENT: only ours sent it`);
      ++differences;
      return;
    }
    ++compared;
    const names = NAMES[id] || [];
    const lines = [];
    let different = id !== "version" && a.length !== b.length;
    for (let i = 0; i < Math.max(a.length, b.length); ++i) {
      if (a[i] === b[i]) continue;
      const name = names[i] || `field ${i}`;
      const ok = allowed(id, name);
      const same = valueOf(name, a[i]) === valueOf(name, b[i]);
      const verdict = ok ? `allowed: ${ok}` : same ? `same value (${valueOf(name, a[i])})` : "DIFFERENT";
      if (!ok && !same) different = true;
      lines.push(`  ${String(i).padStart(3)} ${name.padEnd(30)} ours ${show(a[i])}  theirs ${show(b[i])}  ${verdict}`);
    }
    if (different) ++differences;
    const layout = id === "version" || a.length === b.length ? "" : " DIFFERENT layout:";
    console.log(`${title}:${layout} ${a.length} fields, theirs ${b.length}${lines.length ? "" : ", identical"}`);
    for (const line of lines) console.log(line);
  });
}
for (const [id, list] of theirs) {
  const mine = ours.get(id) || [];
  if (list.length > mine.length) {
    console.log(`${TITLES[id] || `message ${id}`}: DIFFERENT: only theirs sent ${list.length - mine.length} more`);
    ++differences;
  }
}
console.log(differences === 0 ? `SAME VALUES in ${compared} requests` : `${differences} request(s) DIFFER`);
process.exit(differences === 0 ? 0 : 1);
