// What /proc says of a process tree: its members, their memory and their
// CPU time, for the benchmarks.
import { readFileSync, readdirSync } from 'node:fs';
import { setTimeout as sleep } from 'node:timers/promises';

function parentOf(pid) {
  const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
  return Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
}

// `root` and every process below it.
export function tree(root) {
  const parents = new Map();
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      parents.set(Number(entry), parentOf(entry));
    } catch {}
  }
  const all = [root];
  for (let i = 0; i < all.length; i++) {
    for (const [pid, parent] of parents) if (parent === all[i]) all.push(pid);
  }
  return all;
}

export function nameOf(pid) {
  try {
    return readFileSync(`/proc/${pid}/comm`, 'utf8').trim();
  } catch {
    return '?';
  }
}

export function memoryOf(pid) {
  try {
    const rollup = readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
    const field = (name) => Number(rollup.match(new RegExp(`^${name}:\\s+(\\d+)`, 'm'))?.[1] ?? 0);
    return {
      pss: field('Pss'),
      uss: field('Private_Clean') + field('Private_Dirty') + field('Private_Hugetlb'),
      rss: field('Rss'),
    };
  } catch {
    return { pss: 0, uss: 0, rss: 0 };
  }
}

// kB of the whole tree, and each process's share.
export function treeMemory(pids) {
  const total = { pss: 0, uss: 0, rss: 0 };
  const parts = [];
  for (const pid of pids) {
    const m = memoryOf(pid);
    total.pss += m.pss;
    total.uss += m.uss;
    total.rss += m.rss;
    parts.push({ pid, name: nameOf(pid), ...m });
  }
  return { ...total, parts };
}

// CPU time of each process: the on-CPU nanoseconds of its live threads, and
// its clock ticks, which keep the time of threads that have ended.
function cpuTimes(pids) {
  const per = new Map();
  for (const pid of pids) {
    let ns = 0;
    let ticks = 0;
    try {
      for (const tid of readdirSync(`/proc/${pid}/task`)) {
        try {
          ns += Number(readFileSync(`/proc/${pid}/task/${tid}/schedstat`, 'utf8').split(' ')[0]);
        } catch {}
      }
      const stat = readFileSync(`/proc/${pid}/stat`, 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      ticks = Number(fields[11]) + Number(fields[12]); // utime + stime
    } catch {}
    per.set(pid, { ns, ticks });
  }
  return per;
}

// Per cent of one core the tree used over `seconds`, and each process's part.
export async function idleCpu(root, seconds) {
  const before = cpuTimes(tree(root));
  await sleep(seconds * 1000);
  const after = cpuTimes(tree(root));
  const parts = [];
  let total = 0;
  for (const [pid, now] of after) {
    const then = before.get(pid) ?? { ns: 0, ticks: 0 };
    const ticksNs = (now.ticks - then.ticks) * 1e7;
    let used = now.ns - then.ns;
    if (used < 0 || ticksNs > used + 2e7) used = ticksNs;
    total += used;
    parts.push({ pid, name: nameOf(pid), percent: (used / 1e9 / seconds) * 100 });
  }
  return { percent: (total / 1e9 / seconds) * 100, parts };
}
