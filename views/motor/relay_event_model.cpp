#include "views/motor/relay_event_model.h"

#include <cstdio>

#include "datafiles/number_text.h"

namespace kdw::motor {

const std::array<const char*, 15> kProtectionEventNames = {
    "Over Current",     "Stall",           "Under Current",    "Jam",
    "Unbalance",        "Reverse Phase(I)", "Reverse Phase(V)", "Ground Fault",
    "Phase Loss A(I)",  "Phase Loss B(I)", "Phase Loss C(I)",  "Phase Loss A(V)",
    "Phase Loss B(V)",  "Phase Loss C(V)", "TCC Inverse"};

const std::array<const char*, 64> kDiagnosticEventNames = {
    "STS_Busy",           "STS_In Check",       "MOT_NoData",           "MOT_OK",
    "MOT_Watch Line",     "MOT_Watch Load",     "MOT_Electrical Fault", "MOT_Mechanical Fault",
    "MOD_Idle",           "MOD_Check",          "MOD_Learn",            "MOD_Improve",
    "MOD_Monitor",        "MOD_Update",         "NEED_Cali",            "Need_Commi",
    "ERR_NONE",           "ERR_Memalloc",       "ERR_Unexpected",       "ERR_Zero_division",
    "ERR_Flash_write",    "ERR_Illegal_sqrt",   "ERR_Initialisation",   "ERR_No_data",
    "ERR_DataCQ",         "ERR_Parameter",      "ERR_Flash_fail",       "ERR_Cluster_update",
    "ERR_Recovery",       "ERR_Stability",      "ERR_Voltage_range",    "WARN_None",
    "WARN_Freq_range",    "WARN_Residual",      "WARN_Datalength",      "WARN_Phase Ordering",
    "WARN_Unstable_system", "ALM_None",         "ALM_Vbalance",         "ALM_IBalance",
    "ALM_V0_RMS_HIGH",    "ALM_V1_RMS_HIGH",    "ALM_V2_RMS_HIGH",      "ALM_V0_RMS_LOW",
    "ALM_V1_RMS_LOW",     "ALM_V2_RMS_LOW",     "ALM_I0_RMS_HIGH",      "ALM_I1_RMS_HIGH",
    "ALM_I2_RMS_HIGH",    "ALM_MNot_running",   "ALM_MCon_fault",       "ALM_Line_fault",
    "ALM_Power_fault",    "ALM_Unstable_line",  "ALM_Gen_alarm",        "ALM_Phase_order",
    "ALM_Phase_error",    "ALM_Phase_angle",    "ALM_Cur_phase_err",    "ALM_DataCQ_err",
    "ALM_Range_error",    "ALM_Freq_range",     "ALM_Freq_tol",         "ALM_Noisy_data"};

const char* ProtectionEventName(uint32_t type) {
  return type < kProtectionEventNames.size() ? kProtectionEventNames[type] : "Type Error";
}

const char* DiagnosticEventName(uint32_t code) {
  return code < kDiagnosticEventNames.size() ? kDiagnosticEventNames[code] : "Type Error";
}

std::string EventTimeText(uint32_t seconds) {
  // Civil date from a day count (proleptic Gregorian), independent of the
  // C library's time zone handling.
  const int64_t days = seconds / 86400;
  const int64_t rest = seconds % 86400;
  const int64_t z = days + 719468;
  const int64_t era = z / 146097;
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const int day = int(doy - (153 * mp + 2) / 5 + 1);
  const int month = int(mp < 10 ? mp + 3 : mp - 9);
  const int year = int(yoe + era * 400 + (month <= 2 ? 1 : 0));
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", year, month, day,
                int(rest / 3600), int(rest / 60 % 60), int(rest % 60));
  return buf;
}

int BoundedHead(int head, int records) { return head > records || head < 0 ? 0 : head; }

namespace {

// Record indexes in walk order: head - 1 down, wrapping below 0 to the last.
template <size_t N>
std::array<int, N> WalkOrder(int head) {
  std::array<int, N> order{};
  int index = BoundedHead(head, int(N)) - 1;
  for (size_t step = 0; step < N; ++step) {
    if (index < 0) index = int(N) - 1;
    order[step] = index--;
  }
  return order;
}

}  // namespace

std::vector<ProtectionRow> ProtectionRows(const ProtectionEventRing& ring) {
  std::vector<ProtectionRow> rows;
  for (int index : WalkOrder<8>(ring.head)) {
    const ProtectionEvent& e = ring.records[size_t(index)];
    if (e.time == 0) continue;
    rows.insert(rows.begin(),
                ProtectionRow{EventTimeText(e.time), ProtectionEventName(e.type),
                              FormatFixed(e.currentR, 2), FormatFixed(e.currentS, 2),
                              FormatFixed(e.currentT, 2),
                              FormatFixed(double(e.currentG * 1000.0f), 2)});
  }
  return rows;
}

std::vector<DiagnosticRow> DiagnosticRows(const DiagnosticEventRing& ring) {
  std::vector<DiagnosticRow> rows;
  for (int index : WalkOrder<30>(ring.head)) {
    const DiagnosticEvent& e = ring.records[size_t(index)];
    if (e.time == 0) continue;
    rows.insert(rows.begin(), DiagnosticRow{EventTimeText(e.time), DiagnosticEventName(e.code)});
  }
  return rows;
}


}  // namespace kdw::motor
