// The built-ins of objects a page makes and names by id afterwards: files open
// for writing (fs.open, fs.write), images, menus and their items, tray icons, and
// resources.close, which lets any of them go.
#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "framework/builtins.h"
#include "framework/page_calls.h"
#include "platform/base64.h"

namespace velmora::fw {
namespace {

using Id = Resources::Id;
using Item = Resources::Item;

// What a page hears when an item of a menu it made is chosen: the item's id.
constexpr const char* kMenuEvent = "menu-event";

// Binary data travels in the JSON as Base64. Text that does not decode throws, and the rows call
// this before they store or write anything, so a bad call leaves no trace.
std::string bytes_arg(const Json& a, const char* key) {
  auto bytes = base64::decode(args::text(a, key));
  if (!bytes) throw args::BadArgs{std::string("`") + key + "` is not Base64"};
  return *bytes;
}

// The rows share this: the table, the grants and what the backend offers.
struct Shared {
  // The rows hold this struct by shared_ptr, but the three objects it refers to must outlive the
  // table. The resources' mutex is not recursive: a row locks it once and calls the helpers that
  // work under the lock, while refresh locks it itself and may be called only after the row has
  // let go.
  Resources& resources;
  FileGrants& grants;
  BuiltinHost& host;

  // `rid` names the object a call is about; other keys, such as `icon`, `menu` or `item`, name a
  // further object the call refers to.
  Id id_arg(const Json& a, const char* key = "rid") { return args::unsigned_number(a, key); }

  // Under the lock.
  template <class T>
  T& get(Id id, const char* what) {
    // find gives null for a closed id as well as for one of another kind, so an image's id passed
    // as a menu is refused like a missing one. The reference is good only while the lock is held,
    // since resources.close may erase the entry.
    T* found = resources.find<T>(id);
    if (!found) throw args::BadArgs{"no " + std::string(what) + " with id " + std::to_string(id)};
    return *found;
  }
  Item& menu(Id id) {
    Item& m = get<Item>(id, "menu");
    // Menus and their entries share the type Item, so finding an Item is not enough: only the kind
    // tells a container from a plain entry.
    if (m.kind != "Menu" && m.kind != "Submenu") throw args::BadArgs{"no menu with id " + std::to_string(id)};
    return m;
  }

  // Under the lock: the framework's form of a menu.
  MenuItem to_item(const Item& it) {
    MenuItem out;
    out.id = it.id;
    out.text = it.text;
    out.enabled = it.enabled;
    out.accelerator = it.accelerator;
    out.icon = it.icon;
    // item_from accepts `checked` for any kind, but the mark is carried over for check items
    // alone; the others keep MenuItem's default.
    if (it.kind == "Check") out.checked = it.checked;
    if (it.kind == "Predefined") {
      out.separator = it.predefined == "Separator";
      out.close_window = it.predefined == "CloseWindow";
    }
    if (it.kind == "Submenu" || it.kind == "Menu") {
      out.submenu = true;
      // Children are kept as ids and looked up at each conversion, so an item placed in two menus
      // shows its present state in both. Closing an item does not take its id out of the lists
      // that hold it, hence the skip when it is not found.
      for (Id child : it.items)
        if (auto* c = resources.find<Item>(child)) out.items.push_back(to_item(*c));
    }
    return out;
  }
  // Only the children are converted here: the text, icon and flags of `m` itself are not used,
  // unlike in to_item, where a submenu is also an entry with a text of its own.
  Menu to_menu(const Item& m) {
    Menu out;
    for (Id child : m.items)
      if (auto* c = resources.find<Item>(child)) out.items.push_back(to_item(*c));
    return out;
  }

  // After a change of any menu: every window bar and tray showing one of the page's
  // menus shows it as it is now.
  void refresh(App& app) {
    // The copies are collected under the lock and handed to the app after it is released, so no
    // window or tray is called with the mutex held. A menu that is the bar of two windows gives
    // two entries, one for each label.
    std::vector<std::pair<std::string, Menu>> bars;
    std::vector<TrayConfig> trays;
    {
      std::lock_guard lock(resources.mutex());
      // An item does not know which menus hold it, and a changed one may sit deep in a submenu, so
      // all bars and trays are rebuilt instead of searching for those affected.
      for (auto& [id, value] : resources.values()) {
        if (auto* m = std::get_if<Item>(&value)) {
          for (const auto& label : m->bar_of) bars.emplace_back(label, to_menu(*m));
        } else if (auto* t = std::get_if<Resources::Tray>(&value)) {
          trays.push_back(tray_config(*t));
        }
      }
    }
    // A label whose window is gone is passed over, and a failed update is dropped so that the
    // remaining bars still get theirs.
    for (auto& [label, menu] : bars)
      if (auto w = app.get_window(label)) (void)w->set_menu(std::move(menu), chosen_in(app, label));
    for (auto& config : trays) (void)app.create_tray(std::move(config));
  }

  // Under the lock.
  TrayConfig tray_config(const Resources::Tray& t) {
    // The tray refers to its menu by id, so the menu part of the copy is cleared and converted
    // afresh. When that menu has been closed, the tray gets an empty one.
    TrayConfig config = t.config;
    config.menu = {};
    if (t.menu)
      if (auto* m = resources.find<Item>(*t.menu)) config.menu = to_menu(*m);
    return config;
  }

  static std::function<void(const std::string&)> chosen_in(App& app, std::string label) {
    // The handler is called long after the row has ended, so it holds the label by value; `app` is
    // held by reference and must outlive it. The event goes only to the window of that label.
    return [&app, label](const std::string& id) { app.emit_to(label, kMenuEvent, args::quote(id)); };
  }

  // Runs under the lock, since it looks up images and may add children. Nested `items` go through
  // ids_of, which calls back here for each object, so one call can build a whole tree, with the
  // children stored before their parent.
  Item item_from(const Json& options, const std::string& kind) {
    Item it;
    it.kind = kind;
    it.id = args::optional_text(options, "id").value_or("");
    it.text = args::optional_text(options, "text").value_or("");
    it.enabled = args::optional_flag(options, "enabled").value_or(true);
    it.checked = args::flag(options, "checked");
    it.accelerator = args::optional_text(options, "accelerator").value_or("");
    if (kind == "Predefined") {
      it.predefined = args::text(options, "item");
      if (it.predefined != "Separator" && it.predefined != "CloseWindow")
        throw args::BadArgs{"`item` must be \"Separator\" or \"CloseWindow\""};
      // A page may leave out the text of a close entry and gets this default; a separator is left
      // without one.
      if (it.text.empty() && it.predefined == "CloseWindow") it.text = "关闭";
    }
    // The item takes its own copy of the image, so closing the image afterwards does not change
    // the item.
    if (!args::member(options, "icon").is_null()) it.icon = get<Icon>(id_arg(options, "icon"), "image");
    const Json& items = args::member(options, "items");
    if (!items.is_null()) it.items = ids_of(items);
    return it;
  }

  // Items given by id, or as the options of new ones.
  std::vector<Id> ids_of(const Json& items) {
    if (!items.is_array()) throw args::BadArgs{"`items` must be a list"};
    std::vector<Id> out;
    for (const Json& entry : items) {
      if (entry.is_number_unsigned()) {
        Id id = entry.get<Id>();
        // Called for its check alone: an id that is closed or belongs to something else is refused
        // here, before it can enter a menu.
        get<Item>(id, "menu item");
        out.push_back(id);
      } else if (entry.is_object()) {
        // An object without a kind is a plain entry. If 7 was the last id given out, the list `[7,
        // {"text": "Open"}]` becomes 7 and 8, in the order given.
        std::string kind = args::optional_text(entry, "kind").value_or("MenuItem");
        out.push_back(resources.add(item_from(entry, kind)));
      } else {
        throw args::BadArgs{"each item must be an id or an object"};
      }
    }
    return out;
  }
};

void menu_rows(BuiltinTable& t, const std::shared_ptr<Shared>& s) {
  static const char* kinds[] = {"Menu", "Submenu", "MenuItem", "Check", "Icon", "Predefined"};
  t["menu.new"] = [s](const BuiltinCall& c) {
    std::string kind = args::text(c.args, "kind");
    if (std::find(std::begin(kinds), std::end(kinds), kind) == std::end(kinds))
      throw args::BadArgs{"`kind` must be one of Menu, Submenu, MenuItem, Check, Icon, Predefined"};
    const Json& options = args::member(c.args, "options");
    // Taken before item_from, which reads and adds resources. The new item itself is added last,
    // so its rid is higher than those of the children made with it.
    std::lock_guard lock(s->resources.mutex());
    Item it = s->item_from(options.is_null() ? Json::object() : options, kind);
    // Copied because the next line moves `it` into the table and still has to answer with the id.
    std::string id = it.id;
    c.resolve({{"rid", s->resources.add(std::move(it))}, {"id", id}});
  };
  t["menu.create_default"] = [s](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    Item close;
    close.kind = "Predefined";
    close.predefined = "CloseWindow";
    close.text = "关闭";
    Item menu;
    menu.kind = "Menu";
    // The close entry is a resource in its own right: it is stored first, and the menu holds just
    // its id.
    menu.items.push_back(s->resources.add(std::move(close)));
    c.resolve({{"rid", s->resources.add(std::move(menu))}, {"id", ""}});
  };
  // Append, prepend and insert differ only in `at`. The inner block ends the lock before refresh,
  // which takes the same mutex and would otherwise never get it.
  auto insert_at = [s](const BuiltinCall& c, std::optional<std::size_t> at) {
    {
      std::lock_guard lock(s->resources.mutex());
      Item& m = s->menu(s->id_arg(c.args));
      // This may add new items to the table while `m` still refers into it. That works because
      // inserting into a std::map leaves references to its other elements valid; with a vector as
      // the table, `m` could dangle.
      auto added = s->ids_of(args::member(c.args, "items"));
      // No position means the end, and one beyond the end is brought back to it: in a menu of 3
      // items, position 10 inserts at 3. Several new items keep their order.
      std::size_t pos = std::min(at.value_or(m.items.size()), m.items.size());
      m.items.insert(m.items.begin() + std::ptrdiff_t(pos), added.begin(), added.end());
    }
    s->refresh(c.app);
    c.resolve(nullptr);
  };
  t["menu.append"] = [insert_at](const BuiltinCall& c) { insert_at(c, std::nullopt); };
  t["menu.prepend"] = [insert_at](const BuiltinCall& c) { insert_at(c, 0); };
  t["menu.insert"] = [insert_at](const BuiltinCall& c) {
    insert_at(c, static_cast<std::size_t>(args::unsigned_number(c.args, "position")));
  };
  t["menu.remove"] = [s](const BuiltinCall& c) {
    {
      std::lock_guard lock(s->resources.mutex());
      Item& m = s->menu(s->id_arg(c.args));
      Id item = s->id_arg(c.args, "item");
      // Takes out each occurrence in this menu only. The item stays a resource until it is closed,
      // so it can be put into another menu. An id the menu does not hold is not refused.
      std::erase(m.items, item);
    }
    s->refresh(c.app);
    c.resolve(nullptr);
  };
  t["menu.remove_at"] = [s](const BuiltinCall& c) {
    Json removed = nullptr;
    {
      std::lock_guard lock(s->resources.mutex());
      Item& m = s->menu(s->id_arg(c.args));
      auto pos = args::unsigned_number(c.args, "position");
      // A position beyond the end removes nothing and answers null. Otherwise the answer is the
      // rid of the item, which remains usable after leaving the menu.
      if (pos < m.items.size()) {
        removed = m.items[pos];
        m.items.erase(m.items.begin() + std::ptrdiff_t(pos));
      }
    }
    s->refresh(c.app);
    c.resolve(removed);
  };
  auto describe = [s](Id id) {
    // Callers hold the lock. The answer has both names of an item: `rid`, by which the calls
    // address it, and `id`, the one that arrives with the menu event.
    const Item& it = s->get<Item>(id, "menu item");
    return Json{{"rid", id}, {"kind", it.kind}, {"id", it.id}};
  };
  t["menu.items"] = [s, describe](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    Json out = Json::array();
    for (Id id : s->menu(s->id_arg(c.args)).items) out.push_back(describe(id));
    c.resolve(out);
  };
  t["menu.get"] = [s, describe](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    std::string wanted = args::text(c.args, "id");
    // Only the menu's direct entries are searched, not those inside its submenus. With repeated
    // ids the first in menu order is answered, and without a match the answer is null.
    for (Id id : s->menu(s->id_arg(c.args)).items)
      if (s->get<Item>(id, "menu item").id == wanted) return c.resolve(describe(id));
    c.resolve(nullptr);
  };
  t["menu.popup"] = [s](const BuiltinCall& c) {
    auto at = args::optional_position(c.args, "at");
    auto window = c.window();
    // window() has already refused the call when it gives nothing, so answering here would be a
    // second answer.
    if (!window) return;
    Menu menu;
    {
      std::lock_guard lock(s->resources.mutex());
      menu = s->to_menu(s->menu(s->id_arg(c.args)));
    }
    // The popup shows a copy and opens after the lock is released, so other rows can use the
    // resources meanwhile. The choice is sent to the window the popup belongs to.
    Status shown = window->popup_menu(std::move(menu), at, Shared::chosen_in(c.app, c.window_label()));
    shown ? c.resolve(nullptr) : c.reject(shown.error());
  };
  auto set_bar = [s](const BuiltinCall& c, std::vector<std::string> labels) {
    {
      std::lock_guard lock(s->resources.mutex());
      Item& m = s->menu(s->id_arg(c.args));
      if (m.kind != "Menu") throw args::BadArgs{"only a menu, not a submenu, can be a menu bar"};
      // A window has one bar, so the labels are first taken from whichever items hold them, `m`
      // included, and then given to `m`. If one menu is the bar of `main` and `tools` and another
      // is set on `main`, the first keeps `tools`. Without this, refresh would set two bars on the
      // same window in turn.
      for (auto& [id, value] : s->resources.values())
        if (auto* other = std::get_if<Item>(&value))
          std::erase_if(other->bar_of, [&](const std::string& l) {
            return std::find(labels.begin(), labels.end(), l) != labels.end();
          });
      m.bar_of.insert(m.bar_of.end(), labels.begin(), labels.end());
    }
    s->refresh(c.app);
    c.resolve(nullptr);
  };
  // Windows and Linux have no application-wide menu: it becomes every window's bar.
  t["menu.set_as_app_menu"] = [set_bar](const BuiltinCall& c) { set_bar(c, c.app.window_labels()); };
  t["menu.set_as_window_menu"] = [set_bar](const BuiltinCall& c) {
    // set_bar only records labels and refresh passes over unknown ones, so a missing window has to
    // be refused here.
    if (!c.window()) return;
    set_bar(c, {c.window_label()});
  };
  // The application menu's Help and Window submenus are the macOS menu bar's: here
  // there is none, and a submenu named so stays what it is.
  auto mac_only = [s](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    // Called for its check alone: an id that is not a menu's is still refused.
    s->menu(s->id_arg(c.args));
    c.resolve(nullptr);
  };
  t["menu.set_as_help_menu"] = mac_only;
  t["menu.set_as_windows_menu"] = mac_only;

  // The items' own properties; each change shows where the item is shown.
  auto read = [s](const BuiltinCall& c, const std::function<Json(const Item&)>& pick) {
    std::lock_guard lock(s->resources.mutex());
    // `pick` runs under the lock and returns a value of its own, so nothing refers to the item
    // once the lock is gone.
    c.resolve(pick(s->get<Item>(s->id_arg(c.args), "menu item")));
  };
  auto change = [s](const BuiltinCall& c, const std::function<void(Item&)>& edit) {
    {
      std::lock_guard lock(s->resources.mutex());
      // An edit may throw BadArgs: the lock is then released on the way out and refresh is not
      // reached. Edits therefore have to check before they change anything, as those of
      // set_checked and set_icon do.
      edit(s->get<Item>(s->id_arg(c.args), "menu item"));
    }
    s->refresh(c.app);
    c.resolve(nullptr);
  };
  t["menu.text"] = [read](const BuiltinCall& c) { read(c, [](const Item& i) { return Json(i.text); }); };
  t["menu.is_enabled"] = [read](const BuiltinCall& c) { read(c, [](const Item& i) { return Json(i.enabled); }); };
  t["menu.is_checked"] = [read](const BuiltinCall& c) { read(c, [](const Item& i) { return Json(i.checked); }); };
  t["menu.set_text"] = [change](const BuiltinCall& c) {
    std::string text = args::text(c.args, "text");
    change(c, [&](Item& i) { i.text = text; });
  };
  t["menu.set_enabled"] = [change](const BuiltinCall& c) {
    bool on = args::flag(c.args, "enabled");
    change(c, [&](Item& i) { i.enabled = on; });
  };
  t["menu.set_checked"] = [change](const BuiltinCall& c) {
    bool on = args::flag(c.args, "checked");
    change(c, [&](Item& i) {
      if (i.kind != "Check") throw args::BadArgs{"only a check item has a mark"};
      i.checked = on;
    });
  };
  t["menu.set_accelerator"] = [change](const BuiltinCall& c) {
    std::string keys = args::optional_text(c.args, "accelerator").value_or("");
    change(c, [&](Item& i) { i.accelerator = keys; });
  };
  t["menu.set_icon"] = [s, change](const BuiltinCall& c) {
    bool none = args::member(c.args, "icon").is_null();
    change(c, [&](Item& i) {
      // A null icon takes the present one away; an id copies that image into the item.
      if (none) return i.icon.reset();
      i.icon = s->get<Icon>(s->id_arg(c.args, "icon"), "image");
    });
  };
}

void tray_rows(BuiltinTable& t, const std::shared_ptr<Shared>& s) {
  // The program's own tray icon is not the pages' to take.
  static const std::string kProgramTray = TrayConfig{}.id;
  // Callers hold the lock. The table is keyed by rid, so finding a tray by its own id means
  // walking through the values.
  auto find_tray = [s](const std::string& id) -> std::optional<Id> {
    for (auto& [rid, value] : s->resources.values())
      if (auto* tray = std::get_if<Resources::Tray>(&value); tray && tray->config.id == id) return rid;
    return std::nullopt;
  };
  t["tray.new"] = [s, find_tray](const BuiltinCall& c) {
    const Json& options = args::member(c.args, "options");
    const Json& o = options.is_null() ? Json::object() : options;
    TrayConfig config;
    Status shown;
    Id rid;
    {
      std::lock_guard lock(s->resources.mutex());
      Resources::Tray tray;
      tray.config.id = args::optional_text(o, "id").value_or("");
      // An empty id is left out of the duplicate check because it is replaced below by one made
      // from the rid.
      if (tray.config.id == kProgramTray || (!tray.config.id.empty() && find_tray(tray.config.id)))
        return c.reject("a tray icon with id `" + tray.config.id + "` already exists");
      tray.config.tooltip = args::optional_text(o, "tooltip").value_or("");
      tray.config.title = args::optional_text(o, "title").value_or("");
      tray.config.menu_on_left_click = args::optional_flag(o, "showMenuOnLeftClick").value_or(true);
      if (!args::member(o, "icon").is_null()) tray.config.icon = s->get<Icon>(s->id_arg(o, "icon"), "image");
      if (!args::member(o, "menu").is_null()) {
        // Refuses an id that is not a menu's. The tray then keeps the id and not a copy, which is
        // how later changes of the menu reach it through refresh.
        s->menu(s->id_arg(o, "menu"));
        tray.menu = s->id_arg(o, "menu");
      }
      // A tray belongs to no window, so the choice goes out through emit and not to one label as
      // with bars and popups. The app arrives as an argument, so nothing is captured.
      tray.config.on_menu_event = [](App& app, const std::string& id) { app.emit(kMenuEvent, args::quote(id)); };
      rid = s->resources.add(tray);
      // The rid exists only after add, so a missing id is filled in on the stored tray: rid 12
      // gives `tray-12`. The config is built after that and so carries the final id.
      auto* made = s->resources.find<Resources::Tray>(rid);
      if (made->config.id.empty()) made->config.id = "tray-" + std::to_string(rid);
      config = s->tray_config(*made);
    }
    std::string id = config.id;
    shown = c.app.create_tray(std::move(config));
    // The tray was stored before it was shown, so a failure has to take it out again; otherwise
    // its id would count as taken and a second try would be refused.
    if (!shown) {
      std::lock_guard lock(s->resources.mutex());
      s->resources.remove(rid);
      return c.reject(shown.error());
    }
    c.resolve({{"rid", rid}, {"id", id}});
  };
  t["tray.get_by_id"] = [s, find_tray](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    auto rid = find_tray(args::text(c.args, "id"));
    c.resolve(rid ? Json(*rid) : Json(nullptr));
  };
  t["tray.remove_by_id"] = [s, find_tray](const BuiltinCall& c) {
    std::string id = args::text(c.args, "id");
    {
      std::lock_guard lock(s->resources.mutex());
      auto rid = find_tray(id);
      // An unknown id is no error here: the answer is false, and the desktop is not asked to
      // remove anything.
      if (!rid) return c.resolve(false);
      s->resources.remove(*rid);
    }
    (void)c.app.remove_tray(id);
    c.resolve(true);
  };
  // A change of a page's tray icon, shown at once.
  auto change = [s](const BuiltinCall& c, const std::function<void(Resources::Tray&)>& edit) {
    TrayConfig config;
    {
      std::lock_guard lock(s->resources.mutex());
      auto& tray = s->get<Resources::Tray>(s->id_arg(c.args), "tray icon");
      edit(tray);
      config = s->tray_config(tray);
    }
    // Called after the lock is released, with the id the tray already has. Only this tray is
    // handed on, since its settings show nowhere else, and unlike in refresh a failure reaches the
    // page.
    Status shown = c.app.create_tray(std::move(config));
    shown ? c.resolve(nullptr) : c.reject(shown.error());
  };
  t["tray.set_icon"] = [s, change](const BuiltinCall& c) {
    bool none = args::member(c.args, "icon").is_null();
    change(c, [&](Resources::Tray& tray) {
      if (none) return tray.config.icon.reset();
      tray.config.icon = s->get<Icon>(s->id_arg(c.args, "icon"), "image");
    });
  };
  t["tray.set_menu"] = [s, change](const BuiltinCall& c) {
    bool none = args::member(c.args, "menu").is_null();
    change(c, [&](Resources::Tray& tray) {
      if (none) return tray.menu.reset();
      Id menu = s->id_arg(c.args, "menu");
      // Throws for an id that is not a menu's before the tray is touched.
      s->menu(menu);
      tray.menu = menu;
    });
  };
  t["tray.set_tooltip"] = [change](const BuiltinCall& c) {
    std::string text = args::optional_text(c.args, "tooltip").value_or("");
    change(c, [&](Resources::Tray& tray) { tray.config.tooltip = text; });
  };
  t["tray.set_title"] = [change](const BuiltinCall& c) {
    std::string text = args::optional_text(c.args, "title").value_or("");
    change(c, [&](Resources::Tray& tray) { tray.config.title = text; });
  };
  t["tray.set_visible"] = [change](const BuiltinCall& c) {
    bool on = args::flag(c.args, "visible");
    change(c, [&](Resources::Tray& tray) { tray.config.visible = on; });
  };
  t["tray.set_show_menu_on_left_click"] = [change](const BuiltinCall& c) {
    bool on = args::flag(c.args, "onLeft");
    change(c, [&](Resources::Tray& tray) { tray.config.menu_on_left_click = on; });
  };
  // The icon reaches the desktop in memory, never through a file, and template
  // icons are the macOS menu bar's: both are taken and change nothing here.
  t["tray.set_temp_dir_path"] = [change](const BuiltinCall& c) {
    args::optional_text(c.args, "path");
    change(c, [](Resources::Tray&) {});
  };
  t["tray.set_icon_as_template"] = [change](const BuiltinCall& c) {
    args::flag(c.args, "asTemplate");
    change(c, [](Resources::Tray&) {});
  };
}

void file_and_image_rows(BuiltinTable& t, const std::shared_ptr<Shared>& s) {
  // Only for writing, and only a file chosen in a save dialog.
  t["fs.open"] = [s](const BuiltinCall& c) {
    std::string path = args::text(c.args, "path");
    const Json& options = args::member(c.args, "options");
    bool append = args::flag(options, "append");
    // Append implies writing, so `append` alone is enough. Asking for `read` is refused even
    // together with `write`, and so is a call with none of the three.
    if (args::flag(options, "read") || !(args::flag(options, "write") || append))
      return c.reject("opening " + path + " for reading is not allowed: files are opened only for writing");
    if (!s->grants.may_write(path))
      return c.reject("writing " + path + " is not allowed: only files chosen in a save dialog can be written");
    // Without append, an existing file is emptied by the opening itself. Binary mode keeps Windows
    // from turning line feeds in the data into CR LF pairs.
    std::FILE* f = std::fopen(path.c_str(), append ? "ab" : "wb");
    if (!f) return c.reject("failed to open file " + path);
    std::lock_guard lock(s->resources.mutex());
    // fclose is the deleter, so the file closes when its last holder lets go: the table's entry or
    // a write still in progress.
    c.resolve(s->resources.add(Resources::File{path, std::shared_ptr<std::FILE>(f, std::fclose)}));
  };
  t["fs.write"] = [s](const BuiltinCall& c) {
    std::string bytes = bytes_arg(c.args, "data");
    std::shared_ptr<std::FILE> out;
    std::string path;
    {
      std::lock_guard lock(s->resources.mutex());
      auto& file = s->get<Resources::File>(s->id_arg(c.args), "open file");
      // Sharing the handle lets the write run without the lock and keeps the file open until it
      // ends, even if resources.close drops the entry meanwhile.
      out = file.out;
      path = file.path;
    }
    std::size_t written = std::fwrite(bytes.data(), 1, bytes.size(), out.get());
    // A short write counts as a failure. The flush passes the buffered bytes to the system now, so
    // that an error such as a full disk can show in this call and not unnoticed at closing.
    if (written != bytes.size() || std::fflush(out.get()) != 0) return c.reject("failed to write file " + path);
    c.resolve(written);
  };
  t["resources.close"] = [s](const BuiltinCall& c) {
    Id id = s->id_arg(c.args);
    bool tray_id_removed = false;
    std::string tray_id;
    {
      std::lock_guard lock(s->resources.mutex());
      // The tray's own id is needed after its entry is gone, so it is copied before the removal;
      // remove_tray is then called without the lock.
      if (auto* tray = s->resources.find<Resources::Tray>(id)) {
        tray_id = tray->config.id;
        tray_id_removed = true;
      }
      if (!s->resources.remove(id)) throw args::BadArgs{"no resource with id " + std::to_string(id)};
    }
    if (tray_id_removed) (void)c.app.remove_tray(tray_id);
    // Brings bars and trays up to date, so that a closed item disappears from the menus that still
    // list its id.
    s->refresh(c.app);
    c.resolve(nullptr);
  };

  // The image rows end here, whether the pixels were given directly or decoded. A missing image is
  // refused before the lock is taken.
  auto add_image = [s](const BuiltinCall& c, std::optional<Icon> image) {
    if (!image) return c.reject("the image could not be read: its format is not one this program reads");
    std::lock_guard lock(s->resources.mutex());
    c.resolve(s->resources.add(std::move(*image)));
  };
  t["image.new"] = [add_image](const BuiltinCall& c) {
    Icon image;
    image.width = static_cast<int>(args::unsigned_number(c.args, "width"));
    image.height = static_cast<int>(args::unsigned_number(c.args, "height"));
    std::string rgba = bytes_arg(c.args, "rgba");
    // The length must match exactly: a 2 × 2 image takes 16 bytes, and 15 or 17 are refused. The
    // factors are widened first so that the product is not computed as an int.
    if (rgba.size() != std::size_t(image.width) * std::size_t(image.height) * 4)
      throw args::BadArgs{"`rgba` must hold 4 bytes for each of width × height pixels"};
    image.rgba.assign(rgba.begin(), rgba.end());
    add_image(c, std::move(image));
  };
  t["image.from_bytes"] = [s, add_image](const BuiltinCall& c) {
    add_image(c, s->host.decode_image(bytes_arg(c.args, "bytes")));
  };
  t["image.from_path"] = [s, add_image](const BuiltinCall& c) {
    std::string path = args::text(c.args, "path");
    // Asked before the disk is touched, so a path without a grant gets the same refusal whether or
    // not the file exists.
    if (!s->grants.may_read(path))
      return c.reject("reading " + path + " is not allowed: only files chosen in an open dialog can be read");
    auto bytes = read_whole_file(path);
    if (!bytes) return c.reject(bytes.error());
    add_image(c, s->host.decode_image(*bytes));
  };
  t["image.rgba"] = [s](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    const Icon& image = s->get<Icon>(s->id_arg(c.args), "image");
    // The answer is in the form image.new takes as `rgba`, so with the size from image.size a page
    // can make a copy of the image.
    c.resolve(base64::encode(std::string(image.rgba.begin(), image.rgba.end())));
  };
  t["image.size"] = [s](const BuiltinCall& c) {
    std::lock_guard lock(s->resources.mutex());
    const Icon& image = s->get<Icon>(s->id_arg(c.args), "image");
    c.resolve({{"width", image.width}, {"height", image.height}});
  };
}

}  // namespace

Resources::Id Resources::add(Value value) {
  // Callers hold the lock, as this does not take it. Ids start at 1 and only count up, so the id
  // of a closed object does not pass to a later one.
  Id id = next_++;
  values_.emplace(id, std::move(value));
  return id;
}

// Callers hold the lock. Only the entry goes: ids kept in menus and trays stay where they are,
// which is why the conversions check each lookup.
bool Resources::remove(Id id) { return values_.erase(id) > 0; }

void add_resource_builtins(BuiltinTable& t, Resources& resources, FileGrants& grants, BuiltinHost& host) {
  auto shared = std::make_shared<Shared>(Shared{resources, grants, host});
  menu_rows(t, shared);
  tray_rows(t, shared);
  file_and_image_rows(t, shared);
}

}  // namespace velmora::fw
