// Feeds arbitrary bytes to the profile (INI) reader as a file, then looks up,
// writes and saves through the profile. Nothing may crash or throw; a key
// written reads back as written, and a saved profile reads back as itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/profile.h"
#include "tests/comm/fuzz/fuzz_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kdw::ProfileFile f;
  if (f.Read(kdw::fuzz::InputFile(data, size)) != kdw::ProfileFile::ReadResult::Loaded) std::abort();

  // Look-ups with names taken from the input itself.
  const size_t cut = size / 3;
  const std::string a = text.substr(0, cut), b = text.substr(cut, cut), c = text.substr(2 * cut);
  (void)f.GetInt(a, b, 7);
  (void)f.GetString(a, b, c, size % 300);
  (void)f.GetInt("ORVA", "ORVA Count", 0);

  // What a save writes, read again, is the same profile.
  const std::string saved = f.Text();
  kdw::ProfileFile again;
  again.Parse(saved);
  if (again.Text() != saved) std::abort();

  // A written value reads back as written (line breaks become blanks).
  if (!b.empty() && b.find_first_not_of(" \t\r\v\f") != std::string::npos) {
    f.WriteString(a, b, c);
    std::string expected = c;
    for (char& ch : expected) {
      if (ch == '\r' || ch == '\n') ch = ' ';
    }
    if (f.GetString(a, b, "", std::string::npos) != expected) std::abort();
    if (!f.HasKey(a, b)) std::abort();
    f.RemoveKey(a, b);
    f.RemoveSection(a);
  }
  return 0;
}
