#pragma once
// Packs named parts into the bytes of a zip file (stored, not compressed),
// optionally with an uncompressed size in the central directory that is not
// the part's real size: how a hostile workbook lies about its parts. Sizes
// beyond 32 bits are stated in a ZIP64 extra field.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace kdw::test {

struct ZipPart {
  std::string name;
  std::string data;
  std::optional<uint64_t> claimedSize;  // the central directory's uncompressed size
  // A claim of 0xFFFFFFFF or more is written as 0xFFFFFFFF without the
  // zip64 field that should hold it (a damaged directory).
  bool withoutZip64 = false;
};

inline uint32_t Crc32(const std::string& data) {
  uint32_t crc = 0xFFFFFFFFu;
  for (const char ch : data) {
    crc ^= static_cast<unsigned char>(ch);
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

inline std::string PackZip(const std::vector<ZipPart>& parts) {
  std::string out, directory;
  auto put = [](std::string& s, uint64_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) s.push_back(char((v >> (8 * i)) & 0xFF));
  };
  for (const ZipPart& p : parts) {
    const uint32_t crc = Crc32(p.data);
    const uint64_t offset = out.size();
    const uint64_t size = p.data.size();
    put(out, 0x04034b50, 4);
    put(out, 20, 2);   // version needed
    put(out, 0, 2);    // flags
    put(out, 0, 2);    // stored
    put(out, 0, 4);    // time, date
    put(out, crc, 4);
    put(out, size, 4);
    put(out, size, 4);
    put(out, p.name.size(), 2);
    put(out, 0, 2);
    out += p.name;
    out += p.data;

    const uint64_t claim = p.claimedSize.value_or(size);
    const bool wide = claim >= 0xFFFFFFFFu && !p.withoutZip64;
    put(directory, 0x02014b50, 4);
    put(directory, 45, 2);   // made by
    put(directory, wide ? 45 : 20, 2);
    put(directory, 0, 2);
    put(directory, 0, 2);
    put(directory, 0, 4);
    put(directory, crc, 4);
    put(directory, size, 4);
    put(directory, claim >= 0xFFFFFFFFu ? 0xFFFFFFFFu : claim, 4);
    put(directory, p.name.size(), 2);
    put(directory, wide ? 12 : 0, 2);   // extra field length
    put(directory, 0, 2);               // comment
    put(directory, 0, 2);               // disk
    put(directory, 0, 2);               // internal attributes
    put(directory, 0, 4);               // external attributes
    put(directory, offset, 4);
    directory += p.name;
    if (wide) {
      put(directory, 0x0001, 2);
      put(directory, 8, 2);
      put(directory, claim, 8);
    }
  }
  const uint64_t directoryOffset = out.size();
  out += directory;
  put(out, 0x06054b50, 4);
  put(out, 0, 4);   // disks
  put(out, parts.size(), 2);
  put(out, parts.size(), 2);
  put(out, directory.size(), 4);
  put(out, directoryOffset, 4);
  put(out, 0, 2);
  return out;
}

// A workbook of the given sheets' XML (sheet1.xml ...), as small as Excel
// accepts, ready for PackZip.
inline std::vector<ZipPart> MinimalWorkbookParts(const std::vector<std::string>& sheets) {
  std::vector<ZipPart> parts;
  parts.push_back({"[Content_Types].xml",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
                   "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                   "<Default Extension=\"xml\" ContentType=\"application/xml\"/></Types>",
                   {}});
  parts.push_back({"_rels/.rels",
                   "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                   "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/"
                   "relationships/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>",
                   {}});
  std::string workbook =
      "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
      "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\"><sheets>";
  std::string rels = "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">";
  for (size_t i = 0; i < sheets.size(); ++i) {
    const std::string n = std::to_string(i + 1);
    workbook += "<sheet name=\"S" + n + "\" sheetId=\"" + n + "\" r:id=\"rId" + n + "\"/>";
    rels += "<Relationship Id=\"rId" + n +
            "\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/worksheet\" "
            "Target=\"worksheets/sheet" + n + ".xml\"/>";
  }
  parts.push_back({"xl/workbook.xml", workbook + "</sheets></workbook>", {}});
  parts.push_back({"xl/_rels/workbook.xml.rels", rels + "</Relationships>", {}});
  for (size_t i = 0; i < sheets.size(); ++i)
    parts.push_back({"xl/worksheets/sheet" + std::to_string(i + 1) + ".xml", sheets[i], {}});
  return parts;
}

}  // namespace kdw::test
