// Starts varno-devbackend on a free loopback port in a throwaway folder and stops it again.
import { spawn } from 'node:child_process';
import { chmodSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { createInterface } from 'node:readline';

export async function startStandIn(exe, args = []) {
  const dir = mkdtempSync(join(tmpdir(), 'varno-devbackend-js-'));
  // postgres runs as its own account when we are root; it must reach the folder.
  chmodSync(dir, 0o711);
  const proc = spawn(exe, ['--data', join(dir, 'data'), '--port', '0', '--otp-interval', '0', ...args], {
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  let log = '';
  proc.stderr.on('data', (d) => { log += d.toString(); });
  const line = await new Promise((resolve, reject) => {
    const rl = createInterface({ input: proc.stdout });
    const timer = setTimeout(() => reject(new Error('stand-in not ready:\n' + log)), 90000);
    rl.once('line', (l) => { clearTimeout(timer); resolve(l); });
    proc.once('exit', (code) => { clearTimeout(timer); reject(new Error(`stand-in exited with ${code}:\n${log}`)); });
    proc.once('error', (e) => { clearTimeout(timer); reject(new Error(`cannot start ${exe}: ${e.message}`)); });
  });
  const url = /VARNO_BACKEND_URL=(\S+)/.exec(line)?.[1];
  const key = /VARNO_BACKEND_KEY=(\S+)/.exec(line)?.[1];
  if (!url || !key) throw new Error('unexpected first line: ' + line);
  return {
    url,
    key,
    log: () => log,
    async mailboxCode(email) {
      for (let i = 0; i < 100; i++) {
        const r = await fetch(`${url}/__dev/mailbox?email=${encodeURIComponent(email)}`);
        const mails = await r.json();
        if (mails.length) return mails[mails.length - 1].code;
        await new Promise((res) => setTimeout(res, 50));
      }
      throw new Error('no code for ' + email);
    },
    async stop() {
      if (proc.exitCode === null) {
        const done = new Promise((res) => proc.once('exit', res));
        proc.kill('SIGTERM');
        await done;
      }
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
