#include "platform/profile.h"

#include "platform/atomic_file_writer.h"
#include "platform/regular_file.h"

#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace kdw {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

bool EqualNoCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    unsigned char x = static_cast<unsigned char>(a[i]);
    unsigned char y = static_cast<unsigned char>(b[i]);
    if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::string Unquote(const std::string& v) {
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    return v.substr(1, v.size() - 2);
  }
  return v;
}

// The text to put after "=" so that reading it back gives `value`.
std::string ValueText(std::string value) {
  for (char& c : value) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  if (value.empty()) return value;
  const bool loses = IsBlank(value.front()) || IsBlank(value.back()) ||
                     (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
                      value.back() == value.front());
  return loses ? "\"" + value + "\"" : value;
}

// Cuts to at most maxBytes bytes without splitting a UTF-8 character.
std::string CutUtf8(const std::string& s, size_t maxBytes) {
  if (s.size() <= maxBytes) return s;
  size_t n = maxBytes;
  while (n > 0 && (static_cast<unsigned char>(s[n]) & 0xC0) == 0x80) --n;
  return s.substr(0, n);
}

}  // namespace

ProfileFile::ReadResult ProfileFile::Read(const std::string& path) { return ReadFile(path, false, nullptr); }

ProfileFile::ReadResult ProfileFile::ReadUnderLinkRule(const std::string& path, std::string* why) {
  return ReadFile(path, true, why);
}

ProfileFile::ReadResult ProfileFile::ReadFile(const std::string& path, bool underLinkRule, std::string* why) {
  sections_.clear();
  if (why) why->clear();
  // Only a plain file: a folder, a pipe or a device is no profile (and a pipe
  // could wait for ever).
  FileRefusal refusal = FileRefusal::None;
  std::string error;
  const int fd = underLinkRule ? OpenRegularFileUnderLinkRule(path, &refusal, &error)
                               : OpenRegularFileForRead(path, &refusal, &error);
  if (fd < 0) {
    if (refusal == FileRefusal::Missing) return ReadResult::Missing;
    // The reason without the path before it.
    if (why) *why = error.compare(0, path.size() + 2, path + ": ") == 0 ? error.substr(path.size() + 2) : error;
    return refusal == FileRefusal::RefusedLink ? ReadResult::RefusedLink : ReadResult::Unreadable;
  }
  std::string text;
  char buffer[16384];
  for (;;) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 || text.size() + static_cast<size_t>(n) > kMaxBytes) {
      if (why) *why = n < 0 ? std::string(std::strerror(errno)) : "larger than a settings file is (at most 16 MB)";
      ::close(fd);
      return ReadResult::Unreadable;
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  Parse(text);
  return ReadResult::Loaded;
}

bool ProfileFile::Load(const std::string& path) { return Read(path) == ReadResult::Loaded; }

void ProfileFile::Parse(const std::string& text) {
  sections_.clear();
  sections_.push_back(Section{});  // lines before the first section
  // UTF-8 byte-order marks (left by some editors) are not part of the first
  // line; every one of them, or a save would bring the next one to light.
  size_t pos = 0;
  while (text.compare(pos, 3, "\xEF\xBB\xBF") == 0) pos += 3;
  while (pos < text.size()) {
    // A line ends at CR LF, LF or a CR alone (the files of some old editors).
    size_t end = text.find_first_of("\r\n", pos);
    if (end == std::string::npos) end = text.size();
    std::string raw = text.substr(pos, end - pos);
    pos = end + (text.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    std::string t = Trim(raw);
    if (!t.empty() && t.front() == '[') {
      size_t close = t.find(']');
      Section s;
      s.header = raw;
      s.name = Trim(t.substr(1, close == std::string::npos ? std::string::npos : close - 1));
      sections_.push_back(std::move(s));
      continue;
    }
    Line line;
    line.text = raw;
    size_t eq = raw.find('=');
    if (eq != std::string::npos && !t.empty() && t.front() != ';') {
      line.key = Trim(raw.substr(0, eq));
      line.value = Unquote(Trim(raw.substr(eq + 1)));
      line.isEntry = !line.key.empty();
    }
    sections_.back().lines.push_back(std::move(line));
  }
}

std::string ProfileFile::Text() const {
  std::string out;
  for (const Section& s : sections_) {
    if (!s.header.empty()) out += s.header + "\r\n";
    for (const Line& l : s.lines) out += l.text + "\r\n";
  }
  return out;
}

bool ProfileFile::Save(const std::string& path, std::string* error) const {
  return ReplaceFileContents(path, Text(), error);
}

const ProfileFile::Section* ProfileFile::FindSection(const std::string& section) const {
  const std::string name = Trim(section);
  for (const Section& s : sections_) {
    if (!s.header.empty() && EqualNoCase(s.name, name)) return &s;
  }
  return nullptr;
}

ProfileFile::Section* ProfileFile::FindSection(const std::string& section) {
  return const_cast<Section*>(static_cast<const ProfileFile*>(this)->FindSection(section));
}

const ProfileFile::Line* ProfileFile::FindEntry(const std::string& section,
                                                const std::string& key) const {
  const Section* s = FindSection(section);
  if (!s) return nullptr;
  const std::string k = Trim(key);
  for (const Line& l : s->lines) {
    if (l.isEntry && EqualNoCase(l.key, k)) return &l;
  }
  return nullptr;
}

bool ProfileFile::HasSection(const std::string& section) const {
  return FindSection(section) != nullptr;
}

std::vector<std::pair<std::string, std::string>> ProfileFile::SectionTexts() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (const Section& s : sections_) {
    if (s.header.empty()) continue;
    std::string text = s.header + "\r\n";
    for (const Line& l : s.lines) text += l.text + "\r\n";
    out.emplace_back(s.name, std::move(text));
  }
  return out;
}

bool ProfileFile::HasKey(const std::string& section, const std::string& key) const {
  return FindEntry(section, key) != nullptr;
}

int ProfileFile::GetInt(const std::string& section, const std::string& key,
                        int defaultValue) const {
  const Line* l = FindEntry(section, key);
  if (!l) return defaultValue;
  const char* p = l->value.c_str();
  bool negative = false;
  if (*p == '+' || *p == '-') negative = *p++ == '-';
  int base = 10;
  if (p[0] == '0' && (p[1] == 'x' || p[1] == 'X')) {
    base = 16;
    p += 2;
  }
  long long v = 0;
  for (; *p; ++p) {
    int digit;
    if (*p >= '0' && *p <= '9') {
      digit = *p - '0';
    } else if (base == 16 && *p >= 'a' && *p <= 'f') {
      digit = *p - 'a' + 10;
    } else if (base == 16 && *p >= 'A' && *p <= 'F') {
      digit = *p - 'A' + 10;
    } else {
      break;
    }
    v = v * base + digit;
    if (v > static_cast<long long>(INT_MAX) + 1) v = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative) v = -v;
  if (v > INT_MAX) v = INT_MAX;
  if (v < INT_MIN) v = INT_MIN;
  return static_cast<int>(v);
}

std::string ProfileFile::GetString(const std::string& section, const std::string& key,
                                   const std::string& defaultValue, size_t maxBytes) const {
  const Line* l = FindEntry(section, key);
  return CutUtf8(l ? l->value : defaultValue, maxBytes);
}

void ProfileFile::WriteString(const std::string& section, const std::string& key,
                              const std::string& value) {
  if (Trim(key).empty()) return;
  Section* s = FindSection(section);
  if (!s) {
    if (sections_.empty()) sections_.push_back(Section{});
    Section added;
    added.header = "[" + section + "]";
    added.name = Trim(section);
    sections_.push_back(std::move(added));
    s = &sections_.back();
  }
  const std::string k = Trim(key);
  std::string stored = value;
  for (char& c : stored) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  for (Line& l : s->lines) {
    if (l.isEntry && EqualNoCase(l.key, k)) {
      // Keep the key as the file spells it.
      size_t eq = l.text.find('=');
      l.text = l.text.substr(0, eq + 1) + ValueText(stored);
      l.value = Unquote(Trim(ValueText(stored)));
      return;
    }
  }
  Line line;
  line.text = key + "=" + ValueText(stored);
  line.isEntry = true;
  line.key = k;
  line.value = Unquote(Trim(ValueText(stored)));
  // After the last entry, so blank or junk lines at the section's end stay last.
  size_t at = s->lines.size();
  while (at > 0 && !s->lines[at - 1].isEntry && Trim(s->lines[at - 1].text).empty()) --at;
  s->lines.insert(s->lines.begin() + static_cast<long>(at), std::move(line));
}

void ProfileFile::WriteInt(const std::string& section, const std::string& key, int value) {
  WriteString(section, key, std::to_string(value));
}

void ProfileFile::RemoveKey(const std::string& section, const std::string& key) {
  Section* s = FindSection(section);
  if (!s) return;
  const std::string k = Trim(key);
  for (auto it = s->lines.begin(); it != s->lines.end(); ++it) {
    if (it->isEntry && EqualNoCase(it->key, k)) {
      s->lines.erase(it);
      return;
    }
  }
}

void ProfileFile::RemoveSection(const std::string& section) {
  const std::string name = Trim(section);
  for (auto it = sections_.begin(); it != sections_.end(); ++it) {
    if (!it->header.empty() && EqualNoCase(it->name, name)) {
      sections_.erase(it);
      return;
    }
  }
}

int GetPrivateProfileInt(const std::string& section, const std::string& key, int defaultValue,
                         const std::string& path) {
  ProfileFile f;
  f.Load(path);
  return f.GetInt(section, key, defaultValue);
}

std::string GetPrivateProfileString(const std::string& section, const std::string& key,
                                    const std::string& defaultValue, const std::string& path,
                                    size_t maxBytes) {
  ProfileFile f;
  f.Load(path);
  return f.GetString(section, key, defaultValue, maxBytes);
}

bool WritePrivateProfileString(const std::string& section, const char* key, const char* value,
                               const std::string& path) {
  ProfileFile f;
  // A file that is there but could not be read is never written over.
  if (f.Read(path) == ProfileFile::ReadResult::Unreadable) return false;
  if (!key) {
    f.RemoveSection(section);
  } else if (!value) {
    f.RemoveKey(section, key);
  } else {
    f.WriteString(section, key, value);
  }
  return f.Save(path);
}

}  // namespace kdw
