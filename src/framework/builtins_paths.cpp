// app.* (what the program is) and path.* (the user's folders and plain path
// arithmetic, as the pages' path helpers expect it).
#include <filesystem>

#include "framework/builtins.h"
#include "framework/page_calls.h"
#include "platform/known_folder.h"

namespace velmora::fw {
namespace {

namespace stdfs = std::filesystem;

// Normalizing is purely lexical: `a/./b/../c` becomes `a/c` without touching the disk, so symbolic
// links are not followed and the path need not exist. The generic form gives forward slashes on
// Windows as well.
std::string text_of(const stdfs::path& p) { return p.lexically_normal().generic_string(); }

// A folder by name; the program's own ("App…") are its identifier's folders in
// the user's.
std::optional<stdfs::path> folder(const std::string& name, const std::string& identifier) {
  // Each row leads from a name to one of the user's folders (`base`) and to what follows the
  // identifier: AppLog becomes the Data folder, then the identifier, then `logs`.
  struct AppFolder {
    const char* name;
    const char* base;
    const char* beneath;
  };
  static const AppFolder app_folders[] = {{"AppConfig", "Config", ""},   {"AppData", "Data", ""},
                                          {"AppLocalData", "LocalData", ""}, {"AppCache", "Cache", ""},
                                          {"AppLog", "Data", "logs"}};
  for (const auto& f : app_folders) {
    if (name != f.name) continue;
    auto base = known_folder::user_folder(f.base);
    if (!base) return std::nullopt;
    return *base / identifier / f.beneath;
  }
  // A name that matches nothing above goes to user_folder as it stands; when that gives nothing,
  // path.resolve_directory refuses the call.
  if (name == "Resource") return known_folder::user_folder("Executable");
  return known_folder::user_folder(name);
}

void answer_path(const BuiltinCall& c, const stdfs::path& p) { c.resolve(text_of(p)); }

}  // namespace

void add_path_builtins(BuiltinTable& t, const AppContext& context, BuiltinHost& host) {
  // The rows run after this function has returned, so they capture their own copy of the product.
  // `host` is captured by reference and must outlive the table.
  const ProductConfig product = context.product;
  t["app.bundle_type"] = [](const BuiltinCall& c) { c.resolve(nullptr); };  // not run from an installer's bundle
  t["app.identifier"] = [product](const BuiltinCall& c) { c.resolve(product.identifier); };
  t["app.name"] = [product](const BuiltinCall& c) { c.resolve(product.product_name); };
  t["app.version"] = [product](const BuiltinCall& c) { c.resolve(product.version); };
  t["app.framework_version"] = [&host](const BuiltinCall& c) { c.resolve(host.framework_version()); };
  // The application's own events (a phone's back button) never come on a desktop:
  // a listener is taken and kept until removed, and hears nothing.
  t["app.register_listener"] = [](const BuiltinCall& c) {
    // Read only to refuse a call without an event name; the caller's own handler number comes back
    // as the listener's id.
    args::text(c.args, "event");
    c.resolve(args::unsigned_number(c.args, "handler"));
  };
  t["app.remove_listener"] = [](const BuiltinCall& c) {
    args::text(c.args, "event");
    args::unsigned_number(c.args, "handler");
    c.resolve(nullptr);
  };

  t["path.resolve_directory"] = [identifier = product.identifier](const BuiltinCall& c) {
    std::string name = args::text(c.args, "directory");
    auto base = folder(name, identifier);
    if (!base) return c.reject("unknown path: the folder " + name + " is not known on this system");
    auto beneath = args::optional_text(c.args, "path");
    answer_path(c, beneath ? *base / *beneath : *base);
  };
  t["path.resolve"] = [](const BuiltinCall& c) {
    std::error_code ec;
    // With an error_code this does not throw: on failure `out` starts empty and the answer may be
    // relative. From `/home/u`, the parts `a`, `/b`, `c` give `/b/c`.
    stdfs::path out = stdfs::current_path(ec);
    for (const auto& part : args::texts(c.args, "paths")) out /= part;  // an absolute part starts afresh
    answer_path(c, out);
  };
  t["path.normalize"] = [](const BuiltinCall& c) {
    std::string p = args::text(c.args, "path");
    // An empty path would stay empty when normalized, so it is answered as the current folder.
    answer_path(c, p.empty() ? stdfs::path(".") : stdfs::path(p));
  };
  t["path.join"] = [](const BuiltinCall& c) {
    stdfs::path out;
    for (const auto& part : args::texts(c.args, "paths")) {
      stdfs::path next(part);
      // Unlike path.resolve, a later part loses its root: `/a` and `/b` give `/a/b`. The first
      // part that is not empty is taken whole and decides whether the result is absolute.
      out = out.empty() ? next : out / next.relative_path();
    }
    answer_path(c, out.empty() ? stdfs::path(".") : out);
  };
  t["path.dirname"] = [](const BuiltinCall& c) {
    stdfs::path p = stdfs::path(args::text(c.args, "path")).lexically_normal();
    // A bare name such as `a` has no parent and a root is its own parent, so both are refused;
    // `/a/b` gives `/a`.
    if (!p.has_parent_path() || p.parent_path() == p) return c.reject("the path has no parent folder");
    answer_path(c, p.parent_path());
  };
  t["path.extname"] = [](const BuiltinCall& c) {
    stdfs::path p(args::text(c.args, "path"));
    std::string ext = p.extension().string();
    // extension() includes the dot, so a name ending in a dot yields one character and is refused
    // like a name without any; `a.tar.gz` answers `gz`.
    if (ext.size() < 2) return c.reject("the path has no extension");
    c.resolve(ext.substr(1));
  };
  t["path.basename"] = [](const BuiltinCall& c) {
    stdfs::path p = stdfs::path(args::text(c.args, "path")).lexically_normal();
    std::string name = p.filename().string();
    // A trailing separator leaves the last component empty, so the name is taken one step up:
    // `/a/b/` answers `b`.
    if (name.empty() && p.has_parent_path()) name = p.parent_path().filename().string();
    if (name.empty()) return c.reject("the path has no name");
    // `ext` is cut as it was given, dot included or not: `.txt` turns `report.txt` into `report`.
    // A name no longer than `ext` is left whole, so the answer never becomes empty here.
    if (auto ext = args::optional_text(c.args, "ext");
        ext && name.size() > ext->size() && name.compare(name.size() - ext->size(), ext->size(), *ext) == 0)
      name.resize(name.size() - ext->size());
    c.resolve(name);
  };
  t["path.is_absolute"] = [](const BuiltinCall& c) {
    // The platform's rule applies: `/a` is absolute on Linux but not on Windows, where a drive or
    // share is needed too.
    c.resolve(stdfs::path(args::text(c.args, "path")).is_absolute());
  };
}

}  // namespace velmora::fw
