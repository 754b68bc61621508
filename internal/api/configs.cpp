// The device's settings: /v1/configs.

#include "internal/api/client.h"

namespace kelvo::api {

namespace ep = endpoints;

// Call takes the whole request from the kConfigsList entry, as Save, Load and Reset below do,
// since none of them needs any argument.
Result<Response> Client::ConfigsList() const { return Call(ep::kConfigsList); }

// SettingsRoute fills category and item into the kConfigsShow route before the Get.
Result<Response> Client::ConfigsShow(std::string_view category, std::string_view item) const {
  return Get(SettingsRoute(ep::kConfigsShow, category, item));
}

Result<Response> Client::ConfigsSet(std::string_view category, std::string_view item,
                                    std::string_view value) const {
  // Category and item go into the path, while the value goes into a query built from the same
  // kConfigsSet entry.
  return Put(SettingsRoute(ep::kConfigsSet, category, item), BuildQuery(ep::kConfigsSet, {value}));
}

// The JSON text is passed on as given. Only the route of kConfigsBatch is used, and the text is
// moved into the request.
Result<Response> Client::ConfigsBatch(std::string json) const {
  return PostJSON(ep::kConfigsBatch.route, std::move(json));
}

Result<Response> Client::ConfigsSave() const { return Call(ep::kConfigsSave); }
Result<Response> Client::ConfigsLoad() const { return Call(ep::kConfigsLoad); }
Result<Response> Client::ConfigsReset() const { return Call(ep::kConfigsReset); }

}  // namespace kelvo::api
