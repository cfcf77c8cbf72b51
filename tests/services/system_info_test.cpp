#include "project/Launcher/services/system/system_info.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <map>
#include <set>

#include "platform/system/machine_registry.h"
#include "platform/files/file_operations.h"
#include "tests/services/fake_system_source.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

TEST(SystemInfoTest, UtcDateTimeIsZeroPadded) {
  std::string date, time;
  ASSERT_TRUE(FormatUtcDateTime(981173106, date, time));  // 2001-02-03 04:05:06 UTC
  EXPECT_EQ(date, "2001-02-03");
  EXPECT_EQ(time, "04:05:06");

  struct tm early = {};
  early.tm_year = 999 - 1900;
  early.tm_mon = 11;
  early.tm_mday = 31;
  early.tm_hour = 23;
  early.tm_min = 59;
  early.tm_sec = 58;
  ASSERT_TRUE(FormatUtcDateTime(timegm(&early), date, time));
  EXPECT_EQ(date, " 999-12-31");
  EXPECT_EQ(time, "23:59:58");

  struct Moment {
    std::time_t seconds;
    const char* date;
    const char* time;
  } moments[] = {
      {0, "1970-01-01", "00:00:00"},
      {-1, "1969-12-31", "23:59:59"},
      {951825600, "2000-02-29", "12:00:00"},
      {4107542399, "2100-02-28", "23:59:59"},
      {4107542400, "2100-03-01", "00:00:00"},
  };
  for (const Moment& m : moments) {
    SCOPED_TRACE(m.seconds);
    ASSERT_TRUE(FormatUtcDateTime(m.seconds, date, time));
    EXPECT_EQ(date, m.date);
    EXPECT_EQ(time, m.time);
  }

  ASSERT_TRUE(GetUtcDateTime(date, time));
  EXPECT_EQ(date.size(), 10u);
  EXPECT_EQ(time.size(), 8u);
}

TEST(SystemInfoTest, SystemValuesComeFromTheSystemFiles) {
  FakeSystemSource source;
  source.files["/proc/cpuinfo"] =
      "processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: Test CPU @ 3.00GHz\n\n"
      "processor\t: 1\nmodel name\t: Second\n";
  source.files["/etc/machine-id"] = "0123456789abcdef0123456789abcdef\n";
  source.files["/etc/os-release"] = "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\n";

  EXPECT_EQ(GetWindowsVersion(), "6.1.0-13-amd64");
  EXPECT_EQ(GetCpuName(), "Test CPU @ 3.00GHz");
  EXPECT_EQ(ReadMachineRegistryString(u"SOFTWARE\\Microsoft\\Cryptography\\", "MachineGuid"),
            "0123456789abcdef0123456789abcdef");
  EXPECT_EQ(ReadMachineRegistryString(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\",
                                      "ProductName"),
            "Debian GNU/Linux 12 (bookworm)");
  EXPECT_EQ(ReadMachineRegistryDword(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\",
                                     "CurrentMajorVersionNumber"),
            "6");
  EXPECT_EQ(ReadMachineRegistryDword(u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\",
                                     "ProductName"),
            "0");  // not a 4-byte value
  EXPECT_EQ(ReadMachineRegistryString(u"SOFTWARE\\No\\Such\\Key", "x"), "");

  // Missing sources leave the documented empty forms.
  source.files.clear();
  source.kernel_release.clear();
  EXPECT_EQ(GetWindowsVersion(), "0.0.");
  EXPECT_EQ(GetCpuName(), "");
  source.files["/proc/cpuinfo"] = "model name\t: " + std::string(300, 'x') + "\n";
  EXPECT_EQ(GetCpuName(), "");  // does not fit the 260-byte value buffer
}

// A registry of plain maps; keys that are not listed cannot be opened.
class FakeRegistry : public platform::MachineRegistry {
 public:
  FakeRegistry() { platform::SetMachineRegistryForTesting(this); }
  ~FakeRegistry() override { platform::SetMachineRegistryForTesting(nullptr); }
  bool CanOpenKey(const std::string& key, bool forWriting) override {
    return (forWriting ? writable : readable).count(key) > 0;
  }
  bool ReadValue(const std::string& key, const std::string& name,
                 platform::RegistryValue* out) override {
    auto it = values.find(key + "|" + name);
    if (it == values.end()) return false;
    out->type = platform::RegistryValue::Type::kString;
    out->text = it->second;
    return true;
  }
  bool WriteString(const std::string& key, const std::string& name,
                   const std::string& value) override {
    ++writes;
    if (fail_writes) return false;
    values[key + "|" + name] = value;
    return true;
  }
  std::set<std::string> readable, writable;
  std::map<std::string, std::string> values;
  bool fail_writes = false;
  int writes = 0;
};

TEST(SystemInfoTest, SetMachineRegistryStringWritesOnlyAChange) {
  FakeRegistry registry;
  registry.readable = {"Fonts"};
  registry.writable = {"Fonts"};
  EXPECT_EQ(SetMachineRegistryString(u"Fonts", u"", u"Sans (TrueType)", u"sans.ttf"), 1);
  EXPECT_EQ(SetMachineRegistryString(u"Fonts", u"", u"Sans (TrueType)", u"sans.ttf"), 0);
  EXPECT_EQ(registry.writes, 1);
  EXPECT_EQ(SetMachineRegistryString(u"Fonts", u"", u"Sans (TrueType)", u"Sans.ttf"), 1);
  std::u16string long_value(300, u'v');  // compared whole, so written once only
  EXPECT_EQ(SetMachineRegistryString(u"Fonts", u"", u"long", long_value), 1);
  EXPECT_EQ(SetMachineRegistryString(u"Fonts", u"", u"long", long_value), 0);
}

TEST(SystemInfoTest, SetMachineRegistryStringFallsBack) {
  FakeRegistry registry;
  registry.readable = {"Plain"};
  registry.writable = {"Plain"};
  EXPECT_EQ(SetMachineRegistryString(u"Wow", u"Plain", u"VDLLauncher", u"/opt/l/launcher.exe"), 1);
  EXPECT_EQ(registry.values["Plain|VDLLauncher"], "/opt/l/launcher.exe");
  EXPECT_EQ(SetMachineRegistryString(u"Wow", u"Plain", u"VDLLauncher", u"/opt/l/launcher.exe"), 0);
  EXPECT_EQ(SetMachineRegistryString(u"Wow", u"", u"VDLLauncher", u"/opt/l/launcher.exe"), -1);
  registry.fail_writes = true;
  EXPECT_EQ(SetMachineRegistryString(u"Wow", u"Plain", u"VDLLauncher", u"/other"), -1);
}

class UserConfigTest : public ::testing::Test {
 protected:
  TempFolder config_;
  ScopedEnv config_home_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(UserConfigTest, RunValueIsAnAutostartEntry) {
  const std::u16string wow = u"SOFTWARE\\WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::u16string plain = u"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
  const std::u16string program = u"/opt/My Games/\"L\"/launcher.exe";
  EXPECT_EQ(SetMachineRegistryString(wow, plain, u"VDLLauncher", program), 1);
  EXPECT_EQ(SetMachineRegistryString(wow, plain, u"VDLLauncher", program), 0);

  std::string desktop;
  ASSERT_TRUE(platform::ReadFileToString(config_.Join("autostart/VDLLauncher.desktop"), desktop));
  EXPECT_NE(desktop.find("Exec=\"/opt/My Games/\\\\\"L\\\\\"/launcher.exe\"\n"), std::string::npos)
      << desktop;
  EXPECT_EQ(ReadMachineRegistryString(plain, "VDLLauncher"), "/opt/My Games/\"L\"/launcher.exe");

  EXPECT_EQ(SetMachineRegistryString(wow, plain, u"../escape", program), -1);
  EXPECT_FALSE(std::filesystem::exists(config_.Join("escape.desktop")));
}

TEST_F(UserConfigTest, FontValuesAreKept) {
  const std::u16string fonts = u"SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\Fonts";
  EXPECT_EQ(SetMachineRegistryString(fonts, u"", u"Source Han Sans (TrueType)", u"han.otf"), 1);
  EXPECT_EQ(SetMachineRegistryString(fonts, u"", u"Other\tname", u"other.otf"), 1);
  EXPECT_EQ(SetMachineRegistryString(fonts, u"", u"Source Han Sans (TrueType)", u"han.otf"), 0);
  EXPECT_EQ(ReadMachineRegistryString(fonts, "Other\tname"), "other.otf");
  EXPECT_EQ(SetMachineRegistryString(u"SOFTWARE\\Read\\Only", u"", u"x", u"y"), -1);
}

}  // namespace
