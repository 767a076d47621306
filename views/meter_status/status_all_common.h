#pragma once
// What the "Status All" sheets of every meter model share, without widgets:
// cell colours, the value formats, a grid's set-up as data, a row's texts and
// the writer that fills them in column order, and where a page's grid lies.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kdw::meter_status {

// A colour as the grids take it: 0x00BBGGRR.
using Colour = uint32_t;
constexpr Colour Rgb(int r, int g, int b) { return Colour(r | (g << 8) | (b << 16)); }
inline constexpr Colour kNumberColour = Rgb(240, 240, 240);   // column 0
inline constexpr Colour kGrey = Rgb(228, 228, 228);
inline constexpr Colour kRColour = Rgb(255, 223, 234);
inline constexpr Colour kSColour = Rgb(255, 236, 170);
inline constexpr Colour kTColour = Rgb(218, 220, 245);
inline constexpr Colour kWhite = Rgb(255, 255, 255);
inline constexpr Colour kAlarmText = Rgb(255, 0, 0);

// How a value is shown. raw holds the register value(s) as stored: a 32-bit
// value, or a 16-bit register in its low half. Every format gives a finite
// number for every raw value (no "nan", no "inf").
enum class Format {
  U2,   // unsigned, divided by 100, two decimals
  U1,   // unsigned, divided by 10, one decimal
  S2,   // signed 16-bit, divided by 100, two decimals
  S1,   // signed 16-bit, divided by 10, one decimal
  I,    // 32-bit signed integer
  N,    // unsigned 16-bit integer
  E10,  // unsigned 32-bit tenths, one decimal, right-aligned in ten characters
};
std::string FormatValue(Format format, uint32_t raw);

struct ColumnGroup {
  int first;
  int last;
  const char* caption;
};

// One grid's set-up: its row count, a heading per column, the column groups
// over the heading row (a grid with groups gets a heading row twice as high
// plus 5 pixels), the back colour of each column's data cells, and the
// sizing sample written into row 1 before the columns are fitted (null: that
// cell keeps its text; an empty list: no sample).
struct GridLayout {
  int rows = 0;
  std::vector<const char*> headings;
  std::vector<ColumnGroup> groups;
  std::vector<Colour> colours;
  std::vector<const char*> sample;
  bool wholeRowSelection = true;
  bool ownFixedColour = false;   // the heading row on fixedColour, not the grid's own
  Colour fixedColour = 0;
  int Columns() const { return int(headings.size()); }
  bool TallHeading() const { return !groups.empty(); }
};

// A data row's texts, one per column from column 0.
using RowTexts = std::vector<std::string>;

// Writes a row's cells from column 0 on, in column order; cells beyond the
// row's columns are dropped.
class RowWriter {
 public:
  RowWriter(RowTexts& out, int columns) : out_(out) { out_.resize(size_t(columns)); }
  void Text(const char* text) { Put(text); }
  void Text(std::string text) { Put(std::move(text)); }
  void Value(Format f, uint32_t raw) { Put(FormatValue(f, raw)); }
  void Signed(Format f, int32_t v) { Value(f, uint32_t(v)); }
  void Signed16(Format f, int16_t v) { Value(f, uint16_t(v)); }
  void Counter(uint32_t tenths) { Value(Format::U1, tenths); }
  void Clear() {
    for (std::string& s : out_) s.clear();
  }

 private:
  template <class T>
  void Put(T&& text) {
    if (column_ < out_.size()) out_[column_] = std::forward<T>(text);
    ++column_;
  }
  RowTexts& out_;
  size_t column_ = 0;
};

}  // namespace kdw::meter_status
