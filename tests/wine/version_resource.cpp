// Reads the version resource of a PE file from disk, as the loader's resource
// lookup would find it, and prints what it says:
//
//   version_resource FILE
//
// prints `FixedFileVersion=a.b.c.d`, `FixedProductVersion=a.b.c.d` and one
// `Key=Value` line per string of the StringFileInfo table (FileVersion,
// ProductName, ...). Exit status 1, with the reason, when the file has no
// readable version resource. A plain C++ program: it runs on the build
// machine, so the packaged DLL is checked as shipped.
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

constexpr uint32_t kResourceTypeVersion = 16;  // RT_VERSION
constexpr uint32_t kFixedInfoSignature = 0xFEEF04BD;
constexpr uint32_t kSubdirectoryFlag = 0x80000000;
constexpr size_t kResourceDirectoryIndex = 2;

using Bytes = std::vector<uint8_t>;

class Reader {
 public:
  explicit Reader(const Bytes& bytes) : bytes_(bytes) {}
  bool Has(size_t offset, size_t size) const {
    return offset <= bytes_.size() && size <= bytes_.size() - offset;
  }
  uint16_t U16(size_t offset) const {
    return Has(offset, 2) ? static_cast<uint16_t>(bytes_[offset] | bytes_[offset + 1] << 8) : 0;
  }
  uint32_t U32(size_t offset) const {
    return Has(offset, 4) ? static_cast<uint32_t>(U16(offset) | uint32_t{U16(offset + 2)} << 16)
                          : 0;
  }
  // A zero-terminated UTF-16 text of at most `limit` bytes, kept to ASCII.
  std::string Utf16(size_t offset, size_t limit, size_t* end) const {
    std::string text;
    size_t at = offset;
    while (at + 2 <= offset + limit && Has(at, 2)) {
      const uint16_t unit = U16(at);
      at += 2;
      if (unit == 0) break;
      text += unit < 0x80 ? static_cast<char>(unit) : '?';
    }
    if (end != nullptr) *end = at;
    return text;
  }

 private:
  const Bytes& bytes_;
};

size_t Align4(size_t offset) {
  return (offset + 3) & ~size_t{3};
}

struct Section {
  uint32_t virtualAddress;
  uint32_t virtualSize;
  uint32_t rawOffset;
  uint32_t rawSize;
};

struct Image {
  std::vector<Section> sections;
  uint32_t resourceRva = 0;
  uint32_t resourceSize = 0;
};

std::optional<Image> ReadHeaders(const Reader& in) {
  if (in.U16(0) != 0x5A4D) return std::nullopt;  // "MZ"
  const size_t pe = in.U32(0x3C);
  if (in.U32(pe) != 0x00004550) return std::nullopt;  // "PE\0\0"
  const size_t coff = pe + 4;
  const uint16_t sectionCount = in.U16(coff + 2);
  const uint16_t optionalSize = in.U16(coff + 16);
  const size_t optional = coff + 20;
  const uint16_t magic = in.U16(optional);
  size_t directories = 0;
  if (magic == 0x10B) {
    directories = optional + 96;  // PE32
  } else if (magic == 0x20B) {
    directories = optional + 112;  // PE32+
  } else {
    return std::nullopt;
  }
  Image image;
  const size_t directoryCount = in.U32(directories - 4);
  if (directoryCount > kResourceDirectoryIndex) {
    image.resourceRva = in.U32(directories + 8 * kResourceDirectoryIndex);
    image.resourceSize = in.U32(directories + 8 * kResourceDirectoryIndex + 4);
  }
  const size_t table = optional + optionalSize;
  for (size_t i = 0; i < sectionCount; ++i) {
    const size_t s = table + 40 * i;
    if (!in.Has(s, 40)) return std::nullopt;
    image.sections.push_back({in.U32(s + 12), in.U32(s + 8), in.U32(s + 20), in.U32(s + 16)});
  }
  return image;
}

std::optional<size_t> FileOffset(const Image& image, uint32_t rva) {
  for (const Section& s : image.sections) {
    const uint32_t size = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
    if (rva >= s.virtualAddress && rva - s.virtualAddress < size) {
      return size_t{s.rawOffset} + (rva - s.virtualAddress);
    }
  }
  return std::nullopt;
}

// The entry of a resource directory with the given id, or else its first
// entry (id 0 takes the first: the name and language levels of a version
// resource hold one entry each). Returns the entry's offset field.
std::optional<uint32_t> DirectoryEntry(const Reader& in, size_t directory, uint32_t id) {
  const size_t named = in.U16(directory + 12);
  const size_t numbered = in.U16(directory + 14);
  for (size_t i = 0; i < named + numbered; ++i) {
    const size_t entry = directory + 16 + 8 * i;
    if (!in.Has(entry, 8)) return std::nullopt;
    if (id == 0 || (i >= named && in.U32(entry) == id)) return in.U32(entry + 4);
  }
  return std::nullopt;
}

// The bytes of the first version resource: type 16, then any name, any
// language.
std::optional<std::pair<size_t, size_t>> VersionResource(const Reader& in, const Image& image) {
  const auto root = FileOffset(image, image.resourceRva);
  if (image.resourceRva == 0 || !root) return std::nullopt;
  size_t directory = *root;
  const uint32_t path[] = {kResourceTypeVersion, 0, 0};
  uint32_t entry = 0;
  for (size_t level = 0; level < 3; ++level) {
    const auto found = DirectoryEntry(in, directory, path[level]);
    if (!found) return std::nullopt;
    entry = *found;
    const bool subdirectory = (entry & kSubdirectoryFlag) != 0;
    if (subdirectory != (level < 2)) return std::nullopt;
    directory = *root + (entry & ~kSubdirectoryFlag);
  }
  const size_t dataEntry = *root + entry;  // a data entry: RVA, size, code page
  const auto data = FileOffset(image, in.U32(dataEntry));
  const size_t size = in.U32(dataEntry + 4);
  if (!data || !in.Has(*data, size)) return std::nullopt;
  return std::make_pair(*data, size);
}

std::string FourPart(uint32_t high, uint32_t low) {
  return std::to_string(high >> 16) + "." + std::to_string(high & 0xFFFF) + "." +
         std::to_string(low >> 16) + "." + std::to_string(low & 0xFFFF);
}

// One block of the version resource: wLength, wValueLength, wType, a key,
// the value, then child blocks, each aligned to 4 bytes. Strings of the
// StringFileInfo table are printed as Key=Value.
void WalkBlock(const Reader& in, size_t block, size_t limit, int depth,
               std::vector<std::string>* lines) {
  const size_t length = in.U16(block);
  if (length < 6 || length > limit || !in.Has(block, length)) return;
  const size_t valueLength = in.U16(block + 2);
  const bool text = in.U16(block + 4) == 1;
  size_t keyEnd = 0;
  const std::string key = in.Utf16(block + 6, length - 6, &keyEnd);
  const size_t value = Align4(keyEnd);
  const size_t valueBytes = text ? valueLength * 2 : valueLength;
  if (depth == 0) {
    if (key != "VS_VERSION_INFO" || valueBytes < 52 || in.U32(value) != kFixedInfoSignature) {
      return;
    }
    lines->push_back("FixedFileVersion=" + FourPart(in.U32(value + 8), in.U32(value + 12)));
    lines->push_back("FixedProductVersion=" + FourPart(in.U32(value + 16), in.U32(value + 20)));
  } else if (depth == 3 && text) {
    lines->push_back(key + "=" + in.Utf16(value, valueBytes, nullptr));
  }
  if (depth == 1 && key != "StringFileInfo") return;
  for (size_t child = Align4(value + valueBytes); child + 6 <= block + length;) {
    const size_t childLength = in.U16(child);
    if (childLength == 0) break;
    WalkBlock(in, child, block + length - child, depth + 1, lines);
    child = Align4(child + childLength);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s FILE\n", argv[0]);
    return 2;
  }
  std::ifstream file(argv[1], std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "%s: cannot be read\n", argv[1]);
    return 1;
  }
  const Bytes bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const Reader in(bytes);
  const auto image = ReadHeaders(in);
  if (!image) {
    std::fprintf(stderr, "%s: not a PE file\n", argv[1]);
    return 1;
  }
  const auto resource = VersionResource(in, *image);
  if (!resource) {
    std::fprintf(stderr, "%s: no version resource\n", argv[1]);
    return 1;
  }
  std::vector<std::string> lines;
  WalkBlock(in, resource->first, resource->second, 0, &lines);
  if (lines.empty()) {
    std::fprintf(stderr, "%s: the version resource has no VS_VERSION_INFO block\n", argv[1]);
    return 1;
  }
  for (const std::string& line : lines) std::printf("%s\n", line.c_str());
  return 0;
}
