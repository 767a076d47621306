#pragma once
// What the main settings pages of the 7460, 7472 and 7240 show and store, without
// widgets: the grid layouts (captions, units, colours, read-only cells, column
// groups), the fields behind the value cells with their texts and how an
// entry is stored into the host-form block (MainSettingsCache, on the 7240
// MainSettingsCache7240), the rules that
// grey out dependent rows, the status grid, the help picture, and the request
// sequences of the Read and the Write.
#include <cstdint>
#include <array>
#include <functional>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "datafiles/main_settings_block.h"

namespace kdw::meter_settings {

// A colour as the grid stores it: 0x00BBGGRR.
using Colour = uint32_t;
constexpr Colour Rgb(int r, int g, int b) {
  return Colour((r & 0xFF) | ((g & 0xFF) << 8) | ((b & 0xFF) << 16));
}

enum class MeterModel { M7460, M7472, M7240 };

// The option lists of the combo cells; a code is a position in its list.
enum class OptionList {
  Frequency, VoltageType7460, VoltageType7472, DoAlarm, DoReset, PfSign, VaType, Protocol,
  Port485, Baud485, DemandTime, TempAiType, ChannelType, SntpUse, CloudUse, DhcpUse,
  MainInputMeasure, CloudDataFormat, WifiUse, WifiDhcp,
  Model7240, VoltageType7240, DoControl, IncomingMode,
  TimeZones,
};
const std::vector<std::string>& Options(OptionList list);
// Position of the first option equal to `text` (exact), or -1.
int OptionPosition(OptionList list, std::string_view text);

// How a value cell shows and stores its word(s).
enum class FieldKind {
  U16,          // "%d"; a whole number 0..65535
  S16,          // "%d" of the word as signed; a whole number -32768..32767
  FeederCount,  // U16, above the model's limit stores the limit (cell too),
                // except the value the field holds, entered again
  Noload,       // U16, above 1000 stores 1000 (cell too), except the value held
  Tenths16,     // "%.1f" of value / 10; 16-bit tenths
  Tenths32,     // "%.1f" of value / 10; 32-bit tenths
  Hundredths16, // "%.2f" of value / 100; 16-bit hundredths
  U32,          // "%u"
  Hex32,        // "%08X"; an entry of 1 to 8 hexadecimal digits
  Combo,        // an option list; stores the position
  ChannelType,  // combo over model codes 1, 3, 4
  DemandTime,   // combo; stores the minutes the option reads (15, 30, 60)
  TimeZone,     // combo over the zone table; stores the zone's minutes
  Dotted,       // two words as "%3d.%3d.%3d.%3d"
  MacHex,       // 7460: "00-1F-%02X-%02X-%02X-%02X" of w25, w26; never edited
  Text,         // a text field of `bytes` bytes, shown by DeviceTextToDisplay
};

// What an edit of the cell sets off besides storing.
enum class Rule {
  None,
  FeederPage,    // ReplyFlags[device][33] := 3
  VoltageType,   // "3P3w": feeder 0 set to 3P3w(2CT) on CT 1, 2, 3; flag 33
  DoReset,       // DO Alarm code: DO Reset cell locked or open
  TempRange,     // Temp Ai Type code: MinTemp and MaxTemp locked or open
  Sntp,          // SNTP Use code
  LanDhcp,       // DHCP Use code (7472)
  Cloud,         // Cloud Use code (7472)
  Wifi,          // Wi-Fi USE code (7472)
  WifiDhcp,      // Wi-Fi DHCP code (7472)
};

struct MainField {
  int row = 0;
  int col = 0;
  int word = 0;
  FieldKind kind = FieldKind::U16;
  OptionList options = OptionList::Frequency;   // combos only
  Rule rule = Rule::None;
  int bytes = 0;                                 // text fields only
};

struct CellText {
  int row, col;
  const char* text;
};
struct ColumnGroup {
  std::vector<unsigned> columns;
  const char* caption;
};
// A cell's look: read-only or editable, and (unless kKeepColour) its colour.
inline constexpr Colour kKeepColour = 0xFE000000u;
struct CellLook {
  int row, col;
  bool readOnly;
  Colour colour = kKeepColour;
  friend bool operator==(const CellLook&, const CellLook&) = default;
};

inline constexpr Colour kHeaderColour = Rgb(255, 201, 14);
inline constexpr Colour kNameColour = Rgb(184, 218, 250);
inline constexpr Colour kDemandNameColour = Rgb(209, 232, 252);
inline constexpr Colour kDemandValueColour = Rgb(255, 251, 208);
inline constexpr Colour kAddressColour = Rgb(34, 177, 76);
inline constexpr Colour kAddressColour7240 = Rgb(255, 50, 50);
inline constexpr Colour kGreyColour = Rgb(128, 128, 128);
inline constexpr Colour kWhiteColour = Rgb(255, 255, 255);

struct MainGridLayout {
  int rows = 15;
  int cols = 7;
  std::vector<const char*> headers;     // row 0, one per column
  std::vector<CellText> captions;       // names and units
  std::vector<ColumnGroup> groups;
  std::vector<MainField> fields;        // in the order the Write reads them
  std::vector<CellLook> looks;          // the set-up's colours and read-only cells
  int feederCountLimit = 54;
  int pfSignRow = 7;                    // the row whose click shows the PF picture
  std::vector<const char*> statusCaptions;
};
const MainGridLayout& Layout(MeterModel model);
// The field behind a value cell, or null.
const MainField* FindField(MeterModel model, int row, int col);

// The text a value cell shows for the block (the 7460/7472 block or the
// 7240's, in host form). A combo cell shows its option, or the stored code's
// number when no option names it (ChoiceFieldPosition is -1).
std::string FieldText(const MainField& field, std::span<const uint16_t> host);
// The number of block words behind a field.
int FieldWordCount(const MainField& field);
// The option position a combo cell's stored code selects, -1 when no option
// names it.
int ChoiceFieldPosition(const MainField& field, std::span<const uint16_t> host);
bool IsCombo(FieldKind kind);

// The outcome of an entry.
struct EditOutcome {
  bool accepted = false;                 // false: nothing stored, old text back
  std::optional<std::string> cellText;   // the text the cell shows instead
  int code = 0;                          // a combo's code (for the rules)
};
// Stores an entry of `field` into the host-form block. `writing` takes the
// entry as the Write does: Feeder Count without its limit. A text loses its
// trailing blanks (at the edit as at the Write) and has to fit its field
// without them. An entry is taken only when its whole text is a value of
// the field's kind that fits the field (datafiles/entry_text.h): anything
// else ("220.7" in a whole-number field, "12-5", "", a text longer than its
// field) is refused and stores nothing.
EditOutcome StoreEntry(MeterModel model, const MainField& field, std::string_view text,
                       std::span<uint16_t> host, bool writing = false);

// Address texts.
std::string FormatDotted(uint16_t first, uint16_t second);
// Four numbers 0..255 separated by "." (blanks around each allowed).
bool ParseDotted(std::string_view text, uint16_t& first, uint16_t& second);
std::string FormatMacHex(uint16_t high, uint16_t low);
bool ParseMacHex(std::string_view text, uint16_t& high, uint16_t& low);
// Tenths as "%.1f" of value / 10, hundredths as "%.2f" of value / 100.
std::string FormatTenths(int64_t tenths);
std::string FormatHundredths(int64_t hundredths);

// Looks that a rule gives the grid for `code`; `dependentCode` is the code of
// the DHCP cell of the group (Cloud: (2, 8); Wifi: (2, 10)).
std::vector<CellLook> RuleLooks(Rule rule, int code, int dependentCode = 0);

// Feeder 0's settings record under the "3P3w" rule: wiring code 4 in w0, CT
// channels 1, 2 and 3 in w4 to w6. Only these four registers are written.
void ApplyThreePhaseThreeWire(RegisterImage& image);

// The status grid's value texts (7460: Temp, DI #1, Frequency, Program Ver.;
// 7472 without DI #1), from registers 0 to 61 of the image; 7240: Temp,
// DI #1 to DI #4, Frequency, Program Ver. from registers 0 to 119.
std::vector<std::string> StatusTexts(MeterModel model, const RegisterImage& image);

// A click on the main grid and the help pictures.
enum class PictureAction { None, ShowPf, HidePf, HideNotice, HideBoth };
PictureAction ClickAction(MeterModel model, int row, int col);

// The texts a refresh put into the value cells. A cell that still holds the
// text it was given was not edited, whatever that text can say: the Writes
// send its words as they were read, so a value that its cell cannot show
// exactly (a code beyond the list, text bytes that are not UTF-8, bytes after
// a text's end) goes back unchanged.
class ShownTexts {
 public:
  void Set(int row, int col, std::string text) { texts_[{row, col}] = std::move(text); }
  // The cell's text when it differs from what the refresh showed, else none.
  std::optional<std::string> Edited(int row, int col, std::string now) const;

 private:
  std::map<std::pair<int, int>, std::string> texts_;
};
// The text of a value cell when the operator edited it, else none.
using EditedText = std::function<std::optional<std::string>(int, int)>;

// The Read: the main block in four pieces, then the 54 feeder records.
std::vector<DeviceRequest> MainSettingsReadRequests();
// Words the 7472 Write always sends as 0 (no cell of its page carries them).
inline constexpr std::array<int, 19> kZeroWords7472{0,  5,  6,  7,  8,  12, 29, 30, 31, 32, 33,
                                                    34, 35, 49, 50, 51, 52, 53, 113};
// The Write's block: `read` (the image's block in host form) with w1 = 0x7683,
// on the 7472 the words of kZeroWords7472 set to 0, and every edited value
// cell stored onto it as the Write reads it; no value when an edited text is
// not a valid entry.
std::optional<MainSettingsBlock> BuildWriteBlock(MeterModel model, MainSettingsBlock read,
                                                 const EditedText& editedText);
// The Write's requests: the wire-form block in three pieces (four with the MAC
// words at AccessLevel 1), then the 1080 feeder registers (register form, as
// the image holds them) in nine chunks, the last one reporting.
std::vector<DeviceRequest> MainSettingsWriteRequests(const MainSettingsBlock& wire,
                                                     std::span<const uint16_t> feederRegisters,
                                                     int accessLevel);

constexpr int kFeederSettingsRegisters = 1080;

// --- the 7240 ---------------------------------------------------------------

// ReplyTags of the 7240 settings sheet: the main page redraws on 35 (the MAC
// words of the Read), the feeder page on 36 (the Read's last piece, the
// Write's last chunk, a settings file).
constexpr int kMainReplyTag7240 = 35;
constexpr int kFeederReplyTag7240 = 36;
constexpr int kFeederRegisters7240 = kMeter7240FeederWords * kStagingFeeders;   // 3960

// The Read: the 99 feeder blocks, the input block, then the main block in
// three pieces (words 0-18, the MAC words 19-20, words 21-89), all FC4.
std::vector<DeviceRequest> MainSettingsReadRequests7240();
// The Write's block in host form: `read` (the image's block in host form)
// with every edited value cell stored onto it as the Write reads it; no value
// when an edited text is not a valid entry. The words that no cell carries go
// out as 0 (PackMainSettings7240).
std::optional<Meter7240MainSettingsRecord> BuildWriteBlock7240(Meter7240MainSettingsRecord read,
                                                               const EditedText& editedText);
// The Write's requests (FC16, 10000 above the registers): the wire-form main
// block in two pieces (three with the MAC words at AccessLevel 1), the input
// block and the 3960 feeder registers (register form, as the image holds
// them) in 33 chunks of 120, the last one reporting.
std::vector<DeviceRequest> MainSettingsWriteRequests7240(const Meter7240MainSettingsRecord& wire,
                                                         std::span<const uint16_t> inputRegisters,
                                                         std::span<const uint16_t> feederRegisters,
                                                         int accessLevel);

}  // namespace kdw::meter_settings
