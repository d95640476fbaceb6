/*
 * Shows the native dialogs in two ways. The script_ functions block in exec() until the user
 * answers, while the QtDialogs methods open a dialog, return at once and answer later through
 * done. Both file dialogs are built by file_dialog, which takes its starting place from
 * dialog_start; the caller then sets the mode, connects the answer and opens it.
 */
#include "framework/qt/dialogs.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLibraryInfo>
#include <QMessageBox>
#include <QStandardPaths>
#include <QTranslator>

#include "platform/log.h"

namespace velmora::fw::qt {
namespace {

QStringList name_filters(const std::vector<FileFilter>& filters) {
  QStringList out;
  for (const auto& f : filters) {
    QStringList patterns;
    for (const auto& ext : f.extensions) {
      // Extensions come without a dot, and "*" stands for any file: "Images" with png and jpg
      // becomes "Images (*.png *.jpg)", while "*" stays "*" and does not become "*.*".
      patterns << (ext == "*" ? QStringLiteral("*") : QStringLiteral("*.") + QString::fromStdString(ext));
    }
    out << QString::fromStdString(f.name) + " (" + patterns.join(' ') + ")";
  }
  return out;
}

// The user's own folder for files: Documents where the system has one, else home.
QString users_folder() {
  QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  // The system may name a Documents folder that does not exist, so it is checked on disk.
  if (!documents.isEmpty() && QFileInfo(documents).isDir()) return documents;
  return QDir::homePath();
}

QFileDialog* file_dialog(QWidget* parent, const std::optional<std::string>& title,
                         const std::vector<FileFilter>& filters,
                         const std::optional<std::string>& default_path) {
  auto* dialog = new QFileDialog(parent);
  // The dialog frees itself once closed, so no caller has to keep or delete the pointer.
  dialog->setAttribute(Qt::WA_DeleteOnClose);
  if (title) dialog->setWindowTitle(QString::fromStdString(*title));
  if (!filters.empty()) dialog->setNameFilters(name_filters(filters));
  DialogStart start = dialog_start(QString::fromStdString(default_path.value_or("")), users_folder());
  // The folder is set first, because the bare file name selected next is looked up in the dialog's
  // current folder.
  dialog->setDirectory(start.folder);
  if (!start.file.isEmpty()) dialog->selectFile(start.file);
  return dialog;
}

QString program_title() { return QCoreApplication::applicationName(); }

// A script dialog blocks the page that opened it until it is answered.
bool ask(QWidget* parent, QMessageBox::Icon icon, const QString& message, QMessageBox::StandardButtons buttons) {
  QMessageBox box(icon, program_title(), message, buttons, parent);
  box.setTextFormat(Qt::PlainText);
  // exec() runs an event loop of its own, so other events and page calls can be handled before
  // this returns.
  return box.exec() == QMessageBox::Ok;
}

}  // namespace

DialogStart dialog_start(const QString& default_path, const QString& own_folder) {
  // No path given: start in the user's own folder with no name filled in.
  if (default_path.isEmpty()) return {own_folder, {}};
  QFileInfo given(default_path);
  // A bare or relative name would name a file of the folder the program runs in.
  if (given.isRelative()) return {own_folder, given.fileName()};
  // An existing folder is opened itself, with nothing selected: "/data" gives "/data" and no file.
  if (given.isDir()) return {given.absoluteFilePath(), {}};
  QFileInfo folder(given.absolutePath());
  // The file need not exist, only its folder: "/data/new.txt" starts in "/data" with "new.txt"
  // filled in. If "/data" is missing too, the name is still offered, in the user's own folder.
  if (folder.isDir()) return {folder.absoluteFilePath(), given.fileName()};
  return {own_folder, given.fileName()};
}

void script_alert(QWidget* parent, const QString& message) {
  ask(parent, QMessageBox::Information, message, QMessageBox::Ok);
}

bool script_confirm(QWidget* parent, const QString& message) {
  return ask(parent, QMessageBox::Question, message, QMessageBox::Ok | QMessageBox::Cancel);
}

std::optional<QString> script_prompt(QWidget* parent, const QString& message, const QString& initial) {
  QInputDialog dialog(parent);
  dialog.setWindowTitle(program_title());
  dialog.setLabelText(message);
  dialog.setTextValue(initial);
  // nullopt means cancelled, which differs from an empty text confirmed with OK.
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.textValue();
}

void load_chinese_translations() {
  QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
  for (const char* catalog : {"qtbase_zh_CN", "qtwebengine_zh_CN"}) {
    // Installing does not pass ownership, so the application object is made the parent and keeps
    // the translator alive. It must therefore exist before this function is called.
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(QString::fromLatin1(catalog), folder)) {
      QCoreApplication::installTranslator(translator);
    } else {
      // One missing catalog is logged and the loop goes on, so the other can still be installed.
      delete translator;
      log::line("Qt's Chinese texts " + std::string(catalog) + ".qm are missing in " + folder.toStdString() +
                ": the stock dialogs speak English");
    }
  }
}

void QtDialogs::open_dialog(const std::string& window_label, const OpenDialogOptions& options,
                            std::function<void(std::optional<std::vector<std::string>>)> done) {
  auto* dialog = file_dialog(parent_of_(window_label), options.title, options.filters,
                             options.default_path);
  dialog->setAcceptMode(QFileDialog::AcceptOpen);
  // directory wins over multiple: with both set, the dialog picks a single folder.
  dialog->setFileMode(options.directory  ? QFileDialog::Directory
                      : options.multiple ? QFileDialog::ExistingFiles
                                         : QFileDialog::ExistingFile);
  // finished comes after accepting and after cancelling alike, so done gets its answer either way.
  // done is captured by value because this method has long returned by then, and the dialog still
  // exists while its own signal is handled.
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    if (result != QDialog::Accepted) return done(std::nullopt);
    std::vector<std::string> paths;
    for (const QString& p : dialog->selectedFiles()) paths.push_back(p.toStdString());
    done(std::move(paths));
  });
  dialog->open();
}

void QtDialogs::save_dialog(const std::string& window_label, const SaveDialogOptions& options,
                            std::function<void(std::optional<std::string>)> done) {
  auto* dialog = file_dialog(parent_of_(window_label), options.title, options.filters,
                             options.default_path);
  dialog->setAcceptMode(QFileDialog::AcceptSave);
  QObject::connect(dialog, &QFileDialog::finished, dialog, [dialog, done](int result) {
    QStringList chosen = dialog->selectedFiles();
    // Cancelling can leave a name selected, so the result is checked and not just the list.
    if (result != QDialog::Accepted || chosen.isEmpty()) return done(std::nullopt);
    done(chosen.front().toStdString());
  });
  dialog->open();
}

void QtDialogs::message_dialog(const std::string& window_label, const MessageDialogOptions& options,
                               std::function<void(bool)> done) {
  // A kind other than "warning" or "error" is shown as information, so an unknown word is no
  // failure.
  QMessageBox::Icon icon = options.kind == "warning" ? QMessageBox::Warning
                           : options.kind == "error" ? QMessageBox::Critical
                                                     : QMessageBox::Information;
  auto buttons = options.confirm ? QMessageBox::Ok | QMessageBox::Cancel : QMessageBox::Ok;
  auto* box = new QMessageBox(icon, QString::fromStdString(options.title.value_or("")),
                              QString::fromStdString(options.message), buttons,
                              parent_of_(window_label));
  box->setAttribute(Qt::WA_DeleteOnClose);
  // What a page asks to show is text, never markup.
  box->setTextFormat(Qt::PlainText);
  // Anything but OK answers false, so closing a box that has a Cancel button counts as declining.
  QObject::connect(box, &QMessageBox::finished, box,
                   [done](int result) { done(result == QMessageBox::Ok); });
  box->open();
}

}  // namespace velmora::fw::qt
