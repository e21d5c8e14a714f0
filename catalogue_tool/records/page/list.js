
// The list page's script: the records come once, as JSON, from the script element
// #records ({"sources": [names], "records": [[name, disk, size, description, source]]}); the
// table shows only the rows in view (and every row on paper), so that a list of 100,000
// records opens and searches at once. Every text goes in as text, never as markup.
"use strict";
(function () {
  const NAME = 0, DISK = 1, SIZE = 2, DESCRIPTION = 3, SOURCE = 4;
  const KEYS = { name: NAME, disk: DISK, size: SIZE, description: DESCRIPTION, source: SOURCE };
  const OVERSCAN = 20;        // rows built beyond the window, above and below
  const MOST_DISKS = 500;     // bars drawn; beyond that the fullest disks

  const data = JSON.parse(document.getElementById("records").textContent);
  const records = data.records;
  const sources = data.sources;
  const table = document.getElementById("list");
  const body = document.getElementById("rows");
  const search = document.getElementById("search");
  const shown = document.getElementById("shown");

  // "1,382,155"
  function grouped(n) {
    return n.toLocaleString("en-US");
  }
  // The tool's own rule: bytes, and from 10,000 on their size in KB to TB beside them.
  function units(bytes) {
    const names = ["KB", "MB", "GB", "TB"];
    let unit = 1024, which = 0;
    while (which + 1 < names.length && Math.round(bytes * 10 / unit) >= 10240) {
      unit *= 1024;
      ++which;
    }
    return (Math.round(bytes * 10 / unit) / 10).toFixed(1) + " " + names[which];
  }
  function byteCount(bytes) {
    const text = grouped(bytes) + (bytes === 1 ? " byte" : " bytes");
    return bytes < 10000 ? text : text + " (" + units(bytes) + ")";
  }
  function shortSize(bytes) {
    return bytes < 10000 ? grouped(bytes) + " B" : units(bytes);
  }
  function element(tag, className, text) {
    const e = document.createElement(tag);
    if (className) e.className = className;
    if (text !== undefined) e.textContent = text;
    return e;
  }

  // What a search looks in: name, disk and description, lower case, kept apart so that a
  // word never runs from one into the next.
  const haystacks = records.map((r) => (r[NAME] + "\n" + r[DISK] + "\n" + r[DESCRIPTION]).toLowerCase());
  let order = records.map((_, i) => i);   // every record, in the order chosen
  let view = order;                        // those the search keeps
  let printing = false;

  function applySearch() {
    const words = search.value.toLowerCase().split(/\s+/).filter((w) => w.length > 0);
    view = words.length === 0 ? order
      : order.filter((i) => words.every((w) => haystacks[i].includes(w)));
    shown.textContent = view.length === records.length
      ? grouped(records.length) + (records.length === 1 ? " record" : " records")
      : grouped(view.length) + " of " + grouped(records.length) + " records";
    render();
  }

  // Ordering by a column, numbers as numbers; a second click on it, the other way.
  let sortKey = null, sortDirection = 1;
  function sortBy(key) {
    sortDirection = key === sortKey ? -sortDirection : 1;
    sortKey = key;
    const column = KEYS[key];
    let keyOf;
    if (column === SIZE) keyOf = (i) => records[i][SIZE];
    else if (column === SOURCE) keyOf = (i) => records[i][SOURCE];
    else {
      const lower = records.map((r) => r[column].toLowerCase());
      keyOf = (i) => lower[i];
    }
    const keys = records.map((_, i) => keyOf(i));
    const d = sortDirection;
    order = records.map((_, i) => i).sort((a, b) =>
      keys[a] < keys[b] ? -d : keys[a] > keys[b] ? d : a - b);
    for (const th of table.tHead.rows[0].cells) {
      if (th.dataset.key === key) th.setAttribute("aria-sort", d > 0 ? "ascending" : "descending");
      else th.removeAttribute("aria-sort");
    }
    applySearch();
  }

  // The rows in view, between two spacers that stand for the rows above and below.
  let rowHeight = 0;
  function spacer(rows) {
    const tr = element("tr", "spacer");
    const td = element("td");
    td.colSpan = 5;
    tr.appendChild(td);
    td.style.height = rows * rowHeight + "px";
    return tr;
  }
  function row(i, n) {
    const r = records[i];
    const tr = element("tr", n % 2 ? "r odd" : "r");
    tr.appendChild(element("td", "", r[NAME]));
    tr.appendChild(element("td", "", r[DISK]));
    tr.appendChild(element("td", "number", grouped(r[SIZE])));
    tr.appendChild(element("td", "", r[DESCRIPTION]));
    tr.appendChild(element("td", "", sources[r[SOURCE]]));
    return tr;
  }
  function render() {
    let first = 0, last = view.length;
    if (!printing) {
      if (rowHeight === 0 && view.length > 0) {
        body.replaceChildren(row(view[0], 0));
        rowHeight = body.rows[0].getBoundingClientRect().height || 30;
      }
      const height = rowHeight || 30;  // until a row has been measured
      const top = body.getBoundingClientRect().top;
      first = Math.max(0, Math.floor(-top / height) - OVERSCAN);
      last = Math.min(view.length, first + Math.ceil(window.innerHeight / height) + 2 * OVERSCAN);
    }
    const rows = document.createDocumentFragment();
    if (first > 0) rows.appendChild(spacer(first));
    for (let n = first; n < last; ++n) rows.appendChild(row(view[n], n));
    if (last < view.length) rows.appendChild(spacer(view.length - last));
    body.replaceChildren(rows);
  }
  let framePending = false;
  function renderSoon() {
    if (framePending) return;
    framePending = true;
    requestAnimationFrame(() => {
      framePending = false;
      render();
    });
  }

  // A bar a disk, its files' bytes against the fullest disk's.
  function drawDisks() {
    const disks = new Map();
    for (const r of records) {
      const d = disks.get(r[DISK]) || { name: r[DISK], bytes: 0, files: 0 };
      d.bytes += r[SIZE];
      d.files += 1;
      disks.set(r[DISK], d);
    }
    let list = Array.from(disks.values());
    const count = list.length;
    if (count > MOST_DISKS) list = list.sort((a, b) => b.bytes - a.bytes).slice(0, MOST_DISKS);
    const names = new Intl.Collator("en", { numeric: true, sensitivity: "base" });
    list.sort((a, b) => names.compare(a.name, b.name));
    const most = Math.max(1, ...list.map((d) => d.bytes));
    document.getElementById("disk-count").textContent = grouped(count) + (count === 1 ? " disk" : " disks") +
      (count > MOST_DISKS ? "; the " + grouped(MOST_DISKS) + " fullest shown" : "");
    const bars = document.createDocumentFragment();
    for (const d of list) {
      const line = element("div", "disk");
      line.title = d.name + ": " + grouped(d.files) + (d.files === 1 ? " file, " : " files, ") + byteCount(d.bytes);
      const track = element("div", "track");
      const fill = element("div", "fill");
      fill.style.width = (100 * d.bytes / most).toFixed(2) + "%";
      track.appendChild(fill);
      line.append(element("span", "", d.name || "(no name)"), track, element("span", "", shortSize(d.bytes)));
      bars.appendChild(line);
    }
    document.getElementById("disks").replaceChildren(bars);
  }

  // How the sizes are spread: below 1 KB, then bins four times as wide each.
  function drawHistogram() {
    const bins = [];
    for (const r of records) {
      const s = r[SIZE];
      const b = s < 1024 ? 0 : Math.min(12, Math.floor(Math.log2(s / 1024) / 2) + 1);
      bins[b] = (bins[b] || 0) + 1;
    }
    const most = Math.max(1, ...bins.filter((n) => n));
    const label = (b) => b === 0 ? "< 1 KB" : shortBound(1024 * 4 ** (b - 1)) + "+";
    const columns = document.createDocumentFragment();
    for (let b = 0; b < bins.length; ++b) {
      const n = bins[b] || 0;
      const bin = element("div", "bin");
      bin.title = label(b) + ": " + grouped(n) + (n === 1 ? " file" : " files");
      const fill = element("div", "fill");
      fill.style.height = (100 * n / most).toFixed(2) + "%";
      bin.append(element("span", "", grouped(n)), fill, element("span", "", label(b)));
      columns.appendChild(bin);
    }
    document.getElementById("histogram").replaceChildren(columns);
  }
  function shortBound(bytes) {
    const names = ["KB", "MB", "GB", "TB"];
    let which = 0;
    bytes /= 1024;
    while (bytes >= 1024 && which + 1 < names.length) {
      bytes /= 1024;
      ++which;
    }
    return bytes + " " + names[which];
  }

  if (sources.length < 2) table.classList.add("single");
  for (const th of table.tHead.rows[0].cells) {
    th.querySelector("button").addEventListener("click", () => sortBy(th.dataset.key));
  }
  search.addEventListener("input", applySearch);
  window.addEventListener("scroll", renderSoon, { passive: true });
  window.addEventListener("resize", () => { rowHeight = 0; renderSoon(); });
  // On paper every row the search keeps.
  window.addEventListener("beforeprint", () => { printing = true; render(); });
  window.addEventListener("afterprint", () => { printing = false; render(); });
  drawDisks();
  drawHistogram();
  applySearch();
  performance.mark("tradepal-list-ready");
})();
