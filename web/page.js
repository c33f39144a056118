// The page around the show: the start screen, the canvas, the keyboard, taps and the
// page's controls, sound from the first gesture, the pictures, the screen's text for
// screen readers, full screen, the ended state, the offline copy, and plain words where
// the page cannot run. The show itself runs in mendrix.js (the web host, hosts/web), which calls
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
  // The script runs: the words for a page whose script never ran are not needed.
  document.getElementById("stalled").remove();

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
    document.getElementById("start-line").hidden = true;
  }

  // The show's own files: a fetch that failed or was refused (offline before any visit, a
  // file the site lacks, a reset connection, a policy that blocks the script).
  function tellCannotLoad(file) {
    if (!cannotRun) {
      tellCannotRun(`Mendrix could not load its file ${file}: the connection failed, the site lacks it, or the `,
        "site's policy refused it. Check the connection and reload the page to try again.");
    }
  }
  window.addEventListener("error", (e) => {
    if (e.target instanceof HTMLScriptElement) {
      tellCannotLoad(new URL(e.target.src).pathname.split("/").pop());
    }
  }, true);  // a file that fails to load tells only its own element: seen on the way down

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

  // Only with ?trace, for tools/measure-web.py and the tests: when the start key or tap
  // came, when the first frame was drawn, how many were, and how soon each key's frame
  // came. The page as users open it counts nothing.
  const traceWanted = new URLSearchParams(window.location.search).has("trace");
  const stats = traceWanted ? { startMs: null, firstFrameMs: null, frames: 0, keys: [] } : null;
  let pendingKey = null;  // a key given to the show whose frame is not drawn yet

  // `time`: the time of the animation frame it was drawn on, or null when drawn at once.
  function countFrame(time) {
    stats.frames += 1;
    if (stats.firstFrameMs === null) {
      stats.firstFrameMs = lastDrawMs;
    }
    if (pendingKey) {
      // The animation frames that came between the key and its draw (0: it shows on the
      // next one), not counting the one it was drawn on.
      const framesLate = pendingKey.frames - (time !== null && pendingKey.lastFrame === time ? 1 : 0);
      stats.keys.push({ toFrameMs: lastDrawMs - pendingKey.at, framesLate });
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
  const fullScreenButton = document.getElementById("full-screen");
  // A browser without element full screen (a phone's Safari) gets no button for it.
  fullScreenButton.hidden = !document.fullscreenEnabled;
  fullScreenButton.addEventListener("click", () => {
    toggleFullScreen();
    screen.focus();
  });

  // --- The screen's text, for screen readers -----------------------------------------
  // The host reads the text off each frame as far as it can be read (rows 1 to 30), and
  // tells where a picture lies. The layer over the picture holds it, each box where it is
  // drawn: rows of numbers with their symbols (the board) as rows of a table, a cell for
  // each number and its symbol and for each other stretch of text on the row; any other
  // row as a paragraph; a picture as one image with its name. The lines of a frame around
  // the screen are drawing, not text, and are left out. What appears on a few rows of a
  // screen that stays (the title's line, a caption, the answer once it can be read) is
  // announced, as is a new screen of a few lines (the credits, the show's end); a cleared
  // or new screen empties what was announced, and a new screen of more lines (a board) is
  // there to read.
  const textLayer = document.getElementById("screen-text");
  const textNote = document.getElementById("screen-text-note");
  const announcer = document.getElementById("announce");
  const kMostChangedRows = 3;       // more: a new screen
  const kMostAnnouncedStretches = 5;
  const kBoxDrawing = /[\u2500-\u257f]/gu;
  const kStretch = /\S+(?: {1,2}\S+)*/gu;  // text with fewer than three blanks between
  const kNumberAndSymbol = /\d+ \S/gu;
  const kWholeNumbers = /^\d+ \S(?: {2}\d+ \S)*$/u;
  // The show's two pictures by their files' names.
  const kPictureNames = new Map([["mendrix.bsv", "The title picture"], ["quackbye.bsv", "The farewell picture"]]);
  let textRows = [];

  // The stretches of text on a row, with the column each starts at.
  function stretchesOf(row) {
    return [...row.replace(kBoxDrawing, " ").matchAll(kStretch)].map((m) => ({ text: m[0], column: m.index + 1 }));
  }

  // A box of the layer over cells: from `row`, `column`, `width` columns wide, `rows` high.
  function placed(element, { row, column, width, rows = 1 }) {
    element.classList.add("at");
    element.style.setProperty("--row", row);
    element.style.setProperty("--column", column);
    element.style.setProperty("--width", width);
    element.style.setProperty("--rows", rows);
    return element;
  }

  function cellOf(row, text, column) {
    const cell = document.createElement("span");
    cell.setAttribute("role", "cell");
    cell.className = "cell";
    cell.style.setProperty("--column", column);
    cell.style.setProperty("--width", [...text].length);
    cell.textContent = text;
    row.append(cell);
  }

  function renderText(rows, picture) {
    const parts = [textNote];
    let table = null;
    let image = null;
    if (picture) {
      image = placed(document.createElement("div"), {
        row: picture.top, column: picture.left, width: picture.right - picture.left + 1,
        rows: picture.bottom - picture.top + 1,
      });
      image.setAttribute("role", "img");
      image.setAttribute("aria-label", kPictureNames.get(picture.name.toLowerCase()) || "A picture");
    }
    rows.forEach((text, index) => {
      const row = index + 1;
      if (image && row >= picture.top) {
        parts.push(image);  // in reading order, before the text from its first row on
        image = null;
        table = null;
      }
      const stretches = stretchesOf(text);
      if (stretches.length === 0) {
        return;
      }
      if (!kWholeNumbers.test(stretches[0].text)) {
        table = null;
        const line = placed(document.createElement("p"), {
          row, column: stretches[0].column, width: [...text].length - stretches[0].column + 1,
        });
        line.textContent = stretches.map((stretch) => stretch.text).join(" ");
        parts.push(line);
        return;
      }
      if (!table) {
        table = document.createElement("div");
        table.setAttribute("role", "table");
        table.setAttribute("aria-label", "The board: the numbers with their symbols");
        parts.push(table);
      }
      const line = placed(document.createElement("div"), { row, column: 1, width: 80 });
      line.setAttribute("role", "row");
      for (const m of stretches[0].text.matchAll(kNumberAndSymbol)) {
        cellOf(line, m[0], stretches[0].column + m.index);
      }
      for (const stretch of stretches.slice(1)) {
        cellOf(line, stretch.text, stretch.column);
      }
      table.append(line);
    });
    if (image) {
      parts.push(image);
    }
    textLayer.replaceChildren(...parts);
  }

  function announce(words) {
    if (words !== "") {
      const line = document.createElement("p");
      line.textContent = words;
      announcer.append(line);
    }
  }

  // `picture`: { top, left, bottom, right, name } of the cells a picture covers, or null.
  function showText(codePoints, picture) {
    const rows = String.fromCodePoint(...codePoints).split("\n").slice(0, 30);
    const changed = rows.map((row, i) => i).filter((i) => rows[i] !== (textRows[i] || ""));
    const wasBlank = textRows.every((row) => stretchesOf(row).length === 0);
    const before = textRows;
    textRows = rows;
    renderText(rows, picture);
    const newScreen = changed.length > kMostChangedRows && !wasBlank;
    // A screen cleared or made anew (a board): what was announced is over.
    if (newScreen || (changed.length > 0 && rows.every((row) => stretchesOf(row).length === 0))) {
      announcer.replaceChildren();
    }
    const seen = new Set(newScreen ? [] : changed.flatMap((i) => stretchesOf(before[i] || "").map((s) => s.text)));
    const added = changed.flatMap((i) => stretchesOf(rows[i]).map((s) => s.text)).filter((text) => !seen.has(text));
    if (added.length <= (newScreen || wasBlank ? kMostAnnouncedStretches : kMostChangedRows)) {
      announce(added.join(" "));
    }
  }

  // --- Sound: Web Audio, running from the first gesture on ---------------------------
  // The context is made once the start screen shows, suspended (making it costs tens of
  // milliseconds, which no key's handler should wait for), at the rate the show's playback
  // runs at, and resumed at the first gesture. The show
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
    if (audio.state === "running") {
      audio.suspend().catch(() => {});  // a browser that lets it run: silent until the gesture
    }
  }
  // Once the start screen is painted: a task after the next animation frame. With the
  // sound turned off the device is never opened.
  requestAnimationFrame(() => setTimeout(() => {
    if (!audio && soundWanted && typeof AudioContext === "function") {
      openSound();
    }
  }, 0));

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
  // switches full screen, and on the start screen and once the show has ended a key (not a
  // modifier alone) or a tap starts the show. Until the host runs, every key is the
  // browser's, and the inputs are kept for the host, to start the show once it runs.
  let wake = null;
  let beforeHost = [];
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
      setTimeout(w, 0);  // after the handler: the show's work is no part of the key's
    }
  }

  function keyTaken() {
    if (stats && !pendingKey) {
      const key = { at: performance.now(), frames: 0, lastFrame: null };
      pendingKey = key;
      const count = (time) => {
        if (pendingKey === key) {
          key.frames += 1;
          key.lastFrame = time;
          requestAnimationFrame(count);
        }
      };
      requestAnimationFrame(count);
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
      if (type !== bridge.focusLost && !started) {
        beforeHost.push([type, { flags, code, key }]);
      }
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
      if (stats && stats.startMs === null) {
        stats.startMs = performance.now();
      }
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

  // --- The start, the end of a run, and the next ----------------------------------------
  // The start screen's words for the way the visitor points: a finger, or a mouse.
  const touch = window.matchMedia("(pointer: coarse)").matches;
  if (touch) {
    document.getElementById("start-line").textContent = "Tap to start, with sound.";
    textNote.textContent = "A tap on the picture is a key press.";
  } else {
    document.getElementById("start-line").textContent = "Press a key or click to start, with sound.";
  }
  const startScreen = document.getElementById("start");
  let started = false;

  function ended() {
    const focusWasOnEnd = document.activeElement === endButton;
    endButton.hidden = true;
    if (focusWasOnEnd) {
      screen.focus();  // the focus stays on the page, on the picture that starts the next
    }
  }

  // Started a little after the key's or tap's handler, so that it returns at once: the
  // show's first frame comes on the next.
  function restart() {
    if (started) {
      toldLine.hidden = true;  // the run before's
    } else {
      started = true;
      startScreen.classList.add("unseen");  // its heading stays, the page's name
      document.getElementById("start-line").hidden = true;
    }
    endButton.hidden = false;
    pendingKey = null;
    setTimeout(() => Module.ccall("mendrix_web_restart", null, [], [], { async: true }), 0);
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
      // What the visitor did before the host ran: the first start key or tap starts it.
      for (const [type, what] of beforeHost.splice(0)) {
        input(type, what);
      }
    },
    print: (line) => console.log(line),
    printErr: (line) => console.error(line),
    onAbort: (what) => {
      console.error(`Mendrix stopped: ${what}`);
      if (!hostRunning) {
        tellCannotLoad("mendrix.wasm");  // the only thing that stops it before it runs
      }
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

  function noOfflineCopy(e) {
    console.error(`No offline copy: ${e.message}`);
    tell("mendrix: this page cannot work offline here; it plays while the site can be reached");
  }

  // After one visit the site opens offline (sw.js).
  if ("serviceWorker" in navigator && !cannotRun) {
    window.addEventListener("load", () => {
      // Refused under a policy of Trusted Types (which has it take no plain address), say:
      // the show plays all the same, and the page says it has no offline copy.
      try {
        navigator.serviceWorker.register("sw.js").catch(noOfflineCopy);
      } catch (e) {
        noOfflineCopy(e);
      }
    });
  }

  screen.focus();
  return {
    putFrame, enlargeFrame, paintFrame, showText, tell, fetchStatus, sleep, soundWrite, soundStop, ended, stats, touch,
    soundRate: () => (typeof AudioContext === "function" ? kSoundRate : 0),
    soundHeard: () => soundOn,
    sound: () => ({ audio, output, handOvers }),
    makePlayer,
    traceWanted,
  };
})();
