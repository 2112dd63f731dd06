#include "engine/tag_counter.h"

#include <atomic>

namespace velkora {

namespace {
// Engine thread only in practice; atomic so that tests running engines on
// several threads stay well-defined.
std::atomic<uint64_t> g_executedTags{0};
}  // namespace

void countExecutedTag() { g_executedTags.fetch_add(1, std::memory_order_relaxed); }

uint64_t executedTagCount() { return g_executedTags.load(std::memory_order_relaxed); }

}  // namespace velkora
