// The Windows installer under Wine, as a user meets it: installed without a
// question and without an administrator, it puts the zip's files in
// %LOCALAPPDATA%\Programs\kobrix, its entries in the Start menu and kobrix in
// the list of installed programs; the installed programs play as the Linux
// build does; removing it takes away what it installed and nothing else.
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <set>

#include "tests/testing.h"
#include "tests/windows/wine.h"
#include "tools/data/demo/data_set.h"

namespace kobrix::testing {
namespace {

namespace fs = std::filesystem;

// The installer's own windows would wait for a click, and winemenubuilder
// would copy the Start menu into this machine's desktop menus.
const std::vector<std::string> kQuiet = {"WINEDLLOVERRIDES=mscoree,mshtml,winemenubuilder.exe="};

// Every file below dir, by its path relative to dir.
std::set<std::string> FilesBelow(const fs::path& dir) {
  std::set<std::string> files;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dir, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (it->is_regular_file()) files.insert(fs::relative(it->path(), dir).generic_string());
  }
  return files;
}

// msiinfo's and Wine's tools' lines end in CR LF.
std::string Lines(std::string text) {
  std::erase(text, '\r');
  return text;
}

bool Holds(const std::vector<uint8_t>& bytes, const std::string& ascii) {
  std::string utf16;
  for (const char c : ascii) utf16 += std::string{c, '\0'};
  const std::string text(bytes.begin(), bytes.end());
  return text.find(ascii) != std::string::npos || text.find(utf16) != std::string::npos;
}

class WineInstaller : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const std::string why = WineMissing(); !why.empty()) GTEST_SKIP() << why;
    if (RunProgram("msiinfo", {"-h"}, dir_.path()).code < 0) GTEST_SKIP() << "no msiinfo (Debian's msitools)";
    const fs::path top = WindowsProgram("kobrix").parent_path().parent_path();
    for (const auto& entry : fs::directory_iterator(top)) {
      const std::string name = entry.path().filename().string();
      if (name.starts_with("kobrix-") && name.ends_with("-win64.msi")) msi_ = entry.path();
    }
    if (msi_.empty()) GTEST_SKIP() << "no installer in " << top << "; scripts/windows builds it";
    stage_ = top / msi_.stem();  // the zip's folder, which the installer was made from
    if (!fs::is_directory(stage_)) GTEST_SKIP() << "no " << stage_;
    if (fs::last_write_time(msi_) < fs::last_write_time(WindowsProgram("kobrix"))) {
      GTEST_SKIP() << msi_ << " is older than kobrix.exe; scripts/windows brings it up to date";
    }
    version_ = msi_.stem().string().substr(7);
    version_ = version_.substr(0, version_.find('-'));
    local_ = WindowsFolder("%LOCALAPPDATA%");
    roaming_ = WindowsFolder("%APPDATA%");
    ASSERT_FALSE(local_.empty() || roaming_.empty());
    installed_ = local_ / "Programs/kobrix";
    menu_ = roaming_ / "Microsoft/Windows/Start Menu/Programs/kobrix";
    // The prefix is shared: nothing of another run.
    RunProgram("wine", {"msiexec", "/x", msi_.string(), "/qn"}, dir_.path(), kQuiet);
    fs::remove_all(installed_);
    fs::remove_all(local_ / "kobrix");
  }
  void TearDown() override {
    if (msi_.empty() || local_.empty()) return;
    RunProgram("wine", {"msiexec", "/x", msi_.string(), "/qn"}, dir_.path(), kQuiet);
    fs::remove_all(installed_);
    fs::remove_all(local_ / "kobrix");
    std::error_code ec;
    fs::remove(local_ / "Programs", ec);  // only when it is empty
  }
  fs::path WindowsFolder(const std::string& variable) {
    const Ran r = RunProgram("wine", {"cmd", "/c", "echo", variable}, dir_.path());
    return LinuxPathOf(r.out.substr(0, r.out.find_first_of("\r\n")));
  }
  std::string Table(const std::string& table) {
    return Lines(RunProgram("msiinfo", {"export", msi_.string(), table}, dir_.path()).out);
  }
  std::string InstalledList() { return Lines(RunProgram("wine", {"uninstaller", "--list"}, dir_.path(), kQuiet).out); }

  TempDir dir_;
  fs::path msi_, stage_, local_, roaming_, installed_, menu_;
  std::string version_;
};

TEST_F(WineInstaller, TablesNameKobrixPerUserWithItsIcon) {
  const std::string tables = Lines(RunProgram("msiinfo", {"tables", msi_.string()}, dir_.path()).out);
  for (const char* t : {"File", "Component", "Directory", "Feature", "Shortcut", "Registry", "Icon", "Upgrade",
                        "Property", "RemoveFile"}) {
    EXPECT_NE(tables.find(std::string(t) + "\n"), std::string::npos) << "no table " << t << " in\n" << tables;
  }
  const std::string properties = Table("Property");
  for (const std::string& row : std::vector<std::string>{"ProductName\tkobrix\n", "ProductVersion\t" + version_ + "\n",
                                                         "ARPPRODUCTICON\tkobrix.ico\n"}) {
    EXPECT_NE(properties.find(row), std::string::npos) << row << " not in\n" << properties;
  }
  // Per user: no ALLUSERS, so Windows asks for no administrator.
  EXPECT_EQ(properties.find("ALLUSERS"), std::string::npos) << properties;
  EXPECT_NE(Table("Directory").find("UserPrograms\tLocalAppDataFolder\tPrograms\n"), std::string::npos);
}

TEST_F(WineInstaller, InstallsPlaysAndUninstallsLeavingTheUsersData) {
  const Ran install = RunProgram("wine", {"msiexec", "/i", msi_.string(), "/qn"}, dir_.path(), kQuiet);
  ASSERT_EQ(install.code, 0) << install.err;

  // The zip's files, byte for byte.
  const std::set<std::string> files = FilesBelow(stage_);
  ASSERT_GE(files.size(), 5u);
  EXPECT_EQ(FilesBelow(installed_), files);
  for (const std::string& f : files) EXPECT_TRUE(ReadFile(installed_ / f) == ReadFile(stage_ / f)) << f;
  // The Start menu's entries, pointing at the installed programs.
  struct Entry {
    std::string name, target;
  };
  for (const Entry& e : {Entry{"kobrix", "kobrix.exe"}, Entry{"Make the demo data set", "kobrix-data.exe"},
                         Entry{"kobrix README", "README.txt"}}) {
    const fs::path lnk = menu_ / (e.name + ".lnk");
    ASSERT_TRUE(fs::exists(lnk)) << lnk;
    EXPECT_TRUE(Holds(ReadFile(lnk), e.target)) << lnk << " does not name " << e.target;
  }
  // kobrix in the list of installed programs, with its version, publisher and icon.
  EXPECT_NE(InstalledList().find("|||kobrix\n"), std::string::npos) << InstalledList();
  const std::string properties = Table("Property");
  const size_t code_at = properties.find("ProductCode\t");
  ASSERT_NE(code_at, std::string::npos) << properties;
  const std::string product_code = properties.substr(code_at + 12, 38);  // {XXXXXXXX-...}
  std::string entry;
  for (const char* root : {"HKCU", "HKLM"}) {
    const Ran q =
        RunProgram("wine",
                   {"reg", "query",
                    std::string(root) + "\\Software\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + product_code},
                   dir_.path(), kQuiet);
    if (q.code == 0) entry += Lines(q.out);
  }
  for (const std::string& value :
       std::vector<std::string>{"DisplayName    REG_SZ    kobrix", "DisplayVersion    REG_SZ    " + version_,
                                "Publisher    REG_SZ    The kobrix developers", "InstallLocation    REG_SZ    C:\\"}) {
    EXPECT_NE(entry.find(value), std::string::npos) << value << " not in\n" << entry;
  }

  // The list's icon is kobrix's: Windows Installer keeps it for the product.
  const std::string products = Lines(
      RunProgram("wine", {"reg", "query", "HKCU\\Software\\Microsoft\\Installer\\Products", "/s"}, dir_.path(), kQuiet)
          .out);
  const std::string icon_key = "ProductIcon    REG_SZ    ";
  const size_t icon_at = products.find(icon_key);
  ASSERT_NE(icon_at, std::string::npos) << products;
  const size_t from = icon_at + icon_key.size();
  const fs::path icon = LinuxPathOf(products.substr(from, products.find('\n', from) - from));
  EXPECT_TRUE(ReadFile(icon) == ReadFile(msi_.parent_path() / "kobrix.ico")) << icon << " is not kobrix's icon";

  // The installed programs: the demo set into the user's data folder, and a
  // show from a folder without data that plays it as the Linux build does.
  const Ran made = RunProgram(installed_ / "kobrix-data.exe", {"make"}, dir_.path());
  ASSERT_EQ(made.code, 0) << made.err;
  std::string error;
  ASSERT_TRUE(data::MakeDataSet(dir_ / "data", error)) << error;
  fs::create_directories(dir_ / "elsewhere");
  const std::vector<std::string> show = {"--headless", "--keys", "2,2,1", "--clock", "10:00:00", "--trace"};
  auto with = [&](const std::string& trace) {
    std::vector<std::string> args = show;
    args.push_back(trace);
    return args;
  };
  const Ran windows_run = RunProgram(installed_ / "kobrix.exe", with("windows.txt"), dir_ / "elsewhere");
  EXPECT_EQ(windows_run.code, 0) << windows_run.err;
  std::vector<std::string> linux_args = with((dir_ / "linux.txt").string());
  linux_args.insert(linux_args.end(), {"--data", (dir_ / "data").string()});
  ASSERT_EQ(RunProgram(KobrixBinary(), linux_args, dir_.path()).code, 0);
  const auto trace = ReadFile(dir_ / "linux.txt");
  ASSERT_GT(trace.size(), 100000u);
  EXPECT_TRUE(ReadFile(dir_ / "elsewhere/windows.txt") == trace) << "the installed kobrix.exe's trace differs";

  // A screenshot taken in the program's folder is the user's: it stays, with
  // the folder; everything installed goes, and the data set stays.
  WriteFile(installed_ / "kobrix-0001.png", {1, 2, 3});
  const Ran remove = RunProgram("wine", {"msiexec", "/x", msi_.string(), "/qn"}, dir_.path(), kQuiet);
  ASSERT_EQ(remove.code, 0) << remove.err;
  EXPECT_EQ(FilesBelow(installed_), std::set<std::string>{"kobrix-0001.png"});
  EXPECT_FALSE(fs::exists(menu_)) << "the Start menu folder stays";
  EXPECT_EQ(InstalledList().find("|||kobrix\n"), std::string::npos) << InstalledList();
  for (int n = 1; n <= 9; ++n) {
    const std::string name = "KOBRIX0" + std::to_string(n) + ".RVX";
    EXPECT_TRUE(ReadFile(local_ / "kobrix" / name) == ReadFile(dir_ / "data" / name)) << name << " was not left";
  }
}

// The manifests winget and scoop would install this release by name the
// files scripts/windows made, by the download names a release gives them,
// with their SHA-256; winget's installer entry knows the MSI by its product code.
TEST(ReleaseManifests, NameTheDownloadsWithTheirHashes) {
  const fs::path top = WindowsProgram("kobrix").parent_path().parent_path();
  fs::path msi;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(top, ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("kobrix-") && name.ends_with("-win64.msi")) msi = entry.path();
  }
  if (msi.empty()) GTEST_SKIP() << "no installer in " << top << "; scripts/windows builds it";
  TempDir dir;
  const std::string name = msi.stem().string();  // kobrix-VERSION-win64
  const std::string version = name.substr(7, name.size() - 13);
  const fs::path zip = top / (name + ".zip");
  auto sha = [&](const fs::path& file) {
    const Ran r = RunProgram("sha256sum", {file.string()}, dir.path());
    return r.out.substr(0, 64);
  };
  auto text = [](const fs::path& file) {
    const std::vector<uint8_t> b = ReadFile(file);
    return std::string(b.begin(), b.end());
  };
  auto upper = [](std::string s) {
    for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
  };
  const std::string msi_sha = sha(msi), zip_sha = sha(zip);
  ASSERT_EQ(msi_sha.size(), 64u);
  ASSERT_EQ(zip_sha.size(), 64u);

  const fs::path winget = top / "manifests/winget/manifests/k/Kobrix/Kobrix" / version;
  const std::string installer = text(winget / "Kobrix.Kobrix.installer.yaml");
  const std::string properties = Lines(RunProgram("msiinfo", {"export", msi.string(), "Property"}, dir.path()).out);
  const size_t code_at = properties.find("ProductCode\t");
  ASSERT_NE(code_at, std::string::npos) << properties;
  for (const std::string& line : std::vector<std::string>{
           "PackageVersion: \"" + version + "\"\n", "InstallerSha256: " + upper(msi_sha) + "\n",
           "InstallerSha256: " + upper(zip_sha) + "\n", "/" + name + ".msi\n", "/" + name + ".zip\n",
           "  ProductCode: \"" + properties.substr(code_at + 12, 38) + "\"\n", "  InstallerType: wix\n",
           "  Scope: user\n", "  - RelativeFilePath: " + name + "\\kobrix.exe\n"}) {
    EXPECT_NE(installer.find(line), std::string::npos) << line << " not in\n" << installer;
  }
  const std::string locale = text(winget / "Kobrix.Kobrix.locale.en-US.yaml");
  EXPECT_NE(locale.find("License: MIT\n"), std::string::npos) << locale;
  EXPECT_NE(text(winget / "Kobrix.Kobrix.yaml").find("ManifestType: version\n"), std::string::npos);

  const std::string scoop = text(top / "manifests/scoop/kobrix.json");
  for (const std::string& line :
       std::vector<std::string>{"\"version\": \"" + version + "\",", "\"hash\": \"" + zip_sha + "\",",
                                "/" + name + ".zip\",", "\"extract_dir\": \"" + name + "\"", "\"license\": \"MIT\","}) {
    EXPECT_NE(scoop.find(line), std::string::npos) << line << " not in\n" << scoop;
  }
  // JSON that a reader takes (python3 made the installer's codes, so it is there).
  const Ran json =
      RunProgram("python3", {"-m", "json.tool", (top / "manifests/scoop/kobrix.json").string()}, dir.path());
  EXPECT_EQ(json.code, 0) << json.err;
}

}  // namespace
}  // namespace kobrix::testing
