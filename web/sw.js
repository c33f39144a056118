// The page's service worker: after one visit the whole site comes from a cache, so that
// the show opens and plays offline. The build writes the site's version (a digest of its
// files) below: a new build is a new worker, which fills a cache of its own and drops the
// old one.
"use strict";

const kVersion = "@MENDRIX_SITE_VERSION@";
const kCache = `mendrix-${kVersion}`;
const kFiles = [@MENDRIX_SITE_FILES@];

// Each file as the site has it now, asked of the site with what the browser's HTTP cache
// holds (cache: "no-cache"): what the page has just fetched, or the build before left as
// it was, the site answers "not modified" in a few bytes, so that a first visit fetches
// each file once and a new build only the files it changed.
self.addEventListener("install", (event) => {
  const requests = ["./", ...kFiles].map((name) => new Request(name, { cache: "no-cache" }));
  event.waitUntil(caches.open(kCache).then((cache) => cache.addAll(requests)).then(() => self.skipWaiting()));
});

self.addEventListener("activate", (event) => {
  event.waitUntil(caches.keys()
    .then((names) => Promise.all(names.filter((name) => name.startsWith("mendrix-") && name !== kCache)
      .map((name) => caches.delete(name))))
    .then(() => self.clients.claim()));
});

// The cached file where there is one (the page under any query, ?trace say), else the
// network's.
self.addEventListener("fetch", (event) => {
  const request = event.request;
  if (request.method !== "GET" || new URL(request.url).origin !== self.location.origin) {
    return;
  }
  const page = request.mode === "navigate" ? "./" : request;
  event.respondWith(caches.open(kCache)
    .then((cache) => cache.match(page, { ignoreSearch: true }))
    .then((cached) => cached || fetch(request)));
});
