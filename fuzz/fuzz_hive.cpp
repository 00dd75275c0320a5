#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/registry_hive.h"

// Any input either fails to parse or gives a hive whose export text parses
// back to the same keys and values and exports to the same text again.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto hive = pictavor::ParseRegistryHive(std::span<const std::uint8_t>(data, size));
    if (!hive) {
        return 0;
    }
    const std::string text = pictavor::SerializeRegistryHive(*hive);
    const auto again = pictavor::ParseRegistryHive(std::span<const std::uint8_t>(
        reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
    if (!again || !(*again == *hive) || pictavor::SerializeRegistryHive(*again) != text) {
        std::abort();
    }
    return 0;
}
