// A static server for the built page on loopback, with the MIME types a browser insists on.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const kTypes = {
  '.html': 'text/html; charset=utf-8',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
  '.data': 'application/octet-stream',
  '.sf2': 'application/octet-stream',
};

// Serves `folder` on a free port; resolves to {url, close()}. With `cache`, the browser may keep
// what it fetched for an hour, as a static host would let it.
function servePage(folder, {cache = false} = {}) {
  const server = http.createServer((request, answer) => {
    const name = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(folder, name === '/' ? 'index.html' : name);
    if (!file.startsWith(folder) || !fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      answer.writeHead(404).end();
      return;
    }
    const headers = {'Content-Type': kTypes[path.extname(file)] || 'application/octet-stream'};
    headers['Cache-Control'] = cache ? 'max-age=3600' : 'no-store';
    answer.writeHead(200, headers);
    fs.createReadStream(file).pipe(answer);
  });
  return new Promise((resolve) => {
    server.listen(0, '127.0.0.1', () => {
      resolve({
        url: `http://127.0.0.1:${server.address().port}/`,
        close: () => new Promise((done) => server.close(done)),
      });
    });
  });
}

module.exports = {servePage};
