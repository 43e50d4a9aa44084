/*
 * Carries out one command on the settings store and returns the exit status, writing to the
 * streams it is given. RunRegTool parses the arguments and checks the command, its operand count
 * and its value option before it opens the store, so most usage mistakes never reach it. It then
 * works out the root and key path and passes them to the matching Tool method. Reading commands
 * turn stored bytes into text by type and size, while set writes through CRegistry.
 */
#include "tools/kestrun-reg/RegTool.h"

#include <array>
#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string_view>

#include "config/CRegistry.h"
#include "config/RegistryStore.h"
#include "kit/Version.h"

namespace kestrun {
namespace {

// Printed by --help. The operand counts in RunRegTool, the text limit in Set and the names in
// kRoots are repeated here by hand, so a change to one of them needs a change here.
constexpr std::string_view kUsage =
    "Usage: kestrun-reg [--root ROOT] COMMAND ...\n"
    "Inspect and edit the Kestrun settings store.\n"
    "\n"
    "Commands:\n"
    "  list [KEY]                 subkeys and values of KEY (default: the root)\n"
    "  get KEY NAME               print one value\n"
    "  set KEY NAME (--string TEXT | --int N | --double X | --dword N)\n"
    "                             store a value, creating KEY if needed:\n"
    "                               --string  text (at most 254 characters)\n"
    "                               --int     4-byte binary integer, as Kestrun writes it\n"
    "                               --double  8-byte binary double, as Kestrun writes it\n"
    "                               --dword   REG_DWORD, as set by hand (decimal or 0x hex)\n"
    "  delete KEY [NAME]          delete a value, or KEY with everything below it\n"
    "  export                     everything, as readable text with types and decoded values\n"
    "\n"
    "KEY is a path as Kestrun names it, e.g. 'Software\\Kestrun1\\DefaultSettings'.\n"
    "Keys and value names match without regard to letter case.\n"
    "\n"
    "Options:\n"
    "  --root ROOT   HKEY_LOCAL_MACHINE (default), HKEY_CURRENT_USER, HKEY_CLASSES_ROOT or\n"
    "                HKEY_USERS (also HKLM, HKCU, HKCR, HKU); a KEY may also begin with it\n"
    "  --help        show this text\n"
    "  --version     show the version\n"
    "\n"
    "The store is $KESTRUN_HOME/registry.sqlite, else $XDG_CONFIG_HOME/kestrun/registry.sqlite,\n"
    "else ~/.config/kestrun/registry.sqlite.\n"
    "Exit status: 0 done, 1 missing key or value or store not usable, 2 bad arguments.\n";

struct RootName {
  RegRoot root;
  std::string_view name;
  std::string_view short_name;
};

// Serves three purposes: parsing root names, printing them, and setting the order in which export
// walks the roots.
constexpr std::array<RootName, 4> kRoots{{
    {RegRoot::ClassesRoot, "HKEY_CLASSES_ROOT", "HKCR"},
    {RegRoot::CurrentUser, "HKEY_CURRENT_USER", "HKCU"},
    {RegRoot::LocalMachine, "HKEY_LOCAL_MACHINE", "HKLM"},
    {RegRoot::Users, "HKEY_USERS", "HKU"},
}};

// Accepts the long or the short name in any letter case, so "hklm" gives LocalMachine. The whole
// text has to match; anything else gives nullopt, which SplitRoot relies on to recognise a path
// without a root.
std::optional<RegRoot> ParseRoot(std::string_view text) {
  const std::string folded = FoldCase(text);
  for (const RootName& entry : kRoots) {
    if (folded == FoldCase(entry.name) || folded == FoldCase(entry.short_name)) return entry.root;
  }
  return std::nullopt;
}

std::string_view RootText(RegRoot root) {
  for (const RootName& entry : kRoots) {
    if (entry.root == root) return entry.name;
  }
  return "?";
}

// The numbers are the Windows registry type codes. A type outside 0 to 4 is shown by number, such
// as "type 7", so that list and export can still print the value.
std::string TypeName(std::uint32_t type) {
  switch (type) {
    case 0:
      return "REG_NONE";
    case 1:
      return "REG_SZ";
    case 2:
      return "REG_EXPAND_SZ";
    case 3:
      return "REG_BINARY";
    case 4:
      return "REG_DWORD";
    default:
      break;
  }
  std::array<char, 16> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), type).ptr;
  return "type " + std::string(digits.data(), end);
}

// The buffer is long enough for any 64-bit integer, which takes at most 20 characters, so the
// error code of to_chars needs no check.
template <class Number>
std::string Decimal(Number value) {
  std::array<char, 32> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

std::string DoubleText(double value) {
  std::array<char, 64> digits{};
  const auto end = std::to_chars(digits.data(), digits.data() + digits.size(), value).ptr;
  return std::string(digits.data(), end);
}

std::string Hex(std::string_view bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (const char c : bytes) {
    // char may be signed, and a negative value shifted right would index outside kDigits. As an
    // unsigned char, 0xff gives 15 and 15, hence "ff".
    const auto byte = static_cast<unsigned char>(c);
    if (!text.empty()) text += ' ';
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0x0f];
  }
  return text;
}

// Puts the number together byte by byte, so the result does not depend on the host's byte order:
// 02 01 00 00 gives 2 + (1 << 8) = 258. Missing high bytes count as zero and bytes after the
// eighth are ignored. The cast to 64 bits has to come before the shift, which goes up to 56.
std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = 0; i < bytes.size() && i < 8; ++i) {
    value |= static_cast<std::uint64_t>(static_cast<unsigned char>(bytes[i])) << (8 * i);
  }
  return value;
}

bool IsText(std::uint32_t type) { return type == 1 || type == 2; }

// Ends the text at the first zero byte, so a stored terminator is not printed, nor is anything
// after it. Text without a zero byte is taken whole.
std::string StoredText(std::string_view bytes) {
  const std::size_t zero = bytes.find('\0');
  return std::string(zero == std::string_view::npos ? bytes : bytes.substr(0, zero));
}

// Keeps each value on one line of output: quotes and backslashes get a backslash, and control
// bytes become hex, so a newline prints as \x0a. Bytes from 0x80 up pass through unchanged, which
// leaves UTF-8 text readable.
std::string Quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20 || byte == 0x7f) {
      out += "\\x";
      out += Hex(std::string_view(&c, 1));
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

// "REG_BINARY int 2 (hex 02 00 00 00)" and so on.
std::string Describe(const StoredValue& value) {
  // Text types are decided first, then a four-byte REG_DWORD, and after that size alone decides:
  // four bytes read as a signed int, eight as a double, whatever the type. The bytes ff ff ff ff
  // thus show as 4294967295 for REG_DWORD and as int -1 for REG_BINARY. Plain makes the same
  // choices and has to be kept in step.
  std::string text = TypeName(value.type) + ' ';
  const std::size_t size = value.bytes.size();
  if (IsText(value.type)) return text + Quoted(StoredText(value.bytes));
  if (value.type == static_cast<std::uint32_t>(RegType::Dword) && size == 4) {
    text += Decimal(static_cast<std::uint32_t>(LittleEndian(value.bytes)));
  } else if (size == 4) {
    text +=
        "int " +
        Decimal(static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(value.bytes))));
  } else if (size == 8) {
    text += "double " + DoubleText(std::bit_cast<double>(LittleEndian(value.bytes)));
  } else {
    text += Decimal(size) + " bytes";
  }
  // Appended piece by piece: GCC 12 at -O3 mistakes the chained temporaries
  // for an overlapping copy (-Wrestrict).
  text += " (hex";
  // An empty value gets no space after the word, so it ends in "(hex)".
  if (size != 0) {
    text += ' ';
    text += Hex(value.bytes);
  }
  text += ')';
  return text;
}

// The value alone, for scripts.
std::string Plain(const StoredValue& value) {
  if (IsText(value.type)) return StoredText(value.bytes);
  const std::size_t size = value.bytes.size();
  if (value.type == static_cast<std::uint32_t>(RegType::Dword) && size == 4) {
    return Decimal(static_cast<std::uint32_t>(LittleEndian(value.bytes)));
  }
  if (size == 4)
    return Decimal(
        static_cast<std::int32_t>(static_cast<std::uint32_t>(LittleEndian(value.bytes))));
  if (size == 8) return DoubleText(std::bit_cast<double>(LittleEndian(value.bytes)));
  // Sizes with no number form come out as bare hex; an empty value gives an empty line from get.
  return Hex(value.bytes);
}

// Succeeds only if the number uses up the whole text: "12x" stops at the x and is refused, as are
// a leading space, a plus sign and a number too large for the type. `out` may already have been
// changed when this returns false, so callers use it only on true.
template <class Number>
bool ParseWhole(std::string_view text, Number& out, int base = 10) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out, base);
  return result.ec == std::errc() && result.ptr == end;
}

bool ParseDouble(std::string_view text, double& out) {
  if (text.empty()) return false;
  const char* end = text.data() + text.size();
  const auto result = std::from_chars(text.data(), end, out, std::chars_format::general);
  // from_chars also accepts "inf" and "nan", so the finite check is what keeps those out of the
  // store.
  return result.ec == std::errc() && result.ptr == end && std::isfinite(out);
}

bool ParseDword(std::string_view text, std::uint32_t& out) {
  // "0x10" gives 16. A bare "0x" is too short for this branch and fails in the decimal parse,
  // which stops at the x. A leading zero does not mean octal: "010" is ten.
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    return ParseWhole(text.substr(2), out, 16);
  }
  return ParseWhole(text, out);
}

enum class ValueOption { None, String, Int, Double, Dword };

struct Arguments {
  bool help = false;
  bool version = false;
  RegRoot root = RegRoot::LocalMachine;
  // Needed because root has a default: export must tell an explicit HKEY_LOCAL_MACHINE, which
  // limits it to that root, from no choice at all, which means every root.
  bool root_given = false;
  ValueOption value_option = ValueOption::None;
  std::string value_text;
  // The command comes first, then the key, then the value name.
  std::vector<std::string> positional;
};

// Holds references to the two streams, which must outlive it. Its commands return the exit status
// for the caller to pass on, and print their own error line before returning a failure.
class Tool {
 public:
  Tool(std::ostream& out, std::ostream& err) : out_(out), err_(err) {}

  int Usage(std::string_view problem) {
    err_ << "kestrun-reg: " << problem << "\nTry 'kestrun-reg --help'.\n";
    return kRegToolUsage;
  }
  // Used for each failure that is not a mistake in the arguments, so an unusable store or a failed
  // write gives the same status as a missing key.
  int Fail(std::string_view problem) {
    err_ << "kestrun-reg: " << problem << '\n';
    return kRegToolNotFound;
  }

  // Empty text on success, else what is wrong.
  std::string Parse(const std::vector<std::string>& args, Arguments& parsed) {
    bool options_done = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
      const std::string& arg = args[i];
      // Everything after "--" is taken as an operand, which is how a key or value name that begins
      // with a dash can be given. A lone "-" and an empty argument are operands too.
      if (options_done || arg.empty() || arg[0] != '-' || arg == "-") {
        parsed.positional.push_back(arg);
        continue;
      }
      if (arg == "--") {
        options_done = true;
        continue;
      }
      if (arg == "--help" || arg == "-h") {
        // Only noted here; parsing goes on, so a bad option after --help is still reported as an
        // error.
        parsed.help = true;
        continue;
      }
      if (arg == "--version") {
        parsed.version = true;
        continue;
      }
      std::string name = arg;
      std::optional<std::string> inline_value;
      // Splits "--int=5" into name and value at the first equals sign, so "--string=a=b" stores
      // "a=b".
      if (const std::size_t eq = arg.find('=');
          arg.rfind("--", 0) == 0 && eq != std::string::npos) {
        name = arg.substr(0, eq);
        inline_value = arg.substr(eq + 1);
      }
      ValueOption option = ValueOption::None;
      if (name == "--string")
        option = ValueOption::String;
      else if (name == "--int")
        option = ValueOption::Int;
      else if (name == "--double")
        option = ValueOption::Double;
      else if (name == "--dword")
        option = ValueOption::Dword;
      else if (name != "--root")
        return "unknown option " + arg;
      std::string value;
      if (inline_value) {
        value = *inline_value;
      } else if (i + 1 < args.size()) {
        // Takes the next argument whatever it looks like, so "--int -5" works and the -5 is not
        // mistaken for an option.
        value = args[++i];
      } else {
        return "option " + name + " needs a value";
      }
      // None can only mean --root at this point, since other names have returned already. A
      // repeated --root replaces the earlier one, while a second value option is refused, even the
      // same one again.
      if (option == ValueOption::None) {
        const auto root = ParseRoot(value);
        if (!root) return "unknown root " + value;
        parsed.root = *root;
        parsed.root_given = true;
      } else {
        if (parsed.value_option != ValueOption::None)
          return "give only one of --string, --int, --double, --dword";
        parsed.value_option = option;
        parsed.value_text = value;
      }
    }
    return {};
  }

  // A key given as "HKEY_CURRENT_USER\Software\..." names its own root.
  std::string SplitRoot(const std::string& key, RegRoot& root) const {
    // With "HKCU\Software\X" the root becomes HKEY_CURRENT_USER and "Software\X" is returned;
    // "HKCU" alone gives an empty path, the root itself. If the first part names no root, the path
    // comes back whole and `root` keeps the value from --root. A root in the key therefore wins
    // over the option.
    const std::string normal = NormaliseKeyPath(key);
    const std::size_t cut = normal.find('\\');
    const auto first = ParseRoot(normal.substr(0, cut));
    if (!first) return normal;
    root = *first;
    return cut == std::string::npos ? std::string{} : normal.substr(cut + 1);
  }

  static std::string FullName(RegRoot root, std::string_view path) {
    std::string name(RootText(root));
    if (!path.empty()) {
      name += '\\';
      name += path;
    }
    return name;
  }

  int List(RegistryStore& store, RegRoot root, const std::string& path) {
    const auto root_number = static_cast<std::uint32_t>(root);
    // Checked first so that a missing key is an error and not mistaken for a key with nothing in
    // it.
    if (!store.KeyExists(root_number, path)) return Fail("no such key: " + FullName(root, path));
    out_ << FullName(root, path) << '\n';
    // The trailing backslash tells subkeys from values in the listing.
    for (const std::string& sub : store.SubKeys(root_number, path)) out_ << "  " << sub << "\\\n";
    for (const StoredValue& value : store.Values(root_number, path)) {
      out_ << "  " << value.name << " = " << Describe(value) << '\n';
    }
    return kRegToolOk;
  }

  int Get(RegistryStore& store, RegRoot root, const std::string& path, const std::string& name) {
    const auto root_number = static_cast<std::uint32_t>(root);
    if (!store.KeyExists(root_number, path)) return Fail("no such key: " + FullName(root, path));
    // A missing value is reported apart from a missing key, though both give the same status.
    const auto value = store.ReadValue(root_number, path, name);
    if (!value) return Fail("no such value: " + name + " in " + FullName(root, path));
    out_ << Plain(*value) << '\n';
    return kRegToolOk;
  }

  int Set(RegistryStore& store, RegRoot root, const std::string& path, const std::string& name,
          const Arguments& args) {
    if (path.empty()) return Usage("values cannot be set on a root; give a key");
    std::int32_t int_value = 0;
    std::uint32_t dword_value = 0;
    double double_value = 0.0;
    // The value is checked completely before OpenKey, which may create the key. A mistyped number
    // thus leaves no new empty key behind.
    switch (args.value_option) {
      case ValueOption::None:
        return Usage("set needs one of --string, --int, --double, --dword");
      case ValueOption::String:
        // size() counts bytes, so a letter outside ASCII uses up more than one of them in UTF-8.
        if (args.value_text.size() > CRegistry::kMaxTextLength) {
          return Usage("text longer than 254 characters");
        }
        break;
      case ValueOption::Int:
        if (!ParseWhole(args.value_text, int_value))
          return Usage("not a 32-bit integer: " + args.value_text);
        break;
      case ValueOption::Double:
        if (!ParseDouble(args.value_text, double_value))
          return Usage("not a number: " + args.value_text);
        break;
      case ValueOption::Dword:
        if (!ParseDword(args.value_text, dword_value)) {
          return Usage("not an unsigned 32-bit number: " + args.value_text);
        }
        break;
    }
    // Through CRegistry, so the encodings are exactly the program's own.
    CRegistry reg(store);
    // The root has to be set before OpenKey, which looks the path up beneath it.
    reg.SetRoot(root);
    if (!reg.OpenKey(path, true))
      return Fail("cannot create key " + FullName(root, path) + ErrorText(reg));
    bool written = false;
    switch (args.value_option) {
      case ValueOption::String:
        written = reg.WriteString(name, args.value_text);
        break;
      case ValueOption::Int:
        written = reg.WriteInt(name, int_value);
        break;
      case ValueOption::Double:
        written = reg.WriteDouble(name, double_value);
        break;
      case ValueOption::Dword:
        written = reg.WriteDword(name, dword_value);
        break;
      // Cannot be reached, since the first switch has returned for None; it is listed so that the
      // switch names each enumerator.
      case ValueOption::None:
        break;
    }
    if (!written)
      return Fail("cannot write " + name + " in " + FullName(root, path) + ErrorText(reg));
    return kRegToolOk;
  }

  int Delete(RegistryStore& store, RegRoot root, const std::string& path,
             const std::optional<std::string>& name) {
    const auto root_number = static_cast<std::uint32_t>(root);
    if (!store.KeyExists(root_number, path)) return Fail("no such key: " + FullName(root, path));
    // With a name, only that value goes and the key stays. Without one, the key is deleted
    // together with everything below it.
    if (name) {
      const std::int32_t error = store.DeleteValue(root_number, path, *name);
      if (error == reg_error::kFileNotFound)
        return Fail("no such value: " + *name + " in " + FullName(root, path));
      if (error != reg_error::kSuccess) return Fail("cannot delete " + *name + ErrorText(error));
      return kRegToolOk;
    }
    // Stands after the value branch, so it stops only the deletion of a whole root, not of a
    // single value held directly by one.
    if (path.empty()) return Usage("a whole root cannot be deleted; give a key");
    const std::int32_t error = store.DeleteKey(root_number, path);
    if (error != reg_error::kSuccess)
      return Fail("cannot delete key " + FullName(root, path) + ErrorText(error));
    return kRegToolOk;
  }

  // Walks depth first: a key's heading and values come before those of its subkeys. The empty path
  // stands for the root itself, which prints no section of its own and only starts the walk.
  void ExportKey(RegistryStore& store, RegRoot root, const std::string& path) {
    const auto root_number = static_cast<std::uint32_t>(root);
    const auto values = store.Values(root_number, path);
    if (!path.empty()) {
      out_ << '[' << FullName(root, path) << "]\n";
      for (const StoredValue& value : values)
        out_ << value.name << " = " << Describe(value) << '\n';
      out_ << '\n';
    }
    for (const std::string& sub : store.SubKeys(root_number, path)) {
      // At the root the subkey name is already the full path; joining it would put a backslash in
      // front. Below that, "Software" and "Kestrun1" become "Software\Kestrun1".
      ExportKey(store, root, path.empty() ? sub : path + '\\' + sub);
    }
  }

 private:
  static std::string ErrorText(std::int32_t error) { return " (error " + Decimal(error) + ")"; }
  static std::string ErrorText(const CRegistry& reg) { return ErrorText(reg.LastError()); }

  std::ostream& out_;
  std::ostream& err_;
};

}  // namespace

// open_store is called at most once, and not at all for --help, --version or arguments refused
// before that point. The pointer it returns is not deleted here, so the store stays with the
// caller.
int RunRegTool(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
               const std::function<RegistryStore*()>& open_store) {
  Tool tool(out, err);
  Arguments parsed;
  if (const std::string problem = tool.Parse(args, parsed); !problem.empty())
    return tool.Usage(problem);
  if (parsed.help) {
    out << kUsage;
    return kRegToolOk;
  }
  if (parsed.version) {
    out << VersionLine("kestrun-reg");
    return kRegToolOk;
  }
  if (parsed.positional.empty()) return tool.Usage("no command given");
  const std::string command = parsed.positional[0];
  const std::size_t operands = parsed.positional.size() - 1;
  struct Arity {
    std::string_view command;
    std::size_t least;
    std::size_t most;
  };
  // Least and most operands after the command word: "delete KEY" has one and "delete KEY NAME"
  // two. The indexing of positional further down relies on these limits.
  static constexpr std::array<Arity, 5> kArity{
      {{"list", 0, 1}, {"get", 2, 2}, {"set", 2, 2}, {"delete", 1, 2}, {"export", 0, 0}}};
  const Arity* arity = nullptr;
  for (const Arity& entry : kArity) {
    if (entry.command == command) arity = &entry;
  }
  if (arity == nullptr) return tool.Usage("unknown command " + command);
  if (operands < arity->least || operands > arity->most) {
    return tool.Usage("wrong number of arguments for " + command);
  }
  if (parsed.value_option != ValueOption::None && command != "set") {
    return tool.Usage("--string, --int, --double and --dword go with set only");
  }
  // Set makes the same check, but only once the store is open; here the mistake is caught without
  // opening it.
  if (command == "set" && parsed.value_option == ValueOption::None) {
    return tool.Usage("set needs one of --string, --int, --double, --dword");
  }

  // An empty function counts as no store. A store that calls itself a fallback is refused as well,
  // so no command reads from it or writes to it.
  RegistryStore* store = open_store ? open_store() : nullptr;
  if (store == nullptr || store->IsFallback())
    return tool.Fail("the settings store cannot be used");

  // Starts from --root or its default; SplitRoot replaces it if the key begins with a root name.
  RegRoot root = parsed.root;
  const std::string path =
      operands >= 1 ? tool.SplitRoot(parsed.positional[1], root) : std::string{};
  if (command == "list") return tool.List(*store, root, path);
  if (command == "get") return tool.Get(*store, root, path, parsed.positional[2]);
  if (command == "set") return tool.Set(*store, root, path, parsed.positional[2], parsed);
  if (command == "delete") {
    return tool.Delete(
        *store, root, path,
        operands == 2 ? std::optional<std::string>(parsed.positional[2]) : std::nullopt);
  }
  // export: every root, or the one asked for.
  for (const RootName& entry : kRoots) {
    // The empty path starts each walk at the root. Without --root all entries of kRoots are
    // exported in table order.
    if (!parsed.root_given || entry.root == parsed.root) tool.ExportKey(*store, entry.root, {});
  }
  return kRegToolOk;
}

}  // namespace kestrun
