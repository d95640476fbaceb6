// A temporary HOME and XDG_CONFIG_HOME for one test; restored and removed afterwards.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace velmora::test {

class TempHome {
 public:
  TempHome();
  ~TempHome();
  const std::filesystem::path& home() const { return home_; }
  // The roaming data folder the program sees ($XDG_CONFIG_HOME).
  std::filesystem::path data() const { return home_ / ".config"; }
  // Writes <data>/Velmora/endpoints.json and makes the program read it again.
  void set_endpoints(const std::string& json_text) const;

 private:
  std::filesystem::path home_;
  std::optional<std::string> old_home_, old_xdg_;
};

}  // namespace velmora::test
