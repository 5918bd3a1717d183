/*
 * Serves DOS file calls from two stores: working files kept in memory by WorkFiles, and shipped
 * files read whole from the host data folder. Open, Create and Delete first check that the name is
 * a bare 8.3 name, then lower-case it. A handle maps to a slot in a fixed table, and a slot is
 * free while its data pointer is null. Each open file keeps its own position and its read and
 * write rights.
 */
#include "pc/dos.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <system_error>

#include "pc/host_file.h"

namespace fs = std::filesystem;

namespace pc {

Dos::Dos(fs::path dataDir, uint64_t workBudget)
    : dataDir_(std::move(dataDir)), work_(workBudget), files_(kMaxHandles) {}

// The name is split at the first dot: "song.mod" passes, "song." fails on its empty extension, and
// "a.b.c" fails because the extension "b.c" holds a dot.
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

// Lower-casing gives each name one spelling, so "SONG.MOD" and "song.mod" find the same working or
// shipped file.
std::string Dos::Normalise(std::string_view name) {
  std::string s(name);
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

size_t Dos::openFiles() const {
  return static_cast<size_t>(
      std::count_if(files_.begin(), files_.end(), [](const OpenFile& f) { return f.data != nullptr; }));
}

// Handles 0 to 4 belong to the standard devices, so handles 5 to 19 map to slots 0 to 14. For
// example, handle 7 is slot 2. A slot whose data is null counts as closed.
Dos::OpenFile* Dos::Lookup(uint16_t handle) {
  if (handle < 5 || handle >= 5 + kMaxHandles) return nullptr;
  OpenFile* f = &files_[handle - 5];
  return f->data ? f : nullptr;
}

Dos::OpenFile* Dos::FreeSlot() {
  const auto slot = std::find_if(files_.begin(), files_.end(), [](const OpenFile& f) { return !f.data; });
  return slot == files_.end() ? nullptr : &*slot;
}

uint16_t Dos::HandleOf(const OpenFile* slot) const {
  return static_cast<uint16_t>(5 + (slot - files_.data()));
}

// The error starts as file-not-found, so that is what the caller gets when there is no data folder
// or no regular file of that name.
WorkFiles::Contents Dos::ReadShipped(const std::string& name, uint16_t& error) const {
  error = kFileNotFound;
  if (dataDir_.empty()) return nullptr;
  const fs::path path = dataDir_ / name;
  std::error_code ec;
  if (!fs::is_regular_file(path, ec)) return nullptr;
  auto bytes = std::make_shared<WorkFiles::Bytes>();
  switch (ReadHostFile(path, *bytes)) {
    case HostFileRead::kCannotOpen:
      error = kAccessDenied;
      return nullptr;
    case HostFileRead::kCannotRead:
      error = kReadFault;
      return nullptr;
    case HostFileRead::kRead:
      break;
  }
  error = 0;
  return bytes;
}

// Access 1 gives no read right. The write right needs access 1 or 2 and a working file, so a
// shipped file opened with access 2 reads normally but refuses writes with access denied.
uint16_t Dos::Open(std::string_view name, uint8_t access, uint16_t& handle) {
  if (!IsPlainName(name)) return kPathNotFound;
  if (access > 2) return kInvalidAccess;
  OpenFile* slot = FreeSlot();
  if (!slot) return kTooManyOpenFiles;
  const std::string n = Normalise(name);
  WorkFiles::Contents data = work_.Find(n);
  // Shipped files are read only for the program, whatever it asks for:
  // writes to them fail as on a write-protected disk.
  const bool shipped = !data;
  if (shipped) {
    uint16_t error = 0;
    data = ReadShipped(n, error);
    if (!data) return error;
  }
  *slot = OpenFile{std::move(data), 0, access != 1, access != 0 && !shipped};
  handle = HandleOf(slot);
  return 0;
}

uint16_t Dos::Create(std::string_view name, uint16_t& handle) {
  if (!IsPlainName(name)) return kPathNotFound;
  OpenFile* slot = FreeSlot();
  if (!slot) return kTooManyOpenFiles;
  *slot = OpenFile{work_.Create(Normalise(name)), 0, true, true};
  handle = HandleOf(slot);
  return 0;
}

uint16_t Dos::Read(uint16_t handle, void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  if (!f->canRead) return kAccessDenied;
  const WorkFiles::Bytes& bytes = *f->data;
  // A position at or past the end reads nothing and still succeeds, with done 0; that is how the
  // program sees end of file.
  if (f->position < bytes.size()) {
    const size_t n = std::min<size_t>(count, bytes.size() - f->position);
    std::memcpy(buffer, bytes.data() + f->position, n);
    f->position += static_cast<uint32_t>(n);
    done = static_cast<uint16_t>(n);
  }
  return 0;
}

uint16_t Dos::Write(uint16_t handle, const void* buffer, uint16_t count, uint16_t& done) {
  done = 0;
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  if (!f->canWrite) return kAccessDenied;
  // A full disk is not an error in DOS: the write just reports fewer bytes.
  const size_t n = work_.WriteAt(f->data, f->position, static_cast<const uint8_t*>(buffer), count);
  f->position += static_cast<uint32_t>(n);
  done = static_cast<uint16_t>(n);
  return 0;
}

uint16_t Dos::Seek(uint16_t handle, uint32_t position) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  f->position = position;  // past the end is allowed, as in DOS
  return 0;
}

uint16_t Dos::Tell(uint16_t handle, uint32_t& position) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  position = f->position;
  return 0;
}

uint16_t Dos::FileSize(uint16_t handle, uint32_t& size) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  size = static_cast<uint32_t>(f->data->size());
  return 0;
}

uint16_t Dos::Close(uint16_t handle) {
  OpenFile* f = Lookup(handle);
  if (!f) return kInvalidHandle;
  *f = OpenFile{};
  return 0;
}

uint16_t Dos::Delete(std::string_view name) {
  if (!IsPlainName(name)) return kPathNotFound;
  const std::string n = Normalise(name);
  // Only working files can be removed. A shipped file of that name gives access denied, and a name
  // found in neither store gives file not found.
  if (work_.Remove(n)) return 0;
  std::error_code ec;
  if (!dataDir_.empty() && fs::is_regular_file(dataDir_ / n, ec)) return kAccessDenied;
  return kFileNotFound;
}

}  // namespace pc
