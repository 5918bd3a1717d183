#include "pc/work_files.h"

#include <algorithm>
#include <cstring>

namespace pc {

WorkFiles::Contents WorkFiles::Find(const std::string& name) const {
  const auto it = files_.find(name);
  return it == files_.end() ? nullptr : it->second;
}

WorkFiles::Contents WorkFiles::Create(const std::string& name) {
  Contents& slot = files_[name];
  // Truncating gives the old bytes back to the disk; handles still open on
  // the old file keep what they had, as they would after a delete.
  slot = std::make_shared<Bytes>();
  deleted_.erase(name);
  return slot;
}

bool WorkFiles::Remove(const std::string& name) {
  const auto it = files_.find(name);
  if (it == files_.end()) return false;
  if (keepDeleted_) deleted_[name] = *it->second;
  files_.erase(it);
  return true;
}

std::vector<std::string> WorkFiles::Names() const {
  std::vector<std::string> names;
  for (const auto& [name, file] : files_) names.push_back(name);
  return names;
}

uint64_t WorkFiles::used() const {
  uint64_t total = 0;
  for (const auto& [name, file] : files_) total += file->size();
  return total;
}

uint64_t WorkFiles::free() const {
  const uint64_t u = used();
  return u >= budget_ ? 0 : budget_ - u;
}

bool WorkFiles::IsLive(const Contents& file) const {
  return std::any_of(files_.begin(), files_.end(), [&](const auto& entry) { return entry.second == file; });
}

size_t WorkFiles::WriteAt(const Contents& file, uint32_t position, const uint8_t* data, size_t count) {
  if (count == 0) return 0;
  Bytes& bytes = *file;
  const uint64_t end = uint64_t{position} + count;
  if (end > bytes.size()) {
    // Only growth takes space; a file that was deleted while open is off the
    // disk and takes none.
    const uint64_t room = IsLive(file) ? free() : UINT64_MAX;
    const uint64_t grow = std::min<uint64_t>(end - bytes.size(), room);
    if (position > bytes.size() + grow) return 0;  // not even the gap fits
    bytes.resize(bytes.size() + grow);
    count = std::min<uint64_t>(count, bytes.size() - position);
  }
  if (count) std::memcpy(bytes.data() + position, data, count);
  return count;
}

std::map<std::string, WorkFiles::Bytes> WorkFiles::Snapshot() const {
  std::map<std::string, Bytes> all(deleted_);
  for (const auto& [name, file] : files_) all[name] = *file;
  return all;
}

}  // namespace pc
