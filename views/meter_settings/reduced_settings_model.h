#pragma once
// What the reduced settings pages of the 7460 and 7472 show and store,
// without widgets:
//   - the partner cloud page (frequency, voltage type, the Ethernet link's
//     addresses, the cloud identifiers), which the settings sheets hold but
//     never show;
//   - the older single-page views of the 7460 under their own page kinds:
//     main settings (19), feeder settings (20) and demand settings (21).
// They reuse the field kinds, texts and entry checks of the main and feeder
// settings pages (main_settings_model.h, feeder_settings_model.h) and the
// demand block of the factory sheet (commissioning/demand_model.h); this file
// only adds their own lists, layouts and request sequences.
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "comm/register_image.h"
#include "comm/request_queue.h"
#include "commissioning/demand_model.h"
#include "views/meter_settings/feeder_settings_model.h"
#include "views/meter_settings/main_settings_model.h"

namespace kdw::meter_settings {

// A value cell of a reduced page: either an option list of the page's own
// (the stored code is the option's position) or one of the main pages' field
// kinds, shown and stored by FieldText and StoreEntry.
struct ReducedField {
  int row = 0;
  int col = 0;
  int word = 0;
  FieldKind kind = FieldKind::U16;
  const std::vector<std::string>* list = nullptr;   // list cells only
  bool readOnly = false;                            // never stored from an entry
  bool checkByte = false;                           // the cloud page's serial row
};

// The text a cell shows; a list cell shows its option, or the stored code's
// number when no option names it.
std::string ReducedText(const ReducedField& field, const MainSettingsBlock& host);
// Stores an entry into the host-form block. A text that is no option and a
// number or address that does not fit its field are refused (nothing stored).
EditOutcome StoreReducedEntry(const ReducedField& field, std::string_view text, MainSettingsBlock& host);

// --- the partner cloud page ---------------------------------------------------

inline constexpr int kCloudRows = 14;
const std::vector<std::string>& CloudVoltageTypes();           // "3P4w", "3P3w", "1P3w"
const std::vector<ReducedField>& CloudFields();                // rows 1 to 13 (column 1)
const std::array<const char*, kCloudRows>& CloudNames();       // column 0; row 0 "Name"
// Row 12: the serial and its check byte (two's complement of the sum of the
// serial's four bytes), "%08X %02X".
std::string CloudSerialText(uint32_t serial);
// Looks of the address rows 4 to 9 for the DHCP code: all grey and read-only
// with DHCP used; else white, rows 4, 5, 6, 8, 9 editable and row 7 read-only.
std::vector<CellLook> CloudAddressLooks(int dhcp);
// The start texts of column 1 (rows 1 to 13) before the first redraw.
const std::array<const char*, kCloudRows>& CloudDefaults();

// The Read: the whole block, "Read Ok", tag 32.
DeviceRequest CloudReadRequest();
// The Write's seven requests from a host-form block: unlock word, frequency
// and voltage type, the three addresses, site and device ID, sampling period,
// the two DNS addresses, DHCP use (the last reports).
std::vector<DeviceRequest> CloudWriteRequests(const MainSettingsBlock& host);

// --- the older main settings view of the 7460 (page kind 19) ----------------------

inline constexpr int kOlderMainRows = 14;
inline constexpr int kOlderMainCols = 6;
const std::vector<ReducedField>& OlderMainFields();
// Titles, labels and the empty cells' places: row 0 titles, label columns.
const std::vector<CellText>& OlderMainCaptions();
const std::vector<CellLook>& OlderMainLooks();
// The Default button's texts (list cells show their first option).
const std::vector<CellText>& OlderMainDefaults();
inline constexpr int kOlderPfRow = 6;
// Temp, DI #1, Frequency and the program version in decimal ("%d.%02d").
std::vector<std::string> OlderStatusTexts(const RegisterImage& image);
// Get Settings: words 0 to 59 in three reads, the last with tag 19.
std::vector<DeviceRequest> OlderMainReadRequests();

// --- the older feeder settings view of the 7460 (page kind 20) --------------------

const std::vector<std::string>& OlderWiringList();
// Which of "#1", "#2", "#3" a wiring code leaves open.
std::array<bool, 3> OlderCtPositions(int wiring);
// Row 1's sizing texts and the captions of the six one-column groups over
// columns 10 to 15.
const std::array<std::string, kFeederColumns>& OlderFeederSizingTexts();
const std::array<const char*, 6>& OlderFeederGroupCaptions();
// A feeder row as the older view shows it: the feeder pages' row (7472 rules:
// no Rogowski and no feeder-0 rule) with the view's own wiring list, plain
// channel numbers and CT positions.
FeederRowView ViewOlderFeederRow(const FeederSettingsRecord& host);
// An entry into feeder `feeder`'s host-form record. Column 1 takes the view's
// wiring list and keeps the channel words; columns 7 to 9 take plain numbers;
// the others follow the feeder pages' rules.
FeederEditOutcome StoreOlderFeederEntry(int feeder, int col, std::string_view text,
                                        FeederSettingsRecord& host, const RegisterImage& image);

// --- the demand settings view of the 7460 (page kind 21) ------------------------

// "Y" of "Demand Max Reset" as the settings views store it.
inline constexpr uint16_t kDemandResetRequest = kWriteUnlockWord;
// What the grids show for a block: a reset word other than the request as
// 0 ("N"). A demand alarm use above 2 stays, and shows as its number. Only
// the shown copy changes; the image keeps the words as read.
void NormaliseDemandView(commissioning::DemandArea& area);

}  // namespace kdw::meter_settings
