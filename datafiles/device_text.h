#pragma once
// Texts that a device stores (names, SSID, password) are bytes, not
// necessarily UTF-8: a name written by another tool may be in a legacy code
// page. The pages show such a text as UTF-8 where it is valid and show every
// byte that is not part of a valid UTF-8 sequence as the four characters
// "\xHH" (upper-case hex), so nothing is hidden and nothing is replaced.
// Reading an entry back turns each "\xHH" into its byte again, so the shown
// form of any byte string parses back to exactly those bytes.
#include <string>
#include <string_view>

namespace kdw {

// The shown form of a device text (UTF-8 out).
std::string DeviceTextToDisplay(std::string_view bytes);

// The bytes of a shown or typed text: UTF-8 as it stands, "\xHH" as the byte
// HH. DisplayToDeviceText(DeviceTextToDisplay(b)) == b for every b.
std::string DisplayToDeviceText(std::string_view shown);

}  // namespace kdw
