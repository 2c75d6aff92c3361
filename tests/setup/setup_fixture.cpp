/*
 * Builds the payload archives and setup runs the tests use. A Payload keeps its entries in memory
 * and only writes them to an archive in its own temporary folder when Build is called, so Damage
 * must follow Build; the folder goes away with the object. Lines and Catalogue make
 * CRLF-terminated configuration text. SetupRun joins a simulated machine, its windows and the
 * setup application, records every progress value, and runs the application with a scripted user.
 */
#include "tests/setup/setup_fixture.h"

#include <atomic>
#include <fstream>

#include "archive/resfile.h"
#include "codec/stream.h"
#include "tests/support/unique_folder.h"

namespace orvel::setup::testing {

Payload::Payload() {
  folder_ = orvel::testing::MakeUniqueFolder("orvel-setup-test");
  path_ = (folder_ / "payload.arc").string();
}

Payload::~Payload() {
  std::error_code error;
  std::filesystem::remove_all(folder_, error);
}

Payload& Payload::Add(const std::string& name, const std::string& bytes, std::uint32_t flags) {
  entries_.push_back({name, bytes, flags});
  return *this;
}

const std::string& Payload::Build() {
  // Build always writes every entry into a fresh file instead of adding to an earlier one; on the
  // first Build there is no file yet, which remove accepts.
  std::filesystem::remove(path_);
  TResFile archive(path_, true);
  for (const Entry& e : entries_) {
    TMemorySource source(reinterpret_cast<const std::uint8_t*>(e.bytes.data()), e.bytes.size());
    // A failed entry is reported by name but does not stop the loop, so the other entries still go
    // in.
    EXPECT_NE(archive.AddEntry(source, e.name, e.flags), nullptr) << e.name;
  }
  archive.Flush();
  return path_;
}

void Payload::Damage(const std::string& name, std::uint32_t at, std::uint8_t bits) {
  std::int64_t position;
  {
    TResFile archive(path_, false);
    TResEntry* entry = archive.FindEntry(name);
    ASSERT_NE(entry, nullptr);
    ASSERT_LT(at, entry->packedSize);
    // E.g. payload start 100, entry offset 40 and at 0 give position 140; the ASSERT_LT above
    // keeps the byte inside this entry's stored bytes.
    position = archive.PayloadStart() + entry->offset + at;
  }
  std::fstream file(path_, std::ios::in | std::ios::out | std::ios::binary);
  file.seekg(position);
  char c = static_cast<char>(file.get());
  // The get above moved the position, so the put pointer is set back before the flipped byte is
  // written.
  file.seekp(position);
  file.put(static_cast<char>(c ^ bits));
}

std::string Lines(std::initializer_list<std::string> lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

std::string Catalogue(const std::string& prefix, std::initializer_list<std::string> extra) {
  // Every text carries the prefix, so a test can tell which catalogue it came from, e.g. prefix
  // "EN" gives "EN Install".
  std::string text = Lines({"[Main]", "0=" + prefix + " setup", "1001=" + prefix + " Install",
                            "1027=" + prefix + " Exit", "complete=" + prefix + " complete",
                            "[Options]", "desktop=" + prefix + " desktop",
                            "startup=" + prefix + " startup", "exec=" + prefix + " exec",
                            "readme=" + prefix + " readme"});
  for (const std::string& line : extra) text += line + "\r\n";
  return text;
}

// Members are built in declaration order (machine, windows, app), so app receives a machine and
// windows that already exist.
SetupRun::SetupRun(const std::string& archivePath, sim::MachineDescription description)
    : machine(std::move(description)), app(machine, windows, archivePath) {
  // The observer captures this, so the values go to this object's progressValues, in the order
  // reported.
  app.data().state.progressObserver = [this](int value) { progressValues.push_back(value); };
}

int SetupRun::Run(const std::function<void(sim::SimDialog&)>& user) {
  windows.SetUser(user);
  // The test requires InitInstance to return false; the outcome is read from dialogResult instead.
  EXPECT_FALSE(app.InitInstance());
  return app.dialogResult();
}

int SetupRun::Install() {
  // 1001 is the control that Catalogue labels "<prefix> Install".
  return Run([](sim::SimDialog& dialog) { dialog.Click(1001); });
}

std::vector<std::string> RecordValues(const sim::MachineRecord& record, const std::string& key) {
  std::vector<std::string> values;
  // Only exact key matches, in record order; e.g. name Path with data C:\x gives "Path=C:\x".
  for (const sim::RegistryValue& v : record.values)
    if (v.key == key) values.push_back(v.name + "=" + v.data);
  return values;
}

}  // namespace orvel::setup::testing
