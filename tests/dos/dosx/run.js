// Runs C:\RUN.BAT in DOSBox-X (the npm package "emulators", WebAssembly,
// headless under Node) with the files of a folder on drive C, and writes
// every file of drive C back into that folder when the batch file has
// written C:\DONE.TXT, with the console's lines in CONSOLE.TXT.
//
//   node run.js PACKAGE FOLDER SECONDS [SECTION.KEY=VALUE...] [--screenshot=FILE.png]
//               [--keys=KEY,KEY...]
//
// PACKAGE is the installed package's folder (node_modules/emulators); the
// settings override those of the configuration below (cpu.cputype=286,
// cpu.fpu=false, joystick.joysticktype=2axis, dosbox.machine=hercules).
// Status 0 when the batch file finished, 124 when it did not within SECONDS
// (the files are written back all the same), 2 for bad arguments. With
// --screenshot the emulator's picture at the end goes into FILE.png (for
// a program that waits for a key: give it SECONDS to draw and no DONE.TXT).
// --keys types keys on the emulated keyboard, one every half second from 3 s
// after the start: each KEY is a js-dos key code (256 Escape, 257 Enter,
// 264 Down, 265 Up, 341 left Ctrl, 67 C), or codes joined by "+" pressed
// together (341+67 is Ctrl+C).
"use strict";
const fs = require("fs");
const path = require("path");

const zlib = require("zlib");

const args = process.argv.slice(2);
const shot_arg = args.find((a) => a.startsWith("--screenshot="));
const screenshot = shot_arg && shot_arg.slice("--screenshot=".length);
const keys_arg = args.find((a) => a.startsWith("--keys="));
const keys = keys_arg ? keys_arg.slice("--keys=".length).split(",").map((k) => k.split("+").map(Number)) : [];
const [pkg, folder, seconds, ...overrides] = args.filter((a) => a !== shot_arg && a !== keys_arg);
if (!pkg || !folder || !(Number(seconds) > 0)) {
  console.error("usage: node run.js PACKAGE FOLDER SECONDS [SECTION.KEY=VALUE...]");
  process.exit(2);
}

const settings = {
  dosbox: { memsize: "16" },
  cpu: { core: "normal", cputype: "386", cycles: "fixed 20000", fpu: "true" },
  joystick: { joysticktype: "none", timed: "true" },
  mixer: { nosound: "true" },
  speaker: { pcspeaker: "false" },
};
for (const o of overrides) {
  const m = /^(\w+)\.(\w+)=(.*)$/.exec(o);
  if (!m) {
    console.error(`run.js: not SECTION.KEY=VALUE: ${o}`);
    process.exit(2);
  }
  (settings[m[1]] = settings[m[1]] || {})[m[2]] = m[3];
}
let conf = "";
for (const [section, keys] of Object.entries(settings)) {
  conf += `[${section}]\n`;
  for (const [key, value] of Object.entries(keys)) conf += `${key}=${value}\n`;
}
conf += "[autoexec]\nmount c .\nc:\ncall RUN.BAT\n";

// require() takes a relative path from this file's folder, not the current one.
const dist = path.resolve(pkg, "dist");
require(path.join(dist, "emulators.js"));
const emulators = global.emulators;
emulators.pathPrefix = dist + "/";

const files = fs
  .readdirSync(folder)
  .filter((name) => fs.statSync(path.join(folder, name)).isFile())
  .map((name) => ({ path: name, contents: new Uint8Array(fs.readFileSync(path.join(folder, name))) }));

const console_lines = [];
const deadline = Date.now() + Number(seconds) * 1000;

// RGBA pixels as a PNG file: one IDAT of unfiltered rows.
function png(width, height, rgba) {
  const crc_table = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const b of bytes) c = crc_table[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type), data]);
    const out = Buffer.alloc(body.length + 8);
    out.writeUInt32BE(data.length, 0);
    body.copy(out, 4);
    out.writeUInt32BE(crc(body), body.length + 4);
    return out;
  };
  const rows = Buffer.alloc((width * 4 + 1) * height);
  for (let y = 0; y < height; y++)
    Buffer.from(rgba.buffer, rgba.byteOffset + y * width * 4, width * 4).copy(rows, y * (width * 4 + 1) + 1);
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bits per channel
  header[9] = 6;  // RGBA
  return Buffer.concat([
    Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]),
    chunk("IHDR", header),
    chunk("IDAT", zlib.deflateSync(rows)),
    chunk("IEND", Buffer.alloc(0)),
  ]);
}

async function write_back(ci, node, where) {
  for (const child of node.nodes || []) {
    if (child.name === ".jsdos") continue;
    const name = where ? `${where}/${child.name}` : child.name;
    if (child.nodes) {
      fs.mkdirSync(path.join(folder, name), { recursive: true });
      await write_back(ci, child, name);
    } else {
      fs.writeFileSync(path.join(folder, name), await ci.fsReadFile(name));
    }
  }
}

// Whether C:\DONE.TXT is there (from the file tree: a file is read only
// once, at the end).
async function finished(ci) {
  const tree = await ci.fsTree();
  return (tree.nodes || []).some((node) => node.name.toUpperCase() === "DONE.TXT");
}

emulators
  .dosboxXNode([{ dosboxConf: conf, jsdosConf: { version: "8" } }, ...files])
  .then(async (ci) => {
    ci.events().onStdout((text) => console_lines.push(text));
    keys.forEach((chord, i) =>
      setTimeout(() => {
        chord.forEach((code) => ci.sendKeyEvent(code, true));
        setTimeout(() => chord.reverse().forEach((code) => ci.sendKeyEvent(code, false)), 100);
      }, 3000 + 500 * i),
    );
    let done = false;
    while (!(done = await finished(ci)) && Date.now() < deadline) await new Promise((r) => setTimeout(r, 100));
    if (screenshot) {
      // The package builds its picture with the browser's ImageData.
      global.ImageData = global.ImageData || class { constructor(data, width, height) { Object.assign(this, { data, width, height }); } };
      const picture = await ci.screenshot();
      fs.writeFileSync(screenshot, png(picture.width, picture.height, picture.data));
    }
    await write_back(ci, await ci.fsTree(), "");
    fs.writeFileSync(path.join(folder, "CONSOLE.TXT"), console_lines.join(""));
    process.exit(done ? 0 : 124);
  })
  .catch((e) => {
    console.error(`run.js: DOSBox-X did not start: ${e}`);
    process.exit(1);
  });
