#include "config/Catalogue.h"

#include <charconv>

#include "config/CRegistry.h"
#include "config/RegistryStore.h"

namespace kestrun::catalogue {
namespace {

std::string Decimal(int number) {
  char buffer[16] = {};
  const auto result = std::to_chars(buffer, buffer + sizeof(buffer), number);
  return std::string(buffer, result.ptr);
}

}  // namespace

std::string_view KeyName(Key key) {
  switch (key) {
    case Key::DefaultSettings:
      return "DefaultSettings";
    case Key::Connect:
      return "Connect";
    case Key::LastOrders:
      return "LastOrders";
  }
  return "DefaultSettings";
}

std::string SessionRoot(std::string_view session_text) {
  std::string path = "Software\\Kestrun";
  path += session_text;
  return path;
}

std::string SessionRoot(int session_number) { return SessionRoot(Decimal(session_number)); }

std::string SessionKey(std::string_view session_text, Key key) {
  std::string path = SessionRoot(session_text);
  path += '\\';
  path += KeyName(key);
  return path;
}

std::string SessionKey(int session_number, Key key) {
  return SessionKey(Decimal(session_number), key);
}

const ValueSpec* Find(Key key, std::string_view base_name) {
  const std::string folded = FoldCase(base_name);
  for (const ValueSpec& entry : kAllValues) {
    if (entry.key == key && FoldCase(entry.name) == folded) return &entry;
  }
  return nullptr;
}

std::string ValueName(std::string_view base, NameForm form, TwsIndex tws, int pair) {
  std::string name(base);
  switch (form) {
    case NameForm::Plain:
      break;
    case NameForm::ConnectSlot:
      name += Decimal(Slot(tws));
      break;
    case NameForm::Tws:
      name += "_tws";
      name += Decimal(Number(tws));
      break;
    case NameForm::TwsCamel:
      name += "Tws";
      name += Decimal(Number(tws));
      break;
    case NameForm::PairTws:
      name += Decimal(pair);
      name += "_tws";
      name += Decimal(Number(tws));
      break;
  }
  return name;
}

std::string ConnectName(std::string_view base, int slot) {
  std::string name(base);
  name += Decimal(slot);
  return name;
}

std::string ConnectName(std::string_view base, TwsIndex tws) {
  return ConnectName(base, Slot(tws));
}

std::string LastOrderId(TwsIndex tws) { return ValueName(kLastOrderId, tws); }
std::string AccountEntrySig(TwsIndex tws) { return ValueName(kAccountEntrySig, tws); }
std::string LastCloseOrderId(TwsIndex tws) { return ValueName(kLastCloseOrderId, tws); }
std::string LastStopOrderId(int pair, TwsIndex tws) {
  return ValueName(kLastStopOrderId, tws, pair);
}
std::string LastLimitOrderId(int pair, TwsIndex tws) {
  return ValueName(kLastLimitOrderId, tws, pair);
}
std::string LastEntryOCATws(TwsIndex tws) { return ValueName(kLastEntryOCA, tws); }
std::string LastOCA(int pair, TwsIndex tws) { return ValueName(kLastOCA, tws, pair); }
std::string OrigStopPrice1(TwsIndex tws) { return ValueName(kOrigStopPrice1, tws); }
std::string OrigStopPrice(TwsIndex tws) { return ValueName(kOrigStopPrice, tws); }

std::string ReadSetting(const CRegistry& reg, const TextSpec& entry, std::string_view name) {
  return reg.ReadString(name, entry.default_value);
}

std::int32_t ReadSetting(const CRegistry& reg, const IntSpec& entry, std::string_view name) {
  const std::int32_t fallback =
      entry.default_from != nullptr ? ReadSetting(reg, *entry.default_from) : entry.default_value;
  return reg.ReadInt(name, fallback);
}

double ReadSetting(const CRegistry& reg, const DoubleSpec& entry, std::string_view name) {
  return reg.ReadDouble(name, entry.default_value);
}

bool ReadFlag(const CRegistry& reg, const IntSpec& entry, std::string_view name) {
  return ReadSetting(reg, entry, name) != 0;
}

std::string ReadSetting(const CRegistry& reg, const TextSpec& entry) {
  return ReadSetting(reg, entry, entry.name);
}
std::int32_t ReadSetting(const CRegistry& reg, const IntSpec& entry) {
  return ReadSetting(reg, entry, entry.name);
}
double ReadSetting(const CRegistry& reg, const DoubleSpec& entry) {
  return ReadSetting(reg, entry, entry.name);
}
bool ReadFlag(const CRegistry& reg, const IntSpec& entry) {
  return ReadFlag(reg, entry, entry.name);
}

bool WriteSetting(CRegistry& reg, const TextSpec& entry, std::string_view text) {
  return WriteSetting(reg, entry, entry.name, text);
}
bool WriteSetting(CRegistry& reg, const IntSpec& entry, std::int32_t value) {
  return WriteSetting(reg, entry, entry.name, value);
}
bool WriteSetting(CRegistry& reg, const DoubleSpec& entry, double value) {
  return WriteSetting(reg, entry, entry.name, value);
}
bool WriteFlag(CRegistry& reg, const IntSpec& entry, bool set) {
  return WriteSetting(reg, entry, entry.name, set ? 1 : 0);
}
bool WriteSetting(CRegistry& reg, const TextSpec& /*entry*/, std::string_view name,
                  std::string_view text) {
  return reg.WriteString(name, text);
}
bool WriteSetting(CRegistry& reg, const IntSpec& /*entry*/, std::string_view name,
                  std::int32_t value) {
  return reg.WriteInt(name, value);
}
bool WriteSetting(CRegistry& reg, const DoubleSpec& /*entry*/, std::string_view name,
                  double value) {
  return reg.WriteDouble(name, value);
}

}  // namespace kestrun::catalogue
