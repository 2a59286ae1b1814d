// Load: N members of one team, each subscribed to the team's card changes, each upserting M
// cards. Every member must receive every change exactly as committed; prints throughput and
// delivery latency (no timing is asserted).
//   node load.mjs /path/to/varno-devbackend [clients=20] [cards=200]
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { startStandIn } from './standin.mjs';

const exe = process.argv[2] || process.env.VARNO_DEVBACKEND;
const N = Number(process.argv[3] ?? 20);
const M = Number(process.argv[4] ?? 200);
if (!exe) {
  console.error('usage: node load.mjs VARNO_DEVBACKEND [clients] [cards]');
  process.exit(2);
}

const server = await startStandIn(exe);
const members = [];
let failed = false;

function percentile(sorted, p) {
  if (!sorted.length) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

try {
  // Sign everyone in; the first creates the team, the others join it.
  let team;
  for (let i = 0; i < N; i++) {
    const c = createClient(server.url, server.key, {
      auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
      realtime: { transport: WebSocket, vsn: '1.0.0' },
    });
    const email = `load${i}@example.com`;
    assert.equal((await c.auth.signInWithOtp({ email })).error, null);
    const { data, error } = await c.auth.verifyOtp({ email, token: await server.mailboxCode(email), type: 'email' });
    assert.equal(error, null, error?.message);
    if (i === 0) {
      const r = await c.rpc('create_team', { p_name: 'load', p_display_name: 'm0', p_description: '' }).single();
      assert.equal(r.error, null, r.error?.message);
      team = r.data;
    } else {
      const r = await c.rpc('join_team', { p_code: team.invite_code, p_display_name: `m${i}` }).single();
      assert.equal(r.error, null, r.error?.message);
    }
    await c.realtime.setAuth(data.session.access_token);
    members.push({ c, user: data.user, got: new Map(), dupes: 0, latCommit: [], latSend: [] });
  }
  const teamId = team.id.toLowerCase();

  // Subscribe everyone before the first write.
  await Promise.all(members.map((m) => new Promise((resolve, reject) => {
    const ch = m.c.channel(`team-${teamId}`);
    ch.on('postgres_changes', { event: '*', schema: 'public', table: 'team_cards', filter: `team_id=eq.${teamId}` }, (p) => {
      const now = Date.now();
      const rec = p.new;
      if (m.got.has(rec.id)) { m.dupes++; return; }
      m.got.set(rec.id, { type: p.eventType, rec });
      m.latCommit.push(now - Date.parse(p.commit_timestamp));
      const sent = Number(rec.note.split(':')[1]);
      if (sent) m.latSend.push(now - sent);
    });
    const t = setTimeout(() => reject(new Error('subscribe timed out')), 20000);
    ch.subscribe((status, err) => {
      if (status === 'SUBSCRIBED') { clearTimeout(t); resolve(); }
      else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') { clearTimeout(t); reject(err ?? new Error(status)); }
    });
  })));

  const t0 = Date.now();
  await Promise.all(members.map(async (m, i) => {
    for (let k = 0; k < M; k++) {
      const row = {
        id: randomUUID().toUpperCase(), team_id: team.id.toUpperCase(), folder: `f${i}`, position: k,
        text: `카드 ${i}/${k}`, note: `sent:${Date.now()}`, created_at: new Date().toISOString().replace('Z', ''),
        assignee: k % 3 ? null : `m${i}`, ask_from: null, ask_to: null, done_by: null, done_at: null, deleted_at: null,
      };
      const { error } = await m.c.from('team_cards').upsert([row], { onConflict: 'id' });
      if (error) throw new Error(`upsert ${i}/${k}: ${error.message}`);
    }
  }));
  const writeMs = Date.now() - t0;
  const total = N * M;

  const deadline = Date.now() + 120000;
  while (Date.now() < deadline && members.some((m) => m.got.size < total)) {
    await new Promise((r) => setTimeout(r, 100));
  }
  const deliverMs = Date.now() - t0;

  // What was committed, read back once.
  const committed = new Map();
  for (let from = 0; ; from += 1000) {
    const { data, error } = await members[0].c.from('team_cards')
      .select('id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at')
      .eq('team_id', team.id).order('id').range(from, from + 999);
    assert.equal(error, null, error?.message);
    for (const r of data) committed.set(r.id, r);
    if (data.length < 1000) break;
  }
  assert.equal(committed.size, total, 'every upsert was committed');

  let lost = 0, wrong = 0, dupes = 0;
  for (const m of members) {
    dupes += m.dupes;
    for (const [id, row] of committed) {
      const got = m.got.get(id);
      if (!got) { lost++; continue; }
      const same = got.type === 'INSERT' && Object.keys(row).every((k) =>
        k === 'created_at' ? Date.parse(got.rec[k]) === Date.parse(row[k]) : got.rec[k] === row[k]);
      if (!same) wrong++;
    }
  }
  const lat = members.flatMap((m) => m.latCommit).sort((a, b) => a - b);
  const latSend = members.flatMap((m) => m.latSend).sort((a, b) => a - b);
  const figures = {
    clients: N, cardsPerClient: M, upserts: total, deliveries: lat.length,
    writeSeconds: writeMs / 1000, upsertsPerSecond: Math.round(total / (writeMs / 1000)),
    allDeliveredSeconds: deliverMs / 1000, deliveriesPerSecond: Math.round(lat.length / (deliverMs / 1000)),
    latencyFromCommitMs: { p50: percentile(lat, 50), p95: percentile(lat, 95), p99: percentile(lat, 99), max: lat[lat.length - 1] },
    latencyFromSendMs: { p50: percentile(latSend, 50), p95: percentile(latSend, 95), max: latSend[latSend.length - 1] },
    lost, wrong, duplicates: dupes,
  };
  console.log(JSON.stringify(figures, null, 2));
  assert.equal(lost, 0, 'no change lost');
  assert.equal(wrong, 0, 'every change arrives as committed');
  assert.equal(dupes, 0, 'no change arrives twice');
} catch (e) {
  failed = true;
  console.error('not ok -', e?.stack ?? e);
  console.error('--- stand-in log (tail) ---\n' + server.log().slice(-4000));
} finally {
  for (const m of members) await m.c.removeAllChannels().catch(() => {});
  await server.stop();
}
process.exit(failed ? 1 : 0);
