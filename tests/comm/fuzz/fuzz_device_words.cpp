// What a device sends, through everything that reads it without a window:
// a register image filled from the fuzz input (blocks of words at places in
// the blocks the devices serve) is decoded by every record decoder, shown by
// the page models of the meters and relays, and made into the minute's trend
// rows and the real-time trend panes' readings. Nothing may crash, overflow
// or convert a number it cannot hold; and what is documented as exact is
// checked:
//  - a record encoded again gives the registers it was decoded from (a NaN
//    float pair comes back as 0, 0);
//  - the main settings block unpacked and packed again gives the registers
//    read, in wire order;
//  - a device text's shown form reads back as the same bytes;
//  - the meters' number formats never show "nan" or "inf";
//  - every trend row value is a number.
//
// Input: a series of blocks, each a byte picking the area, two bytes the
// place in it, a byte the word count, then the words (high byte first). The
// last bytes pick the feeder the pages show, the feeder count and the model
// of the trend rows.
#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "comm/device_list.h"
#include "comm/frame_state.h"
#include "comm/register_image.h"
#include "commissioning/calibration_bench_model.h"
#include "commissioning/demand_model.h"
#include "datafiles/decode_meter.h"
#include "datafiles/decode_relay.h"
#include "datafiles/decode_words.h"
#include "datafiles/device_text.h"
#include "datafiles/main_settings_block.h"
#include "datafiles/trend_rows.h"
#include "views/meter_settings/feeder_settings_7240_model.h"
#include "views/meter_settings/feeder_settings_model.h"
#include "views/meter_settings/main_settings_model.h"
#include "views/meter_settings/reduced_settings_model.h"
#include "views/meter_status/status_all_7240_model.h"
#include "views/meter_status/status_all_7460_model.h"
#include "views/meter_status/status_view_model.h"
#include "views/motor/relay_alarm_model.h"
#include "views/motor/relay_event_model.h"
#include "views/motor/relay_settings_model.h"
#include "views/motor/relay_status_model.h"
#include "views/motor/waveform_ltw_model.h"
#include "views/motor_dormant/setting_zhv_model.h"
#include "views/motor_dormant/status_zhv_model.h"
#include "views/trend/trend_sampling.h"

namespace {

// The areas the devices serve: [first, end) of the register image.
struct Area {
  int first, end;
};
constexpr Area kAreas[] = {
    {0, 2000},                                  // a relay's registers, a meter's state words
    {0, 68},                                    // relay measurements
    {160, 418},                                 // relay status and settings
    {460, 680},                                 // relay event rings
    {680, 1480},                                // relay waveform
    {120, 230},                                 // 7240 input
    {230, 230 + 60 * 99},                       // 7240 feeders
    {2364, 2388},                               // 7460 input
    {2420, 2420 + 64 * 54},                     // 7460 feeders
    {5920, 6000},                               // minimum and maximum
    {6000, 6000 + 34 * 54},                     // demand
    {8000, 8022 + 18 * 99},                     // energy counters
    {9012, 9012 + 18 * 12},                     // leakage
    {10000, 10120 + 40 * 99},                   // 7240 settings
    {15140, 15215 + 44 * 99 + 4},               // 7240 simple data
    {20120, 20240 + 1080},                      // 7460 settings
    {21500, 21500 + 334},                       // demand settings
};

void Fill(FuzzedDataProvider& in, RegisterImage& image) {
  while (in.remaining_bytes() >= 4) {
    const Area& area = kAreas[in.ConsumeIntegral<uint8_t>() % std::size(kAreas)];
    const int at = area.first + in.ConsumeIntegral<uint16_t>() % (area.end - area.first);
    const int count = in.ConsumeIntegral<uint8_t>();
    std::vector<uint16_t> words;
    for (int i = 0; i < count && in.remaining_bytes() >= 2; ++i) {
      const uint16_t high = in.ConsumeIntegral<uint8_t>();
      words.push_back(uint16_t(high << 8 | in.ConsumeIntegral<uint8_t>()));
    }
    image.CopyInReply(at, words.data(), int(words.size()));
  }
}

// Decoding then encoding a record gives its registers back, but for a float
// pair that holds a NaN.
template <class R>
void CheckRecord(const RegisterImage& image, int first) {
  std::array<uint16_t, R::kRegisters> raw{};
  image.CopyOut(first, raw.data(), R::kRegisters);
  const auto back = kdw::EncodeBlock(kdw::DecodeBlock<R>(raw));
  const auto kinds = kdw::SlotKinds<R>();
  for (size_t slot = 0; slot < kinds.size(); ++slot) {
    const uint16_t hi = raw[2 * slot], lo = raw[2 * slot + 1];
    const bool nan = kinds[slot] == 'f' && kdw::IsNanBits(kdw::JoinRegisters(hi, lo));
    if (back[2 * slot] != (nan ? 0 : hi) || back[2 * slot + 1] != (nan ? 0 : lo)) std::abort();
  }
}

void CheckDeviceText(const std::string& bytes) {
  if (kdw::DisplayToDeviceText(kdw::DeviceTextToDisplay(bytes)) != bytes) std::abort();
}

void CheckNumberTexts(const std::vector<std::string>& texts) {
  for (const std::string& t : texts)
    if (t.find("nan") != std::string::npos || t.find("inf") != std::string::npos) std::abort();
}

void Meters(const RegisterImage& image, int feeder) {
  namespace ms = kdw::meter_status;
  // Every record of the meters, at the feeder picked.
  const int f54 = feeder % 54, f99 = feeder % 99, f12 = feeder % 12;
  CheckRecord<FeederRecord>(image, FeederRecordRegister(f54));
  CheckRecord<DemandRecord>(image, DemandRegister(f54));
  CheckRecord<LeakageRecord>(image, LeakageRegister(f12));
  CheckRecord<MinMaxRecord>(image, MinMaxRecord::kFirstRegister);
  CheckRecord<SimpleDataFeederRecord>(image, SimpleDataFeederRegister(f99));
  CheckRecord<Meter7240InputRecord>(image, Meter7240InputRecord::kFirstRegister);
  CheckRecord<Meter7240FeederRecord>(image, Meter7240FeederRegister(f99));
  CheckRecord<Meter7460InputRecord>(image, Meter7460InputRecord::kFirstRegister);
  CheckRecord<EnergyCounterRecord>(image, EnergyCounterRegister7460(f54));
  (void)DecodeSimpleDataSystem(image);
  (void)DecodeMeter7240InputEnergy(image);
  (void)FeederWiringText(image.Get(FeederRecordRegister(f54)));

  // The status views.
  for (int type : {2, 4}) (void)ms::ReadStatusView7460(image, type, feeder);
  for (auto layout : {ms::Layout7240View::FullTotal, ms::Layout7240View::FullFeeder, ms::Layout7240View::SimpleTotal,
                      ms::Layout7240View::SimpleFeeder}) {
    const ms::StatusView7240 view = ms::ReadStatusView7240(image, layout, feeder);
    for (const auto& row : view.main.texts) CheckNumberTexts(row);
    for (const auto& row : view.phase.texts) CheckNumberTexts(row);
  }
  // The Status All sheets: the feeder's row of every page.
  const FeederStateWords states = ReadFeederStateWords(image);
  ms::RowTexts row;
  for (auto model : {ms::MeterModel::M7460, ms::MeterModel::M7472})
    for (ms::Page7460 page : ms::Pages7460()) {
      const ms::PageLayout7460& layout = ms::Layout7460(model, page);
      if (page == ms::Page7460::MinMax) continue;
      ms::FeederRowTexts(layout, image, states, feeder % ms::FeederLimit(model), row);
      CheckNumberTexts(row);
    }
  const MinMaxRecord minMax = DecodeMinMaxBlock(image);
  for (int r = 1; r <= 9; ++r) {
    ms::MinMaxRowTexts(minMax, r, row);
    CheckNumberTexts(row);
  }
  const ms::Input7240 input = ms::ReadInput7240(image);
  for (ms::Page7240 page : ms::Pages7240(1)) {
    ms::SystemRowTexts(page, input, row);
    CheckNumberTexts(row);
    ms::FeederRowTexts(page, image, f99, row);
    CheckNumberTexts(row);
  }

  // The settings pages.
  namespace st = kdw::meter_settings;
  std::array<uint16_t, kMainSettingsWords> registers{};
  image.CopyOut(kMainSettingsBase, registers.data(), kMainSettingsWords);
  const MainSettingsBlock host = kdw::UnpackMainBlock(registers);
  const MainSettingsBlock wire = kdw::PackMainBlock7460(host);
  for (int w = 0; w < kMainSettingsWords; ++w)
    if (kdw::FromWireOrder(wire[size_t(w)]) != registers[size_t(w)]) std::abort();
  CheckDeviceText(kdw::MainBlockText(host, kdw::kWordDeviceName, kdw::kDeviceNameBytes));
  CheckDeviceText(kdw::MainBlockText(host, kdw::kWordSsid, kdw::kWifiTextBytes));
  CheckDeviceText(kdw::MainBlockText(host, kdw::kWordPassword, kdw::kWifiTextBytes));
  for (auto model : {st::MeterModel::M7460, st::MeterModel::M7472}) {
    for (const st::MainField& field : st::Layout(model).fields) (void)st::FieldText(field, host);
    (void)st::StatusTexts(model, image);
    (void)st::UsedChannels(image, model);
    (void)st::ViewFeederRow(model, f54, st::ReadFeederRecord(image, f54), host[3]);
  }
  Meter7240MainSettingsRecord main7240{};
  image.CopyOut(kMeter7240MainBase, main7240.data(), kMeter7240MainWords);
  main7240 = DecodeMeter7240MainSettings(main7240);
  for (const st::MainField& field : st::Layout(st::MeterModel::M7240).fields) (void)st::FieldText(field, main7240);
  (void)st::StatusTexts(st::MeterModel::M7240, image);
  (void)st::ViewInputRow7240(st::ReadInputRecord7240(image));
  (void)st::ViewFeederRow7240(f99, st::ReadFeederRecord7240(image, f99), st::FeederCount7240(image));
  for (const st::ReducedField& field : st::CloudFields()) (void)st::ReducedText(field, host);
  for (const st::ReducedField& field : st::OlderMainFields()) (void)st::ReducedText(field, host);
  (void)st::OlderStatusTexts(image);
  (void)st::ViewOlderFeederRow(st::ReadFeederRecord(image, f54));

  // The commissioning pages.
  namespace cm = kdw::commissioning;
  for (auto model : {cm::BenchModel::k7240, cm::BenchModel::k7460, cm::BenchModel::k7460Phases})
    (void)cm::LiveRowOf(model, image, feeder % cm::Traits(model).dataRows);
  (void)cm::ReadStatus7240(image);
  (void)cm::ReadMacSerial(image);
  cm::DemandArea demand = cm::ReadDemandArea(image);
  (void)cm::DoUseText(demand[size_t(cm::DemandUseWord(f54))]);
  cm::NormaliseDemandArea(demand);

  // The real-time trend panes: a quantity of the input and of the feeder,
  // and a tick of the first ten feeders.
  namespace tr = kdw::trend;
  for (auto model : {tr::TrendModel::M7240, tr::TrendModel::M7460}) {
    const int quantities = int(tr::TrendQuantityTexts(model).size());
    const int quantity = feeder % (quantities + 1);
    (void)tr::TrendQuantityText(model, image, quantity, 0);
    (void)tr::TrendQuantityText(model, image, quantity, 1 + f99);
    (void)tr::SampleTrend(model, image, quantity, tr::DefaultTrendSelection());
  }
}

void Relays(const RegisterImage& image, int feeder) {
  namespace mo = kdw::motor;
  namespace dm = kdw::dormant;
  CheckRecord<MotorMeasurementRecord>(image, MotorMeasurementRecord::kFirstRegister);
  CheckRecord<MotorStatusRecord>(image, MotorStatusRecord::kFirstRegister);
  CheckRecord<ProtectionSettingsRecord>(image, ProtectionSettingsRecord::kFirstRegister);
  CheckRecord<MotorSettingsRecord>(image, MotorSettingsRecord::kFirstRegister);
  CheckRecord<MotorComSettingsRecord>(image, MotorComSettingsRecord::kFirstRegister);
  CheckRecord<ProtectionEventRing>(image, ProtectionEventRing::kFirstRegister);
  CheckRecord<DiagnosticEventRing>(image, DiagnosticEventRing::kFirstRegister);
  CheckRecord<MotorVectorRecord>(image, MotorVectorRecord::kFirstRegister);

  const MotorMeasurementRecord m = DecodeMotorMeasurement(image);
  const MotorStatusRecord s = DecodeMotorStatus(image);
  (void)mo::MeasurementTexts(m);
  (void)mo::PowerEnergyTexts(m);
  (void)mo::ModeColours(s);
  (void)mo::DeviceStatusColours(s);
  (void)mo::MotorStatusColours(s);
  (void)mo::LeakageColours(m);
  (void)mo::InformationTexts(m, s, image.Get(feeder % 2000));
  (void)mo::PhysicalValueTexts(s);
  (void)mo::VectorAngles(DecodeVectorBlock(image));
  (void)mo::ProtectionRows(DecodeProtectionEventRing(image));
  (void)mo::DiagnosticRows(DecodeDiagnosticEventRing(image));
  (void)mo::ComputeAlarmState(m, s);
  (void)mo::ComputeWaveformPlot(image);

  const ProtectionSettingsRecord protection = DecodeProtectionSettings(image);
  for (bool newLayout : {false, true}) {
    for (const mo::ProtectionGridRow& r : mo::kGeneralGridRows) (void)mo::ProtectionValueText(r.field, protection, newLayout);
    for (const mo::ProtectionGridRow& r : mo::kFunctionGridRows) (void)mo::ProtectionValueText(r.field, protection, newLayout);
  }
  const mo::ComRegisters com = mo::LoadComRegisters(image);
  (void)mo::ComTexts(com);
  (void)mo::ServerTexts(com);
  CheckDeviceText(mo::DomainNameBytes(com));
  const MotorSettingsRecord settings = DecodeMotorSettings(image);
  for (const mo::DiagnosisRow& r : mo::kLeftGridRows) (void)mo::DiagnosisValueText(settings, r);
  for (const mo::DiagnosisRow& r : mo::kMiddleGridRows) (void)mo::DiagnosisValueText(settings, r);
  for (const mo::DiagnosisRow& r : mo::kRightGridRows) (void)mo::DiagnosisValueText(settings, r);
  for (const mo::DiagnosisRow& r : mo::kBasicGridRows) (void)mo::DiagnosisValueText(settings, r);
  (void)mo::CommissioningDialogTexts(settings);

  (void)dm::ZhvMeasurementTexts(m);
  std::array<uint16_t, dm::kZhvConditionWords> condition{};
  image.CopyOut(dm::kZhvConditionFirst, condition.data(), dm::kZhvConditionWords);
  for (int r = 1; r <= dm::kZhvConditionRows; ++r) (void)dm::ZhvConditionCell(r, condition);
  (void)dm::DiagnosisMeasurementValues(image);
  (void)dm::MotorValueTexts(image);
  (void)dm::AlarmValueTexts(image);
  for (int r = 1; r <= dm::kPhaseOrderRows; ++r) (void)dm::PhaseOrderText(r, image.Get(dm::PhaseOrderRegister(r)));
}

// The minute's rows of a device of the model: every value a number, the
// insert statement made.
void TrendRows(int type, int feeders) {
  Devices().Rows[0].DeviceType = type;
  Frame().FeederCount[0] = feeders;
  kdw::ForEachTrendRow(0, 15120000, [](const kdw::TrendRow& row) {
    for (const std::string& value : row.data) {
      char* end = nullptr;
      const double v = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !std::isfinite(v)) std::abort();
    }
    (void)kdw::TrendInsertStatement(row);
  });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  RegisterImage& image = m_ORVA_Memory[0];
  image.Clear();
  const int feeder = in.ConsumeIntegralInRange<int>(0, 0xFFFF);
  const int feeders = in.ConsumeIntegralInRange<int>(-1, 100);
  const int type = in.ConsumeIntegralInRange<int>(0, 5);   // 5: no model
  Fill(in, image);
  Meters(image, feeder);
  Relays(image, feeder);
  TrendRows(type, feeders);
  return 0;
}
