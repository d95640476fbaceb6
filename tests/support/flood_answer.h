// An answer far larger than any limit of the program, streamed as the client takes
// it: a head (e.g. the start of a JSON text) and then one letter over and over. The
// count says how many bytes were handed to the connection (each block as its write
// begins), so a test sees that a client which gives up as its limit passes leaves
// nearly all of it unsent.
#pragma once

#include <httplib.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

namespace velmora::test {

struct FloodCount {
  std::atomic<std::uint64_t> sent{0};
};

inline constexpr std::uint64_t kGiB = 1024ull * 1024 * 1024;

// announce_length: with a Content-Length of total, else chunked without one.
void flood(httplib::Response& res, std::shared_ptr<FloodCount> count, std::string head,
           std::uint64_t total, bool announce_length);

// The most a flood can have counted when its client gave up as `limit` passed: the
// limit, what the loopback connection's buffers can hold between the two ends (the
// kernel's largest TCP receive and send buffers: how far they grow depends on the
// client's pace, so a test takes the largest) and the blocks each end holds in hand.
std::uint64_t flood_stops_within(std::uint64_t limit);

}  // namespace velmora::test
