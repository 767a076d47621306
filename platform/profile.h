#pragma once
// Profile (INI) files with the semantics of the Windows profile functions, so
// files move between this program and the Windows one:
// - "[section]" lines and "key=value" lines; sections and keys are matched
//   case-insensitively, with blanks around a name ignored when matching;
// - keys are written exactly as the caller spells them, inner and trailing
//   blanks included ("Trend       =0");
// - values are read with the blanks around them removed and one pair of
//   enclosing quotes stripped; a value that would lose blanks or quotes that
//   way is written quoted, so it reads back as it was written;
// - lines end in CR LF when written; CR LF, LF and a CR alone all end a
//   line when read;
// - lines that are neither (junk, comments) are kept as they stand and never
//   match a key.
// No Qt here.
#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace kdw {

class ProfileFile {
 public:
  enum class ReadResult {
    Loaded,      // the whole file was read
    Missing,     // no such file
    Unreadable,  // it exists but could not be read: not a regular file (a folder, a FIFO,
                 // a device), no permission, a read error, larger than kMaxBytes
    RefusedLink, // (ReadUnderLinkRule only) reached through a link the link rule refuses
  };
  // A profile larger than this is no settings file (a file picked by mistake)
  // and is not read.
  static constexpr size_t kMaxBytes = 16u << 20;
  // Reads the file. Anything but Loaded leaves an empty profile. Never throws
  // for what the file system does.
  ReadResult Read(const std::string& path);
  // Read, the file reached under the link rule (platform/link_rule.h): a
  // link another user planted in a shared folder, on the way or under the
  // file's name, is not followed and nothing is read through it
  // (RefusedLink), whether or not the system's own guard is on. `why`, when
  // given, says why a file that is there was not read, in words: the
  // refused link and its owner, or the system's reason.
  ReadResult ReadUnderLinkRule(const std::string& path, std::string* why = nullptr);
  // Read(path) == ReadResult::Loaded.
  bool Load(const std::string& path);
  // Parses text as the contents of a file.
  void Parse(const std::string& text);
  // Writes the profile through ReplaceFileContents (platform/
  // atomic_file_writer.h): a temporary file beside `path` then replaces it,
  // so a failed save leaves the old file as it was; the old file's
  // permissions and a link to it are kept, and what is not a regular file is
  // refused. False on failure, with `error` (when given) saying which file
  // and why.
  bool Save(const std::string& path, std::string* error = nullptr) const;
  std::string Text() const;  // the file's contents, CR LF lines

  bool HasSection(const std::string& section) const;
  // Every section in file order, duplicates included: its name (trimmed) and
  // its text as it stands (the header line and the lines up to the next
  // section, each ending in CR LF).
  std::vector<std::pair<std::string, std::string>> SectionTexts() const;
  bool HasKey(const std::string& section, const std::string& key) const;

  // The value's leading integer (decimal, optional sign; "0x" for hex), or
  // `defaultValue` when the key is missing. A value that starts with no
  // number reads as 0; values beyond the int range are clamped.
  int GetInt(const std::string& section, const std::string& key, int defaultValue) const;
  // The value, or `defaultValue` when the key is missing; cut to at most
  // maxBytes bytes (on a UTF-8 character boundary).
  std::string GetString(const std::string& section, const std::string& key,
                        const std::string& defaultValue, size_t maxBytes = 255) const;

  // Sets the key's value, adding the key at the end of its section and the
  // section at the end of the file when missing. Line breaks in the value
  // become blanks.
  void WriteString(const std::string& section, const std::string& key, const std::string& value);
  void WriteInt(const std::string& section, const std::string& key, int value);
  void RemoveKey(const std::string& section, const std::string& key);
  void RemoveSection(const std::string& section);

 private:
  ReadResult ReadFile(const std::string& path, bool underLinkRule, std::string* why);

  struct Line {
    std::string text;   // the line as it stands (without its end)
    bool isEntry = false;
    std::string key;    // trimmed, for matching
    std::string value;  // trimmed and unquoted
  };
  struct Section {
    std::string header;  // "[name]" line as it stands; empty for the lines before any section
    std::string name;    // trimmed, for matching
    std::vector<Line> lines;
  };

  const Section* FindSection(const std::string& section) const;
  Section* FindSection(const std::string& section);
  const Line* FindEntry(const std::string& section, const std::string& key) const;

  std::vector<Section> sections_;
};

// Convenience forms on a file path, each reading (and writing) the whole file.
int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path);
std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path,
                                    size_t maxBytes = 255);
// A null key removes the whole section; a null value removes the key. False,
// with nothing written, when the file exists but could not be read.
bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& path);

}  // namespace kdw
