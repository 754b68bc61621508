#include "internal/api/client.h"

#include <fmt/format.h>

namespace kelvo::api {

namespace ep = endpoints;

Result<Response> Client::MachineWriteMem(std::string_view address, std::string_view data) const {
  return Call(ep::kMachineWriteMem, {}, {address, data});
}

Result<Response> Client::MachineWriteMemFile(std::string_view address, std::string_view local_path,
                                             std::uint64_t* sent) const {
  return Upload(ep::kMachineWriteMemFile, local_path, {}, {address}, sent);
}

Result<Response> Client::MachineReadMem(std::string_view address, std::int64_t length) const {
  Result<Response> reply = Call(ep::kMachineReadMem, {}, {address, length});
  if (!reply || !reply->Errors.empty()) return reply;
  // Bytes past the request would be shown at addresses never read; too few would be taken
  // for memory that was read.
  const std::int64_t asked = length > 0 ? length : kDefaultReadLength;
  const auto got = static_cast<std::int64_t>(reply->RawBody.size());
  if (got != asked) {
    return tl::unexpected(
        fmt::format("the device sent {} bytes for a read of {} bytes", got, asked));
  }
  return reply;
}

}  // namespace kelvo::api
