// Side-by-side timing of our MCP server and a server written with the official
// SDK, both driven by the official client over stdio:
//   - spawn until the client has sent "notifications/initialized" (connect resolved)
//   - 200 tools/call of the list tool answering 1,000 cards
// The two servers take turns call by call, so a busy machine slows both alike.
// Run through scripts/bench-mcp; not part of the tests.
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { MCP_COMMAND, makeHome, startHost, connectClient } from './lib.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SPAWNS = Number(process.env.VARNO_BENCH_SPAWNS || 15);
const CALLS = Number(process.env.VARNO_BENCH_CALLS || 200);
const CARDS = 1000;

const sorted = (xs) => [...xs].sort((a, b) => a - b);
const median = (xs) => {
  const s = sorted(xs);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => sorted(xs)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

const home = makeHome({ version: 3, onboarded: true, userName: '나' });
const host = await startHost(home.home, ['--seed', String(CARDS)]);
const servers = [
  { name: 'varno --mcp', command: MCP_COMMAND, args: ['--mcp'], init: [], calls: [] },
  { name: 'SDK McpServer (node)', command: process.execPath, args: [join(here, 'sdk-server.mjs')], init: [], calls: [] },
];
try {
  for (let i = 0; i < SPAWNS; i++) {
    for (const s of servers) {
      const t0 = performance.now();
      const c = await connectClient(s.command, s.args, home.home);
      s.init.push(performance.now() - t0);
      if (i === SPAWNS - 1) s.client = c.client;
      else await c.client.close();
    }
  }
  for (const s of servers) {
    const r = await s.client.callTool({ name: 'varno_list', arguments: {} }); // warm-up, and a check
    if (r.isError) throw new Error(`${s.name}: ${r.content[0].text}`);
    s.bytes = Buffer.byteLength(r.content[0].text);
    s.cards = JSON.parse(r.content[0].text).myCards.length;
  }
  for (let i = 0; i < CALLS; i++) {
    for (const s of servers) {
      const t0 = performance.now();
      await s.client.callTool({ name: 'varno_list', arguments: {} });
      s.calls.push(performance.now() - t0);
    }
  }
  for (const s of servers) await s.client.close();

  const row = (s) =>
    `${s.name.padEnd(22)} ${median(s.init).toFixed(2).padStart(9)} ${Math.min(...s.init).toFixed(2).padStart(9)} ${median(s.calls).toFixed(3).padStart(10)} ${pct(s.calls, 0.95).toFixed(3).padStart(9)} ${Math.min(...s.calls).toFixed(3).padStart(9)} ${String(s.cards).padStart(6)} ${String(s.bytes).padStart(8)}`;
  console.log(`MCP over stdio, official client; ${SPAWNS} spawns, ${CALLS} list calls each, ${CARDS} cards, servers interleaved`);
  console.log(`${'server'.padEnd(22)} ${'init med'.padStart(9)} ${'init min'.padStart(9)} ${'call med'.padStart(10)} ${'call p95'.padStart(9)} ${'call min'.padStart(9)} ${'cards'.padStart(6)} ${'bytes'.padStart(8)}   (ms)`);
  for (const s of servers) console.log(row(s));
  const [ours, sdk] = servers;
  console.log(`ratio SDK/ours: initialized ${(median(sdk.init) / median(ours.init)).toFixed(1)}x, list call median ${(median(sdk.calls) / median(ours.calls)).toFixed(1)}x`);
} finally {
  await host.stop();
  home.cleanup();
}
