// The official MCP SDK client drives our MCP server, which forwards every tool
// call to a control host holding a seeded state in a temporary folder.
import { test, before, after, describe } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import { join } from 'node:path';
import { setTimeout as sleep } from 'node:timers/promises';
import { McpError } from '@modelcontextprotocol/sdk/types.js';
import {
  HOST, MCP_COMMAND, card, teamCard, makeHome, startHost, connectClient, readState,
} from './lib.mjs';

const A = card('보고서 쓰기', '초안');
const B = card('메일 답장');
const C = card('정리', '');
const OPEN = teamCard('팀 발표 준비', { assignee: '민지' });
const DONE = teamCard('끝난 팀 일', { doneBy: '민지', doneAt: '2026-01-01T00:00:00Z' });
const TEAM_ID = '0A1B2C3D-0000-4000-8000-00000000BEEF';
const UNKNOWN = '99999999-0000-4000-8000-000000000099';

const seed = {
  version: 3,
  onboarded: true,
  userName: '나',
  inbox: [A, B],
  folderOrder: ['일'],
  folders: { 일: [C] },
  teams: [
    {
      id: TEAM_ID,
      name: '우리팀',
      members: [{ id: '0A1B2C3D-0000-4000-8000-000000000001', name: '민지', folder: '', now: '' }],
      invited: [],
      remote: false,
      folders: [{ name: '기본', cards: [OPEN, DONE] }],
    },
  ],
};

function textOf(result) {
  assert.equal(result.content.length, 1);
  assert.equal(result.content[0].type, 'text');
  return result.content[0].text;
}

function ok(result) {
  assert.equal(result.isError, false, textOf(result));
  return JSON.parse(textOf(result));
}

function failed(result, text) {
  assert.equal(result.isError, true);
  assert.equal(textOf(result), text);
}

describe('varno --mcp with the official SDK client', () => {
  let home;
  let host;
  let client;
  let transport;
  const call = (name, args) => client.callTool({ name, arguments: args });

  before(async () => {
    assert.ok(HOST, 'VARNO_CONTROL_HOST must name the control host');
    home = makeHome(seed);
    host = await startHost(home.home);
    ({ client, transport } = await connectClient(MCP_COMMAND, ['--mcp'], home.home));
  });

  after(async () => {
    await client?.close();
    await host?.stop();
    home?.cleanup();
  });

  test('initialize echoes the client version; the initialized notification gets no reply', async () => {
    const init = transport.sent[0];
    assert.equal(init.method, 'initialize');
    const initReply = transport.received[0];
    assert.equal(initReply.id, init.id);
    assert.equal(initReply.result.protocolVersion, init.params.protocolVersion);
    assert.deepEqual(initReply.result.capabilities, { tools: {} });
    assert.equal(client.getServerVersion().name, 'varno');
    assert.match(client.getInstructions(), /^varno — /);
    assert.equal(transport.sent[1].method, 'notifications/initialized');

    await client.ping();
    // Exactly two replies: initialize and ping; nothing for the notification.
    assert.equal(transport.received.length, 2);
    assert.deepEqual(transport.received[1].result, {});
  });

  test('tools/list gives the six tools in order', async () => {
    const { tools } = await client.listTools();
    assert.deepEqual(tools.map((t) => t.name), [
      'varno_list', 'varno_start', 'varno_note', 'varno_finish', 'varno_set_aside', 'varno_add',
    ]);
    assert.deepEqual(tools[1].inputSchema.required, ['id']);
    assert.deepEqual(tools[4].inputSchema, { type: 'object', properties: {}, required: [] });
  });

  test('varno_list shows the seeded cards; done team cards only on request', async () => {
    const list = ok(await call('varno_list', {}));
    assert.equal(list.now, null);
    assert.deepEqual(list.myCards.map((c) => [c.id, c.folder]), [[A.id, '모아둔 일'], [B.id, '모아둔 일'], [C.id, '일']]);
    assert.deepEqual(list.teams[0].members, ['나', '민지']);
    assert.deepEqual(list.teams[0].folders[0].cards.map((c) => c.id), [OPEN.id]);
    // Sorted keys in the pretty text.
    const text = textOf(await call('varno_list', { includeDone: true }));
    assert.ok(text.indexOf('"myCards"') < text.indexOf('"now"') && text.indexOf('"now"') < text.indexOf('"teams"'));
    assert.deepEqual(JSON.parse(text).teams[0].folders[0].cards.map((c) => c.done), [false, true]);
  });

  test('varno_start', async () => {
    failed(await call('varno_start', { id: UNKNOWN }), '카드를 찾지 못했어요 — varno_list의 id를 쓰세요');
    failed(await call('varno_start', {}), '카드를 찾지 못했어요 — varno_list의 id를 쓰세요');
    failed(await call('varno_start', { id: DONE.id }), '이미 끝난 팀 카드예요');
    const started = ok(await call('varno_start', { id: A.id.toLowerCase() }));
    assert.equal(started.now.title, '보고서 쓰기');
    assert.equal(started.now.cardId, A.id);
    assert.equal(started.now.note, '초안');
    assert.match(started.now.startedAt, /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(Z|[+-]\d\d:\d\d)$/);
  });

  test('varno_note', async () => {
    failed(await call('varno_note', {}), 'text가 없어요');
    failed(await call('varno_note', { id: UNKNOWN, text: 'x' }), '카드를 찾지 못했어요');
    assert.equal(ok(await call('varno_note', { text: '한 일', append: true })).note, '초안\n\n한 일');
    assert.equal(ok(await call('varno_note', { id: OPEN.id, text: '- [ ] 슬라이드' })).note, '- [ ] 슬라이드');
  });

  test('varno_finish', async () => {
    failed(await call('varno_finish', { id: 'not-an-id' }), '카드를 찾지 못했어요');
    failed(await call('varno_finish', { id: DONE.id }), '이미 끝난 팀 카드예요');
    // Another card: finished, the now item keeps running.
    assert.equal(ok(await call('varno_finish', { id: B.id })).finished, '메일 답장');
    assert.equal(ok(await call('varno_list', {})).now.title, '보고서 쓰기');
    assert.equal(ok(await call('varno_finish', { cmd: 'add' })).finished, '보고서 쓰기');
    failed(await call('varno_finish', {}), '지금 하는 일이 없어요');
  });

  test('varno_set_aside', async () => {
    failed(await call('varno_set_aside', {}), '지금 하는 일이 없어요');
    ok(await call('varno_start', { id: OPEN.id }));
    const list = ok(await call('varno_list', {}));
    assert.equal(list.now.teamCardId, OPEN.id);
    assert.equal(list.now.team, '우리팀');
    assert.equal(list.teams[0].folders[0].cards[0].doing, '나');
    assert.deepEqual(ok(await call('varno_set_aside', {})), { now: null });
  });

  test('varno_add', async () => {
    failed(await call('varno_add', { text: '  ' }), 'text가 없어요');
    failed(await call('varno_add', { text: 'x', team: '남의 팀' }), '그 팀을 찾지 못했어요');
    assert.equal(ok(await call('varno_add', { text: '새 할 일' })).added, '내 작업 · 모아둔 일');
    assert.equal(ok(await call('varno_add', { text: '팀 일', team: TEAM_ID.toLowerCase() })).added, '우리팀 · 기본');
    const list = ok(await call('varno_list', {}));
    assert.equal(list.myCards[0].text, '새 할 일');
    assert.ok(list.teams[0].folders[0].cards.some((c) => c.text === '팀 일'));
  });

  test('an unknown tool is a JSON-RPC error', async () => {
    await assert.rejects(call('varno_delete_everything', {}), (e) => {
      assert.ok(e instanceof McpError);
      assert.equal(e.code, -32602);
      assert.match(e.message, /모르는 도구: varno_delete_everything/);
      return true;
    });
  });

  test('the state reaches state.json', async () => {
    await host.stop();
    const state = readState(home.app);
    assert.ok(state.inbox.some((c) => c.text === '새 할 일'));
    assert.ok(!state.inbox.some((c) => c.id === B.id));
    host = null;
  });
});

describe('varno --mcp without a running app', () => {
  test('starts the app once and answers once it listens', async () => {
    const home = makeHome({ version: 3, onboarded: true, userName: '나', inbox: [A] });
    // The host itself serves "--mcp", so the app it launches is another host.
    const { client, transport } = await connectClient(HOST, ['--mcp'], home.home);
    let stderr = '';
    transport.stderr.on('data', (d) => (stderr += d));
    const pidFile = join(home.app, 'control-host.pid');
    try {
      const list = ok(await client.callTool({ name: 'varno_list', arguments: {} }));
      assert.deepEqual(list.myCards.map((c) => c.id), [A.id]);
      assert.equal(stderr, '[varno-mcp] 앱에 닿지 않아 켭니다\n');
      // A second call reaches the launched app directly.
      ok(await client.callTool({ name: 'varno_list', arguments: {} }));
      assert.equal(stderr.split('\n').length - 1, 1);
    } finally {
      await client.close();
      for (let i = 0; i < 50 && !existsSync(pidFile); i++) await sleep(100);
      if (existsSync(pidFile)) process.kill(Number(readFileSync(pidFile, 'utf8')), 'SIGTERM');
      for (let i = 0; i < 50 && existsSync(pidFile); i++) await sleep(100);
      home.cleanup();
    }
  });
});
