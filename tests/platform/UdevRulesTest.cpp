// The kit's udev rules (packaging/udev): every line is a comment, blank, or a rule of known keys
// and operators; every GOTO has its LABEL; and run over the events that adapters make, the rules
// do what the README says. udev's own parser checks them too: `udevadm verify` where it exists,
// else `udevadm test` over the rules in a private mount namespace.
#include <fnmatch.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/OtherPrograms.h"

namespace {

namespace fs = std::filesystem;

const fs::path kRulesFolder = KIT_UDEV_RULES_DIR;
const fs::path kKitRules = kRulesFolder / "60-korvel-service-kit.rules";

struct Key {
  std::string name;       // "ATTRS"
  std::string attribute;  // "idVendor"; empty for keys without one
  std::string op;         // == != = += :=
  std::string value;
  bool Matches() const { return op == "==" || op == "!="; }
};
using Rule = std::vector<Key>;

// Keys that compare, keys that assign, and those that do either; whether the key takes {name}.
struct KeyKind {
  bool compares;
  bool assigns;
  bool attribute;
};
const std::map<std::string, KeyKind> kKnownKeys = {
    {"ACTION", {true, false, false}},     {"SUBSYSTEM", {true, false, false}},
    {"SUBSYSTEMS", {true, false, false}}, {"KERNEL", {true, false, false}},
    {"KERNELS", {true, false, false}},    {"DRIVER", {true, false, false}},
    {"DRIVERS", {true, false, false}},    {"ATTRS", {true, false, true}},
    {"ATTR", {true, true, true}},         {"ENV", {true, true, true}},
    {"TAG", {true, true, false}},         {"GROUP", {false, true, false}},
    {"MODE", {false, true, false}},       {"GOTO", {false, true, false}},
    {"LABEL", {false, true, false}},
};

// The rules of a file; a line that is none adds a failure naming it.
std::vector<Rule> ParseRules(const fs::path& file) {
  static const std::regex kKey(R"re(^([A-Z_]+)(\{([A-Za-z0-9_]+)\})?(==|!=|\+=|:=|=)"([^"]*)"$)re");
  std::ifstream in(file);
  EXPECT_TRUE(in) << file;
  std::vector<Rule> rules;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    const auto first = line.find_first_not_of(" \t");
    if (first == std::string::npos || line[first] == '#') continue;
    Rule rule;
    std::string rest = line.substr(first);
    for (std::size_t start = 0; start <= rest.size();) {
      // Values hold no commas in these files; a key ends at the next ", ".
      std::size_t end = rest.find(", ", start);
      if (end == std::string::npos) end = rest.size();
      const std::string text = rest.substr(start, end - start);
      std::smatch parts;
      if (!std::regex_match(text, parts, kKey)) {
        ADD_FAILURE() << file.filename() << ":" << number << ": not a key: " << text;
        break;
      }
      Key key{parts[1], parts[3], parts[4], parts[5]};
      const auto kind = kKnownKeys.find(key.name);
      if (kind == kKnownKeys.end() || kind->second.attribute != !key.attribute.empty() ||
          (key.Matches() ? !kind->second.compares : !kind->second.assigns)) {
        ADD_FAILURE() << file.filename() << ":" << number << ": unknown key or wrong operator: "
                      << text;
      }
      rule.push_back(key);
      start = end + 2;
    }
    rules.push_back(rule);
  }
  return rules;
}

// One uevent: the device's own properties and its ancestors' attributes, nearest first.
struct Event {
  std::string action = "add";
  std::string subsystem;
  std::string driver;
  std::map<std::string, std::string> attributes;       // of the device itself
  std::vector<std::map<std::string, std::string>> ancestors;  // for ATTRS, the device included
};

struct Outcome {
  std::map<std::string, std::string> env;
  std::set<std::string> tags;
  std::map<std::string, std::string> written;  // ATTR assignments
};

bool Glob(const std::string& pattern, const std::string& value) {
  std::size_t start = 0;
  for (;;) {
    const std::size_t bar = pattern.find('|', start);
    const std::string alternative = pattern.substr(start, bar - start);
    if (fnmatch(alternative.c_str(), value.c_str(), 0) == 0) return true;
    if (bar == std::string::npos) return false;
    start = bar + 1;
  }
}

bool KeyHolds(const Key& key, const Event& event, const Outcome& outcome,
              const std::map<std::string, std::string>* ancestor) {
  std::optional<std::string> actual;
  auto lookup = [](const std::map<std::string, std::string>& map, const std::string& name) {
    auto found = map.find(name);
    return found == map.end() ? std::nullopt : std::optional<std::string>(found->second);
  };
  if (key.name == "ACTION") actual = event.action;
  if (key.name == "SUBSYSTEM") actual = event.subsystem;
  if (key.name == "DRIVER") actual = event.driver;
  if (key.name == "ENV") actual = lookup(outcome.env, key.attribute);
  if (key.name == "ATTR") actual = lookup(event.attributes, key.attribute);
  if (key.name == "ATTRS") actual = ancestor ? lookup(*ancestor, key.attribute) : std::nullopt;
  if (key.name == "TAG") actual = outcome.tags.contains(key.value) ? key.value : "";
  const bool equal = Glob(key.value, actual.value_or(""));
  return key.op == "==" ? equal : !equal;
}

// Whether every comparing key of the rule holds, its ATTRS keys all on one device of the chain.
bool RuleMatches(const Rule& rule, const Event& event, const Outcome& outcome) {
  auto holdsOn = [&](const std::map<std::string, std::string>* ancestor) {
    for (const Key& key : rule) {
      if (key.Matches() && !KeyHolds(key, event, outcome, ancestor)) return false;
    }
    return true;
  };
  bool usesAncestors = false;
  for (const Key& key : rule) usesAncestors = usesAncestors || key.name == "ATTRS";
  if (!usesAncestors) return holdsOn(nullptr);
  for (const auto& ancestor : event.ancestors) {
    if (holdsOn(&ancestor)) return true;
  }
  return false;
}

Outcome Apply(const std::vector<Rule>& rules, const Event& event) {
  Outcome outcome;
  std::optional<std::string> skipTo;
  for (const Rule& rule : rules) {
    if (skipTo) {
      if (rule.front().name == "LABEL" && rule.front().value == *skipTo) skipTo.reset();
      continue;
    }
    if (!RuleMatches(rule, event, outcome)) continue;
    for (const Key& key : rule) {
      if (key.Matches()) continue;
      if (key.name == "ENV") outcome.env[key.attribute] = key.value;
      if (key.name == "TAG") outcome.tags.insert(key.value);
      if (key.name == "ATTR") outcome.written[key.attribute] = key.value;
      if (key.name == "GOTO") skipTo = key.value;
    }
  }
  return outcome;
}

std::map<std::string, std::string> UsbDevice(const std::string& vendor,
                                             const std::string& product) {
  return {{"idVendor", vendor}, {"idProduct", product}};
}

// The events of one adapter that udev sees: its USB device, and the tty (and for usb-serial
// adapters the usb-serial port) below it.
Event TtyOf(const std::string& vendor, const std::string& product) {
  return {"add", "tty", "", {{"dev", "188:0"}}, {{}, {}, UsbDevice(vendor, product)}};
}
Event UsbSerialPortOf(const std::string& vendor, const std::string& product,
                      const std::string& driver) {
  return {"add", "usb-serial", driver, {{"latency_timer", "16"}},
          {{}, {}, UsbDevice(vendor, product)}};
}
Event UsbDeviceOf(const std::string& vendor, const std::string& product) {
  return {"add", "usb", "usb", UsbDevice(vendor, product), {UsbDevice(vendor, product)}};
}

// The IDs of the documented, editable adapter list, read between its markers.
std::vector<std::pair<std::string, std::string>> AdapterList() {
  static const std::regex kEntry(R"re(^ATTRS\{idVendor\}=="([0-9a-f]{4})", )re"
                                 R"re(ATTRS\{idProduct\}=="([0-9a-f]{4})", )re"
                                 R"re(ENV\{KORVEL_UNIT_ADAPTER\}="1"$)re");
  std::ifstream in(kKitRules);
  std::vector<std::pair<std::string, std::string>> ids;
  bool inList = false;
  for (std::string line; std::getline(in, line);) {
    if (line == "# --- adapter list ---") {
      inList = true;
    } else if (line == "# --- end of the adapter list ---") {
      inList = false;
    } else if (inList && !line.starts_with("#")) {
      std::smatch parts;
      EXPECT_TRUE(std::regex_match(line, parts, kEntry)) << "not an adapter entry: " << line;
      ids.emplace_back(parts[1], parts[2]);
    }
  }
  return ids;
}

TEST(UdevRules, EveryFileHasKnownKeysAndEveryGotoItsLabel) {
  std::size_t files = 0;
  for (const auto& entry : fs::directory_iterator(kRulesFolder)) {
    if (entry.path().extension() != ".rules") continue;
    ++files;
    std::set<std::string> labels;
    std::vector<std::string> gotos;
    for (const Rule& rule : ParseRules(entry.path())) {
      ASSERT_FALSE(rule.empty());
      for (const Key& key : rule) {
        if (key.name == "LABEL") {
          EXPECT_EQ(rule.size(), 1u) << "a LABEL stands alone";
          EXPECT_TRUE(labels.insert(key.value).second) << "LABEL " << key.value << " twice";
        }
        if (key.name == "GOTO") gotos.push_back(key.value);
      }
    }
    for (const auto& target : gotos) EXPECT_TRUE(labels.contains(target)) << "GOTO " << target;
  }
  EXPECT_GE(files, 1u);
}

TEST(UdevRules, TheUnitsAdaptersAreLeftAloneByModemManagerAndOpenToTheUser) {
  const auto rules = ParseRules(kKitRules);
  const auto adapters = AdapterList();
  ASSERT_FALSE(adapters.empty());
  for (const auto& [vendor, product] : adapters) {
    Outcome tty = Apply(rules, TtyOf(vendor, product));
    EXPECT_EQ(tty.env["ID_MM_DEVICE_IGNORE"], "1") << vendor << ":" << product;
    EXPECT_TRUE(tty.tags.contains("uaccess")) << vendor << ":" << product;
    Outcome usb = Apply(rules, UsbDeviceOf(vendor, product));
    EXPECT_EQ(usb.env["ID_MM_DEVICE_IGNORE"], "1") << vendor << ":" << product;
    EXPECT_FALSE(usb.tags.contains("uaccess"));
  }
}

TEST(UdevRules, OtherDevicesAreNotTouched) {
  const auto rules = ParseRules(kKitRules);
  for (const Event& event : {TtyOf("1546", "01a8"), UsbDeviceOf("2c7c", "0125"),
                             UsbSerialPortOf("10c4", "ea60", "cp210x")}) {
    const Outcome outcome = Apply(rules, event);
    EXPECT_FALSE(outcome.env.contains("ID_MM_DEVICE_IGNORE")) << event.subsystem;
    EXPECT_TRUE(outcome.tags.empty()) << event.subsystem;
    EXPECT_TRUE(outcome.written.empty()) << event.subsystem;
  }
  Event removed = TtyOf(AdapterList().front().first, AdapterList().front().second);
  removed.action = "remove";
  EXPECT_TRUE(Apply(rules, removed).env.empty());
}

TEST(UdevRules, EveryFtdiAdapterGetsALatencyTimerOfOneMillisecond) {
  const auto rules = ParseRules(kKitRules);
  for (const auto& [vendor, product] :
       std::vector<std::pair<std::string, std::string>>{{"0403", "6001"}, {"0403", "6015"}}) {
    for (const char* action : {"add", "bind"}) {
      Event port = UsbSerialPortOf(vendor, product, "ftdi_sio");
      port.action = action;
      EXPECT_EQ(Apply(rules, port).written["latency_timer"], "1") << vendor << ":" << product;
    }
  }
}

// udev's own parser, for a udevadm without verify (systemd 252): `udevadm test` reads the rules
// folders as udevd does and names every line it cannot take "<file>:<line> <what is wrong>". The
// file goes into /run/udev/rules.d of a private mount namespace (a tmpfs at /run), so that the
// machine's udev never sees it. Empty when the parser took every line; nullopt when no namespace
// could be had here.
std::optional<std::string> UdevParserFindings(const fs::path& rules) {
  const std::string script =
      "mount -t tmpfs tmpfs /run && mkdir -p /run/udev/rules.d && cp \"$0\" /run/udev/rules.d/ &&"
      " udevadm test --action=add /sys/class/mem/null 2>&1";
  const auto tested = kit_test::RunProgram(
      {"/bin/sh", "-c", "exec unshare \"$0\" --propagation private /bin/sh -c \"$1\" \"$2\"",
       geteuid() == 0 ? "-m" : "-rm", script, rules.string()});
  const std::string copy = "/run/udev/rules.d/" + rules.filename().string();
  if (tested.out.find("Reading rules file: " + copy) == std::string::npos) return std::nullopt;
  std::string findings;
  std::istringstream lines(tested.out);
  for (std::string line; std::getline(lines, line);) {
    if (line.starts_with(copy + ":")) findings += line + "\n";
  }
  return findings;
}

TEST(UdevRules, UdevadmVerifiesThem) {
  const bool verify = kit_test::RunProgram({"/bin/sh", "-c", "udevadm verify --help"}).status == 0;
  for (const auto& entry : fs::directory_iterator(kRulesFolder)) {
    if (entry.path().extension() != ".rules") continue;
    if (verify) {
      const auto verified = kit_test::RunProgram(
          {"/bin/sh", "-c", "udevadm verify --resolve-names=never \"$0\"", entry.path().string()});
      EXPECT_EQ(verified.status, 0) << verified.out << verified.err;
      continue;
    }
    const auto findings = UdevParserFindings(entry.path());
    if (!findings) {
      GTEST_SKIP() << "udevadm here has no verify command (it came with systemd 253), and udev's "
                      "parser cannot be run in a private mount namespace here (is udev "
                      "installed?); the USB lab (scripts/test-usb) runs this case in its guest";
    }
    EXPECT_EQ(*findings, "") << entry.path().filename() << ": udev's parser does not take these lines";
  }
}

}  // namespace
