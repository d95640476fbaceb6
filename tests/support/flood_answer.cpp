#include "support/flood_answer.h"

#include <algorithm>
#include <fstream>
#include <stdexcept>

namespace velmora::test {
namespace {

// The largest buffer the kernel gives a TCP socket: the last of the three figures of
// /proc/sys/net/ipv4/tcp_rmem or tcp_wmem.
std::uint64_t largest_tcp_buffer(const char* file) {
  std::ifstream in(std::string("/proc/sys/net/ipv4/") + file);
  std::uint64_t least = 0, usual = 0, most = 0;
  if (!(in >> least >> usual >> most)) throw std::runtime_error(std::string("unreadable: ") + file);
  return most;
}

}  // namespace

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
  // Counted before the write: once the client has seen a byte of a block, the count has it.
  auto write = [count, piece](std::uint64_t offset, httplib::DataSink& sink) {
    auto bytes = piece(offset);
    count->sent += bytes.size();
    return sink.write(bytes.data(), bytes.size());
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

std::uint64_t flood_stops_within(std::uint64_t limit) {
  constexpr std::uint64_t kInHand = 1024 * 1024;  // a block of the server, a read buffer of the client
  return limit + largest_tcp_buffer("tcp_rmem") + largest_tcp_buffer("tcp_wmem") + kInHand;
}

}  // namespace velmora::test
