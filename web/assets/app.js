'use strict';
// The site board: a snapshot when the stream opens (and whenever this page
// fell behind), then the programs' events as they happen.
(function () {
  const $ = (id) => document.getElementById(id);
  let board = null;
  let ended = [];
  const bursts = {};

  function cell(tr, text) {
    const td = document.createElement('td');
    td.textContent = text === undefined || text === null ? '' : String(text);
    tr.appendChild(td);
    return td;
  }
  function partyText(p) { return p ? (p.text || String(p.id)) : ''; }
  function timeText(iso) {
    if (!iso) return '';
    const d = new Date(iso);
    return isNaN(d) ? iso : d.toLocaleTimeString();
  }

  function channelRow(lcn) {
    let c = board.channels.find((x) => x.channel === lcn);
    if (!c) {
      c = { channel: lcn, frequency: '', call: null };
      board.channels.push(c);
      board.channels.sort((a, b) => a.channel - b.channel);
    }
    return c;
  }

  function apply(e) {
    if (typeof e.frequency_error_ppm === 'number') board.frequency_error_ppm = e.frequency_error_ppm;
    switch (e.type) {
      case 'site':
        if (!board.site || board.site.site !== e.site) { board.channels = []; board.receiver = null; }
        board.site = { site: e.site, protocol: e.protocol, title: e.title, channels: e.channels };
        break;
      case 'channel': {
        const c = channelRow(e.channel);
        if (e.frequency) c.frequency = e.frequency;
        break;
      }
      case 'call_start': case 'call_update': {
        const c = channelRow(e.channel);
        if (e.frequency) c.frequency = e.frequency;
        c.call = { call_id: e.call_id, start_time: e.start_time, priority: e.priority, target: e.target, radio: e.radio };
        break;
      }
      case 'call_end':
        channelRow(e.channel).call = null;
        ended.unshift(e);
        ended = ended.slice(0, 20);
        break;
      case 'receiver':
        board.receiver = { model: e.model, state: e.state, channel: e.channel, call_id: e.call_id };
        break;
      case 'hold':
        board.hold = { mode: e.mode, held: e.held };
        break;
      case 'burst': {
        const n = board.bursts[e.protocol] || (board.bursts[e.protocol] = { good: 0, bad: 0 });
        if (e.check && e.check.good) n.good++; else n.bad++;
        const list = bursts[e.protocol] || (bursts[e.protocol] = []);
        list.unshift(e);
        if (list.length > 15) list.pop();
        break;
      }
    }
  }

  function renderTracker() {
    $('tracker').hidden = false;
    const s = board.site;
    $('site-title').textContent = s ? (s.title || 'Untitled site') : 'Waiting for a site';
    $('site-id').textContent = s ? s.site + ' \u00b7 ' + s.protocol : '';
    const r = board.receiver;
    $('receiver').textContent = !r ? 'unknown' : r.state === 'tuned' ? (r.model + ' on channel ' + r.channel)
      : (r.model + ' ' + r.state.replace('_', ' '));
    const h = board.hold || { mode: 'searching' };
    $('hold').textContent = h.mode + (h.held ? ' ' + partyText(h.held) + (h.held.title ? ' (' + h.held.title + ')' : '') : '');
    const ppm = board.frequency_error_ppm;
    $('error-line').hidden = typeof ppm !== 'number';
    if (typeof ppm === 'number') $('error').textContent = ppm.toFixed(1);
    const followed = r && r.state === 'tuned' ? r.channel : null;
    const tbody = $('channels').tBodies[0];
    tbody.replaceChildren();
    for (const c of board.channels) {
      const tr = document.createElement('tr');
      tr.dataset.channel = c.channel;
      const call = c.call;
      if (call) tr.classList.add('active');
      if (c.channel === followed) tr.classList.add('followed');
      cell(tr, c.channel);
      cell(tr, c.frequency);
      cell(tr, call ? partyText(call.target) : '');
      cell(tr, call && call.target ? call.target.title : '');
      cell(tr, call ? partyText(call.radio) : '');
      cell(tr, call ? call.priority : '');
      cell(tr, call ? timeText(call.start_time) : '');
      tbody.appendChild(tr);
    }
    const eb = $('ended').tBodies[0];
    eb.replaceChildren();
    for (const e of ended) {
      const tr = document.createElement('tr');
      cell(tr, timeText(e.start_time));
      cell(tr, e.channel);
      cell(tr, partyText(e.target));
      cell(tr, e.target ? e.target.title : '');
      cell(tr, partyText(e.radio));
      cell(tr, e.duration_s !== undefined ? e.duration_s.toFixed(1) : '');
      eb.appendChild(tr);
    }
  }

  function renderMonitor() {
    $('monitor').hidden = false;
    $('site-title').textContent = 'Bursts by protocol';
    const root = $('protocols');
    root.replaceChildren();
    for (const p of Object.keys(board.bursts).sort()) {
      const n = board.bursts[p];
      const div = document.createElement('div');
      div.className = 'protocol';
      div.dataset.protocol = p;
      const h = document.createElement('h2');
      h.textContent = p + ': ' + n.good + ' good, ' + n.bad + ' bad';
      div.appendChild(h);
      const table = document.createElement('table');
      const head = document.createElement('tr');
      for (const t of ['Time', 'Channel', 'Group', 'Free', 'Check', 'Raw']) {
        const th = document.createElement('th');
        th.textContent = t;
        head.appendChild(th);
      }
      table.appendChild(head);
      for (const b of bursts[p] || []) {
        const tr = document.createElement('tr');
        cell(tr, timeText(b.time));
        cell(tr, b.fields.channel);
        cell(tr, b.fields.group);
        cell(tr, b.fields.free);
        const ok = cell(tr, b.check.good ? 'good' : 'bad');
        if (!b.check.good) ok.className = 'bad';
        cell(tr, b.raw);
        table.appendChild(tr);
      }
      div.appendChild(table);
      root.appendChild(div);
    }
  }

  // A burst of events draws the page once.
  let pending = false;
  function render() {
    if (pending) return;
    pending = true;
    setTimeout(() => {
      pending = false;
      if (!board) return;
      if (board.program === 'quorvex') renderMonitor(); else renderTracker();
    }, 30);
  }

  function snapshot(page) {
    board = page.board;
    ended = [];
    for (const k of Object.keys(bursts)) delete bursts[k];
    // The recent lines are in the snapshot's counts already: shown, not counted again.
    for (const e of page.recent) {
      if (e.type === 'call_end') { ended.unshift(e); }
      else if (e.type === 'burst') {
        const list = bursts[e.protocol] || (bursts[e.protocol] = []);
        list.unshift(e);
        if (list.length > 15) list.pop();
      }
    }
    ended = ended.slice(0, 20);
    render();
  }

  function connect() {
    const source = new EventSource('/api/events');
    source.addEventListener('snapshot', (m) => {
      $('status').textContent = 'Live';
      snapshot(JSON.parse(m.data));
    });
    source.onmessage = (m) => {
      if (!board) return;
      const e = JSON.parse(m.data);
      apply(e);
      render();
      if (e.type === 'call_end') historySoon();
    };
    source.onerror = () => { $('status').textContent = 'Connection lost; trying again...'; };
  }

  // A call that ended is in the call log a moment later.
  let historyTimer = null;
  function historySoon() {
    if ($('history').hidden || historyTimer) return;
    historyTimer = setTimeout(() => { historyTimer = null; loadHistory(); }, 3000);
  }

  // The history, when the program keeps a call log.
  function localIso(value) { return value ? new Date(value).toISOString() : ''; }
  async function loadHistory(ev) {
    if (ev) ev.preventDefault();
    const q = new URLSearchParams();
    for (const k of ['group', 'radio']) {
      const v = $('f-' + k).value.trim();
      if (v) q.set(k, v);
    }
    if ($('f-from').value) q.set('from', localIso($('f-from').value));
    if ($('f-to').value) q.set('to', localIso($('f-to').value));
    let res;
    try { res = await fetch('/api/calls?' + q.toString(), { credentials: 'same-origin' }); } catch (e) { return; }
    if (res.status === 404) return;
    $('history').hidden = false;
    const data = await res.json();
    if (!res.ok) { $('history-note').textContent = data.error || ('Error ' + res.status); return; }
    $('history-note').textContent = data.calls.length + ' calls' + (data.more ? ' (the newest ' + data.calls.length + ')' : '');
    const tbody = $('calls').tBodies[0];
    tbody.replaceChildren();
    for (const c of data.calls) {
      const tr = document.createElement('tr');
      tr.dataset.callId = c.call_id;
      cell(tr, c.start_time ? new Date(c.start_time).toLocaleString() : '');
      cell(tr, c.channel);
      cell(tr, partyText(c.target));
      cell(tr, c.target ? c.target.title : '');
      cell(tr, partyText(c.radio));
      cell(tr, c.duration_s !== undefined && c.duration_s !== null ? Number(c.duration_s).toFixed(1) : '');
      const td = cell(tr, '');
      if (c.recording) {
        const audio = document.createElement('audio');
        audio.controls = true;
        audio.preload = 'metadata';
        audio.src = '/recordings/' + c.recording.split('/').map(encodeURIComponent).join('/');
        td.appendChild(audio);
      }
      tbody.appendChild(tr);
    }
  }

  document.addEventListener('DOMContentLoaded', () => {
    $('filters').addEventListener('submit', loadHistory);
    connect();
    loadHistory();
  });
})();
