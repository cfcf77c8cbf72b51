/*
 * Builds what the engine is given by the launcher: the command line it is spawned with and the
 * script put into its pages. EngineSwitches makes a fresh list on each call from fixed switches
 * plus the ones its arguments choose, and ends it with the start page. PageObjectScript hands out
 * one string, built on first use, that gives each page a JovCefWebInstance object. The same script
 * reports cursor, clipboard, selection, drop-down, title and focus changes as JSON messages with a
 * kind field through the page's __jovCefBinding function. It does nothing in a document that lacks
 * that function or already has the object.
 */
#include "browser/client_app.h"

namespace jov_comp {

// The order is fixed: the base switches, then the debugging server, the screen size and the root
// switches as chosen, and last the page. For example user_data_dir "/d", as_root false, dev_tools
// false and 800 x 600 give the sixteen base switches, then "--window-size=800,600", then
// "about:blank". Nothing in user_data_dir is checked or escaped here.
std::vector<std::string> ClientApp::EngineSwitches(const std::string& user_data_dir,
                                                   bool as_root, bool dev_tools, int screen_width,
                                                   int screen_height) {
  // The protocol runs over a pipe rather than a port, so with dev_tools off the engine opens no
  // listening socket for it.
  std::vector<std::string> switches = {
      "--remote-debugging-pipe",
      "--user-data-dir=" + user_data_dir,
      // Pages never open windows of their own; a refused one is reported.
      "--block-new-web-contents",
      "--disable-gpu",
      "--in-process-gpu",
      "--process-per-site",
      // Nothing is fetched that no page asked for.
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
      "--disable-default-apps",
      "--disable-domain-reliability",
      "--disable-breakpad",
      "--no-first-run",
      "--no-default-browser-check",
      "--disable-quic",
      "--mute-audio",
  };
  // Only when the developer tools are to be served: a second way in next to the pipe, bound to the
  // loopback address so that only this machine can reach it.
  if (dev_tools) {
    switches.push_back("--remote-debugging-address=127.0.0.1");
    // Port 0 lets the system pick a free port, so a port already in use elsewhere cannot stop the
    // start; the switches do not tell which port was picked, so it has to be read back once the
    // engine listens.
    switches.push_back("--remote-debugging-port=0");
  }
  // Both sizes must be positive: 1280 x 0, or any negative size, adds no switch and the engine
  // keeps its own screen size, matching the 0 of the launch settings.
  if (screen_width > 0 && screen_height > 0)
    switches.push_back("--window-size=" + std::to_string(screen_width) + "," + std::to_string(screen_height));
  // Chromium refuses to start as root with its sandbox on, so a root process gets the sandbox and
  // the zygote process turned off; whether it runs as root is for the caller to tell.
  if (as_root) {
    switches.push_back("--no-sandbox");
    switches.push_back("--no-zygote");
  }
  // The only argument that is not a switch, so it goes after all of them: the engine starts with
  // one blank page and loads nothing from the network for it.
  switches.push_back("about:blank");
  // A new vector on each call; callers may change their copy freely.
  return switches;
}

// The string is a function-local static, built once on the first call and kept for the whole run,
// so the reference stays valid. In the script, call ids count up and wrap through the 32-bit |0; a
// call whose id is still pending throws "Failed to call function". instance.call(name, undefined,
// cb) sends JSON.stringify(undefined), which is undefined and not a string, so it throws "Invalid
// arguments.". __jovCefCallJs hands back JSON only when the registered function returns an object
// or array; any other result comes back as undefined.
const std::string& ClientApp::PageObjectScript() {
  // The natives follow the checks of the page object: call(name, callback)
  // sends "{}", call(name, arg, callback) sends JSON.stringify(arg), anything
  // else is "Invalid arguments."; a name registered twice in one frame is
  // "Failed to register function.". Answers come back through the answer
  // function, which ignores ids that are not pending.
  static const std::string script = R"JS((function() {
  'use strict';
  if (window.JovCefWebInstance) return;
  const send = window.__jovCefBinding;
  if (typeof send !== 'function') return;
  const pending = new Map();
  const registered = new Map();
  let nextId = 0;
  const post = (message) => send(JSON.stringify(message));
  function nativeCall() {
    const a = arguments;
    if (a.length < 2) throw new Error('Invalid arguments.');
    let params, callback;
    if (typeof a[0] === 'string' && typeof a[1] === 'function') {
      params = '{}'; callback = a[1];
    } else if (a.length >= 3 && typeof a[0] === 'string' && typeof a[1] === 'string' &&
               typeof a[2] === 'function') {
      params = a[1]; callback = a[2];
    } else {
      throw new Error('Invalid arguments.');
    }
    const id = nextId;
    if (pending.has(id)) throw new Error('Failed to call function ' + a[0] + '.');
    nextId = (nextId + 1) | 0;
    pending.set(id, callback);
    post({kind: 'call', name: a[0], params: params, id: id});
  }
  function nativeRegister() {
    const a = arguments;
    if (a.length < 2 || typeof a[0] !== 'string' || typeof a[1] !== 'function')
      throw new Error('Invalid arguments.');
    if (registered.has(a[0])) throw new Error('Failed to register function.');
    registered.set(a[0], a[1]);
  }
  const instance = {};
  instance.call = (name, arg, callback) => {
    if (typeof arg === 'function') { nativeCall(name, arg); return; }
    nativeCall(name, JSON.stringify(arg), callback);
  };
  instance.register = (name, callback) => { nativeRegister(name, callback); };
  Object.defineProperty(window, 'JovCefWebInstance', {value: instance, enumerable: true});
  Object.defineProperty(window, '__jovCefAnswer', {value: (id, error, text) => {
    const callback = pending.get(id);
    if (!callback) return;
    pending.delete(id);
    callback(!!error, JSON.parse(text));
  }});
  Object.defineProperty(window, '__jovCefCallJs', {value: (name, text) => {
    const f = registered.get(name);
    if (!f) return undefined;
    const result = f(JSON.parse(text));
    return (result !== null && typeof result === 'object') ? JSON.stringify(result) : undefined;
  }});
  // The cursor the pointer's element asks for, from every frame: each
  // document reports its own while the pointer is over it, again when the
  // pointer comes back from a frame.
  let cursor = null;
  const reportCursor = (e, always) => {
    const c = e.target instanceof Element ? getComputedStyle(e.target).cursor : 'auto';
    if (always || c !== cursor) { cursor = c; post({kind: 'cursor', cursor: c}); }
  };
  document.addEventListener('mousemove', (e) => reportCursor(e, false), true);
  document.addEventListener('mouseover', (e) => reportCursor(e, true), true);
  // The desktop's clipboard, from every frame. What a copy or a cut puts on
  // the engine's clipboard (the data the page's handler set, else the
  // selection) is reported for the desktop's, and so is text a page writes
  // through navigator.clipboard. A password field's text never is.
  const selectedText = () => {
    const f = document.activeElement;
    if (f && (f.tagName === 'INPUT' || f.tagName === 'TEXTAREA')) {
      if (f.type === 'password') return '';
      try {
        if (typeof f.selectionStart === 'number') return f.value.substring(f.selectionStart, f.selectionEnd);
      } catch (_) {}
    }
    return String(document.getSelection() || '');
  };
  const onCopy = (e) => {
    // Read before the event's default action (a cut removes the text), sent
    // after the page's own handlers, even one that stopped the event.
    const selected = selectedText();
    setTimeout(() => {
      const text = e.defaultPrevented ? (e.clipboardData && e.clipboardData.__jovText) || '' : selected;
      if (text) post({kind: 'clipboard', text: text});
    }, 0);
  };
  const keepData = (e) => {
    // The data a handler set can be read only while the event runs.
    if (e.clipboardData) e.clipboardData.__jovText = e.clipboardData.getData('text/plain');
  };
  for (const t of ['copy', 'cut']) {
    window.addEventListener(t, onCopy, true);
    window.addEventListener(t, keepData, false);
  }
  const clip = navigator.clipboard;
  if (clip && typeof clip.writeText === 'function') {
    const write = clip.writeText.bind(clip);
    Object.defineProperty(clip, 'writeText', {value: (text) => write(text).then((r) => {
      post({kind: 'clipboard', text: String(text)});
      return r;
    })});
  }
  // A selection made with the mouse or the keys becomes the desktop's
  // primary selection.
  let selection = '';
  const reportSelection = () => {
    const text = selectedText();
    if (text && text !== selection) post({kind: 'selection', text: text});
    selection = text;
  };
  document.addEventListener('mouseup', () => setTimeout(reportSelection, 0), true);
  document.addEventListener('keyup', () => setTimeout(reportSelection, 0), true);
  // The middle button pastes the desktop's primary selection, which the
  // launcher inserts itself: the engine's own paste of the last selection
  // in its pages is held back.
  let middleUp = false;
  document.addEventListener('mouseup', (e) => {
    if (e.button !== 1) return;
    middleUp = true;
    setTimeout(() => { middleUp = false; }, 0);
  }, true);
  window.addEventListener('paste', (e) => {
    if (!middleUp) return;
    e.preventDefault();
    e.stopImmediatePropagation();
  }, true);
  // A drop-down's open list is a widget of the engine's own, drawn outside
  // the view's pictures: its opening and closing are reported with the
  // rectangle of the list's select in the top page, the list's anchor,
  // from every frame (a frame of another origin cannot tell where it lies:
  // its anchor is then empty). The input that can open or close it is
  // watched; the check runs after the event's own default action. The
  // choice the list opened with is kept on the select for a close without
  // a pick.
  let popupSelect = null;
  const openSelect = () => {
    const e = document.activeElement;
    try { return e && e.tagName === 'SELECT' && e.matches(':open') ? e : null; } catch (_) { return null; }
  };
  const frameOffset = () => {
    let x = 0, y = 0, w = window;
    try {
      while (w !== w.top) {
        const f = w.frameElement;
        if (!f) return null;
        const r = f.getBoundingClientRect();
        x += r.left + f.clientLeft;
        y += r.top + f.clientTop;
        w = w.parent;
      }
    } catch (_) { return null; }
    return {x: x, y: y};
  };
  const checkPopup = () => {
    const s = openSelect();
    if (s === popupSelect) return;
    if (popupSelect) post({kind: 'popup', open: false});
    popupSelect = s;
    if (!s) return;
    s.__jovOpenIndex = s.selectedIndex;
    const r = s.getBoundingClientRect();
    const o = frameOffset();
    if (!o) { post({kind: 'popup', open: true, x: 0, y: 0, width: 0, height: 0}); return; }
    post({kind: 'popup', open: true, x: r.left + o.x, y: r.top + o.y, width: r.width, height: r.height});
  };
  for (const t of ['pointerdown', 'mousedown', 'mouseup', 'click', 'keydown', 'keyup', 'change', 'focusout', 'wheel'])
    document.addEventListener(t, () => setTimeout(checkPopup, 0), true);
  if (window !== window.top) return;
  // The focused select, also inside frames of the page's own origin.
  const focusedSelect = () => {
    let e = document.activeElement;
    try {
      while (e && (e.tagName === 'IFRAME' || e.tagName === 'FRAME') && e.contentDocument)
        e = e.contentDocument.activeElement;
    } catch (_) { return null; }
    return e && e.tagName === 'SELECT' ? e : null;
  };
  const choose = (s, index) => {
    if (s.selectedIndex === index) return;
    s.selectedIndex = index;
    s.dispatchEvent(new Event('input', {bubbles: true, composed: true}));
    s.dispatchEvent(new Event('change', {bubbles: true}));
  };
  // A pick (the list is closed by then): the row |fromChoice| rows below
  // the current choice (above when negative), which the list shows
  // highlighted wherever it has scrolled; without a choice to count from,
  // the row at |fraction| of the list's height. Rows are options and group
  // labels, as the list shows them.
  Object.defineProperty(window, '__jovCefPickPopupRow', {value: (fraction, fromChoice) => {
    const s = (popupSelect && popupSelect.tagName === 'SELECT') ? popupSelect : focusedSelect();
    if (!s) return false;
    const rows = [];
    for (const c of s.children) {
      if (c.hidden) continue;
      if (c.tagName === 'OPTGROUP') {
        rows.push(null);
        for (const o of c.children) if (o.tagName === 'OPTION' && !o.hidden) rows.push(c.disabled ? null : o);
      } else if (c.tagName === 'OPTION') {
        rows.push(c);
      }
    }
    const chosen = s.selectedIndex >= 0 ? rows.indexOf(s.options[s.selectedIndex]) : -1;
    const at = typeof fromChoice === 'number' && chosen >= 0 ? chosen + fromChoice : Math.floor(fraction * rows.length);
    const o = rows[Math.min(rows.length - 1, Math.max(0, at))];
    if (!o || o.disabled) return false;
    delete s.__jovOpenIndex;
    choose(s, o.index);
    return true;
  }});
  // A close without a pick (Escape, a press elsewhere, the window losing
  // the keyboard): the select gets back the choice its list opened with,
  // whatever row the arrows or the pointer moved to meanwhile.
  Object.defineProperty(window, '__jovCefRestorePopupChoice', {value: () => {
    const s = focusedSelect();
    if (!s || typeof s.__jovOpenIndex !== 'number') return false;
    choose(s, s.__jovOpenIndex);
    delete s.__jovOpenIndex;
    return true;
  }});
  let title = null;
  const reportTitle = () => {
    if (document.title !== title) { title = document.title; post({kind: 'title', title: title}); }
  };
  document.addEventListener('DOMContentLoaded', () => {
    reportTitle();
    new MutationObserver(reportTitle).observe(document, {subtree: true, childList: true, characterData: true});
  });
  let editable = false;
  document.addEventListener('focusin', (e) => {
    const t = e.target;
    const now = !!t && (t.isContentEditable || t.tagName === 'TEXTAREA' ||
                        (t.tagName === 'INPUT' && !t.readOnly));
    if (now !== editable) { editable = now; post({kind: 'focus', editable: now}); }
  }, true);
})();)JS";
  // In the returned script, everything before the window.top check runs in every frame, and the
  // pick, restore, title and focus parts run only in the top page. A pick with options A and B, an
  // enabled group G holding C and D, and B chosen gives the rows [A, B, null, C, D]. With
  // fromChoice 2, at = 1 + 2 = 3 and C is chosen. With no choice and fraction 0.5, at = floor(2.5)
  // = 2, which is the group label, so the pick returns false. An index past either end is clamped
  // to the first or last row.
  return script;
}

}  // namespace jov_comp
