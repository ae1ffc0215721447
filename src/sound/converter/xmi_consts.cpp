/*
 * Supplies readable names for MIDI numbers and turns system exclusive messages into text. The name
 * tables are indexed by the raw number and are filled during static initialisation, so
 * initialisers in other source files must not rely on them. Descriptions start in
 * XMI_DescribeSysEx, which looks up the manufacturer and chooses a describer by the name it gets
 * back, so the table text and the compared strings must agree. The describers below it index fixed
 * positions and depend on the length checks made there. Messages without a describer of their own,
 * or too short for it, are shown as hexadecimal bytes.
 */
#include "sound/converter/xmi_consts.h"

#include <cstddef>
#include <cstdio>

namespace {

// The mask keeps the result at two digits whatever v holds, so it fits the buffer.
std::string Hex2(unsigned v) {
  char b[8];
  std::snprintf(b, sizeof b, "%02X", v & 0xFFu);
  return b;
}

// Gives each slot a default text, so that a number without a name of its own does not yield an
// empty string.
template <size_t N>
std::array<std::string, N> Filled(const char* text) {
  std::array<std::string, N> a;
  a.fill(text);
  return a;
}

// Puts the number into the text in hexadecimal. The suffix applies to 32 to 63, where MIDI keeps
// the low halves of controllers 0 to 31; null leaves it out. With " LSB", number 41 becomes
// "Undefined [29] LSB".
std::array<std::string, 128> UndefinedByNumber(const char* lsbSuffixFrom32To63) {
  std::array<std::string, 128> a;
  for (unsigned i = 0; i < 128; i++) {
    a[i] = "Undefined [" + Hex2(i) + "]";
    if (lsbSuffixFrom32To63 && i >= 32 && i <= 63) a[i] += lsbSuffixFrom32To63;
  }
  return a;
}

}  // namespace

// The position is the program number counted from 0. An entry left out would shift the names after
// it without a compile error, because missing initialisers just leave empty strings at the end.
const std::array<std::string, 128> XMI_InstrumentNames = {
    "Acoustic Grand Piano", "Bright Acoustic Piano", "Electric Grand Piano", "Honky-Tonk Piano",
    "Electric Piano 1", "Electric Piano 2", "Harpsichord", "Clavinet", "Celesta", "Glockenspiel", "Music Box",
    "Vibraphone", "Marimba", "Xylophone", "Tubular Bells", "Dulcimer", "Drawbar Organ", "Percussive Organ",
    "Rock Organ", "Church Organ", "Reed Organ", "Accordion", "Harmonica", "Tango Accordion",
    "Acoustic Guitar (nylon)", "Acoustic Guitar (steel)", "Electric Guitar (jazz)", "Electric Guitar (clean)",
    "Electric Guitar (muted)", "Overdriven Guitar", "Distortion Guitar", "Guitar Harmonics", "Acoustic Bass",
    "Electric Bass (finger)", "Electric Bass (pick)", "Fretless Bass", "Slap Bass 1", "Slap Bass 2",
    "Synth Bass 1", "Synth Bass 2", "Violin", "Viola", "Cello", "Contrabass", "Tremolo Strings",
    "Pizzicato Strings", "Orchestral Harp", "Timpani", "String Ensemble 1", "String Ensemble 2",
    "SynthStrings 1", "SynthStrings 2", "Choir Aahs", "Voice Oohs", "Synth Voice", "Orchestra Hit", "Trumpet",
    "Trombone", "Tuba", "Muted Trumpet", "French Horn", "Brass Section", "SynthBrass 1", "SynthBrass 2",
    "Soprano Sax", "Alto Sax", "Tenor Sax", "Baritone Sax", "Oboe", "English Horn", "Bassoon", "Clarinet",
    "Piccolo", "Flute", "Recorder", "Pan Flute", "Blown Bottle", "Skakuhachi", "Whistle", "Ocarina",
    "Lead 1 (square)", "Lead 2 (sawtooth)", "Lead 3 (calliope)", "Lead 4 (chiff)", "Lead 5 (charang)",
    "Lead 6 (voice)", "Lead 7 (fifths)", "Lead 8 (bass + lead)", "Pad 1 (new age)", "Pad 2 (warm)",
    "Pad 3 (polysynth)", "Pad 4 (choir)", "Pad 5 (bowed)", "Pad 6 (metallic)", "Pad 7 (halo)", "Pad 8 (sweep)",
    "FX 1 (rain)", "FX 2 (soundtrack)", "FX 3 (crystal)", "FX 4 (atmosphere)", "FX 5 (brightness)",
    "FX 6 (goblins)", "FX 7 (echoes)", "FX 8 (sci-fi)", "Sitar", "Banjo", "Shamisen", "Koto", "Kalimba",
    "Bag Pipe", "Fiddle", "Shanai", "Tinkle Bell", "Agogo", "Steel Drums", "Woodblock", "Taiko Drum",
    "Melodic Tom", "Synth Drum", "Reverse Cymbal", "Guitar Fret Noise", "Breath Noise", "Seashore", "Bird Tweet",
    "Telephone Ring", "Helicopter", "Applause", "Gunshot",
};

// The lambda is called on the spot, which lets a const table be filled by assignments. Program
// numbers without an entry stay "Unknown".
const std::array<std::string, 128> XMI_DrumKitNames = [] {
  auto a = Filled<128>("Unknown");
  a[0] = "Standard";
  a[8] = "Room";
  a[16] = "Power";
  a[24] = "Electronic";
  a[25] = "TR-808";
  a[32] = "Jazz";
  a[40] = "Brush";
  a[48] = "Orchestra";
  a[56] = "Sound FX";
  a[127] = "CM-64/CM-32L";
  return a;
}();

// The list starts at note 25, so its eleventh name, at index 10, belongs to note 35. Notes outside
// 25 to 87 stay "Undefined".
const std::array<std::string, 128> XMI_DrumNoteNames = [] {
  static const char* const names[] = {
      "Snare Roll", "Finger Snap", "High Q", "Slap", "Scratch Push", "Scratch Pull", "Sticks", "Square Click",
      "Metronome Click", "Metronome Bell", "Acoustic Bass Drum", "Bass Drum 1", "Side Stick", "Acoustic Snare",
      "Hand Clap", "Electric Snare", "Low Floor Tom", "Closed Hi-Hat", "High Floor Tom", "Pedal Hi-Hat",
      "Low Tom", "Open Hi-Hat", "Low-Mid Tom", "Hi-Mid Tom", "Crash Cymbal 1", "High Tom", "Ride Cymbal 1",
      "Chinese Cymbal", "Ride Bell", "Tambourine", "Splash Cymbal", "Cowbell", "Crash Cymbal 2", "Vibraslap",
      "Ride Cymbal 2", "Hi Bongo", "Low Bongo", "Mute Hi Conga", "Open Hi Conga", "Low Conga", "High Timbale",
      "Low Timbale", "High Agogo", "Low Agogo", "Cabasa", "Maracas", "Short Whistle", "Long Whistle",
      "Short Guiro", "Long Guiro", "Claves", "Hi Wood Block", "Low Wood Block", "Mute Cuica", "Open Cuica",
      "Mute Triangle", "Open Triangle", "Shaker", "Jingle Bell", "Belltree", "Castanets", "Mute Surdo",
      "Open Surdo",
  };
  // Ties the list to its note range: a name added or lost stops the build instead of shifting the
  // names behind it.
  static_assert(sizeof names / sizeof names[0] == 87 - 25 + 1);
  auto a = Filled<128>("Undefined");
  for (size_t i = 0; i < sizeof names / sizeof names[0]; i++) a[25 + i] = names[i];
  return a;
}();

// Built in layers: numbered defaults first, then the paired controllers, then the single ones,
// each overwriting the default beneath.
const std::array<std::string, 128> XMI_ControllerNames = [] {
  auto a = UndefinedByNumber(" LSB");
  static const char* const first[] = {"Bank Select", "Modulation", "Breath",     "DX7 Aftertouch", "Foot",
                                      "Portamento Time", "Data Entry", "Volume", "Balance",        nullptr,
                                      "Panning",     "Expression", "Effect 1",   "Effect 2"};
  // Each name serves a pair 32 apart: index 7 gives "Volume" for 7 and "Volume LSB" for 39. The
  // null at index 9 leaves both 9 and 41 with their numbered defaults.
  for (size_t i = 0; i < 14; i++)
    if (first[i]) {
      a[i] = first[i];
      a[32 + i] = std::string(first[i]) + " LSB";
    }
  // Numbers 16 to 19 become General Purpose 1 to 4, with their low halves at 48 to 51, and 80 to
  // 83 become 5 to 8.
  for (int i = 0; i < 4; i++) {
    a[size_t(16 + i)] = "General Purpose " + std::to_string(1 + i);
    a[size_t(48 + i)] = "General Purpose " + std::to_string(1 + i) + " LSB";
    a[size_t(80 + i)] = "General Purpose " + std::to_string(5 + i);
  }
  static const std::pair<int, const char*> named[] = {
      {64, "Sustain SW"},         {65, "Portamento SW"},        {66, "Sustenuto Pedal SW"},
      {67, "Soft Pedal SW"},      {68, "Legato SW"},            {69, "Hold 2 SW"},
      {70, "Sound Variation SW"}, {71, "Harmonique SW"},        {72, "Release Time"},
      {73, "Attack Time"},        {74, "Cutoff"},               {75, "Decay Time"},
      {76, "Vibrato Rate"},       {77, "Vibrato Depth"},        {78, "Vibrato Delay"},
      {79, "Sound Controller 10"}, {84, "Portamento Control"},  {88, "Hi-Res Velocity Prefix"},
      {91, "Reverb Depth"},       {92, "Tremolo Depth"},        {93, "Chorus Depth"},
      {94, "Detune Depth"},       {95, "Phaser Depth"},         {96, "Data Entry +1"},
      {97, "Data Entry -1"},      {98, "NRPN LSB"},             {99, "NRPN MSB"},
      {100, "RPN LSB"},           {101, "RPN MSB"},             {116, "Loop Start (XMI)"},
      {117, "Loop End (XMI)"},    {118, "Loop Point"},          {120, "All Sound Off"},
      {121, "Reset All Controllers"}, {122, "Local Control SW"}, {123, "All Notes Off"},
      {124, "Omni Mode Off"},     {125, "Omni Mode On"},        {126, "Mono Mode On"},
      {127, "Poly Mode On"},
  };
  for (const auto& [n, text] : named) a[size_t(n)] = text;
  return a;
}();

// Indexed by the low four bits of a status byte from 0xF0 to 0xFF. In a MIDI file 0xFF introduces
// a meta event, hence the last entry.
const std::array<std::string, 16> XMI_SystemNames = {
    "Exclusive",      "Quarter Frame",  "Song Position Pointer", "Song Select", "Undefined [4]", "Undefined [5]",
    "Tune Request",   "End of SysEx (EOX)", "Timing Clock",     "Undefined [9]", "Start",        "Continue",
    "Stop",           "Undefined [D]",  "Active Sensing",        "Meta Event",
};

// Indexed by the meta type in decimal, where the conversions write hexadecimal: 47 is 0x2F and 81
// is 0x51. Null is passed because meta types have no low halves.
const std::array<std::string, 128> XMI_MetaNames = [] {
  auto a = UndefinedByNumber(nullptr);
  static const std::pair<int, const char*> named[] = {
      {0, "Sequence Number"}, {1, "Text"},          {2, "Copyright"},      {3, "Track Name"},
      {4, "Instrument Name"}, {5, "Lyrics"},        {6, "Marker"},         {7, "Cue Point"},
      {32, "MIDI Channel"},   {33, "MIDI Port"},    {47, "End Of Track"},  {81, "Tempo"},
      {84, "SMPTE Offset"},   {88, "Time Signature"}, {89, "Key Signature"}, {127, "Sequencer-Specific"},
  };
  for (const auto& [n, text] : named) a[size_t(n)] = text;
  return a;
}();

// The octave is the plain quotient without an offset, so note 0 is "C0", 60 is "C5" and 127 is
// "G10".
std::string XMI_NoteName(uint8_t note) {
  static const char* const classes[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
  return std::string(classes[note % 12]) + std::to_string(note / 12);
}

namespace {

struct Maker {
  uint32_t id;  // first byte in bits 0..7, then the second and third
  const char* name;
};

// Builds the key of a three-byte ID whose first byte is 0, in the byte order of Maker::id:
// Three(0x20, 0x29) is 0x292000.
constexpr uint32_t Three(uint32_t group, uint32_t third) { return (group << 8) | (third << 16); }

// A selection of the registered manufacturer IDs: one-byte IDs, then the
// three-byte IDs (first byte 0) by their second byte.
const Maker kMakers[] = {
    {0x01, "Sequential Circuits"}, {0x02, "IDP"}, {0x03, "Voyetra Turtle Beach"}, {0x04, "Moog Music"},
    {0x05, "Passport Designs"}, {0x06, "Lexicon"}, {0x07, "Kurzweil"}, {0x08, "Fender"},
    {0x0A, "AKG Acoustics"}, {0x0C, "WaveFrame"}, {0x0D, "ADA Signal Processors"},
    {0x0E, "Garfield Electronics"}, {0x0F, "Ensoniq"}, {0x10, "Oberheim"}, {0x11, "Apple"},
    {0x13, "Digidesign"}, {0x15, "JLCooper Electronics"}, {0x16, "Lowrey Organ"}, {0x18, "E-mu"},
    {0x1C, "Eventide"}, {0x24, "Hohner"}, {0x29, "PPG"}, {0x2F, "Elka"}, {0x30, "Dynacord"},
    {0x33, "Clavia Digital Instruments"}, {0x39, "Soundcraft Electronics"}, {0x3A, "Steinberg"},
    {0x3E, "Waldorf Electronics"}, {0x3F, "Quasimidi"}, {0x40, "Kawai"}, {0x41, "Roland"}, {0x42, "Korg"},
    {0x43, "Yamaha"}, {0x44, "Casio"}, {0x46, "Kamiya Studio"}, {0x47, "Akai"}, {0x48, "Victor"},
    {0x4C, "Sony"}, {0x4E, "Teac"}, {0x51, "Fostex"}, {0x7D, "Non-Commercial"},
    {0x7E, "Universal Non-Real Time"}, {0x7F, "Universal Real Time"},
    // 00 00 xx
    {Three(0x00, 0x07), "Digital Music Corp."}, {Three(0x00, 0x08), "IOTA Systems"},
    {Three(0x00, 0x09), "New England Digital"}, {Three(0x00, 0x0E), "Alesis"},
    {Three(0x00, 0x10), "DOD Electronics"}, {Three(0x00, 0x15), "KAT"}, {Three(0x00, 0x16), "Opcode"},
    {Three(0x00, 0x17), "Rane"}, {Three(0x00, 0x1B), "Peavey Electronics"}, {Three(0x00, 0x1C), "360 Systems"},
    {Three(0x00, 0x21), "Orban"}, {Three(0x00, 0x29), "Rocktron"}, {Three(0x00, 0x2A), "PianoDisc"},
    {Three(0x00, 0x35), "Allen Organ"}, {Three(0x00, 0x37), "Music Quest"}, {Three(0x00, 0x38), "Aphex"},
    {Three(0x00, 0x3A), "IBM"}, {Three(0x00, 0x3B), "Mark Of The Unicorn"}, {Three(0x00, 0x3F), "Ad Lib"},
    {Three(0x00, 0x41), "Microsoft"},
    // 00 20 xx
    {Three(0x20, 0x0B), "Bontempi/Farfisa"}, {Three(0x20, 0x13), "Kenton Electronics"},
    {Three(0x20, 0x1A), "Fatar"}, {Three(0x20, 0x1B), "QSC Audio"}, {Three(0x20, 0x1F), "TC Electronic"},
    {Three(0x20, 0x20), "Doepfer Musikelektronik"}, {Three(0x20, 0x21), "Creative Technology"},
    {Three(0x20, 0x29), "Novation"}, {Three(0x20, 0x31), "Emagic"}, {Three(0x20, 0x32), "Behringer"},
    {Three(0x20, 0x33), "Access Music Electronics"}, {Three(0x20, 0x36), "Terratec Electronic"},
    {Three(0x20, 0x3A), "Propellerhead Software"}, {Three(0x20, 0x3C), "Elektron"},
    // 00 40 xx
    {Three(0x40, 0x00), "Crimson Technology"}, {Three(0x40, 0x03), "D&M Holdings"},
};

}  // namespace

// Expects the first three message bytes in id, the first one lowest. Returns an empty string for
// an ID that is not in the table.
std::string XMI_ManufacturerName(uint32_t id, uint8_t& idLength) {
  const uint32_t first = id & 0xFF, second = (id >> 8) & 0xFF, third = (id >> 16) & 0xFF;
  // Set before the early returns, so the caller gets a length even when no name is found. A first
  // byte of 0 announces a three-byte ID.
  idLength = first == 0 ? 3 : 1;
  if (first >= 0x80) return {};
  if (first == 0 && second == 0x01 && third >= 0x80) return {};
  // After a one-byte ID the upper bits of id already hold message data and must not take part in
  // the comparison: 0x421041 is looked up as 0x41.
  const uint32_t key = first == 0 ? (id & 0xFFFF00) : first;
  for (const Maker& m : kMakers)
    if (m.id == key) return m.name;
  return {};
}

// Writes two digits per byte without separators; a count of 0 gives an empty string.
std::string XMI_HexBytes(const uint8_t* data, size_t count) {
  std::string s;
  s.reserve(count * 2);
  for (size_t i = 0; i < count; i++) s += Hex2(data[i]);
  return s;
}

namespace {

std::string Hex6(uint32_t a) {
  char b[16];
  std::snprintf(b, sizeof b, "%06X", a & 0xFFFFFFu);
  return b;
}

std::string Num(int64_t v) { return std::to_string(v); }

// The payload of a Roland message: data[7 .. H-2].
std::string RolandPayload(const std::vector<uint8_t>& d) {
  const size_t h = d.size() - 1;
  // h is the index of the last byte and h - 1 that of the checksum. The subtraction below is
  // unsigned, so a smaller h could wrap to a huge count. With h = 9 the payload is the single byte
  // d[7].
  if (h < 9) return {};
  return XMI_HexBytes(d.data() + 7, h - 8);
}

// Sums the address and the payload, d[4] to d[h - 2]. The checksum fits when it brings the sum to
// a multiple of 128: 40 00 7F 00 adds up to 191, and (256 - 191) & 0x7F is 65, so 0x41 is
// expected.
std::string RolandChecksum(const std::vector<uint8_t>& d) {
  const size_t h = d.size() - 1;
  unsigned sum = 0;
  if (h >= 6)
    for (size_t i = 4; i <= h - 2; i++) sum += d[i];
  // Reducing the sum first keeps 256 - sum from going below zero; a sum of 0 gives 256, which the
  // mask turns into 0.
  sum &= 0xFF;
  return d[h - 1] == ((256 - sum) & 0x7F) ? ", checksum ok" : ", checksum wrong";
}

// Joins the three bytes as full 8-bit groups, so 03 01 10 becomes 0x030110. The area limits in
// XMI_DescribeMT32Data are written in the same form.
uint32_t RolandAddress(const std::vector<uint8_t>& d) { return uint32_t(d[4]) << 16 | uint32_t(d[5]) << 8 | d[6]; }

// The text of data[from .. to] as characters, blanks trimmed at both ends.
std::string TrimmedText(const std::vector<uint8_t>& d, size_t from, size_t to) {
  while (from <= to && d[from] == ' ') from++;
  while (to >= from && to > 0 && d[to] == ' ') to--;
  // Text made of blanks alone moves from past to and ends here as an empty string. The test to > 0
  // above keeps the unsigned index from wrapping.
  if (from > to) return {};
  return std::string(d.begin() + ptrdiff_t(from), d.begin() + ptrdiff_t(to) + 1);
}

const char* OffOn(uint8_t v) { return v == 0 ? "OFF" : v == 1 ? "ON" : "?"; }

}  // namespace

// Reads up to d[9], so d must hold at least 10 bytes, which XMI_DescribeSysEx checks. Command 0x11
// carries a size where 0x12 carries data.
std::string XMI_DescribeRolandData(const std::vector<uint8_t>& d) {
  const uint32_t a = RolandAddress(d);
  std::string s;
  switch (d[3]) {
    case 0x11: s = ", read from " + Hex6(a) + " size " + Num(d[7] * 65536 + d[8] * 256 + d[9]); break;
    case 0x12: s = ", write to " + Hex6(a) + " data " + RolandPayload(d); break;
    default: s = ", command = " + Num(d[3]) + ", address = " + Hex6(a) + " data = " + RolandPayload(d); break;
  }
  return s + RolandChecksum(d);
}

// Finds the memory area from the address, then spells out the fields of a write that starts
// exactly on an entry; other messages get the address and raw data. Like XMI_DescribeRolandData it
// needs at least 10 bytes.
std::string XMI_DescribeMT32Data(const std::vector<uint8_t>& d) {
  const uint32_t a = RolandAddress(d);
  // Address bytes carry seven bits, so e is the linear offset within the area chosen by the first
  // byte. For 03 01 10 it is 1 * 128 + 16 = 144, which is why the rhythm entries subtract 144
  // before dividing.
  const int32_t e = (d[5] & 0x7F) * 128 + (d[6] & 0x7F);
  const size_t h = d.size() - 1;
  // The last payload index that a field may read.
  const size_t last = h - 2;
  enum { none, patchtemp_lo, setup, timbretemp, patchtemp, rhythm, patchmem, timbremem, system, display, reset };
  struct Area {
    uint32_t from, below;
    int kind;
  };
  static const Area areas[] = {
      {0x000000, 0x007F80, patchtemp_lo}, {0x010000, 0x017F80, setup},    {0x020000, 0x027F80, timbretemp},
      {0x030000, 0x030080, patchtemp},    {0x030110, 0x037F80, rhythm},   {0x040000, 0x040F80, timbretemp},
      {0x050000, 0x050780, patchmem},     {0x080000, 0x087F80, timbremem}, {0x100000, 0x107F80, system},
      {0x200000, 0x200014, display},      {0x7F0000, 0x7F7F80, reset},
  };
  int kind = none;
  // The upper limit is exclusive and the ranges do not overlap, so their order does not matter. An
  // address in a gap, such as 0x030090, keeps the kind none and gets no area text.
  for (const Area& r : areas)
    if (a >= r.from && a < r.below) kind = r.kind;
  std::string area;
  // The entry number is the linear offset divided by the entry size: 04 01 76 gives e = 246, hence
  // timbre entry 1.
  switch (kind) {
    case patchtemp_lo: area = "Patch Temp Area #" + Num(e / 8); break;
    case setup: area = "Set Up Temp Area / rhythm"; break;
    case timbretemp: area = "Timbre Temp Area #" + Num(e / 246); break;
    case patchtemp: area = "Patch Temp Area #" + Num(e / 16); break;
    case rhythm: area = "Rhythm Set Up #" + Num((e - 144) / 4); break;
    case patchmem: area = "Patch Memory #" + Num(e / 8); break;
    case timbremem: area = "Timbre Memory #" + Num(e / 256); break;
    case system: area = "System Area"; break;
    case display: area = "Display"; break;
    case reset: area = "All Parameters Reset"; break;
    default: break;
  }
  const std::string at = Hex6(a) + (area.empty() ? std::string() : " (" + area + ")");
  // Reads and unknown commands leave here, because the field layouts below apply to written data
  // only.
  if (d[3] == 0x11) return ", read from " + at + " size " + Num(d[7] * 65536 + d[8] * 256 + d[9]) + RolandChecksum(d);
  if (d[3] != 0x12)
    return ", command = " + Num(d[3]) + ", address = " + at + " data = " + RolandPayload(d) + RolandChecksum(d);

  // A lambda, so d[7] to d[13] are read only once a branch below has checked the length. Key shift
  // and fine tune are stored with an offset: a key shift byte of 12 means -12, and a fine tune
  // byte of 50 means 0.
  auto patchFields = [&] {
    static const char* const groups[] = {"group A", "group B", "memory", "rhythm"};
    return ", timbre #" + Num(d[8]) + " (" + (d[7] < 4 ? groups[d[7]] : "?") + ")" + ", key shift " +
           Num(int(d[9]) - 24) + ", fine tune " + Num(int(d[10]) - 50) + ", bend range " + Num(d[11]) +
           ", assign mode POLY" + Num(d[12] + 1) + ", reverb " + OffOn(d[13]);
  };
  // The name takes ten characters, d[7] to d[16], and the four fields follow up to d[20].
  auto timbreFields = [&] {
    return ", tone name: \"" + TrimmedText(d, 7, 16) + "\"" + ", pt 1,2 = " + Num(d[17]) + ", pt 3,4 = " +
           Num(d[18]) + ", pt mute = " + Num(d[19]) + ", env. mode = " +
           (d[20] == 0 ? "normal" : d[20] == 1 ? "no sustain" : "?");
  };
  // A message too short for the fields of its entry is shown in the plain
  // form rather than read past its end.
  std::string s;
  // The fields sit at fixed places counted from d[7], so each of these entry branches requires an
  // address at the start of an entry. The limit on last is the highest index its fields read, here
  // d[16]; a new field must raise it.
  if (kind == patchtemp && e % 16 == 0 && last >= 16) {
    s = ", write patch temp #" + Num(e / 8) + patchFields() + ", out " + Num(d[15]) + ", pan " + Num(7 - int(d[16]));
  } else if (kind == patchmem && a % 8 == 0 && last >= 13) {
    s = ", write patch #" + Num(e / 8) + patchFields();
  } else if (kind == timbretemp && e % 246 == 0 && last >= 20) {
    s = ", write timbre temp #" + Num(e / 246) + timbreFields();
  } else if (kind == timbremem && (a & 0x1FF) == 0 && last >= 20) {
    // An entry spans 256 linear bytes, which is two steps of the middle address byte. So 08 02 00
    // gives 0x080200 >> 9 = 0x401, and the mask leaves entry 1.
    s = ", write timbre #" + Num((a >> 9) & 0x3F) + timbreFields();
  } else if (kind == rhythm && a % 4 == 0 && last >= 10) {
    // Numbers below 64 are melodic, and 64 to 93 are drums counted from 0 again, so 70 shows as
    // "#6 (drum)". From 94 to 127 there is no timbre.
    const uint8_t n = d[7];
    const std::string timbre = n < 64   ? "#" + Num(n) + " (melodic)"
                               : n < 94 ? "#" + Num(n - 64) + " (drum)"
                               : n < 128 ? std::string("none")
                                         : std::string("?");
    s = ", write rhythm #" + Num((e - 144) / 4) + ", timbre " + timbre + ", out " + Num(d[8]) + ", pan " +
        Num(7 - int(d[9])) + ", reverb " + OffOn(d[10]);
  } else if (kind == display && a == 0x200000) {
    s = ", write LCD: \"" + (h >= 9 ? TrimmedText(d, 7, h - 2) : std::string()) + "\"";
  } else {
    s = ", write to " + at + " data " + RolandPayload(d);
  }
  return s + RolandChecksum(d);
}

// The third byte selects the model. One model has its own address map and so its own describer;
// the others share the general form with the device number in front.
std::string XMI_DescribeRolandSysEx(const std::vector<uint8_t>& d) {
  const std::string dev = ", device = " + Hex2(d[1]) + "h";
  switch (d[2]) {
    case 0x14: return "Roland D-50" + dev + XMI_DescribeRolandData(d);
    case 0x16: return "Roland MT-32" + XMI_DescribeMT32Data(d);
    case 0x42: return "Roland SCC-1/SC-88" + dev + XMI_DescribeRolandData(d);
    case 0x6A: return "Roland JV-1010" + dev + XMI_DescribeRolandData(d);
    default: return "Roland model " + Hex2(d[2]) + "h" + dev + XMI_DescribeRolandData(d);
  }
}

std::string XMI_DescribeAdLibSysEx(const std::vector<uint8_t>& d) {
  // The opcode follows the three-byte manufacturer ID, high byte first. The caller guarantees
  // these five bytes; anything beyond them is checked per opcode.
  const unsigned opcode = d[3] * 256u + d[4];
  std::string s = "Ad Lib";
  switch (opcode) {
    case 1: {
      s += ", load patch";
      // Six bytes of header and channel and 28 parameters make 34, the same size that
      // ConvertMDIToCMF demands.
      if (d.size() < 34) return s + " (incomplete)";
      s += d[5] >= 16 ? std::string(", chn = ?") : ", chn = " + Num(d[5] + 1);
      const uint8_t* p = d.data() + 6;
      // Prints one operator: its 13 consecutive parameters, then the one kept apart at the end of
      // the set, 26 for the first operator and 27 for the second.
      auto list = [&](int from, int to, int extra) {
        std::string t = "[";
        for (int i = from; i <= to; i++) t += Num(p[i]) + " ";
        return t + Num(p[extra]) + "]";
      };
      return s + ", mod = " + list(0, 12, 26) + ", car = " + list(13, 25, 27);
    }
    case 2:
      s += ", card mode";
      if (d.size() < 6) return s + " (incomplete)";
      return s + (d[5] == 0 ? " = melodic" : d[5] == 1 ? " = percussive" : " = undefined");
    case 3:
      s += ", pitch bend multiplier";
      if (d.size() < 6) return s + " (incomplete)";
      // The value is shown limited to 1 to 12, so a stored 0 reads as 1 and 20 as 12.
      return s + " = " + Num(d[5] < 1 ? 1 : d[5] > 12 ? 12 : d[5]);
    default:
      s += ", opcode = " + Num(opcode);
      if (d.size() >= 6) s += ", data = " + XMI_HexBytes(d.data() + 5, d.size() - 5);
      return s;
  }
}

// Expects the message without its leading status byte, so that data[0] is the start of the
// manufacturer ID. Empty data gives an empty string.
std::string XMI_DescribeSysEx(const std::vector<uint8_t>& data) {
  if (data.empty()) return {};
  uint32_t id = data[0];
  // A message of one or two bytes keeps zeros in the upper part of id, so nothing is read past its
  // end.
  if (data.size() >= 3) id |= uint32_t(data[1]) << 8 | uint32_t(data[2]) << 16;
  uint8_t idLength = 1;
  const std::string name = XMI_ManufacturerName(id, idLength);
  // Both length limits cover the fixed fields that the describers read unchecked. A shorter
  // message falls through to the plain form below.
  if (name == "Roland" && data.size() >= 10) return XMI_DescribeRolandSysEx(data);
  if (name == "Ad Lib" && data.size() >= 5) return XMI_DescribeAdLibSysEx(data);
  if (name.empty()) return "Data = " + XMI_HexBytes(data.data(), data.size());
  std::string s = "Manufacturer = " + name;
  // The comparison keeps the unsigned subtraction from wrapping and leaves out the data part when
  // nothing follows the ID. The bytes 43 10 4C show 104C as data.
  if (data.size() > idLength) s += ", data = " + XMI_HexBytes(data.data() + idLength, data.size() - idLength);
  return s;
}
