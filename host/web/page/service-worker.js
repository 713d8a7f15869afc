// The page offline: its own files and the program are kept on install, and
// every request in the page's folder is answered by the network first (so a
// new build is seen at once), from the cache when there is no network. The
// page itself puts the data set it played into the same cache; nothing else
// is cached here, so another ?data= set or the visitor's files never are.
'use strict';

const kCache = 'kobrix';
// The page's modules are each listed (tests/web/page_files_test.cpp checks it).
const kShell = ['./', 'index.html', 'main.js', 'controls.js', 'loading.js', 'canvas.js', 'sound.js', 'input.js', 'run.js',
  'pacing.js', 'kobrix.js', 'kobrix.wasm', 'manifest.webmanifest', 'kobrix.svg'];

self.addEventListener('install', (e) => {
  e.waitUntil(caches.open(kCache).then((cache) => cache.addAll(kShell)).then(() => self.skipWaiting()));
});

self.addEventListener('activate', (e) => e.waitUntil(self.clients.claim()));

self.addEventListener('fetch', (e) => {
  const request = e.request;
  if (request.method !== 'GET' || !request.url.startsWith(self.registration.scope)) return;
  e.respondWith((async () => {
    const cache = await caches.open(kCache);
    // The query is the page's own (?data=, ?clock=...), not another file.
    const url = new URL(request.url);
    url.search = '';
    const kept = await cache.match(url.href);
    try {
      const response = await fetch(request);
      // What is kept stays up to date; nothing new is kept.
      if (kept && response.ok) cache.put(url.href, response.clone()).catch(() => {});
      return response;
    } catch (error) {
      if (kept) return kept;
      throw error;
    }
  })());
});
