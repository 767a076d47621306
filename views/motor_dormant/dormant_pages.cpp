#include "views/motor_dormant/dormant_pages.h"

#include "app/main_frame.h"
#include "comm/frame_state.h"

namespace kdw::dormant {

void OpenPageForDevice(int viewType, int device) {
  CMainFrame* frame = GetMainFrame();
  if (frame == nullptr || device < 0 || device >= kMaxDevices) return;
  // A page takes its device from the tree's selection when it is created:
  // hand it this device for that moment.
  FrameState& state = Frame();
  const int selected = state.SelectedDevice;
  state.SelectedDevice = device;
  frame->OpenDeviceView(viewType, device + 1);
  state.SelectedDevice = selected;
}

}  // namespace kdw::dormant
