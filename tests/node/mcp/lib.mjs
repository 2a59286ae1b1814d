// Shared by the MCP peer test and the benchmark: a throwaway application
// folder, a seeded state.json, the control host and an SDK client on our
// MCP server.
import { spawn } from 'node:child_process';
import { mkdtempSync, mkdirSync, writeFileSync, rmSync, existsSync, readFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { randomUUID } from 'node:crypto';
import { Client } from '@modelcontextprotocol/sdk/client/index.js';
import { StdioClientTransport } from '@modelcontextprotocol/sdk/client/stdio.js';

export const HOST = process.env.VARNO_CONTROL_HOST;
// The executable that serves MCP with "--mcp": the app itself once it has the mode.
export const MCP_COMMAND = process.env.VARNO_MCP_COMMAND || HOST;

const AT = '2026-01-01T00:00:00Z';

export function card(text, note = '') {
  return { id: randomUUID().toUpperCase(), text, createdAt: AT, note };
}

export function teamCard(text, extra = {}) {
  return { id: randomUUID().toUpperCase(), text, note: '', createdAt: AT, ...extra };
}

// A temporary XDG data home; the app folder is <home>/varno.
export function makeHome(state) {
  const home = mkdtempSync(join(tmpdir(), 'varno-mcp-'));
  const app = join(home, 'varno');
  mkdirSync(app, { recursive: true });
  if (state) writeFileSync(join(app, 'state.json'), JSON.stringify(state));
  return { home, app, cleanup: () => rmSync(home, { recursive: true, force: true }) };
}

// The environment for children: passed whole, since the SDK's stdio transport
// would otherwise keep only a few variables and lose XDG_DATA_HOME.
export function envFor(home) {
  const env = { ...process.env, XDG_DATA_HOME: home };
  delete env.XDG_RUNTIME_DIR; // the short temp path needs no fallback
  return env;
}

export async function startHost(home, args = []) {
  if (!HOST) throw new Error('VARNO_CONTROL_HOST is not set');
  const child = spawn(HOST, args, { env: envFor(home), stdio: ['ignore', 'pipe', 'inherit'] });
  const ready = await new Promise((resolve, reject) => {
    let out = '';
    const timer = setTimeout(() => reject(new Error('control host did not start')), 30000);
    child.stdout.on('data', (d) => {
      out += d;
      const m = out.match(/^ready (.+)$/m);
      if (m) {
        clearTimeout(timer);
        resolve(m[1]);
      }
    });
    child.on('exit', (code) => {
      clearTimeout(timer);
      reject(new Error(`control host exited with ${code}`));
    });
  });
  return {
    child,
    socket: ready,
    stop: () =>
      new Promise((resolve) => {
        if (child.exitCode !== null) return resolve(child.exitCode);
        child.once('exit', (code) => resolve(code));
        child.kill('SIGTERM');
      }),
  };
}

// Records every message in both directions, so a test can see what our
// server sent and what it did not.
export class RecordingTransport {
  constructor(inner) {
    this.inner = inner;
    this.received = [];
    this.sent = [];
    inner.onmessage = (m, extra) => {
      this.received.push(m);
      this.onmessage?.(m, extra);
    };
    inner.onclose = () => this.onclose?.();
    inner.onerror = (e) => this.onerror?.(e);
  }
  start() {
    return this.inner.start();
  }
  send(m, options) {
    this.sent.push(m);
    return this.inner.send(m, options);
  }
  close() {
    return this.inner.close();
  }
  setProtocolVersion(v) {
    this.inner.setProtocolVersion?.(v);
  }
  get stderr() {
    return this.inner.stderr;
  }
}

export function stdioTransport(command, args, home) {
  return new StdioClientTransport({ command, args, env: envFor(home), stderr: 'pipe' });
}

export async function connectClient(command, args, home) {
  const transport = new RecordingTransport(stdioTransport(command, args, home));
  const client = new Client({ name: 'varno-test', version: '1.0.0' });
  await client.connect(transport);
  return { client, transport };
}

export function readState(app) {
  const file = join(app, 'state.json');
  return existsSync(file) ? JSON.parse(readFileSync(file, 'utf8')) : null;
}
