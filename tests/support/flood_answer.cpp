#include "support/flood_answer.h"

#include <algorithm>

namespace velmora::test {

void flood(httplib::Response& res, std::shared_ptr<FloodCount> count, std::string head,
           std::uint64_t total, bool announce_length) {
  auto block = std::make_shared<std::string>(std::string(head) + std::string(64 * 1024, 'a'));
  auto head_size = head.size();
  // The bytes of the body from offset on, at most one block.
  auto piece = [block, head_size, total](std::uint64_t offset) {
    std::uint64_t left = total - offset;
    std::size_t from = offset < head_size ? static_cast<std::size_t>(offset) : head_size;
    std::size_t n = static_cast<std::size_t>(std::min<std::uint64_t>(left, block->size() - from));
    return std::string_view(*block).substr(from, n);
  };
  auto write = [count, piece](std::uint64_t offset, httplib::DataSink& sink) {
    auto bytes = piece(offset);
    if (!sink.write(bytes.data(), bytes.size())) return false;
    count->sent += bytes.size();
    return true;
  };
  if (announce_length) {
    res.set_content_provider(static_cast<std::size_t>(total), "application/json",
                             [write](std::size_t offset, std::size_t, httplib::DataSink& sink) {
                               return write(offset, sink);
                             });
  } else {
    res.set_chunked_content_provider("application/json", [write, total](std::size_t offset, httplib::DataSink& sink) {
      if (offset >= total) {
        sink.done();
        return true;
      }
      return write(offset, sink);
    });
  }
}

}  // namespace velmora::test
