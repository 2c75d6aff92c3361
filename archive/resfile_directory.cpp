#include "archive/resfile_directory.h"

#include <algorithm>

#include "runtime/name_order.h"

namespace {

bool nameBelow(const std::unique_ptr<TResEntry>& entry, std::string_view name) {
  return std::string_view(entry->name) < name;
}

}  // namespace

std::size_t TResDirectory::LowerBound(std::string_view name) const {
  return static_cast<std::size_t>(
      std::lower_bound(entries_.begin(), entries_.end(), name, nameBelow) - entries_.begin());
}

TResEntry* TResDirectory::Find(std::string_view name) const {
  const std::size_t at = LowerBound(name);
  return at < entries_.size() && entries_[at]->name == name ? entries_[at].get() : nullptr;
}

TResEntry& TResDirectory::Enter(std::string_view name) {
  const std::size_t at = LowerBound(name);
  if (at < entries_.size() && entries_[at]->name == name) return *entries_[at];
  auto entry = std::make_unique<TResEntry>();
  entry->name.assign(name);
  TResEntry& added = *entry;
  entries_.insert(entries_.begin() + static_cast<std::ptrdiff_t>(at), std::move(entry));
  if (at <= walk_) ++walk_;  // in front of the record Next hands out
  return added;
}

bool TResDirectory::Remove(std::string_view name) {
  const std::size_t at = LowerBound(name);
  if (at == entries_.size() || entries_[at]->name != name) return false;
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(at));
  // Removing the record Next hands out leaves the one behind it there.
  if (at < walk_) --walk_;
  return true;
}

TResEntry& TResDirectory::Append() {
  entries_.push_back(std::make_unique<TResEntry>());
  return *entries_.back();
}

// Records of one name stay in file order while sorted, so the last of them
// is the one kept. Sorting once keeps a directory listed in reverse order
// from costing a move of the whole vector per record.
void TResDirectory::Order() {
  std::vector<NamedPosition> order(entries_.size());
  for (std::size_t k = 0; k < order.size(); ++k) {
    TResEntry* entry = entries_[k].release();
    order[k] = {entry->name, k, entry};
  }
  orderByName(order);
  for (std::size_t k = 0; k < order.size(); ++k) entries_[k].reset(static_cast<TResEntry*>(order[k].item));
  std::size_t kept = 0;
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    if (k + 1 < entries_.size() && entries_[k + 1]->name == entries_[k]->name) continue;
    entries_[kept++] = std::move(entries_[k]);
  }
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(kept), entries_.end());
  walk_ = kept;
}

TResEntry* TResDirectory::First() {
  walk_ = 0;
  return Next();
}

TResEntry* TResDirectory::Next() {
  return walk_ < entries_.size() ? entries_[walk_++].get() : nullptr;
}
