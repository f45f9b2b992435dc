/* The table of a web catalogue: its rows come in pieces (data/rows-N.js, each a script
   calling TrovellaCatalogue.piece), loaded one after another from the disk or a web host,
   no server needed. Every text goes into the page as text, never as markup. */
"use strict";
var TrovellaCatalogue = (function () {
  var PAGE = 500; // rows shown at first, and added by "Show more"
  var meta = null;
  var rows = []; // {position, category, thumb, cells, ranks, search}
  var loaded = 0;
  var sortColumn = -1; // -1: the catalogue's order (by category, then by name)
  var descending = false;
  var shown = PAGE;
  var words = [];
  var pending = false;

  // Text as the filter compares it, case and accents set aside: each character by the
  // search form the program gave it (every character of the rows has one), any other as
  // its decomposed small letters without accents.
  var forms = {};
  function fold(text) {
    var out = "";
    for (var ch of text) {
      var form = forms[ch];
      if (form === undefined) {
        form = ch.normalize("NFKD").replace(/\p{M}+/gu, "").toLowerCase();
        forms[ch] = form;
      }
      out += form;
    }
    return out;
  }

  function element(name, text, className) {
    var e = document.createElement(name);
    if (text !== undefined && text !== null) e.textContent = text;
    if (className) e.className = className;
    return e;
  }

  function number(n) {
    return n.toLocaleString();
  }

  function header() {
    var tr = document.querySelector("#entries thead tr");
    meta.columns.forEach(function (column, c) {
      var th = element("th");
      th.scope = "col";
      if (column.kind === "amount") th.className = "amount";
      var button = element("button", column.caption);
      button.type = "button";
      button.addEventListener("click", function () {
        if (sortColumn === c) descending = !descending;
        else { sortColumn = c; descending = false; }
        shown = PAGE;
        render();
      });
      th.appendChild(button);
      tr.appendChild(th);
    });
  }

  function matches(row) {
    for (var i = 0; i < words.length; ++i)
      if (row.search.indexOf(words[i]) < 0) return false;
    return true;
  }

  function ordered() {
    var list = words.length ? rows.filter(matches) : rows.slice();
    if (sortColumn >= 0) {
      var c = sortColumn, sign = descending ? -1 : 1;
      list.sort(function (a, b) {
        return a.category - b.category || sign * (a.ranks[c] - b.ranks[c]) || a.index - b.index;
      });
    }
    return list;
  }

  function rowElement(row) {
    var tr = element("tr");
    row.cells.forEach(function (text, c) {
      var column = meta.columns[c];
      var td = element("td", null, column.kind === "amount" ? "amount" : "");
      td.setAttribute("data-label", column.caption);
      if (c === 0) {
        var link = element("a");
        link.href = "entries/" + row.position + ".html";
        if (row.thumb) {
          var img = element("img");
          img.src = "thumbs/" + row.thumb;
          img.alt = "";
          img.loading = "lazy";
          link.appendChild(img);
        }
        link.appendChild(element("span", text));
        td.appendChild(link);
      } else {
        td.textContent = text;
      }
      tr.appendChild(td);
    });
    return tr;
  }

  function render() {
    pending = false;
    var table = document.getElementById("entries");
    var list = ordered();
    var old = table.querySelectorAll("tbody");
    for (var i = 0; i < old.length; ++i) table.removeChild(old[i]);
    var body = null, category = -1;
    var count = Math.min(shown, list.length);
    for (var r = 0; r < count; ++r) {
      var row = list[r];
      if (row.category !== category) {
        category = row.category;
        body = element("tbody");
        var group = element("tr", null, "group");
        var th = element("th", meta.categories[category] || "(no category)");
        th.colSpan = meta.columns.length;
        th.scope = "rowgroup";
        group.appendChild(th);
        body.appendChild(group);
        table.appendChild(body);
      }
      body.appendChild(rowElement(row));
    }
    var heads = document.querySelectorAll("#entries thead th");
    for (var h = 0; h < heads.length; ++h)
      heads[h].setAttribute("aria-sort", h === sortColumn ? (descending ? "descending" : "ascending") : "none");
    var text = words.length ? number(list.length) + " of " + number(rows.length) + " entries match"
                            : number(rows.length) + " entries";
    if (count < list.length) text += ", the first " + number(count) + " shown";
    if (loaded < meta.pieces) text += " (loading: " + number(rows.length) + " of " + number(meta.rows) + ")";
    document.getElementById("count").textContent = text;
    document.getElementById("more").hidden = count >= list.length;
  }

  // While the pieces come in, the table is drawn again a few times a second at most.
  var drawn = 0, drawing = null;
  function later() {
    if (pending) return;
    pending = true;
    var wait = loaded >= meta.pieces || drawn === 0 ? 0 : Math.max(0, 400 - (Date.now() - drawn));
    drawing = setTimeout(function () {
      drawn = Date.now();
      render();
    }, wait);
  }

  function load(piece) {
    var script = document.createElement("script");
    script.src = "data/rows-" + piece + ".js";
    script.onerror = function () {
      document.getElementById("count").textContent = "The list could not be read: " + script.src + " is missing.";
    };
    document.body.appendChild(script);
  }

  function start(m) {
    meta = m;
    for (var ch in meta.searchForms) forms[ch] = meta.searchForms[ch];
    header();
    var filter = document.getElementById("filter");
    var timer = null;
    filter.addEventListener("input", function () {
      clearTimeout(timer);
      timer = setTimeout(function () {
        words = fold(filter.value).split(/\s+/).filter(function (w) { return w.length > 0; });
        shown = PAGE;
        render();
      }, 120);
    });
    document.getElementById("more").addEventListener("click", function () {
      shown += PAGE;
      render();
    });
    if (meta.pieces > 0) load(0);
    else render();
  }

  function piece(n, data) {
    data.forEach(function (d) {
      var cells = d[3];
      rows.push({
        index: rows.length,
        position: d[0],
        category: d[1],
        thumb: d[2],
        cells: cells,
        ranks: d[4],
        search: fold((meta.categories[d[1]] || "") + "\n" + cells.join("\n"))
      });
    });
    loaded = n + 1;
    if (loaded < meta.pieces) load(loaded);
    if (loaded >= meta.pieces && pending) {
      clearTimeout(drawing); // the last piece is drawn at once
      render();
    } else {
      later();
    }
  }

  return { start: start, piece: piece };
})();
