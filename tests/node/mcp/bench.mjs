// Side-by-side timing of our MCP server and a server written with the official
// SDK, both driven by the official client over stdio:
//   - spawn until the client has sent "notifications/initialized" (connect resolved)
//   - 200 tools/call of the list tool answering 1,000 cards
// Run through scripts/bench-mcp; not part of the tests.
import { performance } from 'node:perf_hooks';
import { fileURLToPath } from 'node:url';
import { dirname, join } from 'node:path';
import { HOST, MCP_COMMAND, makeHome, startHost, connectClient } from './lib.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const SPAWNS = Number(process.env.VARNO_BENCH_SPAWNS || 15);
const CALLS = Number(process.env.VARNO_BENCH_CALLS || 200);
const CARDS = 1000;

const median = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  return s.length % 2 ? s[(s.length - 1) / 2] : (s[s.length / 2 - 1] + s[s.length / 2]) / 2;
};
const pct = (xs, p) => [...xs].sort((a, b) => a - b)[Math.min(xs.length - 1, Math.floor(xs.length * p))];

async function measure(command, args, home) {
  const init = [];
  let kept = null;
  for (let i = 0; i < SPAWNS; i++) {
    const t0 = performance.now();
    const c = await connectClient(command, args, home);
    init.push(performance.now() - t0);
    if (i === SPAWNS - 1) kept = c;
    else await c.client.close();
  }
  const calls = [];
  let bytes = 0;
  let cards = 0;
  for (let i = 0; i < CALLS; i++) {
    const t0 = performance.now();
    const r = await kept.client.callTool({ name: 'varno_list', arguments: {} });
    calls.push(performance.now() - t0);
    if (i === 0) {
      if (r.isError) throw new Error(r.content[0].text);
      bytes = Buffer.byteLength(r.content[0].text);
      cards = JSON.parse(r.content[0].text).myCards.length;
    }
  }
  await kept.client.close();
  return { initMedian: median(init), initMin: Math.min(...init), callMedian: median(calls), callP95: pct(calls, 0.95), bytes, cards };
}

const home = makeHome({ version: 3, onboarded: true, userName: '나' });
const host = await startHost(home.home, ['--seed', String(CARDS)]);
try {
  const ours = await measure(MCP_COMMAND, ['--mcp'], home.home);
  const sdk = await measure(process.execPath, [join(here, 'sdk-server.mjs')], home.home);
  const row = (name, r) =>
    `${name.padEnd(22)} ${r.initMedian.toFixed(2).padStart(9)} ${r.initMin.toFixed(2).padStart(9)} ${r.callMedian.toFixed(3).padStart(10)} ${r.callP95.toFixed(3).padStart(9)} ${String(r.cards).padStart(6)} ${String(r.bytes).padStart(8)}`;
  console.log(`MCP over stdio, official client; ${SPAWNS} spawns, ${CALLS} list calls, ${CARDS} cards`);
  console.log(`${'server'.padEnd(22)} ${'init med'.padStart(9)} ${'init min'.padStart(9)} ${'call med'.padStart(10)} ${'call p95'.padStart(9)} ${'cards'.padStart(6)} ${'bytes'.padStart(8)}   (ms)`);
  console.log(row(`varno --mcp`, ours));
  console.log(row('SDK McpServer (node)', sdk));
  console.log(`ratio SDK/ours: initialized ${(sdk.initMedian / ours.initMedian).toFixed(1)}x, list call median ${(sdk.callMedian / ours.callMedian).toFixed(1)}x`);
} finally {
  await host.stop();
  home.cleanup();
}
