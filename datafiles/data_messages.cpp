#include "datafiles/data_messages.h"

#include <cstdio>
#include <utility>

namespace kdw {

namespace {
DataMessageHandler& Handler() {
  static DataMessageHandler handler;
  return handler;
}
}  // namespace

DataMessageHandler SetDataMessageHandler(DataMessageHandler handler) {
  return std::exchange(Handler(), std::move(handler));
}

void ShowDataMessage(const std::string& text) {
  if (Handler()) {
    Handler()(text);
  } else {
    std::fprintf(stderr, "%s\n", text.c_str());
  }
}

}  // namespace kdw
