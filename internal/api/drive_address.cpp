/*
 * Turns the drive argument of a command into a route name. A non-numeric argument is returned as
 * it stands, without any request. A number is treated as a bus: the drive list is fetched, and the
 * first entry whose bus_id equals it gives its route name. For example, "8" with drive a on bus 8
 * gives "a". A number that matches no drive is returned unchanged, and a failed request or device
 * errors come back as the unexpected reply.
 */
#include "internal/api/drive_address.h"

#include <charconv>
#include <utility>

namespace kelvo::api {
namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    // Only ASCII letters are lowered, whatever the locale.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// The route name of an entry of the drive list, or "" for entries that are no drives.
std::string RouteName(std::string_view listed) {
  const std::string name = Lower(listed);
  if (name == "a" || name == "b" || name == "softiec") return name;
  // The listed name "IEC Drive", in any case, maps to the softiec route.
  if (name == "iec drive") return "softiec";
  return "";
}

std::optional<std::uint64_t> BusNumber(std::string_view drive) {
  if (drive.empty()) return std::nullopt;
  std::uint64_t bus = 0;
  // from_chars takes no sign or spaces, and the whole text must be digits. "08" gives 8, while
  // "8a", or a number too large for 64 bits, gives nullopt and is treated as a name.
  const auto [end, ec] = std::from_chars(drive.data(), drive.data() + drive.size(), bus);
  if (ec != std::errc() || end != drive.data() + drive.size()) return std::nullopt;
  return bus;
}

}  // namespace

std::optional<std::string> DriveNameOnBus(const Map& drives_reply, std::uint64_t bus) {
  auto drives = drives_reply.find("drives");
  if (drives == drives_reply.end()) return std::nullopt;
  const List* list = drives->second.Get<List>();
  if (list == nullptr) return std::nullopt;
  for (const Value& element : *list) {
    const Map* entry = element.Get<Map>();
    if (entry == nullptr) continue;
    for (const auto& [listed, drive] : *entry) {
      const std::string name = RouteName(listed);
      const Map* fields = drive.Get<Map>();
      if (name.empty() || fields == nullptr) continue;
      auto bus_id = fields->find("bus_id");
      if (bus_id == fields->end()) continue;
      const double* number = bus_id->second.Get<double>();
      // Reply numbers are doubles, so the bus is compared as a double. The first match in list
      // order wins.
      if (number != nullptr && *number == static_cast<double>(bus)) return name;
    }
  }
  return std::nullopt;
}

DriveLookup DriveAddress(const Client& client, std::string_view drive) {
  const std::optional<std::uint64_t> bus = BusNumber(drive);
  // A name that is no number is used as it is, with no request.
  if (!bus) return std::string(drive);
  Result<Response> reply = client.Call(endpoints::kDrivesList);
  // The failed result, or the reply carrying device errors, is handed back to the caller to
  // report.
  if (!reply || !reply->Errors.empty()) return tl::unexpected(std::move(reply));
  // When no drive is on that bus, the argument itself is returned.
  return DriveNameOnBus(reply->Data, *bus).value_or(std::string(drive));
}

}  // namespace kelvo::api
