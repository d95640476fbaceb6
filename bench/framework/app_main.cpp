// The same page in a window of the framework: the embedded table, our scheme,
// the page API and the bridge; the page reports its load event as a command.
#include <brotli/encode.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

#include "framework/qt/qt_backend.h"
#include "measure.h"

namespace fw = velmora::fw;

// Compresses the benchmark page in memory with brotli, gives it to the framework as a one-entry
// asset table and opens it in a 1200x800 window. When the page sends the "loaded" command, the
// handler prints the time and answers, and a detached thread prints the memory 10 s later and ends
// the program. The table points into local buffers of main, so they have to live until run
// returns.
int main(int argc, char** argv) {
  std::ifstream in(VELMORA_BENCH_PAGE, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string page = text.str();
  std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(page.size()) + 16);
  std::size_t size = stream.size();
  // On entry size is the room in the buffer, on return the length of the stream; the table entry
  // takes the latter.
  BrotliEncoderCompress(11, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, page.size(),
                        reinterpret_cast<const std::uint8_t*>(page.data()), &size, stream.data());
  const fw::EmbeddedFile files[] = {{"/bench/index.html", stream.data(), size}};

  fw::AppContext context;
  context.product = {"VelmoraBench", "0.1.0", "com.velmora.bench"};
  context.assets = fw::AssetSet(files, {});
  fw::AppSpec spec;
  spec.invoke_handler = [](fw::App& app, fw::InvokePtr call) {
    if (call->command() != "loaded") return false;
    velmora::bench::print_loaded();
    call->resolve("null");
    std::thread([&app] {
      std::this_thread::sleep_for(std::chrono::seconds(10));
      velmora::bench::print_resident();
      app.exit(0);
    }).detach();
    return true;
  };
  spec.setup = [](fw::App& app) -> velmora::Status {
    fw::WindowConfig w;
    w.label = "control";
    w.url = "bench/index.html";
    w.inner_size = fw::Size{1200, 800};
    auto built = app.build_window(w);
    if (!built) return velmora::err(built.error());
    return {};
  };
  return fw::qt::run(spec, std::move(context), argc, argv);
}
