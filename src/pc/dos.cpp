#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <system_error>

namespace fs = std::filesystem;

namespace pc {

Dos::Dos(fs::path dataDir, fs::path runDir)
    : dataDir_(std::move(dataDir)), runDir_(std::move(runDir)), files_(kMaxHandles) {}

Dos::~Dos() {
  for (auto& f : files_) {
    if (f.file) std::fclose(f.file);
  }
}

bool Dos::IsPlainName(std::string_view name) {
  const auto dot = name.find('.');
  const std::string_view base = name.substr(0, dot);
  const std::string_view ext = dot == std::string_view::npos ? std::string_view{} : name.substr(dot + 1);
  if (base.empty() || base.size() > 8 || ext.size() > 3) return false;
  if (dot != std::string_view::npos && ext.empty()) return false;
  auto ok = [](std::string_view part) {
    return std::all_of(part.begin(), part.end(), [](char c) {
      return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '~' ||
             c == '!' || c == '#' || c == '$' || c == '&';
    });
  };
  return ok(base) && ok(ext);
}

std::string Dos::Normalise(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t Dos::openFiles() const {
  return static_cast<size_t>(std::count_if(files_.begin(), files_.end(),
                                           [](const OpenFile& f) { return f.file != nullptr; }));
}

Dos::OpenFile* Dos::Lookup(uint16_t handle) {
  if (handle < 5 || handle >= 5 + kMaxHandles) return nullptr;
  OpenFile* f = &files_[handle - 5];
  return f->file ? f : nullptr;
}


uint16_t Dos::Open(std::string_view name, uint8_t access, uint16_t& handle) {
  if (!IsPlainName(name)) return kPathNotFound;
  if (access > 2) return 12;  // invalid access code
  auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.file; });
  if (slot == files_.end()) return kTooManyOpenFiles;
  const std::string n = Normalise(name);
  std::error_code ec;
  fs::path path = runDir_ / n;
  bool shipped = false;
  if (!fs::is_regular_file(path, ec)) {
    path = dataDir_ / n;
    shipped = true;
    if (dataDir_.empty() || !fs::is_regular_file(path, ec)) return kFileNotFound;
  }
  // Shipped files are read only for the show, whatever it asks for: writes
  // to them fail as on a write-protected disk.
  const bool wantWrite = access != 0;
  std::FILE* file = std::fopen(path.c_str(), wantWrite && !shipped ? "r+b" : "rb");
  if (!file) return kAccessDenied;
  slot->file = file;
  slot->canRead = access != 1;
  slot->canWrite = wantWrite && !shipped;
  handle = static_cast<uint16_t>(5 + (slot - files_.begin()));
  return 0;
}

uint16_t Dos::Create(std::string_view name, uint16_t& handle) {
  if (!IsPlainName(name)) return kPathNotFound;
  auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.file; });
  if (slot == files_.end()) return kTooManyOpenFiles;
  std::FILE* file = std::fopen((runDir_ / Normalise(name)).c_str(), "w+b");
  if (!file) return kAccessDenied;
  slot->file = file;
  slot->canRead = true;
  slot->canWrite = true;
  handle = static_cast<uint16_t>(5 + (slot - files_.begin()));
  return 0;
}

uint16_t Dos::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  if (!f->canRead) return kAccessDenied;
  std::fflush(f->file);
  const size_t n = std::fread(buffer, 1, count, f->file);
  if (n < count && std::ferror(f->file)) return kReadFault;
  done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t Dos::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  if (!f->canWrite) return kAccessDenied;
  // A full disk is not an error in DOS: the write just reports fewer bytes.
  const uint16_t allowed = static_cast<uint16_t>(std::min<uint64_t>(count, diskSpace_));
  const size_t n = std::fwrite(buffer, 1, allowed, f->file);
  if (n < allowed) return kWriteFault;
  if (diskSpace_ != UINT64_MAX) diskSpace_ -= n;
  done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t Dos::Seek(uint16_t handle, uint32_t position) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  if (std::fseek(f->file, static_cast<long>(position), SEEK_SET) != 0) return kReadFault;
  return 0;
}

uint16_t Dos::Tell(uint16_t handle, uint32_t& position) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  position = static_cast<uint32_t>(std::ftell(f->file));
  return 0;
}

uint16_t Dos::FileSize(uint16_t handle, uint32_t& size) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  const long here = std::ftell(f->file);
  std::fseek(f->file, 0, SEEK_END);
  size = static_cast<uint32_t>(std::ftell(f->file));
  std::fseek(f->file, here, SEEK_SET);
  return 0;
}

uint16_t Dos::Close(uint16_t handle) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  const bool ok = std::fclose(f->file) == 0;
  *f = OpenFile{};
  return ok ? 0 : kWriteFault;
}

uint16_t Dos::Delete(std::string_view name) {
  if (!IsPlainName(name)) return kPathNotFound;
  const std::string n = Normalise(name);
  std::error_code ec;
  const fs::path path = runDir_ / n;
  if (fs::is_regular_file(path, ec)) return fs::remove(path, ec) ? 0 : kAccessDenied;
  if (!dataDir_.empty() && fs::is_regular_file(dataDir_ / n, ec)) return kAccessDenied;
  return kFileNotFound;
}

}  // namespace pc
