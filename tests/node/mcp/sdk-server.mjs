// The benchmark's peer: a stdio MCP server written with the official SDK whose
// one tool answers what our varno_list answers for 1,000 inbox cards, in the
// same text form (sorted keys, two-space indentation).
import { McpServer } from '@modelcontextprotocol/sdk/server/mcp.js';
import { StdioServerTransport } from '@modelcontextprotocol/sdk/server/stdio.js';
import { z } from 'zod';
import { randomUUID } from 'node:crypto';

const count = Number(process.env.VARNO_BENCH_CARDS || 1000);
const myCards = [];
for (let i = 0; i < count; i++) {
  myCards.push({
    createdAt: '2026-01-01T09:00:00+09:00',
    folder: '모아둔 일',
    id: randomUUID().toUpperCase(),
    note: `메모 ${i + 1}`,
    text: `카드 ${i + 1}`,
  });
}

const server = new McpServer({ name: 'sdk-peer', version: '1.0.0' });
server.registerTool(
  'varno_list',
  {
    description: '카드 목록',
    inputSchema: { includeDone: z.boolean().optional() },
  },
  async () => ({
    content: [{ type: 'text', text: JSON.stringify({ myCards, now: null, teams: [] }, null, 2) }],
    isError: false,
  }),
);
await server.connect(new StdioServerTransport());
