// Reads TNC2 packet lines on standard input and prints, a line each, what
// the FAP parser (js-aprs-fap, the JavaScript port of Ham::APRS::FAP) made
// of them, as JSON: the error code, or the position and what came with it.
const { aprsParser } = require('js-aprs-fap');

const parser = new aprsParser();
const fields = ['resultCode', 'latitude', 'longitude', 'posambiguity', 'course', 'speed',
                'altitude', 'comment', 'symboltable', 'symbolcode', 'phg', 'status', 'format',
                'posresolution', 'daodatumbyte', 'type'];
const text = require('fs').readFileSync(0, 'utf8');
for (const line of text.split('\n')) {
  if (line === '') continue;
  const packet = parser.parseaprs(line);
  const read = {};
  for (const field of fields) {
    if (packet[field] !== undefined && packet[field] !== null) read[field] = packet[field];
  }
  console.log(JSON.stringify(read));
}
