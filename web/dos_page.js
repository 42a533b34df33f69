'use strict';
// The page's part for a disk that d88cut does not take but that holds an
// MS-DOS (FAT) volume (web/dos_part.cpp): its tree in #dos-listing, a row
// for each entry in walk order, the zip of the tree, and the map with the
// volume's roles. Follows page.js, whose words and helpers it uses.

const kDosTexts = {
  en: {
    dosTitle: 'The MS-DOS volume',
    dosNote: 'This disk is not the one d88cut unpacks, but it holds an MS-DOS (FAT) volume: ' +
      'these are its folders and files, as the tool d88dos lists and extracts them, each ' +
      'with its recorded date and time.',
    dosZip: (name, files, folders) => `Download ${name} (${files} ${files === 1 ? 'file' : 'files'}` +
      `, ${folders} ${folders === 1 ? 'folder' : 'folders'})`,
    path: 'Path',
    folder: 'folder',
    dosNotWritten: 'not in the zip: an unsafe name',
  },
  ja: {
    dosTitle: 'MS-DOS \u30dc\u30ea\u30e5\u30fc\u30e0',
    dosNote: '\u3053\u306e\u30c7\u30a3\u30b9\u30af\u306f d88cut \u306e\u5bfe\u8c61\u3067\u306f' +
      '\u3042\u308a\u307e\u305b\u3093\u304c\u3001MS-DOS (FAT) \u30dc\u30ea\u30e5\u30fc\u30e0' +
      '\u304c\u3042\u308a\u307e\u3059\u3002\u30c4\u30fc\u30eb d88dos \u304c\u4e00\u89a7' +
      '\u30fb\u5c55\u958b\u3059\u308b\u3068\u304a\u308a\u306e\u30d5\u30a9\u30eb\u30c0\u30fc' +
      '\u3068\u30d5\u30a1\u30a4\u30eb\u3067\u3001\u305d\u308c\u305e\u308c\u8a18\u9332' +
      '\u3055\u308c\u305f\u65e5\u6642\u304c\u4ed8\u304d\u307e\u3059\u3002',
    dosZip: (name, files, folders) => `${name} \u3092\u4fdd\u5b58 (${files} \u30d5\u30a1` +
      `\u30a4\u30eb\u3001${folders} \u30d5\u30a9\u30eb\u30c0\u30fc)`,
    path: '\u30d1\u30b9',
    folder: '\u30d5\u30a9\u30eb\u30c0\u30fc',
    dosNotWritten: 'zip \u306b\u5165\u308a\u307e\u305b\u3093: \u5b89\u5168\u3067\u306a\u3044' +
      '\u540d\u524d',
  },
};
const dosTexts = kDosTexts[language];

for (const element of document.querySelectorAll('[data-dos-text]')) {
  SetText(element, dosTexts[element.dataset.dosText] || texts[element.dataset.dosText]);
}

// The map's legend names the roles of the map shown: d88cut's disk has a
// signature, MAIN, DEMO and a root directory; a FAT volume a boot sector,
// folders and free clusters.
const kCutRoles = ['signature', 'main', 'demo', 'directory'];
const kDosRoles = ['boot', 'folder', 'free'];
function ShowDosLegend(dos) {
  for (const entry of byId('map-legend').querySelectorAll('[data-legend-role]')) {
    const role = entry.dataset.legendRole;
    if (kCutRoles.includes(role)) {
      entry.hidden = dos;
    } else if (kDosRoles.includes(role)) {
      entry.hidden = !dos;
    }
  }
}
ShowDosLegend(false);

function ClearDos() {
  byId('dos-part').hidden = true;
  byId('dos-listing').tBodies[0].replaceChildren();
  const zip = byId('download-dos-zip');
  zip.hidden = true;
  zip.removeAttribute('href');
  zip.setAttribute('download', '');
  zip.textContent = '';
  ShowDosLegend(false);
}

// "YYYY-MM-DD" and "HH:MM:SS" of DOS date and time words, as recorded.
function DosDate(date) {
  return `${1980 + (date >> 9)}-${String((date >> 5) & 15).padStart(2, '0')}-` +
    String(date & 31).padStart(2, '0');
}
function DosTime(time) {
  return `${String(time >> 11).padStart(2, '0')}:${String((time >> 5) & 63).padStart(2, '0')}:` +
    String((time & 31) * 2).padStart(2, '0');
}

// The attribute flags of an entry, as the listing shows them.
function DosFlags(attributes) {
  const flags = [[0x20, 'A'], [0x10, 'D'], [0x08, 'V'], [0x04, 'S'], [0x02, 'H'], [0x01, 'R']];
  return flags.filter(([bit]) => attributes & bit).map(([, flag]) => flag).join(' ');
}

// The tree as the worker passed it: a row for each entry, its path's bytes
// (code page 932), health and, for a file, CRC-32 in data attributes; the
// zip's link; and the map.
function ShowDos(imageName, part) {
  const body = byId('dos-listing').tBodies[0];
  const rows = part.entries.map((entry) => {
    const row = document.createElement('tr');
    row.setAttribute('role', 'row');
    row.dataset.pathHex = Array.from(entry.path, (byte) => byte.toString(16).padStart(2, '0')).join('');
    row.dataset.health = entry.damage.length === 0 ? 'intact' : 'damaged';
    row.dataset.folder = entry.folder ? 'true' : 'false';
    if (!entry.folder) {
      row.dataset.crc32 = entry.crc32;
    }
    Cell(row, entry.shown + (entry.folder ? '/' : ''), 'name');
    Cell(row, entry.folder ? '' : FormatNumber(entry.size), 'number', texts.size);
    Cell(row, DosDate(entry.date), '', texts.date);
    Cell(row, DosTime(entry.time), '', texts.time);
    const flags = Cell(row, DosFlags(entry.attributes), '', texts.attributes);
    flags.title = DosFlags(entry.attributes).split(' ').filter((flag) => flag)
      .map((flag) => texts.flags[flag]).join(', ');
    Cell(row, entry.folder ? '' : entry.crc32, 'crc32', texts.crc32);
    const words = [entry.damage.length === 0 ? texts.intact : texts.damaged(entry.damage)];
    if (!entry.writable) {
      words.push(dosTexts.dosNotWritten);
    }
    Cell(row, words.join('; '), 'health', texts.health);
    return row;
  });
  body.replaceChildren(...rows);
  const files = part.entries.filter((entry) => !entry.folder && entry.inZip).length;
  const folders = part.entries.filter((entry) => entry.folder && entry.inZip).length;
  if (part.zip && (files > 0 || folders > 0)) {
    const link = byId('download-dos-zip');
    const zipName = ZipName(imageName);
    link.href = part.zip.url || ObjectUrl(part.zip.bytes, 'application/zip');
    link.download = zipName;
    link.textContent = dosTexts.dosZip(zipName, files, folders);
    link.hidden = false;
  }
  ShowMap(part.map, []);
  ShowDosLegend(true);
  byId('dos-part').hidden = false;
}
