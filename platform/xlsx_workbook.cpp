#include "platform/xlsx_workbook.h"

#include <sys/stat.h>

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <new>
#include <sstream>
#include <vector>

#include <pugixml.hpp>

namespace kdw {

namespace {

constexpr int kMaxColumn = 16384;    // XFD
constexpr int kMaxRow = 1048576;

// Parse options that keep texts as they are: a whitespace-only text (a cell
// holding " ") survives, line ends and attribute values are not rewritten.
constexpr unsigned kParseOptions =
    (pugi::parse_default & ~(pugi::parse_eol | pugi::parse_wconv_attribute)) | pugi::parse_declaration |
    pugi::parse_ws_pcdata_single;

std::string_view LocalName(const char* name) {
  std::string_view n(name);
  const size_t colon = n.find(':');
  return colon == std::string_view::npos ? n : n.substr(colon + 1);
}

std::string Prefix(const char* name) {
  std::string_view n(name);
  const size_t colon = n.find(':');
  return colon == std::string_view::npos ? std::string() : std::string(n.substr(0, colon + 1));
}

bool EndsWith(std::string_view s, std::string_view tail) {
  return s.size() >= tail.size() && s.substr(s.size() - tail.size()) == tail;
}

// The folder part of a part name, with its trailing "/" ("xl/" of
// "xl/workbook.xml").
std::string Folder(const std::string& part) {
  const size_t slash = part.rfind('/');
  return slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
}

// A relationship target resolved against the folder of its source part.
std::string ResolveTarget(const std::string& folder, std::string_view target) {
  std::string joined = !target.empty() && target.front() == '/' ? std::string(target.substr(1))
                                                                 : folder + std::string(target);
  std::vector<std::string> parts;
  std::stringstream in(joined);
  std::string piece;
  while (std::getline(in, piece, '/')) {
    if (piece.empty() || piece == ".") continue;
    if (piece == "..") {
      if (!parts.empty()) parts.pop_back();
      continue;
    }
    parts.push_back(piece);
  }
  std::string out;
  for (const std::string& p : parts) out += (out.empty() ? "" : "/") + p;
  return out;
}

std::string RelsPartOf(const std::string& part) {
  const size_t slash = part.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : part.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? part : part.substr(slash + 1);
  return folder + "_rels/" + name + ".rels";
}

// The text with every byte sequence that is not UTF-8, and every character
// XML cannot carry, left out.
std::string CleanText(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto b = static_cast<unsigned char>(text[i]);
    size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
    bool ok = len != 0 && i + len <= text.size();
    uint32_t cp = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const auto c = static_cast<unsigned char>(text[i + k]);
      if ((c & 0xC0) != 0x80) ok = false;
      cp = (cp << 6) | (c & 0x3F);
    }
    if (ok) {
      const uint32_t minimum[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF) && cp != 0xFFFE &&
           cp != 0xFFFF && (cp >= 0x20 || cp == 0x09 || cp == 0x0A || cp == 0x0D);
    }
    if (ok) out.append(text.substr(i, len));
    i += ok ? len : 1;
  }
  return out;
}

// Counts what a part's XML becomes in memory (elements, attributes, texts;
// rows and cells by their local names) as its bytes come out of the zip, so
// that a part holding more than a bound is refused once that many have been
// read, before a single node is built. It follows the parser's markup:
// quoted attribute values, comments, CDATA sections and processing
// instructions hide no elements from it. A document type declaration (which
// could hide them) is noted and refused: no workbook part has one.
class XmlCensus {
 public:
  long long nodes = 0, rows = 0, cells = 0;
  bool doctype = false;

  void Feed(const char* data, size_t size) {
    const char* p = data;
    const char* const end = data + size;
    while (p < end) {
      // Long runs that hold no markup are skipped whole: a counted text up
      // to its '<', a quoted value up to its quote.
      const char* stop = nullptr;
      if (state_ == State::Text && textCounted_) {
        stop = static_cast<const char*>(std::memchr(p, '<', size_t(end - p)));
      } else if (state_ == State::Quoted) {
        stop = static_cast<const char*>(std::memchr(p, quote_, size_t(end - p)));
      } else {
        Step(*p++);
        continue;
      }
      if (!stop) return;
      p = stop;
      Step(*p++);
    }
  }

 private:
  enum class State { Text, Open, Name, Tag, Quoted, EndTag, Bang, Comment, CData, Pi };

  static bool Blank(char ch) { return ch == ' ' || ch == '\t' || ch == '\n' || ch == '\r'; }

  void Step(char ch) {
    switch (state_) {
      case State::Text:
        if (ch == '<') {
          state_ = State::Open;
        } else if (!textCounted_ && (!Blank(ch) || afterStartTag_)) {
          // A text the parser keeps: one that is not blank, or a blank that
          // may be an element's only content.
          ++nodes;
          textCounted_ = true;
        }
        return;
      case State::Open:
        textCounted_ = afterStartTag_ = false;
        if (ch == '/') {
          state_ = State::EndTag;
        } else if (ch == '!') {
          state_ = State::Bang;
          bang_.clear();
        } else if (ch == '?') {
          ++nodes;
          state_ = State::Pi;
          last_ = 0;
        } else {
          ++nodes;
          local_.clear();
          localTooLong_ = false;
          last_ = 0;
          state_ = State::Name;
          Step(ch);
        }
        return;
      case State::Name:
        if (Blank(ch) || ch == '/' || ch == '>') {
          if (!localTooLong_ && local_ == "row") ++rows;
          if (!localTooLong_ && local_ == "c") ++cells;
          state_ = State::Tag;
          Step(ch);
        } else if (ch == ':') {
          local_.clear();
          localTooLong_ = false;
        } else if (local_.size() < 8) {
          local_.push_back(ch);
        } else {
          localTooLong_ = true;
        }
        return;
      case State::Tag:
        if (ch == '"' || ch == '\'') {
          quote_ = ch;
          state_ = State::Quoted;
        } else if (ch == '=') {
          ++nodes;   // an attribute
        } else if (ch == '>') {
          afterStartTag_ = last_ != '/';
          state_ = State::Text;
        }
        last_ = ch;
        return;
      case State::Quoted:
        if (ch == quote_) {
          state_ = State::Tag;
          last_ = ch;
        }
        return;
      case State::EndTag:
        if (ch == '>') state_ = State::Text;
        return;
      case State::Bang:
        bang_.push_back(ch);
        if (bang_ == "--") {
          state_ = State::Comment;
          last_ = before_ = 0;
        } else if (bang_ == "[CDATA[") {
          ++nodes;
          state_ = State::CData;
          last_ = before_ = 0;
        } else if (std::string_view("--").substr(0, bang_.size()) != bang_ &&
                   std::string_view("[CDATA[").substr(0, std::min<size_t>(bang_.size(), 7)) != bang_) {
          // A document type (or a declaration out of place): from here on
          // the count could not follow the parser.
          doctype = true;
          state_ = State::Text;
        }
        return;
      case State::Comment:
      case State::CData: {
        const char edge = state_ == State::Comment ? '-' : ']';
        if (ch == '>' && last_ == edge && before_ == edge) state_ = State::Text;
        before_ = last_;
        last_ = ch;
        return;
      }
      case State::Pi:
        if (ch == '>' && last_ == '?') state_ = State::Text;
        if (ch == '=') ++nodes;   // the declaration's attributes
        last_ = ch;
        return;
    }
  }

  State state_ = State::Text;
  bool textCounted_ = false;
  bool afterStartTag_ = false;
  std::string local_;
  bool localTooLong_ = false;
  std::string bang_;
  char quote_ = 0, last_ = 0, before_ = 0;
};

// Serialises a document straight into one malloc'ed buffer, which the zip
// then owns: a sheet is held once while it is written, not in three copies.
class MallocWriter : public pugi::xml_writer {
 public:
  ~MallocWriter() override { std::free(data_); }
  void write(const void* bytes, size_t size) override {
    if (failed_ || size == 0) return;
    if (size_ + size > capacity_) {
      const size_t wanted = std::max(size_ + size, capacity_ + capacity_ / 2 + 4096);
      void* grown = std::realloc(data_, wanted);
      if (!grown) {
        failed_ = true;
        return;
      }
      data_ = static_cast<char*>(grown);
      capacity_ = wanted;
    }
    std::memcpy(data_ + size_, bytes, size);
    size_ += size;
  }
  bool failed() const { return failed_; }
  size_t size() const { return size_; }
  // Hands the buffer over (never null); the writer is empty afterwards.
  void* Release() {
    void* out = data_ ? data_ : std::malloc(1);
    data_ = nullptr;
    size_ = capacity_ = 0;
    return out;
  }

 private:
  char* data_ = nullptr;
  size_t size_ = 0, capacity_ = 0;
  bool failed_ = false;
};

struct Range {
  int c1, r1, c2, r2;
};

bool ParseRange(std::string_view ref, Range& out) {
  const size_t colon = ref.find(':');
  if (colon == std::string_view::npos) {
    if (!ParseCellName(ref, out.c1, out.r1)) return false;
    out.c2 = out.c1;
    out.r2 = out.r1;
    return true;
  }
  return ParseCellName(ref.substr(0, colon), out.c1, out.r1) &&
         ParseCellName(ref.substr(colon + 1), out.c2, out.r2);
}

}  // namespace

bool ParseCellName(std::string_view cell, int& column, int& row) {
  size_t i = 0;
  long col = 0;
  while (i < cell.size() && std::isalpha(static_cast<unsigned char>(cell[i]))) {
    col = col * 26 + (std::toupper(static_cast<unsigned char>(cell[i])) - 'A' + 1);
    if (col > kMaxColumn) return false;
    ++i;
  }
  if (i == 0 || i == cell.size() || cell[i] == '0') return false;
  long r = 0;
  for (; i < cell.size(); ++i) {
    if (!std::isdigit(static_cast<unsigned char>(cell[i]))) return false;
    r = r * 10 + (cell[i] - '0');
    if (r > kMaxRow) return false;
  }
  column = int(col);
  row = int(r);
  return true;
}

std::string CellName(int column, int row) {
  std::string letters;
  for (int c = column; c > 0; c = (c - 1) / 26) letters.insert(letters.begin(), char('A' + (c - 1) % 26));
  return letters + std::to_string(row);
}

struct XlsxWorkbook::Impl {
  struct Sheet {
    std::string part;        // zip entry name, empty for a sheet that is not a worksheet
    std::unique_ptr<pugi::xml_document> doc;  // made when the sheet is first read
    std::string prefix;      // namespace prefix of the sheet's elements ("" or "x:")
    bool loaded = false;
    bool dirty = false;
    // Found once when the sheet is read, so a write never searches a sheet
    // that is mostly something else.
    pugi::xml_node data;                     // sheetData, null until made
    pugi::xml_node dimension;
    std::map<long long, pugi::xml_node> rows;  // by row number
  };

  zip_t* zip = nullptr;
  XlsxLimits limits;
  std::string workbookPart;
  // Tab order. Sheets that name one part share it, so a write to either
  // lands in the one document that is saved.
  std::vector<std::shared_ptr<Sheet>> sheets;
  std::vector<std::string> sheetNames;   // the tabs' names, in the same order
  bool formulaRemoved = false;
  std::string error;  // why the last step failed

  ~Impl() {
    if (zip) zip_discard(zip);
  }

  // Reads a whole part. The size the zip directory claims is only checked
  // against the limit, never allocated: what is kept grows with the bytes
  // that really come out of the part, and reading stops at the first bound
  // they pass (bytes, nodes, and for a worksheet rows and cells). `where`
  // names the part in a refusal.
  bool ReadEntry(const std::string& name, std::string& out, bool worksheet = false, const std::string& where = {}) {
    const std::string& label = where.empty() ? name : where;
    out.clear();
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat(zip, name.c_str(), 0, &st) != 0) return Refuse(name + ": missing from the workbook");
    if ((st.valid & ZIP_STAT_SIZE) && st.size > limits.maxPartBytes) return Refuse(TooLarge(label));
    zip_file_t* f = zip_fopen(zip, name.c_str(), 0);
    if (!f) return Refuse(name + ": " + zip_strerror(zip));
    const long long maxRows = std::min<long long>(limits.maxRows, kMaxRow);
    XmlCensus census;
    char chunk[16 * 1024];
    bool ok = true;
    for (;;) {
      const zip_int64_t got = zip_fread(f, chunk, sizeof chunk);
      if (got < 0) {
        ok = Refuse(name + ": " + zip_file_strerror(f));
        break;
      }
      if (got == 0) break;
      if (out.size() + size_t(got) > limits.maxPartBytes) {
        ok = Refuse(TooLarge(label));
        break;
      }
      census.Feed(chunk, size_t(got));
      if (census.doctype) {
        ok = Refuse(label + ": the part declares a document type, which no workbook part holds");
      } else if (census.nodes > limits.maxNodes) {
        ok = Refuse(label + ": more than " + std::to_string(limits.maxNodes) +
                    " elements, attributes and texts, more than " + limits.holder + " holds");
      } else if (worksheet && census.rows > maxRows) {
        ok = Refuse(label + ": more than " + std::to_string(maxRows) + " rows, more than " +
                    (maxRows == kMaxRow && limits.maxRows >= kMaxRow ? std::string("a worksheet") : limits.holder) +
                    " holds");
      } else if (worksheet && census.cells > limits.maxCells) {
        ok = Refuse(label + ": more than " + std::to_string(limits.maxCells) + " cells, more than " +
                    limits.holder + " holds");
      }
      if (!ok) break;
      out.append(chunk, size_t(got));
    }
    zip_fclose(f);
    if (ok && (st.valid & ZIP_STAT_SIZE) && out.size() != st.size)
      ok = Refuse(name + ": the part is damaged (its size is not the one the workbook states)");
    if (!ok) out = std::string();
    return ok;
  }

  std::string TooLarge(const std::string& label) const {
    const size_t bytes = limits.maxPartBytes;
    const std::string size = bytes % (size_t(1) << 20) == 0 ? std::to_string(bytes >> 20) + " MB"
                                                            : std::to_string(bytes) + " bytes";
    return label + ": the part is larger than " + size + ", more than " + limits.holder + " holds";
  }

  // Keeps the reason of a failure for the caller; always false.
  bool Refuse(const std::string& reason) {
    error = reason;
    return false;
  }

  // One cell write: the cell named `name` on sheet `number` (made when
  // missing) loses its value, then `fill` gives it the new one. False,
  // nothing changed, for a closed workbook, a bad value or cell name, or a
  // sheet that cannot be read. An exception (memory running out) fails the
  // write and closes the workbook, whose sheet may be half written.
  template <typename Fill>
  bool WriteCell(int number, std::string_view name, bool valueOk, Fill fill) {
    error.clear();
    try {
      int column = 0, row = 0;
      if (!zip || !valueOk || !ParseCellName(name, column, row)) return false;
      Sheet* s = LoadSheet(number);
      if (!s) return false;
      pugi::xml_node c = Cell(*s, column, row);
      ResetCell(c);
      fill(*s, c);
      s->dirty = true;
      return true;
    } catch (const std::exception& e) {
      error = std::string("out of resources: ") + e.what();
      if (zip) zip_discard(zip);
      zip = nullptr;
      return false;
    }
  }

  bool HasPart(const std::string& name) const { return zip_name_locate(zip, name.c_str(), 0) >= 0; }

  bool ReadXml(const std::string& name, pugi::xml_document& doc, bool worksheet = false,
               const std::string& where = {}) {
    std::string data;
    if (!ReadEntry(name, data, worksheet, where)) return false;
    const pugi::xml_parse_result parsed = doc.load_buffer(data.data(), data.size(), kParseOptions);
    if (!parsed) doc.reset();
    return parsed ? true : Refuse((where.empty() ? name : where) + ": not readable XML (" + parsed.description() + ")");
  }

  bool WriteEntry(const std::string& name, const pugi::xml_document& doc) {
    MallocWriter out;
    doc.save(out, "", pugi::format_raw, pugi::encoding_utf8);
    if (out.failed()) throw std::bad_alloc();
    const size_t size = out.size();
    void* data = out.Release();
    if (!data) throw std::bad_alloc();
    zip_source_t* src = zip_source_buffer(zip, data, size, 1);
    if (!src) {
      std::free(data);
      return false;
    }
    const zip_int64_t index = zip_name_locate(zip, name.c_str(), 0);
    if (index < 0 || zip_file_replace(zip, zip_uint64_t(index), src, 0) != 0) {
      zip_source_free(src);
      return false;
    }
    // zlib's usual level, not libzip's strongest: that one takes far longer
    // on a large sheet for a few percent.
    zip_set_file_compression(zip, zip_uint64_t(index), ZIP_CM_DEFLATE, 6);
    return true;
  }

  // How a refusal names sheet `number`: its tab number and name, and its
  // part.
  std::string SheetLabel(int number, const Sheet& s) const {
    const std::string& name = sheetNames[size_t(number - 1)];
    return "sheet " + std::to_string(number) + (name.empty() ? "" : " \"" + name + "\"") + " (" + s.part + ")";
  }

  // The namespace that the prefix ("" or "x:") names where `n` stands: the
  // nearest declaration of it on `n` or above.
  static std::string_view NamespaceOf(pugi::xml_node n, const std::string& prefix) {
    const std::string declaration = prefix.empty() ? "xmlns" : "xmlns:" + prefix.substr(0, prefix.size() - 1);
    for (; n && n.type() == pugi::node_element; n = n.parent())
      if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
    return {};
  }

  Sheet* LoadSheet(int number) {
    if (number < 1 || number > int(sheets.size())) return nullptr;
    Sheet& s = *sheets[size_t(number - 1)];
    if (s.part.empty()) {
      Refuse("sheet " + std::to_string(number) + " is not a worksheet");
      return nullptr;
    }
    if (s.loaded) return &s;
    const std::string where = SheetLabel(number, s);
    if (!s.doc) s.doc = std::make_unique<pugi::xml_document>();
    if (!ReadXml(s.part, *s.doc, true, where)) return nullptr;
    // A sheet that is refused is not kept in memory; it is saved as it was.
    auto refuse = [&](const std::string& reason) -> Sheet* {
      Refuse(where + ": " + reason);
      s.doc.reset();
      return nullptr;
    };
    pugi::xml_node root = s.doc->document_element();
    if (LocalName(root.name()) != "worksheet") return refuse("not a worksheet");
    s.prefix = Prefix(root.name());
    // A worksheet holds one sheetData. A second one (a damaged file) would
    // keep rows the writes never see, so that rows no longer ascend or a
    // cell stands twice; rows and cells under another namespace, or under
    // another prefix of the worksheet's, would be passed over the same way
    // (by every reader, or by the writes). Such a sheet is refused, left as
    // it is.
    const std::string dataName = s.prefix + "sheetData";
    // The names outlive the loops: pugixml's named ranges keep the pointer.
    const std::string rowName = s.prefix + "row";
    const std::string cellName = s.prefix + "c";
    const std::string ns(NamespaceOf(root, s.prefix));
    const std::string declaration =
        s.prefix.empty() ? "xmlns" : "xmlns:" + s.prefix.substr(0, s.prefix.size() - 1);
    pugi::xml_node data;
    for (pugi::xml_node n : root.children()) {
      if (LocalName(n.name()) != "sheetData") continue;
      if (data) return refuse("the worksheet holds more than one sheetData (the workbook is damaged)");
      data = n;
    }
    const auto foreignName = [&](pugi::xml_node n, std::string_view local, const std::string& name) {
      return n.type() == pugi::node_element && LocalName(n.name()) == local && name != n.name();
    };
    // An element named as the worksheet's own, under a parent in the
    // worksheet's namespace, is in another one only when it declares its
    // prefix anew.
    const auto foreignNamespace = [&](pugi::xml_node n) {
      const pugi::xml_attribute a = n.attribute(declaration.c_str());
      return a && ns != a.value();
    };
    const auto otherNamespace = [&](pugi::xml_node n) {
      return refuse(std::string(n.name()) + " in the namespace \"" + std::string(NamespaceOf(n, s.prefix)) +
                    "\", not the worksheet's \"" + ns + "\" (namespaces mixed)");
    };
    if (data && foreignName(data, "sheetData", dataName))
      return refuse(std::string(data.name()) + " under " + root.name() + " (namespace prefixes mixed)");
    if (data && foreignNamespace(data)) return otherNamespace(data);
    for (pugi::xml_node row : data.children()) {
      bool foreign = foreignName(row, "row", rowName);
      if (row.name() == rowName) {
        if (foreignNamespace(row)) return otherNamespace(row);
        for (pugi::xml_node c : row.children()) {
          foreign = foreign || foreignName(c, "c", cellName);
          if (c.name() == cellName && foreignNamespace(c)) return otherNamespace(c);
        }
      }
      if (foreign)
        return refuse(std::string("rows or cells under another namespace prefix than ") + root.name() +
                      " (namespace prefixes mixed)");
    }
    // Rows and cells may leave their reference out (then they follow the one
    // before); give every one its reference so lookups can rely on it. A row
    // or cell that stands, by its own reference or by following the one
    // before, past the sheet's last row or column is in no workbook a
    // spreadsheet writes: the sheet is refused. Its number is not counted
    // past the last row, so no reference can run over.
    s.rows.clear();
    long long previousRow = 0;
    for (pugi::xml_node row : data.children(rowName.c_str())) {
      pugi::xml_attribute given = row.attribute("r");
      long long r = given.as_llong(0);
      if (r > kMaxRow) {
        s.rows.clear();
        return refuse("row " + std::to_string(r) + " is past the sheet's last row, " + std::to_string(kMaxRow) +
                      " (the workbook is damaged)");
      }
      if (r <= previousRow) {
        if (previousRow == kMaxRow) {
          s.rows.clear();
          return refuse("a row follows the sheet's last row, " + std::to_string(kMaxRow) +
                        " (the workbook is damaged)");
        }
        r = previousRow + 1;
      }
      (given ? given : row.prepend_attribute("r")).set_value(r);
      previousRow = r;
      s.rows.emplace_hint(s.rows.end(), r, row);
      int previousColumn = 0;
      for (pugi::xml_node c : row.children(cellName.c_str())) {
        int col = 0, cr = 0;
        if (!ParseCellName(c.attribute("r").value(), col, cr) || cr != r || col <= previousColumn) {
          if (previousColumn == kMaxColumn) {
            s.rows.clear();
            return refuse("row " + std::to_string(r) + " holds a cell past the sheet's last column, XFD"
                          " (the workbook is damaged)");
          }
          col = previousColumn + 1;
          (c.attribute("r") ? c.attribute("r") : c.prepend_attribute("r")).set_value(CellName(col, int(r)).c_str());
        }
        previousColumn = col;
      }
    }
    s.data = data;
    s.dimension = root.child((s.prefix + "dimension").c_str());
    s.loaded = true;
    return &s;
  }

  pugi::xml_node SheetData(Sheet& s) {
    if (s.data) return s.data;
    pugi::xml_node root = s.doc->document_element();
    const std::string name = s.prefix + "sheetData";
    // Elements that come before sheetData in a worksheet.
    pugi::xml_node after;
    for (pugi::xml_node n : root.children()) {
      const std::string_view local = LocalName(n.name());
      if (local == "sheetPr" || local == "dimension" || local == "sheetViews" || local == "sheetFormatPr" ||
          local == "cols")
        after = n;
    }
    s.data = after ? root.insert_child_after(name.c_str(), after) : root.prepend_child(name.c_str());
    return s.data;
  }

  // The cell at (column, row), made (in order) when missing.
  pugi::xml_node Cell(Sheet& s, int column, int row) {
    pugi::xml_node data = SheetData(s);
    const std::string rowName = s.prefix + "row", cellName = s.prefix + "c";
    pugi::xml_node rowNode;
    const auto next = s.rows.lower_bound(row);
    if (next != s.rows.end() && next->first == row) {
      rowNode = next->second;
    } else {
      rowNode = next != s.rows.end() ? data.insert_child_before(rowName.c_str(), next->second)
                                     : data.append_child(rowName.c_str());
      rowNode.append_attribute("r").set_value(row);
      s.rows.emplace_hint(next, row, rowNode);
    }

    pugi::xml_node cell;
    for (pugi::xml_node n : rowNode.children(cellName.c_str())) {
      int c = 0, r = 0;
      ParseCellName(n.attribute("r").value(), c, r);
      if (c == column) return n;
      if (c > column) {
        cell = rowNode.insert_child_before(cellName.c_str(), n);
        break;
      }
    }
    if (!cell) {
      // After the last cell, before anything else the row may hold.
      pugi::xml_node last;
      for (pugi::xml_node n : rowNode.children(cellName.c_str())) last = n;
      cell = last ? rowNode.insert_child_after(cellName.c_str(), last) : rowNode.prepend_child(cellName.c_str());
    }
    cell.append_attribute("r").set_value(CellName(column, row).c_str());
    // The row's span hint may no longer cover its cells.
    rowNode.remove_attribute("spans");
    GrowDimension(s, column, row);
    return cell;
  }

  void GrowDimension(Sheet& s, int column, int row) {
    pugi::xml_node dim = s.dimension;
    if (!dim) return;
    Range range;
    if (!ParseRange(dim.attribute("ref").value(), range)) range = {column, row, column, row};
    range.c1 = std::min(range.c1, column);
    range.r1 = std::min(range.r1, row);
    range.c2 = std::max(range.c2, column);
    range.r2 = std::max(range.r2, row);
    const std::string ref = range.c1 == range.c2 && range.r1 == range.r2
                                ? CellName(range.c1, range.r1)
                                : CellName(range.c1, range.r1) + ":" + CellName(range.c2, range.r2);
    (dim.attribute("ref") ? dim.attribute("ref") : dim.append_attribute("ref")).set_value(ref.c_str());
  }

  // Takes the cell's value (and formula) away; its style stays.
  void ResetCell(pugi::xml_node cell) {
    while (pugi::xml_node child = cell.first_child()) {
      if (LocalName(child.name()) == "f") formulaRemoved = true;
      cell.remove_child(child);
    }
    cell.remove_attribute("t");
    cell.remove_attribute("cm");
    cell.remove_attribute("vm");
  }

  // Without its calculation chain Excel rebuilds it; a chain that names a
  // cell without a formula makes it report the file as damaged.
  bool DropCalcChain() {
    const std::string relsPart = RelsPartOf(workbookPart);
    pugi::xml_document rels;
    if (!HasPart(relsPart)) return true;
    if (!ReadXml(relsPart, rels)) return false;
    std::string chainPart;
    pugi::xml_node root = rels.document_element();
    for (pugi::xml_node rel = root.first_child(); rel;) {
      pugi::xml_node next = rel.next_sibling();
      if (EndsWith(rel.attribute("Type").value(), "/calcChain")) {
        chainPart = ResolveTarget(Folder(workbookPart), rel.attribute("Target").value());
        root.remove_child(rel);
      }
      rel = next;
    }
    if (chainPart.empty()) return true;
    if (!WriteEntry(relsPart, rels)) return false;
    const zip_int64_t index = zip_name_locate(zip, chainPart.c_str(), 0);
    if (index >= 0 && zip_delete(zip, zip_uint64_t(index)) != 0) return false;
    pugi::xml_document types;
    if (!HasPart("[Content_Types].xml")) return true;
    if (!ReadXml("[Content_Types].xml", types)) return false;
    pugi::xml_node troot = types.document_element();
    bool changed = false;
    for (pugi::xml_node o = troot.first_child(); o;) {
      pugi::xml_node next = o.next_sibling();
      if (LocalName(o.name()) == "Override" && std::string_view(o.attribute("PartName").value()) == "/" + chainPart) {
        troot.remove_child(o);
        changed = true;
      }
      o = next;
    }
    return !changed || WriteEntry("[Content_Types].xml", types);
  }
};

XlsxWorkbook::XlsxWorkbook(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
XlsxWorkbook::~XlsxWorkbook() = default;

std::unique_ptr<XlsxWorkbook> XlsxWorkbook::Open(const std::string& path, std::string* error,
                                                const XlsxLimits& limits) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    return std::unique_ptr<XlsxWorkbook>();
  };
  // Nothing a file holds may escape as an exception (memory running out
  // included): the caller gets a refusal and its reason.
  try {
    auto impl = std::make_unique<Impl>();
    impl->limits = limits;
    int code = 0;
    impl->zip = zip_open(path.c_str(), 0, &code);
    if (!impl->zip) {
      // The zip library says "No such file" also for a file that is there
      // but whose directory asks for a zip64 field it does not hold.
      struct stat st;
      if (code == ZIP_ER_NOENT && ::stat(path.c_str(), &st) == 0)
        return fail(path +
                    ": damaged: its zip directory gives a part a size or place that needs a zip64 field, and the "
                    "field is not there");
      zip_error_t e;
      zip_error_init_with_code(&e, code);
      std::string text = path + ": " + zip_error_strerror(&e);
      zip_error_fini(&e);
      return fail(text);
    }
    auto notAWorkbook = [&](const char* what) {
      return fail(path + ": not a workbook (" + what + (impl->error.empty() ? "" : ": " + impl->error) + ")");
    };

    // The package's relationships name the workbook part.
    pugi::xml_document packageRels;
    if (!impl->ReadXml("_rels/.rels", packageRels)) return notAWorkbook("no package relationships");
    for (pugi::xml_node rel : packageRels.document_element().children()) {
      if (EndsWith(rel.attribute("Type").value(), "/officeDocument")) {
        impl->workbookPart = ResolveTarget("", rel.attribute("Target").value());
        break;
      }
    }
    pugi::xml_document workbook, workbookRels;
    if (impl->workbookPart.empty() || !impl->ReadXml(impl->workbookPart, workbook))
      return notAWorkbook("no workbook part");
    const std::string workbookRelsPart = RelsPartOf(impl->workbookPart);
    if (impl->HasPart(workbookRelsPart) && !impl->ReadXml(workbookRelsPart, workbookRels))
      return notAWorkbook("unreadable workbook relationships");

    // Worksheet relationships by id, so a long sheet list costs no more than
    // one pass over each.
    std::map<std::string, std::string, std::less<>> worksheetTargets;
    for (pugi::xml_node rel : workbookRels.document_element().children()) {
      if (EndsWith(rel.attribute("Type").value(), "/worksheet"))
        worksheetTargets[rel.attribute("Id").value()] = rel.attribute("Target").value();
    }
    pugi::xml_node root = workbook.document_element();
    pugi::xml_node sheetList;
    for (pugi::xml_node n : root.children())
      if (LocalName(n.name()) == "sheets") sheetList = n;
    std::map<std::string, std::shared_ptr<Impl::Sheet>> sheetsByPart;
    for (pugi::xml_node sheet : sheetList.children()) {
      if (LocalName(sheet.name()) != "sheet") continue;
      std::string id;
      for (pugi::xml_attribute a : sheet.attributes()) {
        if (LocalName(a.name()) == "id" && !Prefix(a.name()).empty()) id = a.value();
      }
      auto s = std::make_shared<Impl::Sheet>();
      if (const auto target = worksheetTargets.find(id); target != worksheetTargets.end())
        s->part = ResolveTarget(Folder(impl->workbookPart), target->second);
      if (!s->part.empty() && !impl->HasPart(s->part)) s->part.clear();
      if (!s->part.empty()) {
        const auto [known, added] = sheetsByPart.emplace(s->part, s);
        if (!added) s = known->second;
      }
      impl->sheets.push_back(std::move(s));
      impl->sheetNames.push_back(sheet.attribute("name").value());
    }
    if (impl->sheets.empty()) return fail(path + ": the workbook has no sheets");
    return std::unique_ptr<XlsxWorkbook>(new XlsxWorkbook(std::move(impl)));
  } catch (const std::exception& e) {
    return fail(path + ": cannot be read (" + e.what() + ")");
  }
}

int XlsxWorkbook::SheetCount() const { return int(impl_->sheets.size()); }

bool XlsxWorkbook::SetText(int sheet, std::string_view cell, std::string_view text) {
  return impl_->WriteCell(sheet, cell, true, [&](Impl::Sheet& s, pugi::xml_node c) {
    const std::string clean = CleanText(text);
    c.append_attribute("t").set_value("inlineStr");
    pugi::xml_node t = c.append_child((s.prefix + "is").c_str()).append_child((s.prefix + "t").c_str());
    const bool edgeBlank = !clean.empty() && (std::isspace(static_cast<unsigned char>(clean.front())) ||
                                              std::isspace(static_cast<unsigned char>(clean.back())));
    if (edgeBlank) t.append_attribute("xml:space").set_value("preserve");
    t.text().set(clean.c_str());
  });
}

bool XlsxWorkbook::SetNumber(int sheet, std::string_view cell, double value) {
  // The shortest text that reads back as the value, zero-ended.
  char buffer[64];
  const auto result = std::to_chars(buffer, buffer + sizeof buffer - 1, value);
  const bool number = std::isfinite(value) && result.ec == std::errc();
  if (number) *result.ptr = '\0';
  return impl_->WriteCell(sheet, cell, number, [&](Impl::Sheet& s, pugi::xml_node c) {
    c.append_child((s.prefix + "v").c_str()).text().set(buffer);
  });
}

bool XlsxWorkbook::ClearValue(int sheet, std::string_view cell) {
  return impl_->WriteCell(sheet, cell, true, [](Impl::Sheet&, pugi::xml_node) {});
}

bool XlsxWorkbook::ReadSheet(int sheet) {
  impl_->error.clear();
  try {
    return impl_->zip && impl_->LoadSheet(sheet) != nullptr;
  } catch (const std::exception& e) {
    impl_->error = std::string("out of resources: ") + e.what();
    if (impl_->zip) zip_discard(impl_->zip);
    impl_->zip = nullptr;
    return false;
  }
}

const std::string& XlsxWorkbook::LastError() const { return impl_->error; }

bool XlsxWorkbook::Save(std::string* error) {
  auto fail = [&](const std::string& text) {
    if (error) *error = text;
    if (impl_->zip) zip_discard(impl_->zip);
    impl_->zip = nullptr;
    return false;
  };
  if (!impl_->zip) return fail("the workbook is closed");
  try {
    for (const auto& s : impl_->sheets) {
      if (s->dirty && !impl_->WriteEntry(s->part, *s->doc)) return fail(s->part + ": cannot be written");
      s->dirty = false;   // a part shared by two sheets is written once
      // The zip holds what was written: the sheet's tree goes before the
      // next sheet is written.
      s->rows.clear();
      s->data = s->dimension = pugi::xml_node();
      s->doc.reset();
      s->loaded = false;
    }
    if (impl_->formulaRemoved && !impl_->DropCalcChain()) {
      return fail("the calculation chain cannot be removed" +
                  (impl_->error.empty() ? std::string() : " (" + impl_->error + ")"));
    }
  } catch (const std::exception& e) {
    return fail(std::string("out of resources: ") + e.what());
  }
  if (zip_close(impl_->zip) != 0) return fail(zip_strerror(impl_->zip));
  impl_->zip = nullptr;
  return true;
}

}  // namespace kdw
