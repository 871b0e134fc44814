#include "bulletin/stats_json.h"

#include <gtest/gtest.h>

#include "bulletin/caller_json.h"

namespace kavlor {
namespace {
}  // namespace
}  // namespace kavlor
