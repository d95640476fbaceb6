// The page dialogs on Qt: file dialogs and message boxes, opened without a
// nested event loop and answered through their callbacks; and the pages' own
// alert(), confirm() and prompt(), which the engine needs answered before it goes on.
#pragma once

#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

#include "framework/page_calls.h"

namespace velmora::fw::qt {

class QtDialogs : public BuiltinHost {
 public:
  // The window a dialog belongs to (nullptr: none).
  explicit QtDialogs(std::function<QWidget*(const std::string& label)> parent_of)
      : parent_of_(std::move(parent_of)) {}
  void open_dialog(const std::string& window_label, const OpenDialogOptions& options,
                   std::function<void(std::optional<std::vector<std::string>>)> done) override;
  void save_dialog(const std::string& window_label, const SaveDialogOptions& options,
                   std::function<void(std::optional<std::string>)> done) override;
  void message_dialog(const std::string& window_label, const MessageDialogOptions& options,
                      std::function<void(bool accepted)> done) override;

 private:
  std::function<QWidget*(const std::string&)> parent_of_;
};

// Where a file dialog starts for the page's default path: a folder given by its
// absolute path, or the folder of an absolute file path with that file's name proposed; a
// bare name is proposed in the user's folder, as is the name of a path whose folder is gone.
// The dialog never starts in the folder the program runs in.
struct DialogStart {
  QString folder;
  QString file;  // empty: none proposed
};
DialogStart dialog_start(const QString& default_path, const QString& own_folder);

// The engine's script dialogs, titled with the program's name and never with the
// page's address; the page's text shows as text.
void script_alert(QWidget* parent, const QString& message);
bool script_confirm(QWidget* parent, const QString& message);
// The text entered, or none when the user cancelled.
std::optional<QString> script_prompt(QWidget* parent, const QString& message, const QString& initial);

// Qt's own Chinese texts for its stock dialogs (buttons, file dialogs, the
// engine's menus), for the program's lifetime.
void load_chinese_translations();

}  // namespace velmora::fw::qt
