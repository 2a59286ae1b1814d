// The official JavaScript client against the stand-in: code sign-in, table reads and writes,
// procedures, a realtime change, storage, token refresh and sign-out.
//   node conformance.mjs /path/to/varno-devbackend
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { createClient } from '@supabase/supabase-js';
import WebSocket from 'ws';
import { startStandIn } from './standin.mjs';

const exe = process.argv[2] || process.env.VARNO_DEVBACKEND;
if (!exe) {
  console.error('usage: node conformance.mjs VARNO_DEVBACKEND');
  process.exit(2);
}

const server = await startStandIn(exe, ['--jwt-exp', '60']);
const clients = [];

function client() {
  const c = createClient(server.url, server.key, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: WebSocket, vsn: '1.0.0', heartbeatIntervalMs: 5000 },
  });
  clients.push(c);
  return c;
}

async function signIn(c, email) {
  const sent = await c.auth.signInWithOtp({ email, options: { shouldCreateUser: true } });
  assert.equal(sent.error, null, `otp: ${sent.error?.message}`);
  const wrong = await c.auth.verifyOtp({ email, token: 'x00000', type: 'email' });
  assert.ok(wrong.error, 'a wrong code is refused');
  assert.match(wrong.error.message, /Token has expired or is invalid/);
  assert.equal(wrong.error.code, 'otp_expired');
  const token = await server.mailboxCode(email);
  const { data, error } = await c.auth.verifyOtp({ email, token, type: 'email' });
  assert.equal(error, null, `verify: ${error?.message}`);
  assert.ok(data.session?.access_token);
  assert.equal(data.user.email, email);
  return data;
}

const step = async (name, fn) => {
  const t0 = Date.now();
  await fn();
  console.log(`ok - ${name} (${Date.now() - t0} ms)`);
};

let failed = false;
try {
  const a = client();
  const b = client();
  let aUser, bUser, team;

  await step('code sign-in for two users', async () => {
    aUser = (await signIn(a, 'ann@example.com')).user;
    bUser = (await signIn(b, 'ben@example.com')).user;
    const { data } = await a.auth.getUser();
    assert.equal(data.user.id, aUser.id);
  });

  await step('create_team as a single object and invite_preview', async () => {
    const created = await a.rpc('create_team', { p_name: '디자인팀', p_display_name: 'Ann', p_description: '' }).single();
    assert.equal(created.error, null, created.error?.message);
    team = created.data;
    assert.deepEqual(Object.keys(team).filter((k) => ['id', 'name', 'description', 'invite_code'].includes(k)).sort(),
      ['description', 'id', 'invite_code', 'name']);
    const preview = await b.rpc('invite_preview', { p_code: team.invite_code });
    assert.equal(preview.error, null, preview.error?.message);
    assert.equal(preview.data.name, '디자인팀');
    assert.equal(preview.data.count, 1);
    assert.equal(preview.data.members[0].role, 'owner');
    const missing = await b.rpc('join_team', { p_code: 'NOPE', p_display_name: 'Ben' }).single();
    assert.match(missing.error.message, /invite not found/);
    const joined = await b.rpc('join_team', { p_code: team.invite_code, p_display_name: 'Ben' }).single();
    assert.equal(joined.error, null, joined.error?.message);
    assert.equal(joined.data.id, team.id);
  });

  await step('select with an embedded team, order and filters', async () => {
    const { data, error } = await b.from('members').select('team_id,teams(id,name,description,invite_code)').eq('user_id', bUser.id.toUpperCase());
    assert.equal(error, null, error?.message);
    assert.equal(data.length, 1);
    assert.equal(data[0].teams.name, '디자인팀');
    const members = await a.from('members').select('user_id,display_name,role,photo_at').eq('team_id', team.id).order('joined_at', { ascending: true, nullsFirst: false });
    assert.equal(members.error, null);
    assert.deepEqual(members.data.map((m) => m.display_name), ['Ann', 'Ben']);
    const bad = await a.from('members').select('nope');
    assert.equal(bad.error.code, '42703');
  });

  const received = [];
  let channel;
  await step('realtime subscription to the team', async () => {
    await a.realtime.setAuth((await a.auth.getSession()).data.session.access_token);
    channel = a.channel(`team-${team.id.toLowerCase()}`);
    for (const table of ['members', 'presence', 'team_folders', 'team_cards']) {
      channel.on('postgres_changes', { event: '*', schema: 'public', table, filter: `team_id=eq.${team.id.toLowerCase()}` },
        (p) => received.push(p));
    }
    await new Promise((resolve, reject) => {
      const t = setTimeout(() => reject(new Error('subscribe timed out')), 10000);
      channel.subscribe((status, err) => {
        if (status === 'SUBSCRIBED') { clearTimeout(t); resolve(); }
        else if (status === 'CHANNEL_ERROR' || status === 'TIMED_OUT') { clearTimeout(t); reject(err ?? new Error(status)); }
      });
    });
  });

  const cardId = randomUUID().toUpperCase();
  await step('upserts of folders and cards, received as realtime changes', async () => {
    const folders = await b.from('team_folders').upsert([
      { team_id: team.id.toUpperCase(), name: 'A', position: 0, deleted_at: null },
    ], { onConflict: 'team_id,name' });
    assert.equal(folders.error, null, folders.error?.message);
    const row = {
      id: cardId, team_id: team.id.toUpperCase(), folder: 'A', position: 0, text: '첫 카드', note: '', created_at: '2025-03-14T09:26:53.589',
      assignee: null, ask_from: null, ask_to: null, done_by: null, done_at: null, deleted_at: null,
    };
    const up = await b.from('team_cards').upsert([row], { onConflict: 'id' });
    assert.equal(up.error, null, up.error?.message);
    const again = await b.from('team_cards').upsert([{ ...row, text: '고친 카드' }], { onConflict: 'id' }).select();
    assert.equal(again.error, null);
    assert.equal(again.data[0].text, '고친 카드');
    const deadline = Date.now() + 10000;
    while (Date.now() < deadline && received.filter((p) => p.table === 'team_cards').length < 2) {
      await new Promise((r) => setTimeout(r, 50));
    }
    const cards = received.filter((p) => p.table === 'team_cards');
    assert.equal(cards.length, 2, 'two card changes arrive');
    assert.equal(cards[0].eventType, 'INSERT');
    assert.equal(cards[0].new.text, '첫 카드');
    assert.equal(cards[1].eventType, 'UPDATE');
    assert.equal(cards[1].new.text, '고친 카드');
    assert.equal(cards[1].old.id.toUpperCase(), cardId);
    assert.ok(cards[1].commit_timestamp);
    assert.ok(received.some((p) => p.table === 'team_folders' && p.eventType === 'INSERT'));
  });

  await step('update with in-filter (soft delete) and a read that skips deleted rows', async () => {
    const upd = await a.from('team_cards').update({ deleted_at: '2025-03-15T00:00:00.000' }).in('id', [cardId]);
    assert.equal(upd.error, null, upd.error?.message);
    const { data, error } = await a.from('team_cards')
      .select('id,team_id,folder,position,text,note,created_at,assignee,ask_from,ask_to,done_by,done_at')
      .eq('team_id', team.id).is('deleted_at', null)
      .order('position', { ascending: true, nullsFirst: false }).order('created_at').order('id');
    assert.equal(error, null, error?.message);
    assert.equal(data.length, 0);
  });

  await step('presence upsert and member update', async () => {
    const p = await a.from('presence').upsert([{
      team_id: team.id.toUpperCase(), user_id: aUser.id.toUpperCase(), state: 'private', title: null, folder: null,
      status: '집중', card_id: null, updated_at: new Date().toISOString().replace('Z', ''),
    }], { onConflict: 'team_id,user_id' });
    assert.equal(p.error, null, p.error?.message);
    const seen = await b.from('presence').select('user_id,state,title,folder,status,card_id').eq('team_id', team.id);
    assert.equal(seen.data.length, 1);
    assert.equal(seen.data[0].status, '집중');
    const m = await a.from('members').update({ photo_at: '2025-03-14T09:26:53.589' }).eq('user_id', aUser.id.toUpperCase());
    assert.equal(m.error, null, m.error?.message);
  });

  await step('storage upload, download by a team-mate, refused overwrite, remove', async () => {
    const name = `${aUser.id.toLowerCase()}.png`;
    const bytes = Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), Buffer.alloc(64, 7)]);
    const up = await a.storage.from('avatars').upload(name, bytes, { contentType: 'image/png', cacheControl: '60', upsert: true });
    assert.equal(up.error, null, up.error?.message);
    const down = await b.storage.from('avatars').download(name);
    assert.equal(down.error, null, down.error?.message);
    assert.deepEqual(Buffer.from(await down.data.arrayBuffer()), bytes);
    const hijack = await b.storage.from('avatars').upload(name, Buffer.from('x'), { contentType: 'image/png', upsert: true });
    assert.ok(hijack.error, 'a team-mate cannot overwrite the avatar');
    const rm = await a.storage.from('avatars').remove([name]);
    assert.equal(rm.error, null, rm.error?.message);
    assert.equal(rm.data.length, 1);
    const after = await b.storage.from('avatars').download(name);
    assert.ok(after.error);
  });

  await step('refresh gives a new working session; global sign-out ends it', async () => {
    const before = (await a.auth.getSession()).data.session;
    const { data, error } = await a.auth.refreshSession();
    assert.equal(error, null, error?.message);
    assert.notEqual(data.session.refresh_token, before.refresh_token);
    const ok = await a.from('teams').select('id');
    assert.equal(ok.error, null);
    assert.equal(ok.data.length, 1);
    const out = await a.auth.signOut({ scope: 'global' });
    assert.equal(out.error, null, out.error?.message);
    const reuse = await fetch(`${server.url}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST', headers: { apikey: server.key, 'content-type': 'application/json' },
      body: JSON.stringify({ refresh_token: data.session.refresh_token }),
    });
    assert.equal(reuse.status, 400);
  });
} catch (e) {
  failed = true;
  console.error('not ok -', e?.stack ?? e);
  console.error('--- stand-in log ---\n' + server.log());
} finally {
  for (const c of clients) await c.removeAllChannels().catch(() => {});
  await server.stop();
}
process.exit(failed ? 1 : 0);
