/*
 * Compiles the text score into a Score, then into a Song with synthesised samples. Parser::Run
 * cuts the text into lines, strips comments and splits tokens, and Line dispatches each keyword; a
 * phrase or pattern block stays open until "end", and its lines go to PhraseRow or PatternChannel.
 * Declarations are stored by name and not resolved as they are read, so any name may be used
 * before the line that defines it. Build resolves everything after the whole text has been read:
 * it numbers patterns, expands phrase references into cells, adds breaks to short patterns and
 * collects warnings. Compose then fills each declared slot from its preset.
 */
#include "score.h"

#include <algorithm>
#include <charconv>
#include <map>
#include <optional>
#include <sstream>

#include "synth.h"

namespace modcompose {

namespace {

// note is a 0..35 index before transposition; sample stays a name until ExpandChannel looks up its
// number, and sampleLine is where an unknown name is reported.
struct PhraseCell {
  int note = -1;           // 0..35, -1 = none
  std::string sample;      // "" = none
  int sampleLine = 0;
  int effect = -1;         // -1 = none
  int param = 0;
};

// cells has one entry per row; an empty optional marks a row never written, which leaves the
// pattern cell untouched when expanded.
struct Phrase {
  int line = 0;
  int rows = 0;
  std::vector<std::optional<PhraseCell>> cells;
};

// With an empty name the reference is a rest of rows rows; repeat applies to rests and phrases
// alike.
struct PhraseRef {
  std::string name;  // "" for a rest
  int rows = 0;      // rest length
  int transpose = 0;
  int repeat = 1;
};

// A channelLine of 0 marks a channel the pattern never gives, since line numbers start at 1.
struct PatternDecl {
  int line = 0;
  int rows = kRows;
  std::array<std::vector<PhraseRef>, kChannels> channels;
  std::array<int, kChannels> channelLine{};
};

struct SampleDecl {
  int line = 0;
  int number = 0;
  std::string preset;
  int volume = 64;
};

// Names must start with a lowercase letter, so they can never collide with notes (uppercase
// letter) or effects (uppercase hex digits) when PhraseRow classifies a token.
bool IsName(std::string_view s) {
  if (s.empty() || s[0] < 'a' || s[0] > 'z') return false;
  return std::all_of(s.begin(), s.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
  });
}

// The whole token must be an integer: "12x" and "" fail, and from_chars takes a leading '-' but
// not '+'.
std::optional<int> ParseInt(std::string_view s) {
  int v = 0;
  if (s.empty()) return std::nullopt;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

// Exactly three uppercase hex digits, e.g. "A0F" gives 0xA0F; lowercase digits are rejected.
std::optional<int> ParseEffect(std::string_view s) {
  if (s.size() != 3) return std::nullopt;
  int v = 0;
  for (char c : s) {
    v <<= 4;
    if (c >= '0' && c <= '9') v |= c - '0';
    else if (c >= 'A' && c <= 'F') v |= c - 'A' + 10;
    else return std::nullopt;
  }
  return v;
}

std::vector<std::string> Split(std::string_view line) {
  std::vector<std::string> out;
  std::istringstream in{std::string(line)};
  std::string token;
  while (in >> token) out.push_back(token);
  return out;
}

// A '#' begins a comment only at the start of a word and outside double quotes, so "C#2 # lead" is
// cut at the second '#'.
std::string StripComment(std::string_view line) {
  bool quoted = false;
  for (size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') quoted = !quoted;
    // A '#' inside a word is a sharp (C#2), not a comment.
    const bool wordStart = i == 0 || line[i - 1] == ' ' || line[i - 1] == '\t';
    if (line[i] == '#' && !quoted && wordStart) return std::string(line.substr(0, i));
  }
  return std::string(line);
}

// name, name+3, name-12, name*4, name+5*2, _8
PhraseRef ParseRef(const std::string& token, int line) {
  // The repeat suffix is split off first, then a rest or a transposition: "bass+5*2" gives bass,
  // +5, twice; "_8*2" gives two 8-row rests.
  PhraseRef ref;
  std::string_view s = token;
  if (auto star = s.find('*'); star != std::string_view::npos) {
    auto n = ParseInt(s.substr(star + 1));
    if (!n || *n < 1 || *n > 64) throw ScoreError(line, "bad repeat count in '" + token + "'");
    ref.repeat = *n;
    s = s.substr(0, star);
  }
  if (!s.empty() && s[0] == '_') {
    auto n = ParseInt(s.substr(1));
    if (!n || *n < 1 || *n > 64) throw ScoreError(line, "bad rest length in '" + token + "'");
    ref.rows = *n;
    return ref;
  }
  if (auto sign = s.find_first_of("+-"); sign != std::string_view::npos) {
    auto n = ParseInt(s.substr(sign + 1));
    if (!n || *n > 35) throw ScoreError(line, "bad transposition in '" + token + "'");
    ref.transpose = s[sign] == '-' ? -*n : *n;
    s = s.substr(0, sign);
  }
  if (!IsName(s)) throw ScoreError(line, "'" + token + "' is not a phrase reference");
  ref.name = std::string(s);
  return ref;
}

// Collects declarations line by line; block_, blockName_ and blockLine_ track the open phrase or
// pattern that row lines belong to.
class Parser {
 public:
  Score Run(std::string_view text);

 private:
  void Line(int number, const std::vector<std::string>& t, const std::string& raw);
  void PhraseRow(int number, const std::vector<std::string>& t);
  void PatternChannel(int number, const std::vector<std::string>& t);
  void OrderEntries(int number, const std::vector<std::string>& t, size_t from);
  Score Build();
  int ExpandChannel(const PatternDecl& decl, int channel, Pattern& pattern,
                    const std::map<std::string, int>& sampleNumbers);

  std::string title_;
  std::map<std::string, SampleDecl> samples_;
  std::map<std::string, Phrase> phrases_;
  std::map<std::string, PatternDecl> patterns_;
  std::vector<std::pair<std::string, int>> order_;  // name, line
  // Open block, if any.
  enum class Block { kNone, kPhrase, kPattern } block_ = Block::kNone;
  std::string blockName_;
  int blockLine_ = 0;
};

Score Parser::Run(std::string_view text) {
  int number = 0;
  size_t pos = 0;
  // Using <= also handles a last line with no newline; a trailing newline just adds one empty
  // line. Lines are counted from 1 and a CR before the newline is dropped.
  while (pos <= text.size()) {
    size_t end = text.find('\n', pos);
    if (end == std::string_view::npos) end = text.size();
    std::string raw(text.substr(pos, end - pos));
    if (!raw.empty() && raw.back() == '\r') raw.pop_back();
    ++number;
    const std::string code = StripComment(raw);
    const auto tokens = Split(code);
    if (!tokens.empty()) Line(number, tokens, code);
    pos = end + 1;
  }
  // An unclosed block is reported at the line that opened it.
  if (block_ != Block::kNone) {
    throw ScoreError(blockLine_, "'" + blockName_ + "' has no 'end'");
  }
  return Build();
}

void Parser::Line(int number, const std::vector<std::string>& t, const std::string& raw) {
  const std::string& word = t[0];
  // Inside a block every line except "end" is a row, so keywords are not recognised there.
  if (block_ == Block::kPhrase) {
    if (word == "end") {
      block_ = Block::kNone;
      return;
    }
    PhraseRow(number, t);
    return;
  }
  if (block_ == Block::kPattern) {
    if (word == "end") {
      block_ = Block::kNone;
      return;
    }
    PatternChannel(number, t);
    return;
  }
  if (word == "title") {
    // The title is taken from the line text rather than the tokens so inner spaces survive;
    // surrounding quotes are dropped only when both ends have one, and the limit applies after
    // that.
    auto start = raw.find("title") + 5;
    std::string text = raw.substr(start);
    text.erase(0, text.find_first_not_of(" \t"));
    text.erase(text.find_last_not_of(" \t") + 1);
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"') {
      text = text.substr(1, text.size() - 2);
    }
    if (text.size() > kTitleBytes) throw ScoreError(number, "title longer than 20 characters");
    title_ = text;
  } else if (word == "sample") {
    if (t.size() < 4 || t.size() > 5) {
      throw ScoreError(number, "expected: sample <number> <name> <preset> [<volume>]");
    }
    SampleDecl decl;
    decl.line = number;
    auto n = ParseInt(t[1]);
    if (!n || *n < 1 || *n > kSampleSlots) throw ScoreError(number, "sample number must be 1..31");
    decl.number = *n;
    if (!IsName(t[2])) throw ScoreError(number, "'" + t[2] + "' is not a valid sample name");
    if (!IsPreset(t[3])) throw ScoreError(number, "no instrument preset named '" + t[3] + "'");
    decl.preset = t[3];
    if (t.size() == 5) {
      auto v = ParseInt(t[4]);
      if (!v || *v < 0 || *v > 64) throw ScoreError(number, "volume must be 0..64");
      decl.volume = *v;
    }
    // A slot number taken by another name is reported before a repeated name.
    for (const auto& [name, other] : samples_) {
      if (other.number == decl.number) {
        throw ScoreError(number, "sample " + t[1] + " is already '" + name + "'");
      }
    }
    if (!samples_.emplace(t[2], decl).second) {
      throw ScoreError(number, "sample '" + t[2] + "' is declared twice");
    }
  } else if (word == "phrase") {
    if (t.size() != 3) throw ScoreError(number, "expected: phrase <name> <rows>");
    if (!IsName(t[1])) throw ScoreError(number, "'" + t[1] + "' is not a valid phrase name");
    auto rows = ParseInt(t[2]);
    if (!rows || *rows < 1 || *rows > kRows) throw ScoreError(number, "a phrase has 1..64 rows");
    Phrase phrase;
    phrase.line = number;
    phrase.rows = *rows;
    phrase.cells.resize(*rows);
    // Phrases and patterns live in separate maps, so a phrase and a pattern may share a name.
    if (!phrases_.emplace(t[1], std::move(phrase)).second) {
      throw ScoreError(number, "phrase '" + t[1] + "' is defined twice");
    }
    block_ = Block::kPhrase;
    blockName_ = t[1];
    blockLine_ = number;
  } else if (word == "pattern") {
    if (t.size() < 2 || t.size() > 3) throw ScoreError(number, "expected: pattern <name> [<rows>]");
    if (!IsName(t[1])) throw ScoreError(number, "'" + t[1] + "' is not a valid pattern name");
    PatternDecl decl;
    decl.line = number;
    if (t.size() == 3) {
      auto rows = ParseInt(t[2]);
      if (!rows || *rows < 1 || *rows > kRows) throw ScoreError(number, "a pattern has 1..64 rows");
      decl.rows = *rows;
    }
    if (!patterns_.emplace(t[1], decl).second) {
      throw ScoreError(number, "pattern '" + t[1] + "' is defined twice");
    }
    block_ = Block::kPattern;
    blockName_ = t[1];
    blockLine_ = number;
  } else if (word == "order") {
    OrderEntries(number, t, 1);
  } else if (word == "end") {
    throw ScoreError(number, "'end' without a phrase or pattern");
  } else {
    throw ScoreError(number, "unknown keyword '" + word + "'");
  }
}

void Parser::PhraseRow(int number, const std::vector<std::string>& t) {
  Phrase& phrase = phrases_.at(blockName_);
  // "12" or a range "12-15"
  const std::string_view rows = t[0];
  const size_t dash = rows.find('-');
  auto first = ParseInt(rows.substr(0, dash));
  auto last = dash == std::string_view::npos ? first : ParseInt(rows.substr(dash + 1));
  // A row is "12" or a range "12-15"; both ends must lie inside the phrase and the range must not
  // run backwards, e.g. "-3" fails because its first part is empty.
  if (!first || !last || *first < 0 || *last >= phrase.rows || *last < *first) {
    throw ScoreError(number, "row '" + t[0] + "' is outside the phrase's " +
                                 std::to_string(phrase.rows) + " rows");
  }
  // Every row is checked before any is written, so a duplicate leaves the phrase unchanged.
  for (int r = *first; r <= *last; ++r) {
    if (phrase.cells[r]) {
      throw ScoreError(number, "row " + std::to_string(r) + " is written twice");
    }
  }
  if (t.size() < 2) throw ScoreError(number, "row " + t[0] + " is empty");
  PhraseCell cell;
  for (size_t i = 1; i < t.size(); ++i) {
    const std::string& tok = t[i];
    // Placeholder tokens add nothing, yet a row such as "12 ---" still counts as written.
    if (tok == "---" || tok == ".." || tok == "...") continue;
    if (int note = ParseNote(tok); note >= 0) {
      if (cell.note >= 0) throw ScoreError(number, "two notes in one cell");
      cell.note = note;
    } else if (auto fx = ParseEffect(tok)) {
      if (cell.effect >= 0) throw ScoreError(number, "two effects in one cell");
      // The first hex digit is the command and the last two the parameter: "A0F" gives effect A,
      // param 0x0F.
      cell.effect = *fx >> 8;
      cell.param = *fx & 0xFF;
    } else if (IsName(tok)) {
      if (!cell.sample.empty()) throw ScoreError(number, "two samples in one cell");
      cell.sample = tok;
      cell.sampleLine = number;
    } else {
      throw ScoreError(number, "'" + tok + "' is neither a note (C-2, F#3), a sample name "
                               "nor an effect (three hex digits such as A0F)");
    }
  }
  // A range gets the same cell on every one of its rows.
  for (int r = *first; r <= *last; ++r) phrase.cells[r] = cell;
}

void Parser::PatternChannel(int number, const std::vector<std::string>& t) {
  PatternDecl& decl = patterns_.at(blockName_);
  auto ch = ParseInt(t[0]);
  if (!ch || *ch < 1 || *ch > kChannels) throw ScoreError(number, "channel must be 1..4");
  if (decl.channelLine[*ch - 1] != 0) {
    throw ScoreError(number, "channel " + t[0] + " is given twice");
  }
  decl.channelLine[*ch - 1] = number;
  // References are only parsed here; phrase names are resolved in Build, once every phrase is
  // known.
  for (size_t i = 1; i < t.size(); ++i) decl.channels[*ch - 1].push_back(ParseRef(t[i], number));
}

void Parser::OrderEntries(int number, const std::vector<std::string>& t, size_t from) {
  for (size_t i = from; i < t.size(); ++i) {
    PhraseRef ref = ParseRef(t[i], number);
    if (ref.name.empty() || ref.transpose != 0) {
      throw ScoreError(number, "'" + t[i] + "' is not a pattern name");
    }
    // Several order lines append to one list, and "intro*4" adds four positions; rests and
    // transposed references are refused.
    for (int k = 0; k < ref.repeat; ++k) order_.emplace_back(ref.name, number);
  }
}

// Writes a channel's phrases from row 0 and returns how many rows its references cover, including
// rows beyond the pattern that are counted but not stored, so Build can report a wrong fill; e.g.
// "a*2 _8" with a 16-row phrase a gives 40.
int Parser::ExpandChannel(const PatternDecl& decl, int channel, Pattern& pattern,
                          const std::map<std::string, int>& sampleNumbers) {
  // References carry no line of their own, so missing phrases and bad transpositions are reported
  // at the channel's line.
  const int line = decl.channelLine[channel];
  int row = 0;
  for (const PhraseRef& ref : decl.channels[channel]) {
    for (int k = 0; k < ref.repeat; ++k) {
      if (ref.name.empty()) {
        row += ref.rows;
        continue;
      }
      auto it = phrases_.find(ref.name);
      if (it == phrases_.end()) throw ScoreError(line, "no phrase named '" + ref.name + "'");
      const Phrase& phrase = it->second;
      for (int r = 0; r < phrase.rows; ++r, ++row) {
        if (!phrase.cells[r] || row >= decl.rows) continue;
        const PhraseCell& pc = *phrase.cells[r];
        Cell& cell = pattern.rows[row][channel];
        if (pc.note >= 0) {
          // Transposition is checked per note: C-3 (24) moved by +12 gives 36, outside 0..35, and
          // is an error.
          const int note = pc.note + ref.transpose;
          if (note < 0 || note >= kNotes) {
            throw ScoreError(line, "'" + ref.name + "' moved by " + std::to_string(ref.transpose) +
                                       " leaves C-1..B-3 at its row " + std::to_string(r));
          }
          // Module cells count notes from 1, with 0 meaning no note.
          cell.note = static_cast<uint8_t>(note + 1);
        }
        if (!pc.sample.empty()) {
          auto s = sampleNumbers.find(pc.sample);
          if (s == sampleNumbers.end()) {
            throw ScoreError(pc.sampleLine, "no sample named '" + pc.sample + "'");
          }
          cell.sample = static_cast<uint8_t>(s->second);
        }
        if (pc.effect >= 0) {
          cell.effect = static_cast<uint8_t>(pc.effect);
          cell.param = static_cast<uint8_t>(pc.param);
        }
      }
    }
  }
  return row;
}

Score Parser::Build() {
  Score score;
  score.song.title = title_;
  std::map<std::string, int> sampleNumbers;
  // Each declared slot receives its name, volume and preset; undeclared slots keep an empty preset
  // and so stay empty.
  for (const auto& [name, decl] : samples_) {
    sampleNumbers[name] = decl.number;
    Sample& s = score.song.samples[decl.number - 1];
    s.name = name;
    s.volume = static_cast<uint8_t>(decl.volume);
    score.presets[decl.number - 1] = decl.preset;
  }
  if (order_.empty()) throw ScoreError(1, "the score has no 'order' line");
  if (order_.size() > kOrderEntries) {
    // Reports the line of the first position past 128.
    throw ScoreError(order_[kOrderEntries].second, "more than 128 order positions");
  }

  // Patterns are numbered as the order first names them: "b a b c" gives b 0, a 1, c 2 and order
  // bytes 0 1 0 2. So patterns are pushed in number order, the highest number is the last pattern,
  // and patterns not in the order are never stored, as WriteModule requires.
  std::map<std::string, int> numbers;  // patterns numbered as the order first names them
  for (const auto& [name, line] : order_) {
    auto it = patterns_.find(name);
    if (it == patterns_.end()) throw ScoreError(line, "no pattern named '" + name + "'");
    if (!numbers.count(name)) {
      if (numbers.size() == kMaxPatterns) throw ScoreError(line, "more than 64 patterns");
      const int number = static_cast<int>(numbers.size());
      numbers[name] = number;
      const PatternDecl& decl = it->second;
      Pattern pattern;
      for (int c = 0; c < kChannels; ++c) {
        const int rows = ExpandChannel(decl, c, pattern, sampleNumbers);
        // Channels the pattern never gives expand no references and return 0, which is allowed;
        // only given channels must fill exactly.
        if (decl.channelLine[c] != 0 && rows != decl.rows) {
          throw ScoreError(decl.channelLine[c],
                           "channel " + std::to_string(c + 1) + " of '" + name + "' fills " +
                               std::to_string(rows) + " rows, the pattern has " +
                               std::to_string(decl.rows));
        }
      }
      // A 48-row pattern gets D00 on row 47 so playback moves on instead of running through 64
      // rows; an existing B or D command in that row already does this. The first cell with no
      // effect and param 0 takes the break.
      if (decl.rows < kRows) {
        // A short pattern ends with a break to the next position.
        auto& last = pattern.rows[decl.rows - 1];
        const bool hasJump = std::any_of(last.begin(), last.end(), [](const Cell& c) {
          return c.effect == 0xB || c.effect == 0xD;
        });
        if (!hasJump) {
          auto free = std::find_if(last.begin(), last.end(),
                                   [](const Cell& c) { return c.effect == 0 && c.param == 0; });
          if (free == last.end()) {
            throw ScoreError(decl.line, "pattern '" + name + "' has " + std::to_string(decl.rows) +
                                            " rows but no free effect in its last row for the break");
          }
          free->effect = 0xD;
          free->param = 0;
        }
      }
      score.song.patterns.push_back(pattern);
    }
    // Every position, repeated ones included, gets the pattern's number.
    score.song.order.push_back(static_cast<uint8_t>(numbers[name]));
  }
  for (const auto& [name, decl] : patterns_) {
    if (!numbers.count(name)) score.warnings.push_back("pattern '" + name + "' is not in the order");
  }
  // A phrase counts as used if any pattern refers to it, even a pattern outside the order.
  for (const auto& [name, phrase] : phrases_) {
    bool used = false;
    for (const auto& [pname, decl] : patterns_) {
      for (const auto& refs : decl.channels) {
        for (const PhraseRef& r : refs) used = used || r.name == name;
      }
    }
    if (!used) score.warnings.push_back("phrase '" + name + "' is never used");
  }
  return score;
}

}  // namespace

int ParseNote(std::string_view token) {
  if (token.size() != 3) return -1;
  // Semitones above C indexed from 'A'; "F#3" gives F 5, plus 1 for the sharp, plus (3 - 1) * 12,
  // which is 30. E# and B# are refused, and octaves run 1..3, so results are 0..35.
  static constexpr int kSemitone[] = {9, 11, 0, 2, 4, 5, 7};  // A B C D E F G
  if (token[0] < 'A' || token[0] > 'G') return -1;
  int semitone = kSemitone[token[0] - 'A'];
  if (token[1] == '#') {
    if (token[0] == 'E' || token[0] == 'B') return -1;
    ++semitone;
  } else if (token[1] != '-') {
    return -1;
  }
  if (token[2] < '1' || token[2] > '3') return -1;
  return (token[2] - '1') * 12 + semitone;
}

// Each call gets a fresh Parser, so no state carries over between scores.
Score ParseScore(std::string_view text) { return Parser().Run(text); }

Song Compose(const Score& score) {
  Song song = score.song;
  for (int s = 0; s < kSampleSlots; ++s) {
    if (score.presets[s].empty()) continue;
    // The synthesised sample brings its data, loop and home rate; the name and volume from the
    // score are put back over the preset's own.
    Sample made = Synthesize(score.presets[s]);
    made.name = song.samples[s].name;
    made.volume = song.samples[s].volume;
    song.samples[s] = std::move(made);
  }
  return song;
}

}  // namespace modcompose
