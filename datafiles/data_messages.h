#pragma once
// How the data file code tells the operator about a failure. The code here
// has no windows of its own: the application installs a handler that shows
// the text in its message box (OK only, modal); until then, and in tests
// that install none, the text goes to the standard error stream.
#include <functional>
#include <string>

namespace kdw {

using DataMessageHandler = std::function<void(const std::string& text)>;

// Installs the handler for every later message; an empty one restores the
// default. Returns the handler that was installed before.
DataMessageHandler SetDataMessageHandler(DataMessageHandler handler);

// Shows the text to the operator and returns when the operator dismissed it.
void ShowDataMessage(const std::string& text);

// The texts shown when settings are refused because some of them were never
// read from the device: a page's Write, or a settings file saved.
inline const char* const kReadFirstMessage =
    "Read the settings first: some of them were never read from the meter, or its last Read did not get them.";
inline const char* const kReadFirstRelayMessage =
    "Read the settings first: some of them were never read from the relay, or its last Read did not get them.";

}  // namespace kdw
