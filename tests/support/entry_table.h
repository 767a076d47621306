#pragma once
// The table of operator entries every number cell of a writing page is driven
// with: entries that must be refused (the cell gets its previous text back and
// nothing the page stores changes) and entries that must be taken (only the
// cell's own field changes, to the value entered). A page's test lists its
// number cells programmatically with the kind of each, says where the page
// stores (a map of words) and how a field's words read as a value, and hands
// them to DriveEntries.
#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "controls/grid/GridCtrl.h"

namespace kdw::test {

// What a number cell holds: a decimal of `scale` places stored as a whole
// number of 10^-scale from `min` to `max`, a hexadecimal number of at most
// eight digits, or an address of four numbers 0..255 (its value a << 24 |
// b << 16 | c << 8 | d for "a.b.c.d").
struct EntryField {
  enum Form { Decimal, Hex, Address, Real };
  Form form = Decimal;
  int scale = 0;
  int64_t min = 0, max = 65535;
};
inline EntryField Whole(int64_t min, int64_t max) { return {EntryField::Decimal, 0, min, max}; }
inline EntryField Scaled(int scale, int64_t min, int64_t max) { return {EntryField::Decimal, scale, min, max}; }
inline EntryField Hex32() { return {EntryField::Hex, 0, 0, 0xFFFFFFFFLL}; }
inline EntryField AddressField() { return {EntryField::Address, 0, 0, 0xFFFFFFFFLL}; }
// A single-precision float field.
inline EntryField RealField() { return {EntryField::Real, 0, 0, 0}; }

struct EntryCase {
  std::string text;
  std::optional<double> stored;   // none: refused
};

// "%.*f" of value / 10^scale, exactly.
inline std::string DecimalText(int64_t value, int scale) {
  const bool negative = value < 0;
  const uint64_t m = negative ? uint64_t(-(value + 1)) + 1 : uint64_t(value);
  uint64_t div = 1;
  for (int i = 0; i < scale; ++i) div *= 10;
  std::string frac = std::to_string(m % div);
  frac.insert(0, size_t(scale) - std::min(size_t(scale), frac.size()), '0');
  return (negative ? "-" : "") + std::to_string(m / div) + (scale ? "." + frac : "");
}

inline std::vector<EntryCase> EntryCases(const EntryField& f) {
  std::vector<EntryCase> c;
  const auto no = std::nullopt;
  switch (f.form) {
    case EntryField::Decimal: {
      int64_t unit = 1;
      for (int i = 0; i < f.scale; ++i) unit *= 10;
      // A fraction finer than the field: "220.7" in a whole-number field.
      c.push_back({f.scale == 0 ? "220.7" : "1." + std::string(size_t(f.scale), '0') + "7", no});
      for (const char* t : {"12-5", "5x", "abc", "", "1e3", "0x10", " ", "1 2", "inf", "--5"})
        c.push_back({t, no});
      c.push_back({DecimalText(f.max, f.scale) + "1", no});   // beyond, the digits of the max kept
      if (f.max < INT64_MAX / 2) c.push_back({DecimalText(f.max + 1, f.scale), no});
      if (f.min > INT64_MIN / 2) c.push_back({DecimalText(f.min - 1, f.scale), no});
      if (12 * unit >= f.min && 12 * unit <= f.max) c.push_back({" 12 ", 12 * unit});
      if (5 * unit >= f.min && 5 * unit <= f.max) c.push_back({"+5", 5 * unit});
      c.push_back({DecimalText(f.min, f.scale), f.min});
      c.push_back({DecimalText(f.max, f.scale), f.max});
      break;
    }
    case EntryField::Hex:
      for (const char* t : {"220.7", "12-5", "5x", "", "0x10", "+5", "-1", "123456789", "12 34"})
        c.push_back({t, no});
      c.push_back({" 12 ", 0x12});
      c.push_back({"abc", 0xABC});
      c.push_back({"0", 0});
      c.push_back({"FFFFFFFF", 0xFFFFFFFFLL});
      break;
    case EntryField::Address:
      for (const char* t : {"220.7", "1.2.3", "1.2.3.4.5", "256.1.1.1", "1.2.3.-1", "1.2.3.+1", "abc",
                            "", "1.2.3.4x", "1e3", "0x10.1.1.1", "1..2.3"})
        c.push_back({t, no});
      c.push_back({" 10.1.2.3 ", 0x0A010203});
      c.push_back({"0.0.0.0", 0});
      c.push_back({"255.255.255.255", 0xFFFFFFFFLL});
      break;
    case EntryField::Real:
      for (const char* t : {"12-5", "5x", "abc", "", "1e3", "0x10", "inf", "nan", "1.2.3", "- 5"})
        c.push_back({t, no});
      c.push_back({"1" + std::string(39, '0'), no});   // beyond a float
      c.push_back({" 12 ", 12.0});
      c.push_back({"+5", 5.0});
      c.push_back({"-2.5", -2.5});
      c.push_back({"0.1", double(0.1f)});
      break;
  }
  return c;
}

// Every word a page stores into, laid end to end (the test says which range
// is where).
using Words = std::vector<uint16_t>;

// A number cell of a page and how its field reads back from the page's words.
struct NumberCell {
  std::string what;
  CGridCtrl* grid = nullptr;
  int row = 0, col = 0;
  EntryField field;
  std::set<int> words;                           // the indexes of Words the field owns
  std::function<double(const Words&)> value;     // the field's value
  // A page's own replacement of a taken value (a minimum or a limit): the
  // value stored and the text the cell shows instead, or none.
  std::function<std::optional<std::pair<int64_t, std::string>>(int64_t)> replace;
};

// Drives one cell with every entry of its kind. `store` reads every word the
// page stores into (the register image, a cache); it is read before and after
// each entry.
inline void DriveEntries(const NumberCell& cell, const std::function<Words()>& store) {
  SCOPED_TRACE(testing::Message() << cell.what << " (row " << cell.row << ", column " << cell.col << ")");
  CGridCtrl& g = *cell.grid;
  // Every number cell is driven, whatever a switch of the page locks.
  g.SetItemState(cell.row, cell.col, g.GetItemState(cell.row, cell.col) & ~kdw::GVIS_READONLY);
  for (const EntryCase& e : EntryCases(cell.field)) {
    SCOPED_TRACE(testing::Message() << "entry \"" << e.text << '"');
    const QString before = g.GetItemText(cell.row, cell.col);
    const Words was = store();
    g.ApplyCellEdit(cell.row, cell.col, QString::fromStdString(e.text));
    const Words now = store();
    if (!e.stored) {
      EXPECT_EQ(g.GetItemText(cell.row, cell.col).toStdString(), before.toStdString());
      EXPECT_TRUE(now == was) << "a refused entry changed what the page stores";
      continue;
    }
    if (before.toStdString() == e.text) continue;   // no edit at all
    double want = *e.stored;
    std::string shown = e.text;
    if (cell.replace)
      if (const auto r = cell.replace(int64_t(want))) want = double(r->first), shown = r->second;
    EXPECT_EQ(g.GetItemText(cell.row, cell.col).toStdString(), shown);
    EXPECT_EQ(cell.value(now), want);
    ASSERT_EQ(now.size(), was.size());
    for (size_t k = 0; k < now.size(); ++k)
      if (now[k] != was[k] && !cell.words.count(int(k))) ADD_FAILURE() << "word " << k << " is not the field's";
  }
}

// The screen shows what the next Write sends. A cell's shown text re-typed
// into the words it was drawn from changes none of the field's words; and,
// where the shown format holds the value (`exact`), the shown text entered
// into words where the field holds something else (each of its words
// inverted) stores exactly the words it was drawn from. `enter` applies an
// entry to the words handed to it and says whether it was taken; `words` are
// the field's indexes.
inline void ExpectShownTextStoresImage(const std::string& what, const std::string& shown, const Words& image,
                                       const std::set<int>& words,
                                       const std::function<bool(const std::string&, Words&)>& enter,
                                       bool exact = true) {
  for (bool inverted : {false, true}) {
    if (inverted && !exact) break;
    Words w = image;
    if (inverted)
      for (int k : words) w[size_t(k)] = uint16_t(~w[size_t(k)]);
    if (!enter(shown, w)) {
      ADD_FAILURE() << what << " refuses its own text \"" << shown << '"';
      return;
    }
    for (int k : words)
      EXPECT_EQ(w[size_t(k)], image[size_t(k)])
          << what << " shows \"" << shown << "\" but holds " << image[size_t(k)] << " in word " << k
          << (inverted ? " (entered over another value)" : " (re-typed)");
  }
}

}  // namespace kdw::test
