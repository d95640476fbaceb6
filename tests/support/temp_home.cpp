#include "support/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/endpoints.h"

namespace velmora::test {
namespace {
std::optional<std::string> env(const char* name) {
  const char* v = std::getenv(name);
  return v ? std::optional<std::string>(v) : std::nullopt;
}
void restore(const char* name, const std::optional<std::string>& v) {
  if (v) {
    setenv(name, v->c_str(), 1);
  } else {
    unsetenv(name);
  }
}
}  // namespace

TempHome::TempHome() : old_home_(env("HOME")), old_xdg_(env("XDG_CONFIG_HOME")) {
  std::string pattern = (std::filesystem::temp_directory_path() / "velmora-home-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  home_ = pattern;
  std::filesystem::create_directories(data());
  setenv("HOME", home_.c_str(), 1);
  setenv("XDG_CONFIG_HOME", data().c_str(), 1);
  endpoints::reload();
}

TempHome::~TempHome() {
  restore("HOME", old_home_);
  restore("XDG_CONFIG_HOME", old_xdg_);
  endpoints::reload();
  std::error_code ec;
  std::filesystem::remove_all(home_, ec);
}

void TempHome::set_endpoints(const std::string& json_text) const {
  auto dir = data() / "Velmora";
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "endpoints.json", std::ios::binary) << json_text;
  endpoints::reload();
}

}  // namespace velmora::test
