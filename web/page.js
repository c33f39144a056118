// The page around the show: the canvas, the keyboard, taps and the page's
// controls, sound after the first gesture, the pictures, the screen's text for screen
// readers, full screen, the ended state, the offline copy, and plain words where the page
// cannot run. The show itself runs in mendrix.js (the web host, hosts/web), which calls
// mendrixPage.
"use strict";

const mendrixPage = (() => {
  // The numbers the page and the web host share (hosts/web/web_bridge.txt), filled in by
  // the build.
  const bridge = Object.freeze(@MENDRIX_WEB_BRIDGE@);
  const kWidth = 640;
  const kHeight = 480;
  // --- Where the page cannot run: plain words on it, in place of the picture ---------
  const notice = document.getElementById("notice");
  let cannotRun = false;

  function tellCannotRun(...parts) {
    cannotRun = true;
    const line = document.createElement("span");
    for (const part of parts) {
      // Strings as words, a string in an array as something to type.
      if (Array.isArray(part)) {
        const code = document.createElement("code");
        code.textContent = part[0];
        line.append(code);
      } else {
        line.append(part);
      }
    }
    notice.replaceChildren(line);
    notice.hidden = false;
    document.getElementById("controls").hidden = true;  // there is no show for them
  }

  // WebAssembly compiled from bytes is what a Content-Security-Policy must allow for the
  // show: a page whose policy does not gets refused here, before any file is fetched.
  function wasmAllowed() {
    try {
      new WebAssembly.Module(new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0]));
      return true;
    } catch (e) {
      return false;
    }
  }

  if (window.location.protocol === "file:") {
    tellCannotRun("Mendrix must be served over http to run: start it with ", ["./run.sh --web"],
      " from its source folder, or serve this folder with any static web server (",
      ["python3 -m http.server"], ", say) and open the address it gives.");
  } else if (typeof WebAssembly !== "object") {
    tellCannotRun("Mendrix needs a browser that runs WebAssembly.");
  } else if (!wasmAllowed()) {
    tellCannotRun("This site's Content-Security-Policy does not let the page run WebAssembly. It needs ",
      ["script-src 'self' 'wasm-unsafe-eval'"], "; the page runs under ",
      ["default-src 'self'; script-src 'self' 'wasm-unsafe-eval'"], ".");
  }

  // Filled in by the build: the picture files that ship with the page, and what each
  // fetch answered (an HTTP status, 0 for no answer).
  const pictureFiles = "@MENDRIX_WEB_PICTURES@".split(";").filter((name) => name !== "");
  const fetchStatuses = new Map();
  const pictures = pictureFiles.map((name) =>
    (cannotRun ? Promise.reject(new Error("not run")) : fetch(name))
      .then((response) => {
        fetchStatuses.set(name.toLowerCase(), response.status);
        return response.ok ? response.arrayBuffer() : null;
      })
      .catch(() => null)
      .then((data) => ({ name, data })));

  function fetchStatus(name) {
    const status = fetchStatuses.get(name.toLowerCase());
    return status === undefined ? (pictureFiles.some((f) => f.toLowerCase() === name.toLowerCase()) ? 0 : -1)
      : status;
  }

  // A line the show tells the user: in the browser's console, and the host's own lines
  // (a file missing from the site, say) on the page beside the controls.
  const toldLine = document.getElementById("told");
  function tell(line) {
    console.error(line);
    if (line.startsWith("mendrix: ")) {
      toldLine.textContent = line.slice("mendrix: ".length);
      toldLine.hidden = false;
    }
  }

  const screen = document.getElementById("screen");
  // Desynchronized: the canvas skips the browser's synchronisation with the rest of the
  // page's frame, which measures cheaper in the renderer for each frame drawn.
  const screenContext = screen.getContext("2d", { alpha: false, desynchronized: true });
  const frame = document.createElement("canvas");  // the page's copy of the 640x480 frame
  frame.width = kWidth;
  frame.height = kHeight;
  const frameContext = frame.getContext("2d", { alpha: false });
  const enlarged = document.createElement("canvas");  // the frame at a whole scale
  const enlargedContext = enlarged.getContext("2d", { alpha: false });

  // Only with ?trace, for tools/measure-web.py and the tests: when the first frame was
  // drawn, how many were, and how soon each key's frame came. The page as users open it
  // counts nothing.
  const traceWanted = new URLSearchParams(window.location.search).has("trace");
  const stats = traceWanted ? { firstFrameMs: null, frames: 0, keys: [] } : null;
  let pendingKey = null;  // a key given to the show whose frame is not drawn yet

  // `time`: the time of the animation frame it was drawn on, or null when drawn at once.
  function countFrame(time) {
    stats.frames += 1;
    if (stats.firstFrameMs === null) {
      stats.firstFrameMs = lastDrawMs;
    }
    if (pendingKey) {
      // Drawn at once before the key's next animation frame came, or on that frame.
      const nextFrame = time === null ? pendingKey.frame === null : pendingKey.frame === time;
      stats.keys.push({ toFrameMs: lastDrawMs - pendingKey.at, nextFrame });
      pendingKey = null;
    }
  }

  // --- Display: the host's frames, drawn as it says, by the next animation frame -----
  // The host converts what changed in each frame and says how to draw it at the canvas's
  // size (hosts/web/web_frame.h): put it into the page's copy of the frame, enlarge part
  // of that pixel by pixel, draw either onto part of the canvas. The page tells the host
  // the canvas's size and takes the steps in the order told.
  // A change after a quiet spell is drawn at once: it shows on the next frame all the
  // same, and the page spares the browser an animation frame callback, which measures
  // dearer than the drawing itself. Changes that come closer together wait for the next
  // animation frame, so that a frame draws once whatever changed in it.
  const kQuietMs = 50;
  let steps = [];  // the drawing steps told since the last frame drawn
  let drawAsked = false;
  let lastDrawMs = -Infinity;
  let hostRunning = false;  // the host runs: it takes input and the canvas's size

  function putFrame(heapBytes, pointer, x, y, w, h) {
    steps.push(() => {
      const pixels = new Uint8ClampedArray(heapBytes.buffer, pointer, kWidth * kHeight * 4);
      frameContext.putImageData(new ImageData(pixels, kWidth, kHeight), 0, 0, x, y, w, h);
    });
  }

  function enlargeFrame(width, height, from, to) {
    steps.push(() => {
      if (enlarged.width !== width || enlarged.height !== height) {
        enlarged.width = width;
        enlarged.height = height;
      }
      enlargedContext.imageSmoothingEnabled = false;
      enlargedContext.drawImage(frame, ...from, ...to);
    });
  }

  // The last step of a frame: the picture drawn whole, but only within the part of the
  // canvas drawn again, so each pixel drawn is the one a whole drawing gives. The frame is
  // drawn now or on the next animation frame.
  function paintFrame(fromEnlarged, smooth, picture, redrawn) {
    steps.push(() => {
      screenContext.save();
      screenContext.beginPath();
      screenContext.rect(...redrawn);
      screenContext.clip();
      screenContext.imageSmoothingEnabled = smooth;
      screenContext.imageSmoothingQuality = "high";
      screenContext.drawImage(fromEnlarged ? enlarged : frame, ...picture);
      screenContext.restore();
    });
    if (drawAsked) {
      return;
    }
    if (performance.now() - lastDrawMs >= kQuietMs) {
      drawFrame(null);
    } else {
      drawAsked = true;
      requestAnimationFrame(drawFrame);
    }
  }

  // `time`: the animation frame's, or null when drawn at once.
  function drawFrame(time) {
    drawAsked = false;
    const told = steps;
    steps = [];
    for (const step of told) {
      step();
    }
    lastDrawMs = performance.now();
    if (stats) {
      countFrame(time);
    }
  }

  // The host draws the last frame whole again at the canvas's new size; what it told for
  // the old size is not drawn.
  function tellSize() {
    if (hostRunning) {
      steps = [];
      Module._mendrix_web_canvas_resized(screen.width, screen.height);
    }
  }

  // The canvas's pixels, matched to the size the style sheet gives it on the device (so
  // that a whole-number scale draws each pixel of the screen as a sharp square), and
  // again whenever that size changes: a resize, a turn of the device, a zoom.
  function fit(deviceWidth, deviceHeight) {
    const w = Math.max(1, Math.round(deviceWidth));
    const h = Math.max(1, Math.round(deviceHeight));
    if (w === screen.width && h === screen.height) {
      return;
    }
    screen.width = w;
    screen.height = h;
    tellSize();
  }
  function fitToBox() {
    const box = screen.getBoundingClientRect();
    const ratio = window.devicePixelRatio || 1;
    fit(box.width * ratio, box.height * ratio);
  }
  if (typeof ResizeObserver === "function") {
    const observer = new ResizeObserver((entries) => {
      // The device's own pixel count where the browser gives it and it agrees with the
      // ratio (an emulated ratio may not reach it), else the box times the ratio.
      const entry = entries[entries.length - 1];
      const device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
      const css = entry.contentRect.width * (window.devicePixelRatio || 1);
      if (device && Math.abs(device.inlineSize - css) <= 1) {
        fit(device.inlineSize, device.blockSize);
      } else {
        fitToBox();
      }
    });
    try {
      observer.observe(screen, { box: "device-pixel-content-box" });
    } catch (e) {
      observer.observe(screen);
    }
  } else {
    window.addEventListener("resize", fitToBox);
  }
  fitToBox();

  function toggleFullScreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen().catch(() => {});
    } else if (document.documentElement.requestFullscreen) {
      document.documentElement.requestFullscreen().catch(() => {});
    }
  }
  document.getElementById("full-screen").addEventListener("click", () => {
    toggleFullScreen();
    screen.focus();
  });

  // --- The screen's text, for screen readers -----------------------------------------
  // The host reads the text off each frame as it can be seen (rows 1 to 30). The layer
  // over the picture holds it: rows of numbers with their symbols (the board) as rows of
  // a table, a cell for each number and its symbol and for each other stretch of text on
  // the row; any other row as a paragraph. The lines of a frame around the screen are
  // drawing, not text, and are left out. A change of a few rows on a screen that stays
  // (a caption, the answer, the title's line) is announced, as is the show's end; a new
  // screen is not, but is there to read.
  const textLayer = document.getElementById("screen-text");
  const textNote = document.getElementById("screen-text-note");
  const announcer = document.getElementById("announce");
  const kMostAnnouncedRows = 3;
  const kBoxDrawing = /[\u2500-\u257f]/gu;
  const kNumberAndSymbol = /^\d+ \S$/u;
  let textRows = [];

  // The stretches of text on a row: runs of glyphs with fewer than three blanks between.
  function stretchesOf(row) {
    return row.replace(kBoxDrawing, " ").trim().split(/ {3,}/u).filter((part) => part !== "");
  }

  // The numbers with their symbols a stretch consists of, or null.
  function numbersOf(stretch) {
    const pairs = stretch.split(/ {2}/u);
    return pairs.every((pair) => kNumberAndSymbol.test(pair)) ? pairs : null;
  }

  function renderText(rows) {
    const parts = [textNote];
    let table = null;
    for (const row of rows) {
      const stretches = stretchesOf(row);
      if (stretches.length === 0) {
        continue;
      }
      const numbers = numbersOf(stretches[0]);
      if (!numbers) {
        table = null;
        const line = document.createElement("p");
        line.textContent = stretches.join(" ");
        parts.push(line);
        continue;
      }
      if (!table) {
        table = document.createElement("table");
        parts.push(table);
      }
      const line = table.insertRow();
      for (const cell of [...numbers, ...stretches.slice(1)]) {
        line.insertCell().textContent = cell;
      }
    }
    textLayer.replaceChildren(...parts);
  }

  function announce(words) {
    if (words === "") {
      return;
    }
    // Emptied first, so that the same words twice are announced twice.
    announcer.textContent = "";
    setTimeout(() => { announcer.textContent = words; }, 50);
  }

  function showText(codePoints) {
    const rows = String.fromCodePoint(...codePoints).split("\n").slice(0, 30);
    const changed = rows.map((row, i) => i).filter((i) => rows[i] !== (textRows[i] || ""));
    const wasBlank = textRows.every((row) => stretchesOf(row).length === 0);
    const before = textRows;
    textRows = rows;
    renderText(rows);
    if (changed.length > kMostAnnouncedRows && !wasBlank) {
      return;
    }
    const seen = new Set(changed.flatMap((i) => stretchesOf(before[i] || "")));
    const added = changed.flatMap((i) => stretchesOf(rows[i])).filter((stretch) => !seen.has(stretch));
    if (added.length <= kMostAnnouncedRows) {
      announce(added.join(" "));
    }
  }

  function allText() {
    return textRows.flatMap(stretchesOf).join(" ");
  }

  // --- Sound: Web Audio, running from the first gesture on ---------------------------
  // The context opens at the first gesture (opening it costs tens of milliseconds that
  // the first frame need not wait for), at the rate the show's playback runs at. The show
  // hands over each tone's frames as soon as it is queued, with the playback frame they
  // start at; buffer sources play them from that frame on the context's clock, so no
  // script runs for the sound while a tone plays. While there is nothing to play the
  // context is suspended, which spares the page its audio work. With the page's sound
  // turned off the context is never opened (and is closed if it was).
  const kSoundRate = 48000;
  const kLeadSeconds = 0.002;  // beyond one render burst: for a start to reach the audio thread
  const kIdleMs = 2000;        // silence after which the context is suspended
  let audio = null;
  let output = null;    // the listener's volume, between the tones and the device
  let player = null;
  let soundOn = false;  // the context runs: the show's tones are heard
  let waiting = [];     // hand-overs made while the context resumes
  let idleTimer = 0;
  let suspended = false;  // the page suspended the context: the next hand-over resumes it
  // Only with ?trace, for tools/measure-web.py and the tests: the last hand-overs' playback
  // frames, when each was made and when its first frame is due, on performance.now(), and
  // where it went on the context's clock.
  const handOvers = traceWanted ? [] : null;
  const kMostHandOvers = 512;

  // Plays hand-overs on `context` into `destination`, each at its playback frame. Every
  // buffer starts on a whole frame of the context, and at the context's own rate, so that
  // the browser plays the samples as they are: a start between two frames would have it
  // interpolate them, which dulls the high partials of the tones.
  function makePlayer(context, destination, onEnded) {
    const rate = context.sampleRate;
    let run = null;    // frames played back to back: { origin: context frame of playback frame 0, end }
    let sources = [];  // { node, first, end }: frames scheduled, in playback frames

    // Frames from playback frame `first` on, replacing whatever was scheduled from there;
    // returns the context time at which they are due.
    function schedule({ frames, first, atMs }) {
      const now = context.currentTime;
      if (!run || first >= run.end) {
        // After silence: the run starts as soon as the context can start it, but no
        // earlier than its first frame is due. If the run before started late (as the
        // first tone after the context resumes does) and would still be sounding then, the
        // new run keeps its origin instead: the show's one voice never plays two tones at
        // once, and the silence between them stays as the show made it.
        const due = Math.max(0, (atMs - performance.now()) / 1000);
        const start = Math.ceil((now + (context.baseLatency || 0) + kLeadSeconds + due) * rate);
        let origin = start - first;
        if (run && start < run.origin + run.end) {
          origin = run.origin;
        }
        run = { origin, end: first };
      }
      const atFrame = run.origin + first;
      for (const s of sources) {
        if (s.first >= first) {
          s.node.disconnect();
          s.node.stop();
        } else if (s.end > first) {
          s.node.stop(Math.max(atFrame / rate, now));
        }
      }
      run.end = first + frames.length;
      if (frames.length === 0) {
        return atFrame / rate;
      }
      const buffer = context.createBuffer(1, frames.length, rate);
      buffer.copyToChannel(frames, 0);
      const node = context.createBufferSource();
      node.buffer = buffer;
      node.connect(destination);
      // Late (the context's clock went on meanwhile): the frames due by now are skipped,
      // whole frames again.
      const late = Math.min(frames.length, Math.max(0, Math.ceil(now * rate) - atFrame));
      node.start((atFrame + late) / rate, late / rate);
      const source = { node, first, end: first + frames.length };
      sources.push(source);
      node.onended = () => {
        sources = sources.filter((s) => s !== source);
        onEnded();
      };
      return atFrame / rate;
    }

    function stop() {
      for (const s of sources) {
        s.node.disconnect();
        s.node.stop();
      }
      sources = [];
      run = null;
    }

    return { schedule, stop, playing: () => sources.length > 0 };
  }

  // The page's sound control: on or off, and the volume, linear in amplitude as the
  // desktop's --volume; both kept for the next visit.
  const soundButton = document.getElementById("sound");
  const volumeSlider = document.getElementById("volume");
  function stored(name) {
    try {
      return window.localStorage.getItem(name);
    } catch (e) {
      return null;  // storage refused (a private window, a policy): the defaults
    }
  }
  function store(name, value) {
    try {
      window.localStorage.setItem(name, value);
    } catch (e) {
      // not kept for the next visit, but still in force on this one
    }
  }
  let soundWanted = stored("mendrix-sound") !== "off";
  const storedVolume = Number.parseInt(stored("mendrix-volume") ?? "", 10);
  let volume = storedVolume >= 0 && storedVolume <= 100 ? storedVolume : 100;

  function showSoundControl() {
    soundButton.setAttribute("aria-pressed", String(soundWanted));
    volumeSlider.value = String(volume);
    volumeSlider.setAttribute("aria-valuetext", `${volume} %`);
  }
  showSoundControl();

  soundButton.addEventListener("click", () => {
    soundWanted = !soundWanted;
    store("mendrix-sound", soundWanted ? "on" : "off");
    showSoundControl();
    if (soundWanted) {
      startSound();  // the click is the gesture that lets it start
    } else {
      closeSound();
    }
  });
  volumeSlider.addEventListener("input", () => {
    volume = Number(volumeSlider.value);
    store("mendrix-volume", String(volume));
    showSoundControl();
    if (output) {
      output.gain.value = volume / 100;
    }
  });
  // The keys that move the slider stay the slider's; the show gets every other key.
  const kSliderKeys = new Set(["ArrowLeft", "ArrowRight", "ArrowUp", "ArrowDown", "Home", "End", "PageUp",
    "PageDown"]);
  for (const type of ["keydown", "keyup"]) {
    volumeSlider.addEventListener(type, (e) => {
      if (kSliderKeys.has(e.key)) {
        e.stopPropagation();
      }
    });
  }

  function openSound() {
    try {
      // The smallest latency the device allows: the default leaves a tone start at
      // about 50 ms after playTone as heard in Chromium, this at about 15 ms, for a
      // little more work while the context runs.
      audio = new AudioContext({ sampleRate: kSoundRate, latencyHint: 0 });
    } catch (e) {
      audio = null;
      return;
    }
    output = audio.createGain();
    output.gain.value = volume / 100;
    output.connect(audio.destination);
    player = makePlayer(audio, output, idleLater);
  }

  function startSound() {
    if (!soundWanted) {
      return;
    }
    if (!audio) {
      openSound();
    }
    if (audio && !soundOn) {
      const opened = audio;
      opened.resume().then(() => {
        if (audio === opened) {
          soundOn = true;
          idleLater();
        }
      }).catch(() => {});
    }
  }

  // Gives the device back: the show's tones go unheard until the sound is turned on again.
  function closeSound() {
    clearTimeout(idleTimer);
    if (!audio) {
      return;
    }
    player.stop();
    audio.close().catch(() => {});
    audio = null;
    output = null;
    player = null;
    soundOn = false;
    suspended = false;
    waiting = [];
  }

  function idleLater() {
    clearTimeout(idleTimer);
    if (player && !player.playing() && waiting.length === 0) {
      idleTimer = setTimeout(() => {
        if (player && !player.playing() && waiting.length === 0 && !suspended) {
          suspended = true;
          audio.suspend().catch(() => {});
        }
      }, kIdleMs);
    }
  }

  function soundWrite(samples, first, atMs) {
    if (!soundOn) {
      return;
    }
    const frames = new Float32Array(samples.length);
    for (let i = 0; i < samples.length; i += 1) {
      frames[i] = samples[i] / 32768;
    }
    clearTimeout(idleTimer);
    waiting.push({ frames, first, atMs, madeMs: performance.now() });
    if (!suspended && audio.state === "running") {
      scheduleWaiting();
    } else {
      // Once running again: its clock stood still meanwhile.
      suspended = false;
      audio.resume().then(scheduleWaiting).catch(() => {});
    }
  }

  function scheduleWaiting() {
    if (!player) {
      return;  // closed meanwhile
    }
    for (const w of waiting) {
      const at = player.schedule(w);
      if (handOvers) {
        handOvers.push({ first: w.first, madeMs: w.madeMs, dueMs: w.atMs, at });
        if (handOvers.length > kMostHandOvers) {
          handOvers.shift();
        }
      }
    }
    waiting = [];
    idleLater();
  }

  function soundStop() {
    if (player) {
      player.stop();
    }
    waiting = [];
    idleLater();
  }

  // --- Keyboard, taps and the page's controls -----------------------------------------
  // Every key event, tap, press of the page's controls and loss of the keyboard goes to
  // the web host as it happens, and the host answers what becomes of it (see
  // hosts/web/web_keyboard.h): a key the browser keeps (its shortcuts, Tab, Space or
  // Enter on a button) is left to it, the show's are taken and wake the show, Alt+Enter
  // switches full screen, and once the show has ended a key or a tap starts the next one.
  // Until the host runs, every key is the browser's.
  let wake = null;
  let wakeTimer = 0;

  function flagsOf(e) {
    return (e.shiftKey ? bridge.shift : 0) | (e.ctrlKey ? bridge.ctrl : 0) | (e.altKey ? bridge.alt : 0) |
      (e.metaKey ? bridge.meta : 0) | (e.getModifierState("AltGraph") ? bridge.altGraph : 0) |
      (e.getModifierState("NumLock") ? bridge.numLock : 0) | (e.getModifierState("CapsLock") ? bridge.capsLock : 0) |
      (e.repeat ? bridge.repeat : 0) | (e.target instanceof HTMLButtonElement ? bridge.onControl : 0);
  }

  function wakeShow() {
    if (wake) {
      const w = wake;
      wake = null;
      clearTimeout(wakeTimer);
      queueMicrotask(w);
    }
  }

  function keyTaken() {
    if (stats && !pendingKey) {
      pendingKey = { at: performance.now(), frame: null };
      const key = pendingKey;
      requestAnimationFrame((time) => { key.frame = time; });
    }
  }

  // The host is called at once, also while the show sleeps (a call that does not sleep
  // itself may run then), with its texts on its own stack; ccall would answer with a
  // promise while the show sleeps.
  const utf8 = new TextEncoder();
  function onHostStack(text) {
    const bytes = utf8.encode(text);
    const pointer = Module.stackAlloc(bytes.length + 1);
    Module.HEAPU8.set(bytes, pointer);
    Module.HEAPU8[pointer + bytes.length] = 0;
    return pointer;
  }

  // Hands one input to the host and does what it answers; returns the answer.
  function input(type, { flags = 0, code = "", key = "" } = {}) {
    if (!hostRunning) {
      return 0;
    }
    const stack = Module.stackSave();
    let answer = 0;
    try {
      answer = Module._mendrix_web_input(type, flags, onHostStack(code), onHostStack(key));
    } finally {
      Module.stackRestore(stack);
    }
    if (answer & bridge.toggleFullScreen) {
      toggleFullScreen();
    }
    if (answer & bridge.queued) {
      wakeShow();
    }
    if (answer & bridge.restart) {
      restart();
    }
    return answer;
  }

  function onKey(e) {
    const down = e.type === "keydown";
    const answer = input(down ? bridge.keyDown : bridge.keyUp, { flags: flagsOf(e), code: e.code, key: e.key });
    if (answer & bridge.taken) {
      e.preventDefault();
    }
    if (down && (answer & bridge.queued)) {
      keyTaken();
    }
  }
  window.addEventListener("keydown", onKey);
  window.addEventListener("keyup", onKey);
  window.addEventListener("blur", () => input(bridge.focusLost));

  // Sound may start only at a user activation: a key, a click, a finger lifted (a
  // finger put down is none). On the sound's own button, the button says.
  for (const type of ["keydown", "click", "pointerup", "touchend"]) {
    window.addEventListener(type, (e) => {
      if (e.target !== soundButton) {
        startSound();
      }
    }, { capture: true, passive: true });
  }

  // A tap or click on the picture is Space wherever the show reads a key; once the show
  // has ended, it starts the next one.
  screen.addEventListener("pointerdown", () => screen.focus());
  screen.addEventListener("click", () => {
    if (input(bridge.tap) & bridge.queued) {
      keyTaken();
    }
  });
  const endButton = document.getElementById("end-show");
  endButton.addEventListener("click", () => {
    screen.focus();
    if (input(bridge.endShow) & bridge.queued) {
      keyTaken();
    }
  });

  function sleep(ms, wakeUp) {
    wake = wakeUp;
    wakeTimer = setTimeout(() => {
      if (wake === wakeUp) {
        wake = null;
        wakeUp();
      }
    }, Math.max(0, Math.ceil(ms)));
  }

  // --- The end of a run, and the next ------------------------------------------------
  function ended() {
    endButton.hidden = true;
    announce(allText());
  }

  function restart() {
    endButton.hidden = false;
    toldLine.hidden = true;
    pendingKey = null;
    Module.ccall("mendrix_web_restart", null, [], [], { async: true });
  }

  // The show starts once the pictures are in the page's file system.
  window.Module = {
    preRun: [() => {
      Module.addRunDependency("pictures");
      Promise.all(pictures).then((files) => {
        Module.FS.mkdir("/pictures");
        for (const { name, data } of files) {
          if (data) {
            Module.FS.writeFile(`/pictures/${name}`, new Uint8Array(data));
          }
        }
        Module.removeRunDependency("pictures");
      });
    }],
    onRuntimeInitialized: () => {
      hostRunning = true;
      tellSize();
    },
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    onAbort: (what) => {
      console.error(`Mendrix stopped: ${what}`);
      if (cannotRun) {
        return;  // the page says why already
      }
      screenContext.fillStyle = "#000";
      screenContext.fillRect(0, 0, screen.width, screen.height);
      screenContext.fillStyle = "#fff";
      screenContext.font = "16px monospace";
      screenContext.fillText("Mendrix stopped unexpectedly; reload the page to start again.", 16, 32);
    },
  };

  // After one visit the site opens offline (sw.js).
  if ("serviceWorker" in navigator && !cannotRun) {
    window.addEventListener("load", () => {
      navigator.serviceWorker.register("sw.js").catch((e) => console.error(`No offline copy: ${e.message}`));
    });
  }

  screen.focus();
  return {
    putFrame, enlargeFrame, paintFrame, showText, tell, fetchStatus, sleep, soundWrite, soundStop, ended, stats,
    soundRate: () => (typeof AudioContext === "function" ? kSoundRate : 0),
    soundHeard: () => soundOn,
    sound: () => ({ audio, output, handOvers }),
    makePlayer,
    traceWanted,
  };
})();
