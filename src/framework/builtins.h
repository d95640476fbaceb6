// The framework's built-in operations ("<group>.<op>") that the capability grants,
// each a row of one table. page_calls.cpp checks the grant and hands a call here.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "framework/builtin_args.h"
#include "framework/context.h"
#include "framework/framework.h"

namespace velmora::fw {

class PageInvoke;
class BuiltinHost;
class FileGrants;
struct PageCall;

// One call of a built-in, its arguments read: answer through resolve or reject
// (args::BadArgs thrown by a row becomes the "invalid args" refusal).
struct BuiltinCall {
  App& app;
  const PageCall& call;
  const Json& args;
  std::shared_ptr<PageInvoke> invoke;
  void resolve(const Json& value) const;
  void reject(const std::string& error) const;
  // The window the call names (`label`), else the calling window.
  std::string window_label() const;
  // That window, or the refusal "window not found" (nothing).
  std::shared_ptr<Window> window() const;
};

using BuiltinRow = std::function<void(const BuiltinCall&)>;
using BuiltinTable = std::map<std::string, BuiltinRow>;

// What the page-made objects of the resource built-ins are: files open for
// writing, images, menus and their items, tray icons. Each has an id (its `rid`)
// until resources.close.
class Resources {
 public:
  using Id = std::uint64_t;
  struct File {
    std::string path;
    std::shared_ptr<std::FILE> out;
  };
  struct Item {
    // "Menu", "Submenu", "MenuItem", "Check", "Icon" or "Predefined".
    std::string kind;
    std::string id, text, accelerator;
    std::string predefined;  // "Separator" or "CloseWindow", for "Predefined"
    bool enabled = true;
    bool checked = false;
    std::optional<Icon> icon;
    std::vector<Id> items;  // a menu's or a submenu's
    std::vector<std::string> bar_of;  // the windows whose menu bar this menu is
  };
  struct Tray {
    TrayConfig config;
    std::optional<Id> menu;
  };
  using Value = std::variant<File, Icon, Item, Tray>;

  Id add(Value value);
  // Under the lock; nothing when there is no such id or it holds another kind.
  template <class T>
  T* find(Id id) {
    auto it = values_.find(id);
    return it == values_.end() ? nullptr : std::get_if<T>(&it->second);
  }
  bool remove(Id id);
  std::mutex& mutex() { return mutex_; }
  std::map<Id, Value>& values() { return values_; }

 private:
  std::mutex mutex_;
  std::map<Id, Value> values_;
  Id next_ = 1;
};

// The rows of each group, added to the table.
void add_window_builtins(BuiltinTable& table);
void add_path_builtins(BuiltinTable& table, const AppContext& context, BuiltinHost& host);
void add_resource_builtins(BuiltinTable& table, Resources& resources, FileGrants& grants, BuiltinHost& host);

}  // namespace velmora::fw
