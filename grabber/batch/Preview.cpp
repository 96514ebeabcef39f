/*
 * Builds one HTML page out of JSON texts that are spliced in as they are, never parsed here.
 * WritePreviewPage reads the index and strip files of each plug-in into memory and hands them to
 * PreviewPage, which sets them as a JavaScript array between two fixed pieces of HTML. The script
 * in the second piece then turns that array into sections, outlined regions and knobs when a
 * browser opens the page. So a malformed JSON text shows up only in the browser, as a script
 * error, and not while the page is written. The functions share nothing but their arguments and
 * the constant texts.
 */
#include "Preview.h"

#include <filesystem>

#include "AtomicFile.h"
#include "BatchJson.h"
#include "Files.h"

namespace vl {

namespace {

namespace fs = std::filesystem;

// The page without its data; the data goes where VL_DATA stands. The
// script reads the index JSON written by the batch grab ("strips" with
// "file", "json", "name", "frames"; "editor" for the editor's picture) and
// each strip's JSON ("frameWidth", "frameHeight", "orientation", "region",
// "values", optional "framesPerRow" for grids and "displays" for the value
// texts of the frames). Unknown fields are ignored.
//
// The address may carry test settings after "#", joined by "&":
//   set=FILE:VALUE   the knob of strip FILE starts at VALUE
//   wheel=FILE:N     N wheel notches up on that knob, as the user turns it
//   solo=FILE        only that knob, at the page's top-left corner
constexpr const char* kPageHead = R"VLPAGE(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<title>Film strips</title>
<style>
html, body { margin: 0; padding: 0; background: #202124; color: #e8eaed;
  font: 13px/1.4 system-ui, sans-serif; }
main { padding: 12px 16px; }
section { margin: 0 0 28px 0; }
h2 { font-size: 16px; margin: 8px 0; }
.meta { color: #9aa0a6; margin-bottom: 8px; }
.editor { position: relative; display: inline-block; margin-bottom: 12px; line-height: 0; }
.editor img { display: block; }
.region { position: absolute; box-sizing: border-box; border: 1px solid #ff4fd8; cursor: pointer; }
.region.hot { border: 2px solid #ffe14f; }
.region span { position: absolute; left: 0; top: -15px; font-size: 11px; line-height: 14px;
  background: #ff4fd8; color: #000; padding: 0 3px; white-space: nowrap; }
.knobs { display: flex; flex-wrap: wrap; gap: 14px; align-items: flex-start; }
.cell { display: flex; flex-direction: column; align-items: center; max-width: 220px; }
.knob { background-repeat: no-repeat; cursor: ns-resize; touch-action: none; outline: none; }
.knob:focus-visible { box-shadow: 0 0 0 2px #ffe14f; }
.name { font-weight: 600; margin-top: 4px; text-align: center; overflow-wrap: anywhere; }
.value, .count { color: #9aa0a6; font-size: 12px; text-align: center; }
.problem { color: #f28b82; }
body.solo main { padding: 0; }
body.solo .knob { position: absolute; left: 0; top: 0; }
</style>
</head>
<body>
<main id="catalogue"></main>
<script>
const VL_DATA = )VLPAGE";

// Begins with the semicolon that ends the assignment left open by kPageHead. For each strip the
// script lays the strip's own JSON over its index entry; without positive frame sizes and a frame
// count it shows a line of text instead of a knob. When "values" does not hold one value per
// frame, the frame is rounded from the position: 0.5 with 5 frames gives frame index 2. The
// picture is shifted by column and row: index 5 with 4 frames per row is column 1, row 1. Dragging
// 200 pixels covers the whole range from 0 to 1.
constexpr const char* kPageTail = R"VLPAGE(;
(function () {
  "use strict";
  const settings = {};
  for (const part of decodeURIComponent(location.hash.replace(/^#/, "")).split("&")) {
    const eq = part.indexOf("=");
    if (eq > 0) settings[part.slice(0, eq)] = part.slice(eq + 1);
  }
  function fileAndNumber(text) {
    if (!text) return null;
    const colon = text.lastIndexOf(":");
    return colon > 0 ? { file: text.slice(0, colon), n: Number(text.slice(colon + 1)) } : null;
  }
  const start = fileAndNumber(settings.set), wheel = fileAndNumber(settings.wheel);
  const solo = settings.solo || null;
  if (solo) document.body.classList.add("solo");

  function el(tag, cls, text) {
    const e = document.createElement(tag);
    if (cls) e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  }
  function baseName(path) { return String(path || "").split(/[\\/]/).pop(); }

  // The frame that shows `value`: the last one whose value is not above it.
  function frameFor(values, count, value) {
    if (Array.isArray(values) && values.length === count) {
      let k = 0;
      for (let i = 0; i < values.length; ++i) if (values[i] <= value + 1e-7) k = i;
      return k;
    }
    return Math.max(0, Math.min(count - 1, Math.round(value * (count - 1))));
  }

  function makeKnob(strip, region, cells) {
    const w = strip.frameWidth, h = strip.frameHeight, count = strip.frames;
    const perRow = strip.framesPerRow > 0 ? strip.framesPerRow
                 : strip.orientation === "vertical" ? 1 : count;
    const texts = Array.isArray(strip.displays) ? strip.displays : null;
    const cell = el("div", "cell");
    const knob = el("div", "knob");
    knob.tabIndex = 0;
    knob.setAttribute("role", "slider");
    knob.setAttribute("aria-valuemin", "0");
    knob.setAttribute("aria-valuemax", "1");
    knob.dataset.file = strip.file;
    knob.style.width = w + "px";
    knob.style.height = h + "px";
    knob.style.backgroundImage = "url(\"" + encodeURI(strip.file) + "\")";
    const name = el("div", "name", strip.name || ("Parameter " + strip.parameter));
    const valueText = el("div", "value");
    const frameText = el("div", "count");
    cell.append(knob, name, valueText, frameText);
    let value = 0;
    function show() {
      const k = frameFor(strip.values, count, value);
      knob.dataset.frame = String(k);
      knob.style.backgroundPosition = -(k % perRow) * w + "px " + -Math.floor(k / perRow) * h + "px";
      knob.setAttribute("aria-valuenow", value.toFixed(3));
      const text = texts && texts[k] !== undefined && texts[k] !== "" ? texts[k]
                 : value.toFixed(3);
      valueText.textContent = text;
      frameText.textContent = "frame " + (k + 1) + " of " + count;
    }
    function set(v) { value = Math.max(0, Math.min(1, v)); show(); }
    let drag = null;
    knob.addEventListener("pointerdown", (e) => {
      drag = { y: e.clientY, v: value };
      knob.setPointerCapture(e.pointerId);
      knob.focus();
    });
    knob.addEventListener("pointermove", (e) => {
      if (drag) set(drag.v + (drag.y - e.clientY) / 200);
    });
    const stop = () => { drag = null; };
    knob.addEventListener("pointerup", stop);
    knob.addEventListener("pointercancel", stop);
    knob.addEventListener("wheel", (e) => {
      e.preventDefault();
      set(value + (e.deltaY < 0 ? 0.01 : e.deltaY > 0 ? -0.01 : 0));
    }, { passive: false });
    knob.addEventListener("keydown", (e) => {
      const d = { ArrowUp: 0.01, ArrowRight: 0.01, ArrowDown: -0.01, ArrowLeft: -0.01,
                  PageUp: 0.1, PageDown: -0.1, Home: -1, End: 1 }[e.key];
      if (d !== undefined) { e.preventDefault(); set(value + d); }
    });
    if (region) {
      knob.addEventListener("pointerenter", () => region.classList.add("hot"));
      knob.addEventListener("pointerleave", () => region.classList.remove("hot"));
      region.addEventListener("click", () => knob.focus());
    }
    set(start && start.file === strip.file ? start.n : 0);
    cells.appendChild(cell);
    if (wheel && wheel.file === strip.file) {
      for (let i = 0; i < wheel.n; ++i)
        knob.dispatchEvent(new WheelEvent("wheel", { deltaY: -100, bubbles: true, cancelable: true }));
    }
    return cell;
  }

  const root = document.getElementById("catalogue");
  for (const plugIn of VL_DATA) {
    const index = plugIn.index || {};
    const section = el("section");
    const title = index.effectName || index.product || baseName(index.pluginFile || index.plugin) || "Plug-in";
    section.appendChild(el("h2", "", title));
    const meta = [];
    if (index.vendor) meta.push(index.vendor);
    meta.push(baseName(index.pluginFile || index.plugin));
    if (index.uniqueIdText) meta.push("ID " + index.uniqueIdText);
    if (index.parameters !== undefined) meta.push(index.parameters + " parameters");
    meta.push((index.strips || []).length + " strips");
    section.appendChild(el("div", "meta", meta.join(" \u00b7 ")));
    if (index.complete === false)
      section.appendChild(el("div", "problem", "Not complete: " + (index.error || "the grab failed")));
    const editor = el("div", "editor");
    if (index.editor) {
      const img = el("img");
      img.src = encodeURI(index.editor);
      img.alt = "Editor of " + title;
      editor.appendChild(img);
      section.appendChild(editor);
    }
    const cells = el("div", "knobs");
    section.appendChild(cells);
    for (const entry of index.strips || []) {
      const strip = Object.assign({}, entry, (plugIn.strips || {})[entry.json] || {});
      strip.file = strip.file || entry.file;
      if (solo && strip.file !== solo) continue;
      if (!(strip.frameWidth > 0 && strip.frameHeight > 0 && strip.frames > 0)) {
        cells.appendChild(el("div", "problem", (strip.name || strip.file) + ": no strip details"));
        continue;
      }
      let region = null;
      if (index.editor && strip.region) {
        const r = strip.region;
        region = el("div", "region");
        region.style.left = r.left + "px";
        region.style.top = r.top + "px";
        region.style.width = (r.right - r.left) + "px";
        region.style.height = (r.bottom - r.top) + "px";
        region.title = strip.name || strip.file;
        region.appendChild(el("span", "", strip.name || String(strip.parameter)));
        editor.appendChild(region);
      }
      makeKnob(strip, region, cells);
    }
    if (!solo) root.appendChild(section);
    else root.appendChild(cells);
  }
})();
</script>
</body>
</html>
)VLPAGE";

// `json` made safe inside a script element: "<" only occurs inside JSON
// strings, where \u003c means the same.
std::string ScriptSafe(const std::string& json)
{
    std::string r;
    // Only a lower bound: each "<" grows from one character to six, and the string then
    // reallocates as needed.
    r.reserve(json.size());
    for (char c : json) {
        if (c == '<')
            r += "\\u003c";
        else
            r.push_back(c);
    }
    return r;
}

} // namespace

const char* PreviewPageName()
{
    return "index.html";
}

// Puts together an array with one object per plug-in, holding "index" (an object) and "strips" (an
// object keyed by file name). These two keys are the ones the script in kPageTail reads, so both
// sides must change together. With no plug-ins the array is empty and the page has no sections.
std::string PreviewPage(const std::vector<TPreviewPlugIn>& plugIns)
{
    std::string data = "[";
    for (size_t i = 0; i < plugIns.size(); ++i) {
        const TPreviewPlugIn& p = plugIns[i];
        // The separator goes before each element but the first, so three plug-ins get two commas
        // and none is left at the end.
        data += i == 0 ? "\n" : ",\n";
        // An empty index text would leave nothing after the colon, a syntax error that stops the
        // script for all plug-ins. "{}" keeps it running: the section is then titled "Plug-in" and
        // counts 0 strips.
        data += "{\"index\": " + ScriptSafe(p.IndexJson.empty() ? "{}" : p.IndexJson) + ",\n \"strips\": {";
        for (size_t k = 0; k < p.StripJsons.size(); ++k) {
            data += k == 0 ? "\n  " : ",\n  ";
            // The key is a bare file name, so JsonString has to quote it first, while the value
            // already is JSON text. The script looks the strip up by the "json" field of its index
            // entry, so the name must match that field exactly; otherwise the strip is shown from
            // the index entry alone.
            data += ScriptSafe(JsonString(p.StripJsons[k].first)) + ": " + ScriptSafe(p.StripJsons[k].second);
        }
        data += "}}";
    }
    data += "\n]";
    // The data lands right behind "const VL_DATA = ", as a literal of the script, which is why the
    // page needs no fetch.
    return std::string(kPageHead) + data + kPageTail;
}

// Gathers all the texts first and writes once at the end, so files that can't be read cost
// sections or details but not the page. The sections keep the order of `plugIns`.
void WritePreviewPage(const std::string& dir, const std::vector<TPreviewFiles>& plugIns)
{
    std::vector<TPreviewPlugIn> page;
    for (const TPreviewFiles& files : plugIns) {
        TPreviewPlugIn p;
        // Checked before the strips are read: the script walks the strips listed in the index, so
        // strip texts without an index would never be shown.
        if (!ReadFileBytes((fs::path(dir) / files.Index).string(), p.IndexJson))
            continue;
        for (const std::string& name : files.Strips) {
            std::string text;
            // The name is kept without `dir`, since it serves as the lookup key in the page. A
            // strip left out here still has its index entry, and the script makes a knob of it if
            // that entry has the frame sizes and count, or else notes that there are no strip
            // details.
            if (ReadFileBytes((fs::path(dir) / name).string(), text))
                p.StripJsons.emplace_back(name, text);
        }
        // Moved because it holds the full texts of the plug-in's files; `p` is not used after
        // this.
        page.push_back(std::move(p));
    }
    // The page has to lie in `dir` itself, because it names the pictures relative to its own
    // place. An exception from the write goes on to the caller.
    WriteFileAtomically((fs::path(dir) / PreviewPageName()).string(), PreviewPage(page));
}

} // namespace vl
