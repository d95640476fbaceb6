#include "framework/qt/qt_app.h"

#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QIcon>
#include <QImage>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QShortcut>
#include <QSystemTrayIcon>
#include <QWebChannel>
#include <QWebEngineNewWindowRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>
#include <QWebEngineView>
#include <QWindow>

#include "framework/autostart.h"
#include "framework/qt/host_window.h"
#include "framework/qt/menu_bar.h"
#include "framework/qt/opaque_frames.h"
#include "framework/qt/page_script.h"
#include "framework/qt/request_guard.h"
#include "framework/qt/schemes.h"
#include "framework/qt/service_workers.h"
#include "framework/qt/tray_menu_hold.h"
#include "framework/qt/web_page.h"
#include "framework/urls.h"
#include "framework/window_fit.h"

namespace velmora::fw::qt {
namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

QIcon icon_of(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.rgba.size() != static_cast<std::size_t>(icon.width) * icon.height * 4) {
    return {};
  }
  QImage image(icon.rgba.data(), icon.width, icon.height, icon.width * 4, QImage::Format_RGBA8888);
  return QIcon(QPixmap::fromImage(image.copy()));
}

// The property Qt's xcb platform reads for a window's X11 type when the window is
// created or its flags change: 2 is the desktop type.
constexpr const char* kX11WindowType = "_q_xcb_wm_window_type";
constexpr int kX11DesktopType = 2;

// The simulated desktop measures the real primary screen.
void report_primary_screen() {
  const auto& hooks = native_window_hooks();
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!hooks.screen_changed || !screen) return;
  hooks.screen_changed(screen->geometry().width(), screen->geometry().height());
}

// What the window manager draws around the window: known once the native window
// exists on Windows, on X11 only once a window manager has framed it (none until
// then), as it says on the window.
FrameMargins frame_of(QWidget& host) {
  host.winId();
  QWindow* window = host.windowHandle();
  if (!window) return {};
  QMargins m = frame_extents(*window).value_or(window->frameMargins());
  return FrameMargins{m.left(), m.top(), m.right(), m.bottom()};
}

Area area_of(const QRect& r) { return Area{r.x(), r.y(), r.width(), r.height()}; }

// The free area windows of a size of their own are fitted to: the primary screen's,
// less its panels.
std::optional<Area> free_area() {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return std::nullopt;
  return area_of(screen->availableGeometry());
}


// The desktop's own window from its first map: a window manager reads the type,
// the focus hint and the states only when it takes a window on. The focus hint and
// the stacking come with the flags the native window is made with (a change of
// them later makes Qt make it anew at the next show); the type and the states go on
// before each map (QtApp::changed), and the type is also where Qt looks for it
// whenever it writes the window's type itself.
void make_desktop_window(QtApp::Entry& e) {
  e.beneath = true;
  e.host->winId();
  if (QWindow* window = e.host->windowHandle()) window->setProperty(kX11WindowType, kX11DesktopType);
}

// close: what the close-window item does (absent: the menu has none, as the tray's).
void fill_menu(QWidget* target, const Menu& menu, const std::function<void(const std::string&)>& chosen,
               const std::function<void()>& close = nullptr) {
  for (const auto& item : menu.items) {
    if (item.separator) {
      if (auto* bar = dynamic_cast<MenuBar*>(target)) {
        bar->add_separator_line();
        continue;
      }
      auto* sep = new QAction(target);
      sep->setSeparator(true);
      target->addAction(sep);
      continue;
    }
    if (item.close_window && !close) continue;
    if (item.submenu) {
      auto* sub = new QMenu(q(item.text), target);
      sub->setEnabled(item.enabled);
      fill_menu(sub, Menu{item.items}, chosen, close);
      target->addAction(sub->menuAction());
      continue;
    }
    auto* action = new QAction(q(item.text), target);
    action->setEnabled(item.enabled);
    if (item.checked) {
      action->setCheckable(true);
      action->setChecked(*item.checked);
    }
    if (!item.accelerator.empty()) action->setShortcut(QKeySequence(q(item.accelerator)));
    if (item.icon) action->setIcon(icon_of(*item.icon));
    if (item.close_window) {
      QObject::connect(action, &QAction::triggered, target, [close] { close(); });
    } else {
      std::string id = item.id;
      QObject::connect(action, &QAction::triggered, target, [chosen, id] { chosen(id); });
    }
    target->addAction(action);
  }
}

// Whether the window now shows a page of ours (pages elsewhere get no page API).
bool shows_our_page(const QtApp::Entry& e) {
  return is_own_origin(e.page->url().toString(QUrl::FullyEncoded).toStdString());
}

// While events keep coming, they go to a window together this often: a download's
// output lines come a hundred a second, and a page shows what they say a few times a
// second at most.
constexpr std::chrono::milliseconds kEventHold{50};

// Whether an event goes to the window: to a page of ours that listens for it. A window
// none of whose pages listens would only drop it, after the program had sent it and its
// renderer had read it.
bool hears(const QtApp::Entry& e, const std::string& event) {
  return e.bridge && e.page_listeners.hears(event) && shows_our_page(e);
}

// A window handle: the window's id, reached on the loop thread through the gate.
class QtWindow : public Window {
 public:
  QtWindow(std::shared_ptr<LoopGate> gate, QtApp* app, std::uint64_t id, std::string label)
      : gate_(std::move(gate)), app_(app), id_(id), label_(std::move(label)) {}

  const std::string& label() const override { return label_; }
  Status show() override {
    return with([&](QtApp::Entry& e) { app_->show_window(e); });
  }
  Status hide() override {
    return with([](QtApp::Entry& e) { e.host->hide(); });
  }
  Status unminimize() override {
    return with([](QtApp::Entry& e) {
      e.host->setWindowState(e.host->windowState() & ~Qt::WindowMinimized);
    });
  }
  Status set_focus() override {
    return with([](QtApp::Entry& e) {
      e.host->raise();
      e.host->activateWindow();
      e.view->setFocus();
    });
  }
  Status close() override {
    return with([&](QtApp::Entry& e) { app_->close_window(e.id); });
  }
  Status destroy() override {
    return with([&](QtApp::Entry& e) { app_->destroy_window(e.id); });
  }
  Status set_always_on_top(bool on) override {
    return with([on](QtApp::Entry& e) {
      bool visible = e.host->isVisible();
      e.flags_changing = true;
      e.host->setWindowFlag(Qt::WindowStaysOnTopHint, on);
      if (visible) e.host->show();  // changing the flags hides the window
      e.flags_changing = false;
    });
  }
  Status set_position(Position p) override {
    return with([p](QtApp::Entry& e) { e.host->move(p.x, p.y); });
  }
  Status set_size(Size s) override {
    return with([s](QtApp::Entry& e) {
      e.host->resize(static_cast<int>(s.width), static_cast<int>(s.height));
    });
  }
  Status set_title(const std::string& title) override {
    return with([&](QtApp::Entry& e) { e.host->setWindowTitle(q(title)); });
  }
  Result<bool> is_visible() override {
    bool visible = false;
    Status s = with([&](QtApp::Entry& e) { visible = e.host->isVisible(); });
    if (!s) return err(s.error());
    return visible;
  }
  Result<WindowInfo> info() override {
    WindowInfo info;
    Status s = with([&](QtApp::Entry& e) {
      QWidget* host = e.host;
      info.title = host->windowTitle().toStdString();
      QPoint inner = host->mapToGlobal(QPoint(0, 0));
      info.inner_position = Position{inner.x(), inner.y()};
      info.outer_position = Position{host->frameGeometry().x(), host->frameGeometry().y()};
      info.inner_size = Size{double(host->width()), double(host->height())};
      info.outer_size = Size{double(host->frameGeometry().width()), double(host->frameGeometry().height())};
      info.scale_factor = host->devicePixelRatioF();
      info.visible = host->isVisible();
      info.focused = host->isActiveWindow();
      info.minimized = host->isMinimized();
      info.maximized = host->isMaximized();
      info.fullscreen = host->isFullScreen();
      Qt::WindowFlags flags = host->windowFlags();
      info.decorated = !(flags & Qt::FramelessWindowHint);
      info.resizable = host->minimumSize() != host->maximumSize();
      info.maximizable = flags & Qt::WindowMaximizeButtonHint || !(flags & Qt::CustomizeWindowHint);
      info.minimizable = flags & Qt::WindowMinimizeButtonHint || !(flags & Qt::CustomizeWindowHint);
      info.closable = flags & Qt::WindowCloseButtonHint || !(flags & Qt::CustomizeWindowHint);
      info.enabled = host->isEnabled();
      info.always_on_top = flags & Qt::WindowStaysOnTopHint;
      info.skip_taskbar = e.config.skip_taskbar;
      info.theme = host->palette().color(QPalette::Window).lightness() < 128 ? "dark" : "light";
    });
    if (!s) return err(s.error());
    return info;
  }
  Status minimize() override {
    return with([](QtApp::Entry& e) { e.host->showMinimized(); });
  }
  Status maximize() override {
    return with([](QtApp::Entry& e) { e.host->showMaximized(); });
  }
  Status unmaximize() override {
    return with([](QtApp::Entry& e) {
      if (e.host->isMaximized()) e.host->showNormal();
    });
  }
  Status center() override {
    return with([](QtApp::Entry& e) {
      QScreen* screen = e.host->screen() ? e.host->screen() : QGuiApplication::primaryScreen();
      if (!screen) return;
      QRect area = screen->availableGeometry();
      e.host->move(area.center() - e.host->frameGeometry().center() + e.host->frameGeometry().topLeft());
    });
  }
  Status toggle_devtools() override {
    return with([&](QtApp::Entry& e) { app_->toggle_devtools(e); });
  }
  Status set_menu(std::optional<Menu> menu, std::function<void(const std::string&)> chosen) override {
    return with([&](QtApp::Entry& e) { app_->set_menu(e, menu, chosen); });
  }
  Status popup_menu(Menu menu, std::optional<Position> at, std::function<void(const std::string&)> chosen) override {
    return with([&](QtApp::Entry& e) {
      auto* popup = new QMenu(e.host);
      popup->setAttribute(Qt::WA_DeleteOnClose);
      std::uint64_t id = e.id;
      fill_menu(popup, menu, chosen, [app = app_, id] { app->close_window(id); });
      popup->popup(at ? e.host->mapToGlobal(QPoint(at->x, at->y)) : QCursor::pos());
    });
  }
  Result<std::string> url() override {
    std::string url;
    Status s = with([&](QtApp::Entry& e) { url = e.page->url().toString(QUrl::FullyEncoded).toStdString(); });
    if (!s) return err(s.error());
    return url;
  }
  Status navigate(const std::string& url) override {
    return with([&](QtApp::Entry& e) { app_->navigate(e, url); });
  }
  Status eval(const std::string& script) override {
    return with([&](QtApp::Entry& e) { e.page->runJavaScript(q(script)); });
  }
  Result<std::intptr_t> native_handle() override {
    std::intptr_t handle = 0;
    Status s = with([&](QtApp::Entry& e) {
#ifdef _WIN32
      handle = static_cast<std::intptr_t>(e.host->winId());
#else
      handle = e.handle;
#endif
    });
    if (!s) return err(s.error());
    return handle;
  }
  Status add_event_listener(std::function<void(const WindowEvent&)> listener) override {
    return with([&](QtApp::Entry& e) { e.event_listeners.push_back(std::move(listener)); });
  }

 private:
  Status with(const std::function<void(QtApp::Entry&)>& fn) {
    bool found = false;
    bool ran = gate_->run([&] {
      if (QtApp::Entry* e = app_->entry(id_)) {
        found = true;
        fn(*e);
      }
    });
    if (!ran || !found) return err("window not found");
    return {};
  }

  std::shared_ptr<LoopGate> gate_;
  QtApp* app_;
  std::uint64_t id_;
  std::string label_;
};

}  // namespace

QtApp::QtApp(AppSpec& spec, AppContext context, std::shared_ptr<LoopGate> gate)
    : spec_(spec),
      context_(std::move(context)),
      gate_(std::move(gate)),
      dialogs_(
          [this](const std::string& label) -> QWidget* {
            for (auto& [id, e] : windows_) {
              if (e->config.label == label) return e->host;
            }
            return nullptr;
          },
          [this](const std::string& label, const std::string& event, std::uint64_t handler, bool listening) {
            for (auto& [id, e] : windows_) {
              if (e->config.label == label) e->page_listeners.change(event, handler, listening);
            }
          }),
      calls_(spec_, context_, dialogs_) {
  outbox_ = std::make_unique<EventOutbox>(kEventHold, [this](std::uint64_t id, const QStringList& events) {
    // A window that went, or now shows another site's page, gets none.
    Entry* e = entry(id);
    if (e && e->bridge && shows_our_page(*e)) Q_EMIT e->bridge->delivered(events);
  });
  // Before the engine opens the profile's folder.
  forget_service_workers(QStringLiteral("velmora"));
  // One named profile on disk for every window: the pages share their storage,
  // and it survives restarts (the default profile is off the record).
  profile_ = new QWebEngineProfile(QStringLiteral("velmora"), qApp);
  profile_->installUrlSchemeHandler("velmora", new AppSchemeHandler(context_.assets, profile_));
  profile_->installUrlSchemeHandler("asset", new AssetSchemeHandler(profile_));
  profile_->setUrlRequestInterceptor(new RequestGuard(profile_));
  auto* settings = profile_->settings();
  settings->setAttribute(QWebEngineSettings::PlaybackRequiresUserGesture, false);
  settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, true);
  settings->setAttribute(QWebEngineSettings::LocalStorageEnabled, true);
  QWebEngineScript script;
  script.setName(QStringLiteral("velmora-page-api"));
  script.setInjectionPoint(QWebEngineScript::DocumentCreation);
  script.setWorldId(QWebEngineScript::MainWorld);
  script.setRunsOnSubFrames(true);
  script.setSourceCode(page_api_script(spec_.page_settings));
  profile_->scripts()->insert(script);
  profile_->scripts()->insert(opaque_frames_script());
  QIcon icon = icon_of(context_.default_icon);
  if (!icon.isNull()) QApplication::setWindowIcon(icon);
  report_primary_screen();
  screen_watch_ = std::make_unique<PrimaryScreenWatch>([this] { primary_screen_changed(); },
                                                       [this] { refit_all(); });
  // Out of the X event's dispatch, which may come while Qt makes a window's X window
  // anew, and after Qt has read the event itself.
  X11WindowNews news;
  news.gone = [this](WId id) { native_window_gone(id); };
  news.mapped = [this](WId id, bool mapped) { gate_->post([this, id, mapped] { native_window_mapped(id, mapped); }); };
  news.framed = [this](WId id) { gate_->post([this, id] { native_window_framed(id); }); };
  x11_watch_ = std::make_unique<X11WindowWatch>(std::move(news));
  qApp->installNativeEventFilter(x11_watch_.get());
  tray_releases_ = std::make_unique<TrayReleases>([this](const std::string& id) {
    auto it = trays_.find(id);
    TrayIconEvent released{TrayIconEventKind::Click, MouseButton::Left, true};
    if (it != trays_.end() && it->second.config.on_icon_event) it->second.config.on_icon_event(*this, released);
  });
  // Posted, never waited for: the desktop tells us under its lock. Once the loop
  // has ended the gate drops what still comes.
  follower_key_ = add_native_window_follower(
      [this, gate = gate_](const NativeWindowChange& change) {
        gate->post([this, change] { follow_desktop(change); });
      });
}

QtApp::~QtApp() { shutdown(); }

void QtApp::shutdown() {
  if (!profile_) return;
  remove_native_window_follower(follower_key_);
  qApp->removeNativeEventFilter(x11_watch_.get());
  std::vector<std::uint64_t> ids;
  for (auto& [id, e] : windows_) ids.push_back(id);
  for (auto id : ids) destroy_window(id);
  while (!trays_.empty()) drop_tray(trays_.begin()->first);
  // Pages must be gone before their profile.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  delete profile_;
  profile_ = nullptr;
}

Status QtApp::start() {
  if (spec_.setup) {
    Status s = spec_.setup(*this);
    if (!s) return s;
  }
  RunEvent ready{RunEventKind::Ready, std::nullopt};
  if (spec_.on_run_event) spec_.on_run_event(*this, ready);
  return {};
}

QtApp::Entry* QtApp::entry(std::uint64_t id) {
  auto it = windows_.find(id);
  return it == windows_.end() ? nullptr : it->second.get();
}

std::shared_ptr<Window> QtApp::handle_for(const Entry& e) {
  return std::make_shared<QtWindow>(gate_, this, e.id, e.config.label);
}

Result<std::shared_ptr<Window>> QtApp::build_window(WindowConfig config) {
  std::shared_ptr<Window> built;
  std::string error;
  bool ran = gate_->run([&] {
    for (auto& [id, e] : windows_) {
      if (e->config.label == config.label) {
        error = "a window with label `" + config.label + "` already exists";
        return;
      }
    }
    auto e = std::make_unique<Entry>();
    e->id = next_id_++;
    e->config = config;
    std::uint64_t id = e->id;

    e->host = new HostWindow();
    e->host->setAttribute(Qt::WA_DeleteOnClose, false);
    Qt::WindowFlags flags = e->host->windowFlags();
    if (!config.decorations) flags |= Qt::FramelessWindowHint;
    // A tool window is a utility window to an X11 window manager, one that may stay
    // in front of the program's other windows: never the desktop's own.
    if (config.skip_taskbar && !config.desktop) flags |= Qt::Tool;
    if (config.desktop) flags |= Qt::WindowStaysOnBottomHint | Qt::WindowDoesNotAcceptFocus;
    e->host->setWindowFlags(flags);
    if (config.transparent) e->host->setAttribute(Qt::WA_TranslucentBackground);
    if (config.title) e->host->setWindowTitle(q(*config.title));

    e->view = new QWebEngineView(e->host);
    make_page(*e);
    e->host->setCentralWidget(e->view);

    if (config.menu) {
      set_menu(*e, config.menu, [this, id](const std::string& item) {
        Entry* w = entry(id);
        if (w && w->config.on_menu_event) {
          auto handle = handle_for(*w);
          w->config.on_menu_event(*this, *handle, item);
        }
      });
    }
    size_window(*e);
    // Made at the size it was given: its X window is created here.
    if (config.desktop) make_desktop_window(*e);
    if (config.devtools) {
      auto* shortcut = new QShortcut(QKeySequence(Qt::Key_F12), e->host);
      QObject::connect(shortcut, &QShortcut::activated, e->host, [this, id] {
        Entry* w = entry(id);
        if (w && !(w->devtools && w->devtools->isVisible())) toggle_devtools(*w);
      });
    }

    e->host->on_close_request = [this, id] {
      Entry* w = entry(id);
      if (!w) return true;
      bool prevented = false;
      window_event(*w, WindowEventKind::CloseRequested, &prevented);
      if (prevented) return false;
      // Destroyed after the close event has finished with the widget.
      gate_->post([this, id] { destroy_window(id); });
      return true;
    };
    e->host->on_change = [this, id](QEvent::Type type) { changed(id, type); };

    const auto& hooks = native_window_hooks();
    e->handle = hooks.created ? hooks.created(config.label) : 0;
    Entry& ref = *e;
    windows_[id] = std::move(e);
    navigate(ref, config.url);
    if (config.visible) show_window(ref);
    built = handle_for(ref);
  });
  if (!ran) return err("the event loop has ended");
  if (!error.empty()) return err(error);
  return built;
}

// The window's page, its handlers and, in a window built on a page of ours, its
// bridge; shown in the window's view.
void QtApp::make_page(Entry& e) {
  e.page = new WebPage(
      profile_,
      [this, id = e.id](const QUrl& url, bool by_program, bool main_frame) {
        Entry* w = entry(id);
        if (!w) return false;
        std::string to = url.toString(QUrl::FullyEncoded).toStdString();
        if (is_refused_navigation(to)) return false;
        // The window's page, not the frame's: the engine does not say which frame it is or
        // what it shows. Requests of frames whose document is not ours are judged by our
        // schemes, by their initiator (schemes.cpp, request_guard.cpp).
        std::string from = w->page->url().toString(QUrl::FullyEncoded).toStdString();
        if (!by_program && !page_may_navigate(from, to)) return false;
        if (main_frame && w->config.on_navigation &&
            w->config.on_navigation(to) == Navigation::Deny) {
          return false;
        }
        return true;
      },
      e.view);
  if (e.config.transparent) {
    e.page->setBackgroundColor(Qt::transparent);
    e.view->setAttribute(Qt::WA_TranslucentBackground);
  }
  // Our own pages may write to the clipboard (the particle editor's copy button);
  // outside pages shown in a window never may. Frames of other origins inside our
  // pages get no share of it: the engine's permission policy keeps the right to
  // the page's own origin.
  QObject::connect(e.page, &QWebEnginePage::urlChanged, e.page, [page = e.page](const QUrl& url) {
    page->settings()->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard,
                                   is_own_origin(url.toString(QUrl::FullyEncoded).toStdString()));
  });
  QObject::connect(e.page, &QWebEnginePage::renderProcessTerminated, e.page, [this, id = e.id] { page_gone(id); });
  QObject::connect(e.page, &QWebEnginePage::loadFinished, e.page, [this, id = e.id](bool ok) {
    Entry* w = entry(id);
    if (w && ok) w->reloading = false;
  });
  QObject::connect(e.page, &QWebEnginePage::newWindowRequested, e.page,
                   [this, id = e.id](QWebEngineNewWindowRequest& request) {
                     Entry* w = entry(id);
                     if (w && w->config.on_new_window) {
                       w->config.on_new_window(
                           request.requestedUrl().toString(QUrl::FullyEncoded).toStdString());
                     }
                   });
  // A window built on an outside address gets no bridge at all: no transport
  // reaches its pages, whatever they later become.
  if (is_own_origin(page_url(e.config.url))) {
    e.bridge = new PageBridge(
        [this, id = e.id](const QString& call_id, const QString& name, const QString& args) {
          page_call(id, call_id, name, args);
        },
        [this, id = e.id] {
          Entry* w = entry(id);
          return w && shows_our_page(*w);
        },
        [this, id = e.id] {
          if (Entry* w = entry(id)) w->page_listeners.clear();
          outbox_->drop(id);
        },
        e.page);
    QObject::connect(e.page, &QWebEnginePage::loadStarted, e.bridge,
                     [bridge = e.bridge] { bridge->forget_parts(); });
    auto* channel = new QWebChannel(e.page);
    channel->registerObject(QStringLiteral("velmora"), e.bridge);
    e.page->setWebChannel(channel, QWebEngineScript::MainWorld);
  }
  e.view->setPage(e.page);
}

void QtApp::navigate(Entry& e, const std::string& url) {
  e.page->load(QUrl(q(page_url(url))));
}

void QtApp::toggle_devtools(Entry& e) {
  if (e.devtools && e.devtools->isVisible()) {
    e.devtools->hide();
    return;
  }
  if (!e.devtools) {
    e.devtools = new QWebEngineView();
    e.devtools->setAttribute(Qt::WA_DeleteOnClose, false);
    e.page->setDevToolsPage(e.devtools->page());
    e.devtools->resize(1000, 700);
  }
  e.devtools->show();
}

void QtApp::set_menu(Entry& e, const std::optional<Menu>& menu, std::function<void(const std::string&)> chosen) {
  if (!menu) {
    e.host->setMenuBar(nullptr);  // the bar goes with its actions
    return;
  }
  // A bar of its own each time: the old one, its actions and their connections go.
  auto* bar = new MenuBar(e.host);
  e.host->setMenuBar(bar);
  std::uint64_t id = e.id;
  fill_menu(bar, *menu, chosen, [this, id] { close_window(id); });
}

namespace {

// The window's minimum inner size with its menu bar (inner sizes are the page's: a
// menu bar comes on top of them).
Size minimum_of(const QtApp::Entry& e, int bar) {
  const auto& min = e.config.min_inner_size;
  return min ? Size{min->width, min->height + bar} : Size{};
}

int menu_bar_height(const QtApp::Entry& e) { return e.config.menu ? e.host->menuBar()->sizeHint().height() : 0; }

// Puts the frame's top-left corner there by placing the window itself inside it: Qt's
// own idea of the frame lags the window manager's word for it while it frames the
// window, and a move of the frame's corner would then put the frame above or left of
// that point.
void place_inside_frame(QtApp::Entry& e, Position corner, const FrameMargins& frame) {
  e.host->setGeometry(QRect(QPoint(corner.x + frame.left, corner.y + frame.top), e.host->size()));
}

}  // namespace

void QtApp::size_window(Entry& e) {
  const WindowConfig& config = e.config;
  int bar = menu_bar_height(e);
  Size minimum = minimum_of(e, bar);
  QScreen* screen = QGuiApplication::primaryScreen();
  // No screen (yet): the sizes asked for, as they are.
  Area free = free_area().value_or(Area{0, 0, 1 << 16, 1 << 16});
  if (!config.inner_size) {
    FittedSize fit = fit_size(minimum, minimum, free, {});
    if (config.min_inner_size) e.host->setMinimumSize(fit.min_width, fit.min_height);
    // Never first shown at a size of Qt's choosing and then grown.
    if (screen) e.host->setGeometry(screen->geometry());
    return;
  }
  FrameMargins frame = frame_of(*e.host);
  FittedSize fit = fit_size(Size{config.inner_size->width, config.inner_size->height + bar}, minimum, free, frame);
  if (config.min_inner_size) e.host->setMinimumSize(fit.min_width, fit.min_height);
  e.host->resize(fit.width, fit.height);
  // Elsewhere the window manager places the window, inside the free area.
  if (!screen || !config.center) return;
  Position corner = centre_in(free, fit.width + frame.left + frame.right, fit.height + frame.top + frame.bottom);
  place_inside_frame(e, corner, frame);
}


void QtApp::refit(Entry& e, bool framed) {
  if (!e.config.inner_size) return;  // the desktop sizes and places it
  // Until a window manager has framed it (as it takes the window on, before it maps
  // it), the user has seen nothing of it framed: the program's own placement is made
  // again, now with the frame and the free area as they are.
  if (!e.placed_with_frame) {
    e.placed_with_frame = framed;
    size_window(e);
    return;
  }
  auto free = free_area();
  if (!free) return;
  int bar = menu_bar_height(e);
  FrameMargins frame = frame_of(*e.host);
  Size minimum = minimum_of(e, bar);
  // The size the user gave it, cut down to the free area where it no longer fits.
  FittedSize fit = fit_size(Size{double(e.host->width()), double(e.host->height())}, minimum, *free, frame);
  if (e.config.min_inner_size) e.host->setMinimumSize(fit.min_width, fit.min_height);
  if (fit.width != e.host->width() || fit.height != e.host->height()) e.host->resize(fit.width, fit.height);
  QPoint inner = e.host->geometry().topLeft();
  Area outer{inner.x() - frame.left, inner.y() - frame.top, fit.width + frame.left + frame.right,
             fit.height + frame.top + frame.bottom};
  Position corner = keep_inside(*free, outer);
  if (corner.x != outer.x || corner.y != outer.y) place_inside_frame(e, corner, frame);
}

void QtApp::refit_all() {
  for (auto& [id, e] : windows_) refit(*e, false);
}

QtApp::Entry* QtApp::by_native_id(WId id) {
  for (auto& [key, e] : windows_) {
    QWindow* window = e->host->windowHandle();
    if (window && window->handle() && window->winId() == id) return e.get();
  }
  return nullptr;
}

void QtApp::native_window_mapped(WId id, bool mapped) {
  Entry* e = by_native_id(id);
  if (!e) return;
  e->mapped = mapped;
  // Unmapped while Qt still shows it: someone else took it off the screen, which
  // the desktop is told as it would be of a hidden window.
  e->unmapped_by_others = !mapped && e->host->isVisible();
  // A window manager taking the desktop's own window on anew may fit it to the free
  // area, as a normal window (icewm does, though not the first time): the desktop
  // says where it is.
  if (mapped && e->config.desktop) keep_desktop_geometry(*e);
  bool visible = mapped && e->host->isVisible();
  if (visible == e->reported_visible || e->flags_changing) return;
  e->reported_visible = visible;
  const auto& hooks = native_window_hooks();
  if (e->handle && hooks.visibility_changed) hooks.visibility_changed(e->handle, visible);
}

void QtApp::keep_desktop_geometry(Entry& e) {
  QScreen* screen = QGuiApplication::primaryScreen();
  if (!screen) return;
  // Before the desktop has placed it, where it was built: over the whole screen.
  QRect target = screen->geometry();
  if (e.desktop_position) target.moveTopLeft(screen->geometry().topLeft() + *e.desktop_position);
  if (e.desktop_size) target.setSize(*e.desktop_size);
  if (e.host->geometry() != target) e.host->setGeometry(target);
}

void QtApp::native_window_framed(WId id) {
  Entry* e = by_native_id(id);
  if (e && e->host->windowHandle() && frame_extents(*e->host->windowHandle())) refit(*e, true);
}

void QtApp::page_gone(std::uint64_t id) {
  Entry* e = entry(id);
  if (!e) return;
  window_event(*e, WindowEventKind::PageGone, nullptr);
  e = entry(id);  // a handler may have closed the window
  if (!e || !e->config.reload_on_page_gone) return;
  // Ended again before it had loaded: a page that cannot stay up is not loaded
  // over and over, only once more when the user shows the window again.
  if (e->reloading) {
    e->reload_on_show = true;
    return;
  }
  reload_page(*e);
}

void QtApp::reload_page(Entry& e) {
  e.reloading = true;
  e.reload_on_show = false;
  // A new page, not the dead one loaded again: the engine gives the profile's
  // scripts (the page API among them) to no process it starts again for a page
  // whose process died, so that page would come back without them.
  QUrl shown = e.page->url();
  WebPage* dead = e.page;
  // Still in its own signal: it goes once that is over, and is no longer heard.
  QObject::disconnect(dead, nullptr, dead, nullptr);
  dead->setParent(nullptr);  // the view would delete a page it owns at once
  make_page(e);
  if (e.devtools) e.page->setDevToolsPage(e.devtools->page());
  dead->deleteLater();
  e.page->load(shown.isEmpty() ? QUrl(q(page_url(e.config.url))) : shown);
}

void QtApp::show_window(Entry& e) {
  if (e.reload_on_show) reload_page(e);
  if (e.host->isMinimized()) {
    // Mapped again by the window manager as it un-minimises it.
    e.host->setWindowState(e.host->windowState() & ~Qt::WindowMinimized);
  } else if (e.unmapped_by_others) {
    // Qt still takes it for shown and would map nothing: withdrawn first, it is
    // taken on anew as at its first map.
    e.host->hide();
  }
  e.unmapped_by_others = false;
  if (e.config.fullscreen) {
    e.host->showFullScreen();
  } else {
    e.host->show();
  }
  if (e.config.desktop) stack_desktop_window(e);
}

void QtApp::stack_desktop_window(Entry& e) {
  if (!e.host->isVisible()) return;
  if (e.beneath) {
    e.host->lower();
  } else if (QWindow* window = e.host->windowHandle()) {
    raise_among_desktop_windows(*window);
  }
}

void QtApp::changed(std::uint64_t id, int qt_event) {
  Entry* e = entry(id);
  if (!e) return;
  switch (qt_event) {
    case QEvent::Show:
    case QEvent::Hide: {
      // A native window made anew has the whole input shape again, and what a window
      // manager reads when it takes the window on goes on before the map that follows.
      if (qt_event == QEvent::Show && e->transparent_for_input) apply_input(*e);
      if (qt_event == QEvent::Show && !e->mapped && (e->config.desktop || e->config.skip_taskbar) &&
          e->host->windowHandle())
        set_states_before_map(*e->host->windowHandle(), e->config.skip_taskbar, e->config.desktop);
      if (e->flags_changing) return;
      bool visible = e->host->isVisible();
      if (visible == e->reported_visible) return;
      e->reported_visible = visible;
      const auto& hooks = native_window_hooks();
      if (e->handle && hooks.visibility_changed) hooks.visibility_changed(e->handle, visible);
      return;
    }
    case QEvent::Resize:
      return window_event(*e, WindowEventKind::Resized, nullptr);
    case QEvent::Move:
      return window_event(*e, WindowEventKind::Moved, nullptr);
    case QEvent::WindowActivate:
      return window_event(*e, WindowEventKind::Focused, nullptr);
    default:
      return;
  }
}

void QtApp::follow_desktop(const NativeWindowChange& change) {
  Entry* e = nullptr;
  for (auto& [id, w] : windows_) {
    if (change.handle && w->handle == change.handle) e = w.get();
  }
  if (!e) return;
  if (change.beneath) set_beneath(*e, *change.beneath);
  if (change.transparent_for_input) {
    e->transparent_for_input = *change.transparent_for_input;
    apply_input(*e);
  }
  if (change.position) {
    e->desktop_position = QPoint(change.position->x, change.position->y);
    QPoint origin;
    if (QScreen* screen = QGuiApplication::primaryScreen()) origin = screen->geometry().topLeft();
    e->host->move(origin + *e->desktop_position);
  }
  if (change.size) {
    e->desktop_size = QSize(static_cast<int>(change.size->width), static_cast<int>(change.size->height));
    e->host->resize(*e->desktop_size);
  }
  if (change.visible) {
    // The desktop knows already: the change must not be reported back to it.
    e->reported_visible = *change.visible;
    if (*change.visible) {
      show_window(*e);
    } else {
      e->host->hide();
    }
  }
  if (e->beneath && e->host->isVisible()) e->host->lower();
}

void QtApp::primary_screen_changed() {
  report_primary_screen();
  // The desktop's places are taken from the primary screen's corner, which may
  // have moved (another screen became primary, the screens were arranged anew):
  // the windows it placed go along before anyone resizes them.
  QPoint origin;
  if (QScreen* screen = QGuiApplication::primaryScreen()) origin = screen->geometry().topLeft();
  for (auto& [id, e] : windows_)
    if (e->desktop_position) e->host->move(origin + *e->desktop_position);
  // A copy: a listener may add another.
  auto listeners = screen_listeners_;
  for (const auto& listener : listeners) listener();
}

void QtApp::add_screen_listener(std::function<void()> listener) {
  gate_->run([&] { screen_listeners_.push_back(std::move(listener)); });
}

void QtApp::set_beneath(Entry& e, bool beneath) {
  if (e.beneath == beneath) return;
  e.beneath = beneath;
  // Beneath the icons or above them, the window stays the desktop's own, below
  // every other window: only its place among the desktop's windows changes.
  stack_desktop_window(e);
}

void QtApp::apply_input(Entry& e) {
  e.host->winId();
  if (QWindow* window = e.host->windowHandle()) set_transparent_for_input(*window, e.transparent_for_input);
}

void QtApp::native_window_gone(WId id) {
  // Out of the X event's dispatch, which may come while Qt makes a window's X
  // window anew: only a window still on the id it had, which the X server no
  // longer has, goes the way a closed one does. The id is the one its QWindow has
  // now: the widget's own keeps the first one it was given.
  gate_->post([this, id] {
    for (auto& [key, e] : windows_) {
      QWindow* window = e->host->windowHandle();
      if (!window || !window->handle() || window->winId() != id || native_window_exists(id)) continue;
      destroy_window(key);
      return;
    }
  });
}

void QtApp::window_event(Entry& e, WindowEventKind kind, bool* prevented) {
  WindowEvent event{kind, false};
  if (spec_.on_window_event) {
    auto handle = handle_for(e);
    spec_.on_window_event(*this, *handle, event);
  }
  // A copy: a listener may add another.
  auto listeners = e.event_listeners;
  for (const auto& listener : listeners) listener(event);
  if (prevented) *prevented = event.prevent_close;
}

void QtApp::close_window(std::uint64_t id) {
  if (Entry* e = entry(id)) e->host->close();
}

void QtApp::destroy_window(std::uint64_t id) {
  auto it = windows_.find(id);
  if (it == windows_.end()) return;
  std::unique_ptr<Entry> e = std::move(it->second);
  windows_.erase(it);
  outbox_->drop(id);
  e->host->on_close_request = nullptr;
  e->host->on_change = nullptr;
  e->host->hide();
  const auto& hooks = native_window_hooks();
  if (e->handle && hooks.destroyed) hooks.destroyed(e->handle);
  WindowEvent event{WindowEventKind::Destroyed, false};
  if (spec_.on_window_event) {
    // The handle already reports "window not found": the window is gone.
    QtWindow handle(gate_, this, e->id, e->config.label);
    spec_.on_window_event(*this, handle, event);
  }
  for (const auto& listener : e->event_listeners) listener(event);
  delete e->devtools;
  e->host->deleteLater();
}

std::shared_ptr<Window> QtApp::get_window(const std::string& label) {
  std::shared_ptr<Window> found;
  gate_->run([&] {
    for (auto& [id, e] : windows_) {
      if (e->config.label == label) found = handle_for(*e);
    }
  });
  return found;
}

std::vector<std::string> QtApp::window_labels() {
  std::vector<std::string> labels;
  gate_->run([&] {
    for (auto& [id, e] : windows_) labels.push_back(e->config.label);
  });
  return labels;
}

void QtApp::page_call(std::uint64_t id, const QString& call_id, const QString& name,
                      const QString& args) {
  Entry* e = entry(id);
  if (!e) return;
  // Outside pages shown in a window built on one of ours get the channel transport
  // too, but never the page API: anything they send is forged and dropped unanswered.
  if (!shows_our_page(*e)) return;
  PageCall call{e->config.label, true, name.toStdString(), args.toStdString()};
  QPointer<PageBridge> bridge = e->bridge;
  auto gate = gate_;
  auto invoke = std::make_shared<PageInvoke>(
      std::move(call),
      [this, window = id, gate, bridge, call_id](bool ok, std::string text) {
        // Queued even on the loop thread: events go the same way (emit), and those that
        // wait for the window go first, so an answer reaches the page behind every event
        // emitted before it.
        gate->post([this, window, bridge, call_id, ok, text = q(text)] {
          outbox_->send_now(window);
          if (bridge) Q_EMIT bridge->settled(call_id, ok, text);
        });
      },
      [gate](std::function<void()> task) { gate->post(std::move(task)); });
  calls_.dispatch(*this, invoke);
}

void QtApp::emit_to(const std::string& label, const std::string& event, const std::string& payload_json) {
  gate_->post([this, label, event, payload = q(payload_json)] {
    for (auto& [id, e] : windows_) {
      if (e->config.label == label && hears(*e, event)) outbox_->add(id, q(event), payload);
    }
    outbox_->release();
  });
}

std::vector<Monitor> QtApp::monitors() {
  std::vector<Monitor> out;
  gate_->run([&] {
    QScreen* primary = QGuiApplication::primaryScreen();
    for (QScreen* screen : QGuiApplication::screens()) {
      QRect g = screen->geometry();
      Monitor m{screen->name().toStdString(), Position{g.x(), g.y()},
                Size{double(g.width()), double(g.height())}, screen->devicePixelRatio()};
      if (screen == primary)
        out.insert(out.begin(), m);
      else
        out.push_back(m);
    }
  });
  return out;
}

Result<Position> QtApp::cursor_position() {
  Position at;
  if (!gate_->run([&] { at = Position{QCursor::pos().x(), QCursor::pos().y()}; })) return err("the event loop has ended");
  return at;
}

void QtApp::emit(const std::string& event, const std::string& payload_json) {
  gate_->post([this, event, payload = q(payload_json)] {
    QString name = q(event);
    for (auto& [id, e] : windows_) {
      if (hears(*e, event)) outbox_->add(id, name, payload);
    }
    outbox_->release();
  });
}

void QtApp::exit(int code) {
  gate_->post([this, code] { finish_exit(code); });
}

void QtApp::finish_exit(int code) {
  if (exiting_) return;
  exiting_ = true;
  RunEvent requested{RunEventKind::ExitRequested, code};
  if (spec_.on_run_event) spec_.on_run_event(*this, requested);
  std::vector<std::uint64_t> ids;
  for (auto& [id, e] : windows_) ids.push_back(id);
  for (auto id : ids) destroy_window(id);
  for (auto& [id, tray] : trays_) tray.icon->hide();
  RunEvent done{RunEventKind::Exit, code};
  if (spec_.on_run_event) spec_.on_run_event(*this, done);
  exit_code_ = code;
  QCoreApplication::exit(code);
}

void QtApp::post(std::function<void()> fn) { gate_->post(std::move(fn)); }
void QtApp::run_on_loop(std::function<void()> fn) { gate_->run(std::move(fn)); }
bool QtApp::on_loop_thread() const { return gate_->on_loop_thread(); }

void QtApp::drop_tray(const std::string& id) {
  auto it = trays_.find(id);
  if (it == trays_.end()) return;
  delete it->second.icon;
  delete it->second.menu;
  trays_.erase(it);
}

Status QtApp::remove_tray(const std::string& id) {
  bool found = false;
  if (!gate_->run([&] {
        found = trays_.count(id) > 0;
        drop_tray(id);
      }))
    return err("the event loop has ended");
  if (!found) return err("no tray icon with id `" + id + "`");
  return {};
}

Status QtApp::create_tray(TrayConfig config) {
  std::string error;
  bool ran = gate_->run([&] {
    QIcon icon = icon_of(config.icon ? *config.icon : context_.default_icon);
    if (icon.isNull()) {
      error = "the application has no default window icon for the tray";
      return;
    }
    std::string id = config.id;
    drop_tray(id);
    Tray& tray = trays_[id];
    tray.config = std::move(config);
    tray.menu = new QMenu();
    fill_menu(tray.menu, tray.config.menu, [this, id](const std::string& item) {
      auto it = trays_.find(id);
      if (it != trays_.end() && it->second.config.on_menu_event) it->second.config.on_menu_event(*this, item);
    });
    // Where the desktop has no tray host the icon simply stays invisible.
    tray.icon = new QSystemTrayIcon(icon);
    QString tip = q(tray.config.tooltip.empty() ? tray.config.title : tray.config.tooltip);
    if (!tip.isEmpty()) tray.icon->setToolTip(tip);
    tray.icon->setContextMenu(tray.menu);
    new TrayMenuHold(tray.menu);
    QObject::connect(tray.icon, &QSystemTrayIcon::activated, tray.icon,
                     [this, id](QSystemTrayIcon::ActivationReason reason) {
                       auto it = trays_.find(id);
                       if (it == trays_.end()) return;
                       Tray& t = it->second;
                       TrayIconEvent event{TrayIconEventKind::Click, MouseButton::Left, true};
                       switch (reason) {
                         case QSystemTrayIcon::Trigger:
                           // The press: the release follows from the icon itself.
                           if (t.config.menu_on_left_click) t.menu->popup(QCursor::pos());
                           event.button_up = false;
                           if (t.config.on_icon_event) t.config.on_icon_event(*this, event);
                           tray_releases_->pressed(id);
                           return;
                         case QSystemTrayIcon::DoubleClick:
                           event.kind = TrayIconEventKind::DoubleClick;
                           break;
                         case QSystemTrayIcon::Context:
                           event = {TrayIconEventKind::RightClick, MouseButton::Right, true};
                           break;
                         case QSystemTrayIcon::MiddleClick:
                           event.button = MouseButton::Middle;
                           break;
                         default:
                           return;
                       }
                       if (t.config.on_icon_event) t.config.on_icon_event(*this, event);
                     });
    tray.icon->setVisible(tray.config.visible);
  });
  if (!ran) return err("the event loop has ended");
  if (!error.empty()) return err(error);
  return {};
}

std::string QtBuiltinHost::framework_version() { return qVersion(); }

std::optional<Icon> QtBuiltinHost::decode_image(const std::string& bytes) {
  QImage image = QImage::fromData(QByteArray::fromRawData(bytes.data(), qsizetype(bytes.size())));
  if (image.isNull()) return std::nullopt;
  image = image.convertToFormat(QImage::Format_RGBA8888);
  Icon out{image.width(), image.height(), {}};
  out.rgba.reserve(std::size_t(image.width()) * image.height() * 4);
  for (int y = 0; y < image.height(); ++y) {
    const uchar* line = image.constScanLine(y);
    out.rgba.insert(out.rgba.end(), line, line + image.width() * 4);
  }
  return out;
}

Status QtApp::autostart_enable() {
  if (!spec_.autostart_args) return err("the autostart plugin is not registered");
  return autostart::enable(autostart::current_executable(), *spec_.autostart_args);
}
Status QtApp::autostart_disable() {
  if (!spec_.autostart_args) return err("the autostart plugin is not registered");
  return autostart::disable();
}
Result<bool> QtApp::autostart_is_enabled() {
  if (!spec_.autostart_args) return err("the autostart plugin is not registered");
  return autostart::is_enabled();
}

StateStore& QtApp::state() { return spec_.state; }

}  // namespace velmora::fw::qt
