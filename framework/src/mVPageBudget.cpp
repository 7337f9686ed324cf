/*
 * Builds the browser script that limits what a page can send. The script replaces the console
 * methods, two title setters and the transport's send with wrappers that charge a text's cost to
 * one of three token buckets before calling the original. A console call that finds too little
 * left is counted and dropped, a title waits as a single latest value, and a message joins a
 * queue; timers of 1000, 100 and 50 ms try again. The buckets hang on the top window for frames to
 * share, and Script() fills in their sizes and sets where the script runs.
 */
#include "framework/src/mVPageBudget.h"

#include <QWebEngineScript>

namespace
{
// Everything the script calls is taken before the page's own scripts run, and called through
// Reflect.apply: the page may replace console, Function.prototype.call or setTimeout
// afterwards, but not what the script holds. What it puts in the page cannot be redefined.
const char kScript[] = R"JS(
(function () {
  'use strict';
  var apply = Reflect.apply, define = Object.defineProperty, own = Object.getOwnPropertyDescriptor;
  var names = Object.getOwnPropertyNames, freeze = Object.freeze, floor = Math.floor;
  var min = Math.min, isArray = Array.isArray, now = Performance.prototype.now;
  var clock = performance, later = setTimeout, listen = EventTarget.prototype.addEventListener;
  var page = window, shared = '__workbenchBudget';

  function Cost(length) { return 1 + floor(length / 1024); }
  function Later(run, ms) { apply(later, page, [run, ms]); }

  // A token bucket: rate units a second, at most burst at once.
  function Bucket(rate, burst) {
    var tokens = burst, at = apply(now, clock, []);
    return freeze({
      take: function (cost) {
        var time = apply(now, clock, []);
        tokens = min(burst, tokens + (time - at) * rate / 1000);
        at = time;
        if (tokens < cost) return false;
        tokens -= cost;
        return true;
      },
      fill: function () { tokens = burst; }
    });
  }

  // One budget for the page and its frames: the top frame's, which a frame of the same origin
  // reaches; a frame that cannot reach it has its own.
  var budget = null;
  try {
    if (page.top !== page) budget = page.top[shared] || null;
  } catch (e) {}
  if (!budget) {
    budget = own(page, shared) ? page[shared] : freeze({
      console: Bucket(%1, %2), title: Bucket(%3, %4), bridge: Bucket(%5, %6)
    });
    try {
      define(page, shared, {value: budget, writable: false, configurable: false});
    } catch (e) {}
  }

  // The user's own press or key gives the page's messages their budget again.
  var acted = function (event) { if (event.isTrusted) budget.bridge.fill(); };
  var actions = ['pointerdown', 'mousedown', 'touchstart', 'keydown'];
  for (var a = 0; a < actions.length; ++a) apply(listen, page, [actions[a], acted, true]);

  // What is dropped is counted, and told by one console line once the budget allows.
  var console = page.console, warn = console.warn, dropped = {console: 0, bridge: 0};
  var telling = false;
  function Tell() {
    if (!budget.console.take(1)) return Later(Tell, 1000);
    var line = 'over the budget, dropped: ' + dropped.console + ' console calls, ' +
        dropped.bridge + ' messages to the program';
    dropped.console = dropped.bridge = 0;
    telling = false;
    apply(warn, console, [line]);
  }
  function Drop(kind) {
    ++dropped[kind];
    if (!telling) {
      telling = true;
      Later(Tell, 1000);
    }
  }

  // Console calls: a call over the budget is dropped.
  function Length(value) {
    if (typeof value === 'string') return value.length;
    if (!isArray(value)) return 0;
    var length = value.length;
    for (var i = 0; i < min(value.length, 1024); ++i)
      if (typeof value[i] === 'string') length += value[i].length;
    return length;
  }
  function Console(method) {
    return function () {
      var length = 0;
      for (var i = 0; i < arguments.length; ++i) length += Length(arguments[i]);
      if (budget.console.take(Cost(length))) return apply(method, console, arguments);
      Drop('console');
    };
  }
  var methods = names(console);
  for (var m = 0; m < methods.length; ++m) {
    var method = own(console, methods[m]);
    if (method && typeof method.value === 'function' && method.configurable)
      define(console, methods[m], {value: Console(method.value), enumerable: method.enumerable,
                                    writable: false, configurable: false});
  }

  // Title changes: one over the budget is held back, and the latest held goes on once the
  // budget allows; the page reads the title it last set.
  function Title(prototype, name) {
    var property = own(prototype, name);
    if (!property || !property.set || !property.configurable) return;
    var set = property.set, get = property.get, held = null, target = null, waiting = false;
    function Flush() {
      if (!budget.title.take(Cost(held.length))) return Later(Flush, 100);
      var text = held;
      held = null;
      waiting = false;
      apply(set, target, [text]);
    }
    define(prototype, name, {
      enumerable: property.enumerable,
      configurable: false,
      get: function () { return held !== null && this === target ? held : apply(get, this, []); },
      set: function (value) {
        var text = '' + value;
        if (held === null && budget.title.take(Cost(text.length))) return apply(set, this, [text]);
        held = text;
        target = this;
        if (!waiting) {
          waiting = true;
          Later(Flush, 100);
        }
      }
    });
  }
  Title(Document.prototype, 'title');
  Title(HTMLTitleElement.prototype, 'text');

  // The web channel's messages: those over the budget wait in order, in a short queue, and go
  // on as the budget allows. One that repeats a waiting one but for its call id is dropped, as
  // the program takes a loop of one message as one action; past the queue's room the page's
  // messages are dropped, counted.
  var json = JSON, parse = JSON.parse, stringify = JSON.stringify, push = Array.prototype.push;
  var shift = Array.prototype.shift, waitingMessages = [], waitingBytes = 0, flushing = false;
  var mostWaiting = 64, mostWaitingBytes = 4 << 20;
  function Key(text) {
    try {
      var call = apply(parse, json, [text]);
      if (call && typeof call === 'object') {
        delete call.id;
        return apply(stringify, json, [call]);
      }
    } catch (e) {}
    return text;
  }
  var qt = page.qt, transport = qt && qt.webChannelTransport;
  if (transport && typeof transport.send === 'function') {
    var send = transport.send;
    function Send() {
      while (waitingMessages.length > 0) {
        var first = waitingMessages[0];
        if (!budget.bridge.take(Cost(first.text.length))) return Later(Send, 50);
        apply(shift, waitingMessages, []);
        waitingBytes -= first.text.length;
        apply(send, transport, [first.text]);
      }
      flushing = false;
    }
    define(transport, 'send', {
      enumerable: true,
      writable: false,
      configurable: false,
      value: function (message) {
        var text = '' + message;
        if (waitingMessages.length === 0 && budget.bridge.take(Cost(text.length)))
          return apply(send, transport, [text]);
        var key = Key(text);
        for (var i = 0; i < waitingMessages.length; ++i)
          if (waitingMessages[i].key === key) return Drop('bridge');
        if (waitingMessages.length >= mostWaiting || waitingBytes + text.length > mostWaitingBytes)
          return Drop('bridge');
        apply(push, waitingMessages, [{text: text, key: key}]);
        waitingBytes += text.length;
        if (!flushing) {
          flushing = true;
          Later(Send, 50);
        }
      }
    });
  }
})();
)JS";
} // namespace

namespace mVPageBudget
{
// Builds a fresh script on each call and keeps no state. The limits come from the header's
// constants, so a Meter made from the same pair stays in step with the script: for the console, 10
// and 50 give 4 * 60 + 200 = 440 units a second. As an example of the script's side, a
// 3000-character console call costs 1 + 2 = 3 units, so a full bucket of 50 passes 16 of them at
// once and drops the next, which finds 2 left.
QWebEngineScript Script()
{
    // A new QWebEngineScript is injected late and in the top frame alone, so both settings have to
    // be changed below.
    QWebEngineScript script;
    // The name is a label by which a script collection can find the script; the script's own code
    // does not read it.
    script.setName(QStringLiteral("workbench budget"));
    // Any later point would let a page script keep a reference to the original console method or
    // transport send and call it around the wrappers. The script looks for the transport once, at
    // this moment, and sets up no message queue if there is none.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    // An isolated world has its own JavaScript objects, so wrappers defined there would not be the
    // ones the page calls.
    script.setWorldId(QWebEngineScript::MainWorld);
    // Without this a frame's console and titles would go unmetered. In a frame the script first
    // looks for the top window's budget; when the browser refuses that access, the exception is
    // caught and the frame makes its own three buckets.
    script.setRunsOnSubFrames(true);
    // Each arg() fills the lowest-numbered marker left, so the calls must keep the order rate,
    // burst for console, title and bridge. The result reads Bucket(10, 50), Bucket(10, 20) and
    // Bucket(20, 100); a swapped pair would still run, with the wrong limits. A percent sign
    // followed by a digit anywhere else in the script would be taken for a marker too. The text is
    // read as Latin-1, so it has to stay plain ASCII.
    script.setSourceCode(QString::fromLatin1(kScript)
                             .arg(kConsoleRate)
                             .arg(kConsoleBurst)
                             .arg(kTitleRate)
                             .arg(kTitleBurst)
                             .arg(kBridgeRate)
                             .arg(kBridgeBurst));
    // Nothing runs yet: the script takes effect once the caller inserts it into the script
    // collection of a page or a profile.
    return script;
}
} // namespace mVPageBudget
