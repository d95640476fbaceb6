// What happens to one call from a page, the same in every backend: the built-in
// operations ("<group>.<op>") behind the capability, the program's own commands
// through the invoke handler, and the rejection texts.
#pragma once

#include <atomic>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "framework/app_spec.h"
#include "framework/builtins.h"
#include "framework/context.h"
#include "framework/framework.h"
#include "framework/invoke_args.h"

namespace velmora::fw {

// One call as the bridge received it.
struct PageCall {
  std::string window_label;
  // Whether the calling frame belongs to our own origin.
  bool own_origin = false;
  std::string name;
  std::string args_json;
};

// The Invoke handed to the program: settles the page's promise once through
// `settle(ok, text)`, from whatever thread answers; later answers are ignored.
// `post` runs a task on the loop thread from any thread, and drops it once the
// loop has ended.
class PageInvoke : public Invoke {
 public:
  using Settle = std::function<void(bool ok, std::string text)>;
  using Post = std::function<void(std::function<void()>)>;
  PageInvoke(PageCall call, Settle settle, Post post)
      : call_(std::move(call)), settle_(std::move(settle)), post_(std::move(post)) {}
  const PageCall& call() const { return call_; }
  const std::string& command() const override { return call_.name; }
  const std::string& args_json() const override { return call_.args_json; }
  const std::string& window_label() const override { return call_.window_label; }
  std::shared_ptr<ReadArgs> take_read_args() override { return std::move(read_); }
  void resolve(std::string json_text) override { finish(true, std::move(json_text)); }
  void reject(std::string error) override { finish(false, std::move(error)); }
  bool settled() const { return done_.load(); }

 private:
  friend class PageCalls;
  void finish(bool ok, std::string text) {
    if (done_.exchange(true)) return;
    settle_(ok, std::move(text));
  }
  PageCall call_;
  Settle settle_;
  Post post_;
  // Read on a worker before the call is handed on; null while unread or when it
  // nests too deep to read.
  std::shared_ptr<ReadArgs> read_;
  std::atomic<bool> done_{false};
};

struct OpenDialogOptions {
  bool multiple = false;
  bool directory = false;
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
};

struct SaveDialogOptions {
  std::vector<FileFilter> filters;
  std::optional<std::string> default_path;
  std::optional<std::string> title;
};

struct MessageDialogOptions {
  std::string message;
  std::optional<std::string> title;
  std::string kind = "info";  // "info", "warning" or "error"
  bool confirm = false;       // OK and Cancel instead of OK alone
};

// What a backend supplies to the built-ins. Every function runs on the loop
// thread and answers through its callback, once, on the loop thread.
class BuiltinHost {
 public:
  virtual ~BuiltinHost() = default;
  virtual void open_dialog(const std::string& window_label, const OpenDialogOptions& options,
                           std::function<void(std::optional<std::vector<std::string>>)> done) = 0;
  virtual void save_dialog(const std::string& window_label, const SaveDialogOptions& options,
                           std::function<void(std::optional<std::string>)> done) = 0;
  virtual void message_dialog(const std::string& window_label, const MessageDialogOptions& options,
                              std::function<void(bool accepted)> done) = 0;
  // The version of the framework the pages run on (its web-view toolkit's).
  virtual std::string framework_version() = 0;
  // The pixels of a picture file's bytes (PNG, JPEG, ICO, …); none when they are
  // not a picture this backend reads.
  virtual std::optional<Icon> decode_image(const std::string& bytes) = 0;
  // A page of the window started or ended listening to an event.
  virtual void listen_changed(const std::string& window_label, const std::string& event,
                              std::uint64_t handler, bool listening) {
    (void)window_label, (void)event, (void)handler, (void)listening;
  }
};

// The paths the user chose in dialogs during this run: the only files pages may
// read (open dialog) or write (save dialog).
class FileGrants {
 public:
  void grant_read(const std::string& path);
  void grant_write(const std::string& path);
  bool may_read(const std::string& path) const;
  bool may_write(const std::string& path) const;

 private:
  mutable std::mutex mutex_;
  std::set<std::string> read_, write_;
};

// A whole file's bytes, or "failed to read file <path>".
Result<std::string> read_whole_file(const std::string& path);

class PageCalls {
 public:
  PageCalls(AppSpec& spec, const AppContext& context, BuiltinHost& host);

  // On the loop thread. Calls from frames outside our own origin are dropped
  // unanswered: such pages have no page API, so a call from them is forged.
  // The argument text is checked and read on a worker, so a large one holds up no
  // other window; the calls of one window are handed on in the order they came.
  void dispatch(App& app, const std::shared_ptr<PageInvoke>& invoke);

  static bool is_builtin(const std::string& name) { return name.find('.') != std::string::npos; }
  // The deepest nesting of arrays and objects a value among a page's arguments may
  // have: the configuration reader's own limit, so a record the reader takes can be
  // sent; the argument object around the values is one level more.
  static constexpr int kMaxArgsNesting = 127;
  static bool nests_too_deep(const std::string& args_json);
  FileGrants& grants() { return *grants_; }
  // Every built-in a page of ours can have carried out (the capability decides
  // which it may).
  std::vector<std::string> served() const;

 private:
  void read_next(App& app, const std::string& window_label);
  void hand_on(App& app, const std::shared_ptr<PageInvoke>& invoke);
  void builtin(App& app, const PageCall& call, const std::shared_ptr<PageInvoke>& invoke);
  void add_own_rows();
  AppSpec& spec_;
  const Capability& capability_;
  BuiltinHost& host_;
  // Shared with the workers that read and write files.
  std::shared_ptr<FileGrants> grants_ = std::make_shared<FileGrants>();
  Resources resources_;
  BuiltinTable table_;
  // Each window's calls not yet handed on, the one being read first; loop thread only.
  std::map<std::string, std::deque<std::shared_ptr<PageInvoke>>> lanes_;
};

}  // namespace velmora::fw
