#include "designations/desig_file.h"

#include <cctype>
#include <cstring>
#include <ctime>
#include <new>

#include "console/fatal.h"

namespace ltr {

const char kDesigFileHeader[] =
    ";VER=3\n;ID_hex,COLOR_dec,PRIO_dec,TITLE_str,LASTNOTED_hex,HITS_hex,USAGE_hex,ID_dec,ID_str,"
    "LASTNOTED_mm/dd/yyyy,LASTNOTED_hh:mm\n";

namespace {

int digitValue(char c, int base) {
  int v = -1;
  if (c >= '0' && c <= '9')
    v = c - '0';
  else if (c >= 'a' && c <= 'f')
    v = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    v = c - 'A' + 10;
  return v < base ? v : -1;
}

// One numeric field as a scanf conversion reads it (leading blanks, a sign,
// "0x" before hexadecimal digits), read wide and refused when it is negative
// or above max.
bool readNumber(const char*& p, int base, std::uint32_t max, std::uint32_t& value) {
  const char* q = p;
  while (*q != '\0' && std::isspace(static_cast<unsigned char>(*q))) ++q;
  bool negative = false;
  if (*q == '+' || *q == '-') negative = *q++ == '-';
  if (base == 16 && q[0] == '0' && (q[1] == 'x' || q[1] == 'X') && digitValue(q[2], 16) >= 0)
    q += 2;
  if (digitValue(*q, base) < 0) return false;
  std::uint64_t v = 0;
  for (int d; (d = digitValue(*q, base)) >= 0; ++q)
    if (v <= max) v = v * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(d);
  if (v > max || (negative && v != 0)) return false;
  value = static_cast<std::uint32_t>(v);
  p = q;
  return true;
}

bool readLiteral(const char*& p, char c) {
  if (*p != c) return false;
  ++p;
  return true;
}

// The characters up to the next '"' (at least one); the title keeps those
// before any line end, at most titleMax of them.
bool readTitle(const char*& p, char* title) {
  const char* end = std::strchr(p, '"');
  if (end == nullptr) end = p + std::strlen(p);
  if (end == p) return false;
  std::size_t n = 0;
  while (p + n < end && n < designation::titleMax && p[n] != '\r' && p[n] != '\n') ++n;
  if (n == 0) return false;
  std::memcpy(title, p, n);
  title[n] = '\0';
  p = end;
  return true;
}

template <class Entry>
Entry* makeEntry(DesigFileReader& reader, const char* listName, const char* badFormat) {
  DesigRecord r;
  switch (reader.next(r)) {
    case DesigFileReader::Result::end:
      return nullptr;
    case DesigFileReader::Result::bad: {
      char message[64 + DesigFileReader::lineSize];
      std::snprintf(message, sizeof message, badFormat, listName, reader.line());
      fatalError(message);
    }
    case DesigFileReader::Result::entry:
      break;
  }
  Entry* e = new (std::nothrow) Entry();
  if (e == nullptr) fatalError("error allocating designations!");
  const auto priority = static_cast<std::uint8_t>(r.priority > 99 ? 99 : r.priority);
  const auto color = static_cast<std::uint8_t>(r.color & 0x3F);
  e->assign(r.id, color, priority, r.title, r.lastNoted, r.hits);
  e->usage = r.usage;
  return e;
}

}  // namespace

DesigLine classifyDesigLine(const char* line) {
  if (std::strncmp(line, "ID_hex", 6) == 0) return DesigLine::header;
  if (std::strncmp(line, ";VER=2", 6) == 0) return DesigLine::version2;
  if (std::strncmp(line, ";VER=3", 6) == 0) return DesigLine::version3;
  if (line[0] == ';' || line[0] == '#' || std::strchr(line, ',') == nullptr)
    return DesigLine::comment;
  return DesigLine::entry;
}

int parseDesigLine(const char* line, int version, DesigRecord& out) {
  const char* p = line;
  std::uint32_t v = 0;
  if (!readNumber(p, 16, 0xFFFF, v)) return 0;
  out.id = static_cast<std::uint16_t>(v);
  if (!readLiteral(p, ',') || !readNumber(p, 10, 0xFFFF, v)) return 1;
  out.color = static_cast<std::uint16_t>(v);
  if (!readLiteral(p, ',') || !readNumber(p, 10, 0xFFFF, v)) return 2;
  out.priority = static_cast<std::uint16_t>(v);
  if (!readLiteral(p, ',') || !readLiteral(p, '"') || !readTitle(p, out.title)) return 3;
  if (!readLiteral(p, '"') || !readLiteral(p, ',') || !readNumber(p, 16, 0xFFFFFFFF, v)) return 4;
  out.lastNoted = v;
  if (!readLiteral(p, ',') || !readNumber(p, 16, 0xFFFFFFFF, v)) return 5;
  out.hits = v;
  if (version < 3) return 6;
  if (!readLiteral(p, ',') || !readNumber(p, 16, 0xFFFF, v)) return 6;
  out.usage = static_cast<std::uint16_t>(v);
  return 7;
}

bool DesigFileReader::readLine() {
  if (file_ == nullptr) return false;
  int n = 0;
  int c = 0;
  while ((c = std::getc(file_)) != EOF) {
    if (n < lineSize - 1) line_[n++] = static_cast<char>(c);
    if (c == '\n') break;
  }
  line_[n] = '\0';
  return n > 0 || c != EOF;
}

DesigFileReader::Result DesigFileReader::next(DesigRecord& out) {
  while (readLine()) {
    switch (classifyDesigLine(line_)) {
      case DesigLine::header:
      case DesigLine::comment:
        continue;
      case DesigLine::version2:
        version_ = 2;
        continue;
      case DesigLine::version3:
        version_ = 3;
        continue;
      case DesigLine::entry:
        break;
    }
    out = DesigRecord{};
    return parseDesigLine(line_, version_, out) < 4 ? Result::bad : Result::entry;
  }
  return Result::end;
}

designation* readEntry(DesigFileReader& reader, const char* listName) {
  return makeEntry<designation>(reader, listName, "bad %s designation entry.\n%s\n");
}

patchedGroups* readPatchEntry(DesigFileReader& reader, const char* listName) {
  return makeEntry<patchedGroups>(reader, listName, "bad %s designation entry\n%s");
}

void fixcoding(designation& d, IdFormat format) {
  // The whole pattern is checked first, so the number always reads.
  if (!designation::isAutoTitle(d.title)) return;
  char head[16];
  if (format == IdFormat::hexadecimal && d.title[1] != '#') {
    const unsigned long n = std::strtoul(d.title + 1, nullptr, 10);
    std::snprintf(head, sizeof head, "[#%.04lX]", n);
  } else if (format == IdFormat::decimal && d.title[1] == '#') {
    const unsigned long n = std::strtoul(d.title + 2, nullptr, 16);
    std::snprintf(head, sizeof head, "[%.05lu]", n);
  } else {
    return;
  }
  std::memcpy(d.title, head, 7);
}

const char* noteDateText(std::uint32_t lastNoted) {
  static char text[40];
  const std::time_t t = static_cast<std::time_t>(lastNoted);
  std::tm tm{};
  if (localtime_r(&t, &tm) == nullptr) tm = std::tm{};
  std::snprintf(text, sizeof text, "%02d/%02d/%04d,%02d:%02d\n", tm.tm_mon + 1, tm.tm_mday,
                tm.tm_year + 1900, tm.tm_hour, tm.tm_min);
  return text;
}

void exportDesig(designation& d, std::string& out, IdFormat format) {
  fixcoding(d, format);
  char line[200];
  const int n = std::snprintf(
      line, sizeof line, "%04hx,%hu,%hu,\"%s\",%lx,%lx,%hx,%hu,%s,%s", d.id,
      static_cast<unsigned short>(d.color), static_cast<unsigned short>(d.priority), d.title,
      static_cast<unsigned long>(d.lastNoted), static_cast<unsigned long>(d.hits), d.usage, d.id,
      d.idText(format), d.lastNoted == 0 ? ",\n" : noteDateText(d.lastNoted));
  if (n > 0)
    out.append(line, static_cast<std::size_t>(n) < sizeof line ? static_cast<std::size_t>(n)
                                                               : sizeof line - 1);
}

}  // namespace ltr
