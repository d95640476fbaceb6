// The page dialogs on Qt: file dialogs and message boxes, opened without a
// nested event loop and answered through their callbacks.
#pragma once

#include <QWidget>
#include <functional>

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

}  // namespace velmora::fw::qt
